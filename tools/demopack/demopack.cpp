// Packs a folder of assets (its "script.txt" and everything the script opens)
// into the player: the output is the player program followed by a RAR archive
// of the folder and the archive's length in four little-endian bytes, which
// the player reads when it starts without "-i".
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "rar/CRarArchiveWriter.h"
#include "rar/RarTool.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: demopack PROGRAM FOLDER OUTPUT\n";
        return 2;
    }
    const auto members = Tools::Rar::ReadFolderMembers(argv[2], std::cerr);
    if (!members) return 1;
    const Tools::Rar::SRarWrittenArchive archive = Tools::Rar::WriteRarArchive(*members);
    std::vector<char> tail(archive.bytes.begin(), archive.bytes.end());
    const auto length = static_cast<uint32_t>(archive.bytes.size());
    for (int shift = 0; shift < 32; shift += 8) tail.push_back(static_cast<char>((length >> shift) & 0xFF));

    // The program is copied as a whole file: a player built with the
    // sanitizers is over 100 MB.
    std::error_code error;
    fs::copy_file(argv[1], argv[3], fs::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "demopack: cannot copy " << argv[1] << " to " << argv[3] << ": " << error.message() << "\n";
        return 1;
    }
    std::ofstream outputFile(argv[3], std::ios::binary | std::ios::app);
    if (!outputFile.write(tail.data(), static_cast<std::streamsize>(tail.size()))) {
        std::cerr << "demopack: cannot write " << argv[3] << "\n";
        return 1;
    }
    outputFile.close();
    fs::permissions(argv[3], fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    std::cout << "demopack: " << argv[3] << " carries " << members->size() << " assets in " << length
              << " bytes\n";
    return 0;
}
