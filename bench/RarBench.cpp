// Unpacks a 50 MB archive of mixed contents (text, binary records and runs,
// noise, 16-bit stereo sound) made by our writer: with our decoder in
// memory, with our archive tool into a folder, and with unar into a folder,
// in the same run. Prints how many times faster than unar we are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "IO/KWRarArchive.h"
#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"
#include "rar/RarTool.h"

namespace fs = std::filesystem;
using namespace Kabelwurm::IO;
using namespace Tools::Rar;

namespace {

// Member sizes are multiples of these 1,048,576 bytes: each of the three sets holds 5 + 3 + 2 +
// 1.5 + 5 = 16.5 MB, so the archive unpacks to 49.5 MB.
constexpr size_t kMegabyte = 1024 * 1024;
// Fixed path of the unar program; UnarToFolder skips itself when nothing is there.
const fs::path kUnar = "/usr/bin/unar";

// The one archive every contender unpacks. Each tool's extraction goes into folder, bytes holds
// the archive in memory for the decoder, and unpackedSize, the sum of the members' sizes, feeds
// the bytes-processed counter.
struct SArchive {
    fs::path folder;
    fs::path file;
    std::vector<char> bytes;
    uint64_t unpackedSize = 0;
};

// Built only on the first call, as a function-local static. Measure calls it before its timing
// loop, so writing the archive is never timed. main calls it again to remove the folder, so the
// archive is written even when a filter runs no benchmark.
SArchive& Archive() {
    static SArchive s_archive = [] {
        SArchive archive;
        archive.folder = fs::temp_directory_path() / ("rar_bench_" + std::to_string(std::random_device{}()));
        fs::create_directories(archive.folder);
        archive.file = archive.folder / "mixed.rar";

        const auto member = [](const char* name, std::vector<uint8_t> data) {
            SRarMember m;
            m.name = name;
            m.data = std::move(data);
            m.packing.chainDepth = 16;
            return m;
        };
        std::vector<SRarMember> members;
        // Each of the three sets passes its own seeds (10 + i, 20 + i and so on) to the sample
        // generators, and member names use backslashes as separators.
        for (uint32_t i = 0; i < 3; ++i) {
            const std::string suffix = std::to_string(i);
            members.push_back(member(("text\\script" + suffix + ".txt").c_str(), RarSampleText(5 * kMegabyte, 10 + i)));
            members.push_back(member(("data\\records" + suffix + ".bin").c_str(), RarSampleRecords(3 * kMegabyte, 20 + i)));
            members.push_back(member(("data\\runs" + suffix + ".bin").c_str(), RarSampleRuns(2 * kMegabyte, 30 + i)));
            members.push_back(member(("data\\noise" + suffix + ".bin").c_str(), RarSampleNoise(kMegabyte + kMegabyte / 2, 40 + i)));
            members.push_back(member(("music\\tune" + suffix + ".raw").c_str(), RarSampleAudio(5 * kMegabyte, 2, 50 + i)));
        }
        for (const SRarMember& m : members) archive.unpackedSize += m.data.size();

        const auto start = std::chrono::steady_clock::now();
        const SRarWrittenArchive written = WriteRarArchive(members);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The written bytes are copied into chars so that the same buffer can go both to the file
        // and to the in-memory decoder.
        archive.bytes.assign(written.bytes.begin(), written.bytes.end());
        std::ofstream(archive.file, std::ios::binary).write(archive.bytes.data(), static_cast<std::streamsize>(archive.bytes.size()));
        std::printf("archive: %.1f MB unpacked, %.1f MB packed, written in %.1f s (%llu audio bytes, %llu matches)\n",
                    archive.unpackedSize / double(kMegabyte), archive.bytes.size() / double(kMegabyte), seconds,
                    static_cast<unsigned long long>(written.stats.audioBytes),
                    static_cast<unsigned long long>(written.stats.matches));
        return archive;
    }();
    return s_archive;
}

// Mean seconds per run of each contender, for the ratios printed at the end.
std::map<std::string, double> g_meanSeconds;

// Times each run on the steady clock and hands that time to the framework as manual time. The sum
// over the fixed iterations gives the mean stored under name, which main compares with unar's.
template <class Run>
void Measure(benchmark::State& state, const char* name, Run run) {
    SArchive& archive = Archive();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run(archive);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // For example, the decoder's 5 iterations count 5 × 49.5 MB, so the reported rate is in
    // unpacked bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.unpackedSize));
    g_meanSeconds[name] = total / static_cast<double>(state.iterations());
}

void OurDecoderInMemory(benchmark::State& state) {
    Measure(state, "decoder", [&](SArchive& archive) {
        // The reader is made anew each run, so reading the archive's headers is timed along with
        // the extraction.
        CKWRarArchive reader(archive.bytes.data(), static_cast<uint32_t>(archive.bytes.size()));
        for (unsigned i = 0; i < reader.GetEntries().Size(); ++i) {
            const KWRarMember member = reader.ExtractEntry(i);
            if (member.status != EKWRarStatus::kExtracted) state.SkipWithError("a member failed");
            benchmark::DoNotOptimize(member.data.get());
        }
    });
}

void OurToolToFolder(benchmark::State& state) {
    Measure(state, "rartool", [&](SArchive& archive) {
        const fs::path out = archive.folder / "rartool";
        std::ostringstream ignored;
        // Standard output and standard error both go to one discarded stream; only the exit status
        // decides failure.
        if (RunRarTool({"extract", archive.file.string(), out.string()}, ignored, ignored) != 0)
            state.SkipWithError("rartool failed");
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    });
}

void UnarToFolder(benchmark::State& state) {
    // When unar is missing, Measure never runs and no mean is stored under unar, so main reports
    // both ratios as missing and fails.
    if (!fs::exists(kUnar)) {
        state.SkipWithError("unar is not installed");
        return;
    }
    Measure(state, "unar", [&](SArchive& archive) {
        const fs::path out = archive.folder / "unar";
        // Both paths are wrapped in single quotes for the shell, and all output goes to /dev/null,
        // so only the exit status of std::system is read.
        const std::string command =
            kUnar.string() + " -q -f -D -o '" + out.string() + "' '" + archive.file.string() + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) state.SkipWithError("unar failed");
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    });
}

}  // namespace

BENCHMARK(OurDecoderInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OurToolToFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UnarToFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A side that did not measure (skipped with an error, or left out by a
    // filter) leaves its ratio unprinted, and the program fails.
    int status = 0;
    // A missing side marks the program as failed, but the loop continues, so the other ratio is
    // still printed.
    for (const char* ours : {"decoder", "rartool"}) {
        if (g_meanSeconds.count(ours) == 0 || g_meanSeconds.count("unar") == 0) {
            std::fprintf(stderr, "no ratio %s/unar: %s did not measure\n", ours,
                         g_meanSeconds.count(ours) == 0 ? ours : "unar");
            status = 1;
            continue;
        }
        // The ratio is unar's mean over ours: with unar at 3 s and ours at 0.5 s, this prints 6.00
        // times unar's speed.
        std::printf("ratio %s/unar: %.2f times unar's speed\n", ours, g_meanSeconds["unar"] / g_meanSeconds[ours]);
    }
    // Removes the temporary folder together with the archive and any extraction outputs left in
    // it.
    fs::remove_all(Archive().folder);
    return status;
}
