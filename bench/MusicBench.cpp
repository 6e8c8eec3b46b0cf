// Decoding a three-minute stereo tune through the music module into the
// manual sound backend as fast as it goes, against oggdec decoding the same
// file to /dev/null, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RatioReporter.h"
#include "Sound/KWMusic.h"
#include "dsound/ManualBackend.h"
#include "os/TestSupport.h"
#include "tune/TuneWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace Kabelwurm::Sound;

// Each timed iteration plays the tune in quarter-second steps: 180 * 4 = 720 steps.
constexpr int kSeconds = 180;

// The tune, made once, in memory and as a file.
struct CTune {
    CTune() {
        Tools::Tune::CTuneRecipe recipe;
        recipe.seconds = kSeconds;
        recipe.frequencies = {440.0, 554.37};
        // There is one click in the middle of each second, 180 in all.
        for (int second = 0; second < kSeconds; ++second) recipe.clicks.push_back(second + 0.5);
        recipe.quality = 0.4f;
        bytes = Tools::Tune::EncodeTune(recipe);
        path = fs::temp_directory_path() / "gropfel-music-bench.ogg";
        // The file exists only for oggdec; the destructor removes it when the static is destroyed
        // at exit.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~CTune() { fs::remove(path); }
    std::string bytes;
    fs::path path;
};

CTune& Tune() {
    static CTune s_CTune;
    return s_CTune;
}

void MusicModule(benchmark::State& state) {
    const std::string& bytes = Tune().bytes;
    // The variable is set only for this scope, so it must be in place before MusicInit runs.
    plat::os::testing::ScopedEnvironment audio("GROPFEL_AUDIO", "manual");
    if (MusicInit(nullptr) != kMusicOk || MusicOpenMemory(bytes.data(), static_cast<int>(bytes.size())) != kMusicOk) {
        state.SkipWithError("the music module cannot open the tune");
        return;
    }
    MusicStart();
    const WAVEFORMATEX format = MusicGetFormat();
    // This is a quarter second of output in bytes; for example, 176,400 bytes a second gives
    // 44,100.
    const uint32_t quarter = format.nAvgBytesPerSec / 4;
    for (auto _ : state) {
        // Each iteration rewinds, so every one decodes the whole tune.
        MusicSeek(0);
        for (int step = 0; step < kSeconds * 4; ++step) {
            // Each step takes a quarter second from the manual backend, and MusicRefill then
            // decodes more to refill it.
            benchmark::DoNotOptimize(plat::dsound::AdvanceManual(quarter).data());
            MusicRefill();
        }
    }
    MusicShutdown();
}

void Oggdec(benchmark::State& state) {
    // The path is wrapped in single quotes for the shell.
    const std::string command = "oggdec -Q -o /dev/null '" + Tune().path.string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("oggdec failed (is vorbis-tools installed?)");
}

}  // namespace

BENCHMARK(MusicModule)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Oggdec)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    // The tune is encoded and written here, so that work is not timed in either benchmark.
    Tune();
    return RunAndPrintRatio(argc, argv, "MusicModule", "Oggdec", "music module / oggdec (time, target at most 1.2)",
                            false);
}
