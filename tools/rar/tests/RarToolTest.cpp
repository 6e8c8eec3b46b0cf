#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"
#include "os/TestSupport.h"
#include "rar/RarTool.h"

namespace fs = std::filesystem;
using namespace Tools::Rar;
using plat::os::testing::TemporaryDirectory;

namespace {

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file below a folder, by relative name.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = ReadText(entry.path());
    return files;
}

int RunTool(const std::vector<std::string>& arguments, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream o, e;
    const int status = RunRarTool(arguments, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return status;
}

}  // namespace

TEST(RarToolPaths, KeepsMembersInsideTheFolder) {
    const struct {
        const char* stored;
        const char* path;  // null: refused
    } cases[] = {
        {"a.txt", "a.txt"},          {"dir\\b.txt", "dir/b.txt"}, {"dir/./c.bin", "dir/c.bin"},
        {"a\\\\b", "a/b"},           {"\\abs.txt", nullptr},      {"/abs.txt", nullptr},
        {"C:\\x.txt", nullptr},      {"..\\evil.txt", nullptr},   {"a\\..\\..\\evil.txt", nullptr},
        {"a/..", nullptr},           {"", nullptr},               {".", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto path = RarMemberPath(c.stored);
        if (c.path) {
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(path->generic_string(), c.path);
        } else {
            EXPECT_FALSE(path.has_value());
        }
    }
}

TEST(RarTool, PackListAndExtractRestoreTheFolder) {
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"--solid"}, {"--stored"}, {"--audio=2"}, {"--lz", "--wampel", "--comment=made by a test"}};
    for (const auto& options : optionSets) {
        SCOPED_TRACE(options.empty() ? "defaults" : options[0]);
        const TemporaryDirectory temp;
        const fs::path root = temp.Path();
        const fs::path source = root / "in", target = root / "out";
        const fs::path archive = root / "a.rar";
        WriteBytes(source / "readme.txt", RarSampleText(3000, 1));
        WriteBytes(source / "empty.txt", {});
        WriteBytes(source / "data" / "tone.raw", RarSampleAudio(4000, 2, 2));
        WriteBytes(source / "data" / "noise.bin", RarSampleNoise(500, 3));

        std::vector<std::string> pack = {"pack"};
        pack.insert(pack.end(), options.begin(), options.end());
        pack.insert(pack.end(), {source.string(), archive.string()});
        ASSERT_EQ(RunTool(pack), 0);

        std::string listing;
        ASSERT_EQ(RunTool({"list", archive.string()}, &listing), 0);
        EXPECT_NE(listing.find("data\\tone.raw"), std::string::npos) << listing;
        EXPECT_NE(listing.find(options.empty() || options[0] != "--stored" ? "m5/2.0" : "stored"), std::string::npos);

        std::string errors;
        ASSERT_EQ(RunTool({"extract", archive.string(), target.string()}, nullptr, &errors), 0) << errors;
        EXPECT_EQ(Tree(target), Tree(source));
    }
}

TEST(RarTool, ExtractRefusesNamesLeavingTheFolder) {
    const TemporaryDirectory temp;
    const fs::path root = temp.Path();
    SRarMember evil, good;
    evil.name = "..\\evil.txt";
    evil.data = RarSampleText(100, 4);
    good.name = "good.txt";
    good.data = RarSampleText(100, 5);
    WriteBytes(root / "a.rar", WriteRarArchive({evil, good}).bytes);

    std::string errors;
    EXPECT_EQ(RunTool({"extract", (root / "a.rar").string(), (root / "out").string()}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("refusing member '..\\evil.txt'"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
    EXPECT_TRUE(fs::exists(root / "out" / "good.txt"));
}

TEST(RarTool, ExtractReportsDamagedMembers) {
    const TemporaryDirectory temp;
    const fs::path root = temp.Path();
    SRarMember member;
    member.name = "text.txt";
    member.data = RarSampleText(5000, 6);
    std::vector<uint8_t> bytes = WriteRarArchive({member}).bytes;
    bytes[bytes.size() - 40] ^= 0x55;
    WriteBytes(root / "a.rar", bytes);

    std::string errors;
    EXPECT_EQ(RunTool({"extract", (root / "a.rar").string(), (root / "out").string()}, nullptr, &errors), 1);
    EXPECT_TRUE(errors.find("Archive member 'text.txt' is damaged.\n") != std::string::npos ||
                errors.find("Archive member 'text.txt' failed its CRC check.\n") != std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(root / "out" / "text.txt"));
}

TEST(RarTool, RejectsBadCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {}, {"frobnicate"}, {"list"}, {"pack", "--solid", "--stored", "a", "b"}, {"pack", "--audio=5", "a", "b"}};
    for (const auto& arguments : bad) EXPECT_EQ(RunTool(arguments), 2);
    std::string errors;
    EXPECT_EQ(RunTool({"list", "/nonexistent/archive.rar"}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("cannot read"), std::string::npos);
}
