// Writes the fuzzer's seed corpus into the given folder: small archives of
// every kind our writer makes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"

using namespace Tools::Rar;

namespace {

// Every seed member is packed with a block size of 1024; the audio channel setting is
// kRarAudioAuto unless a seed passes its own, as the audio1 to audio4 seeds pass 1 to 4.
SRarMember Member(const char* name, std::vector<uint8_t> data, int audioChannels = kRarAudioAuto) {
    SRarMember member;
    member.name = name;
    member.data = std::move(data);
    member.packing.audioChannels = audioChannels;
    member.packing.blockSize = 1024;
    return member;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the folder, is taken; anything else prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: rar_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Missing parent folders are made too, and a folder that already exists is kept as it is.
    std::filesystem::create_directories(folder);

    // Members with fields beyond those Member sets are built here; stored goes into two seeds,
    // stored and wampel.
    SRarMember stored = Member("stored.txt", RarSampleText(200, 1));
    stored.stored = true;
    SRarMember extras = Member("extras.txt", RarSampleText(300, 2));
    extras.comment = "file comment";
    extras.salt = true;
    extras.extendedTime = true;
    // Each option set turns on one thing; seeds with {} take the default options.
    SRarArchiveOptions solid, wampel, commented;
    solid.solid = true;
    wampel.wampelMarker = true;
    commented.comment = "archive comment";

    const struct {
        const char* name;
        std::vector<SRarMember> members;
        SRarArchiveOptions options;
    } seeds[] = {
        {"stored", {stored}, {}},
        {"text", {Member("text.txt", RarSampleText(3000, 3), kRarAudioNever)}, {}},
        {"records", {Member("records.bin", RarSampleRecords(1500, 4), kRarAudioNever)}, {}},
        {"runs", {Member("runs.bin", RarSampleRuns(1500, 5), kRarAudioNever)}, {}},
        {"audio1", {Member("a.raw", RarSampleAudio(1500, 2, 6), 1)}, {}},
        {"audio2", {Member("a.raw", RarSampleAudio(1500, 2, 7), 2)}, {}},
        {"audio3", {Member("a.raw", RarSampleAudio(1500, 2, 8), 3)}, {}},
        {"audio4", {Member("a.raw", RarSampleAudio(1500, 2, 9), 4)}, {}},
        {"members", {Member("text.bin", RarSampleText(1024, 10)), Member("tone.raw", RarSampleAudio(2048, 2, 11))}, {}},
        {"solid",
         {Member("a.txt", RarSampleText(800, 12)), Member("b.raw", RarSampleAudio(800, 2, 13), 2),
          Member("c.txt", RarSampleText(800, 12)), Member("empty", {})},
         solid},
        {"extras", {extras, Member("plain.txt", RarSampleText(100, 14))}, commented},
        {"wampel", {Member("w.txt", RarSampleText(500, 15)), stored}, wampel},
    };
    // Each seed becomes one archive file named after it, such as solid.rar, holding the bytes
    // WriteRarArchive returns for its members and options.
    for (const auto& seed : seeds) {
        const std::vector<uint8_t> bytes = WriteRarArchive(seed.members, seed.options).bytes;
        // The stream is a temporary, so the file is closed when this statement ends.
        std::ofstream(folder / (std::string(seed.name) + ".rar"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
