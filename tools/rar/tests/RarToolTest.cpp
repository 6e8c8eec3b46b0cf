/*
 * Drives the archive tool end to end through RunRarTool. Its output and error streams are captured
 * in strings, and the tests check its exit status: 0 on success, 1 when an archive or member
 * cannot be handled, 2 for a bad command line. Archives come from WriteRarArchive or from the
 * tool's own pack command, and some are cut, bit-flipped or given extra blocks before list and
 * extract run on them. Each test works inside its own TemporaryDirectory. Tree compares folders by
 * relative name and content, so a round trip must restore every file byte for byte, empty ones
 * included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "IO/KWRarFormat.h"
#include "os/TestSupport.h"
#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"
#include "rar/RarTool.h"

namespace fs = std::filesystem;
using namespace Tools::Rar;
using plat::os::testing::TemporaryDirectory;

namespace {

// Creates the parent folders first so nested member paths such as data/tone.raw can be written
// straight away; an empty vector gives an empty file.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// checks then see as a content mismatch.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file below a folder, by relative name.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    // Names use generic_string, so '/' separates folders on every platform and a source tree
    // compares equal to its extracted copy; folders themselves, empty ones included, are not
    // entries.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = ReadText(entry.path());
    return files;
}

// Runs the tool on string streams; each stream's text is copied out only where a pointer is given,
// so callers pass nullptr for the streams they do not inspect.
int RunTool(const std::vector<std::string>& arguments, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream o, e;
    const int status = RunRarTool(arguments, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return status;
}

// Builds a member from a name and its bytes, leaving every other field at its default.
SRarMember Member(const std::string& name, std::vector<uint8_t> data) {
    SRarMember member;
    member.name = name;
    member.data = std::move(data);
    return member;
}

// A block of another type than a file: its seven common header bytes, then
// with the long-block flag the size of the data after the header, padding
// up to the header size, and the data. The fields are written whole even
// where the header size given is too small to hold them.
std::vector<uint8_t> OtherBlock(uint8_t type, uint16_t flags, uint16_t headerSize, uint32_t dataSize,
                                size_t dataWritten) {
    // Seven bytes of type, flags and header size, plus four for the data size when the long-block
    // flag is set; & binds tighter than ?:, so the flag is tested first.
    const size_t fields = flags & Kabelwurm::IO::kRarLongBlock ? 11 : 7;
    // The buffer is never shorter than the fields, so OtherBlock(type, kRarLongBlock, 9, 0, 0)
    // yields 11 bytes although its header claims 9; every byte not set below keeps the 0x5A
    // filler, the data included.
    std::vector<uint8_t> block(std::max<size_t>(headerSize, fields) + dataWritten, 0x5A);
    // The first two bytes stay zero; the whole-archive cases below still expect such blocks to be
    // skipped.
    block[0] = block[1] = 0;
    block[2] = type;
    block[3] = static_cast<uint8_t>(flags);
    block[4] = static_cast<uint8_t>(flags >> 8);
    // Header size low byte first, as are the flags above and the data size below.
    block[5] = static_cast<uint8_t>(headerSize);
    block[6] = static_cast<uint8_t>(headerSize >> 8);
    if (flags & Kabelwurm::IO::kRarLongBlock)
        for (unsigned i = 0; i < 4; ++i) block[7 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
    return block;
}

// The archive's bytes with a block put in front of the first member.
std::vector<uint8_t> WithBlockFirst(std::vector<uint8_t> archive, const std::vector<uint8_t>& block) {
    // Offset of the first block after the main header; the messages checked below give it as
    // offset 20.
    const size_t first = Kabelwurm::IO::kRarMarkerSize + Kabelwurm::IO::kRarMainHeaderSize;
    archive.insert(archive.begin() + first, block.begin(), block.end());
    return archive;
}

}  // namespace

// Each stored name maps to a relative path or is refused; the doubled backslash shows that an
// empty part collapses, giving a/b.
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

// Each option set packs the same four files, one empty and two in a subfolder, then lists and
// extracts them; the trace names only the first option of a set.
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
        // Options go before the source folder and the archive path.
        ASSERT_EQ(RunTool(pack), 0);

        std::string listing;
        ASSERT_EQ(RunTool({"list", archive.string()}, &listing), 0);
        EXPECT_NE(listing.find("data\\tone.raw"), std::string::npos) << listing;
        // Every set but --stored must list the m5/2.0 method, the --lz set included.
        EXPECT_NE(listing.find(options.empty() || options[0] != "--stored" ? "m5/2.0" : "stored"), std::string::npos);

        std::string errors;
        ASSERT_EQ(RunTool({"extract", archive.string(), target.string()}, nullptr, &errors), 0) << errors;
        EXPECT_EQ(Tree(target), Tree(source));
    }
}

// The refused member comes first, yet the good one is still extracted: a refused name fails the
// run with status 1 but does not stop it.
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
    // Checks the folder the '..' would have reached.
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
    // Flips bits near the end of the archive, inside the only member's data; the decoder may
    // reject the data outright or produce bytes whose CRC differs, so either message is accepted.
    bytes[bytes.size() - 40] ^= 0x55;
    WriteBytes(root / "a.rar", bytes);

    std::string errors;
    EXPECT_EQ(RunTool({"extract", (root / "a.rar").string(), (root / "out").string()}, nullptr, &errors), 1);
    EXPECT_TRUE(errors.find("Archive member 'text.txt' is damaged.\n") != std::string::npos ||
                errors.find("Archive member 'text.txt' failed its CRC check.\n") != std::string::npos)
        << errors;
    // A damaged member leaves no partial file behind.
    EXPECT_FALSE(fs::exists(root / "out" / "text.txt"));
}

TEST(RarTool, RejectsBadCommandLines) {
    // Usage errors give status 2: no command, an unknown one, list without an archive, --solid
    // together with --stored, and an --audio value the tool refuses, while --audio=2 passes in the
    // round trip.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"frobnicate"}, {"list"}, {"pack", "--solid", "--stored", "a", "b"}, {"pack", "--audio=5", "a", "b"}};
    for (const auto& arguments : bad) EXPECT_EQ(RunTool(arguments), 2);
    std::string errors;
    // A well-formed command line naming a missing archive is a run-time failure, status 1, not a
    // usage error.
    EXPECT_EQ(RunTool({"list", "/nonexistent/archive.rar"}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("cannot read"), std::string::npos);
}

// Blocks of other types are skipped by the sizes their headers give; where
// the walk cannot go on, list and extract say so and fail.
TEST(RarTool, SkipsOtherBlocksAndReportsWhereTheWalkStops) {
    using Kabelwurm::IO::kRarBlockSub;
    using Kabelwurm::IO::kRarLongBlock;
    const std::vector<uint8_t> first = RarSampleText(700, 7), second = RarSampleRecords(300, 8);
    const std::vector<uint8_t> archive = WriteRarArchive({Member("first.txt", first), Member("second.bin", second)}).bytes;
    // Sizes are traced from the inserted block at offset 20: a header size of 6 is below the 7
    // common bytes, and a long block with header size 9 cannot hold its 11 field bytes, so both
    // are impossible; a data size of 0x10000 with no data written runs past the end; the first
    // three cases are skipped whole, the 14-byte header leaving three filler bytes before its 40
    // data bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problem;  // null: the archive is whole
    } cases[] = {
        {"old-style sub-block with data", WithBlockFirst(archive, OtherBlock(kRarBlockSub, kRarLongBlock, 14, 40, 40)),
         nullptr},
        {"sub-block without data", WithBlockFirst(archive, OtherBlock(kRarBlockSub, 0, 7, 0, 0)), nullptr},
        {"unknown type with data", WithBlockFirst(archive, OtherBlock(0x7A, kRarLongBlock, 11, 3, 3)), nullptr},
        {"header size below a block's", WithBlockFirst(archive, OtherBlock(kRarBlockSub, 0, 6, 0, 0)),
         "is damaged: the block at offset 20 gives an impossible size"},
        {"data size without room for it", WithBlockFirst(archive, OtherBlock(kRarBlockSub, kRarLongBlock, 9, 0, 0)),
         "is damaged: the block at offset 20 gives an impossible size"},
        {"data past the end", WithBlockFirst(archive, OtherBlock(kRarBlockSub, kRarLongBlock, 11, 0x10000, 0)),
         "is truncated: the block at offset 20 runs past the end of the archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryDirectory temp;
        const fs::path root = temp.Path();
        WriteBytes(root / "a.rar", c.bytes);
        std::string listing, listErrors, extractErrors;
        // List and extract run on the same bytes and must agree: both fail with the same message,
        // or both see the two members.
        const int listed = RunTool({"list", (root / "a.rar").string()}, &listing, &listErrors);
        const int extracted = RunTool({"extract", (root / "a.rar").string(), (root / "out").string()}, nullptr,
                                      &extractErrors);
        if (c.problem) {
            EXPECT_EQ(listed, 1);
            EXPECT_EQ(extracted, 1);
            EXPECT_NE(listErrors.find(c.problem), std::string::npos) << listErrors;
            EXPECT_NE(extractErrors.find(c.problem), std::string::npos) << extractErrors;
        } else {
            EXPECT_EQ(listed, 0) << listErrors;
            EXPECT_EQ(extracted, 0) << extractErrors;
            EXPECT_NE(listing.find(", 2 members"), std::string::npos) << listing;
            EXPECT_EQ(ReadText(root / "out" / "first.txt"), std::string(first.begin(), first.end()));
            EXPECT_EQ(ReadText(root / "out" / "second.bin"), std::string(second.begin(), second.end()));
        }
    }
}

TEST(RarTool, TruncatedArchivesAreReported) {
    const std::vector<uint8_t> whole = WriteRarArchive({Member("text.txt", RarSampleText(1500, 9))}).bytes;
    // The archive must be longer than the fixed 400-byte cut so that cut falls inside it.
    ASSERT_GT(whole.size(), 500u);
    // Cut inside the main header, the file header, its name and its data.
    std::vector<size_t> cuts = {400, whole.size() - 1};
    // Offset 20 is left out: a cut there falls between blocks and leaves a valid archive, which is
    // checked at the end.
    for (size_t cut = 7; cut <= 60; ++cut)
        if (cut != Kabelwurm::IO::kRarMarkerSize + Kabelwurm::IO::kRarMainHeaderSize) cuts.push_back(cut);
    for (const size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const TemporaryDirectory temp;
        const fs::path root = temp.Path();
        // The cast gives the iterator offset a signed type.
        WriteBytes(root / "a.rar", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        std::string listErrors, extractErrors;
        EXPECT_EQ(RunTool({"list", (root / "a.rar").string()}, nullptr, &listErrors), 1);
        EXPECT_NE(listErrors.find(" is truncated: the block at offset "), std::string::npos) << listErrors;
        EXPECT_EQ(RunTool({"extract", (root / "a.rar").string(), (root / "out").string()}, nullptr, &extractErrors),
                  1);
        EXPECT_NE(extractErrors.find(" is truncated: the block at offset "), std::string::npos) << extractErrors;
        // A truncated member is never extracted in part.
        EXPECT_FALSE(fs::exists(root / "out" / "text.txt"));
    }
    // A cut between two blocks leaves a well-formed archive of fewer members
    // (the format has no end block): here the main header alone.
    const TemporaryDirectory temp;
    // Keeps the first 20 bytes, the marker and main header, which must list as an empty archive
    // with status 0.
    WriteBytes(fs::path(temp.Path()) / "a.rar", std::vector<uint8_t>(whole.begin(), whole.begin() + 20));
    std::string listing;
    EXPECT_EQ(RunTool({"list", temp / "a.rar"}, &listing), 0);
    EXPECT_NE(listing.find(", 0 members"), std::string::npos) << listing;
}

// A link that stands inside the target folder is never followed: a file
// link is replaced by the member, a folder link is refused.
TEST(RarTool, ExtractNeverWritesThroughLinksInTheFolder) {
    // The target folder holds a link to a file outside it and a link to the outside folder itself;
    // members named through either must not reach outside.
    const TemporaryDirectory temp;
    const fs::path root = temp.Path();
    const fs::path outside = root / "outside", target = root / "out";
    WriteBytes(outside / "victim.txt", {'k', 'e', 'e', 'p'});
    fs::create_directories(target);
    fs::create_symlink(outside / "victim.txt", target / "file.txt");
    fs::create_symlink(outside, target / "dir");
    const std::vector<uint8_t> text = RarSampleText(200, 10);
    WriteBytes(root / "a.rar", WriteRarArchive({Member("file.txt", text), Member("dir\\victim.txt", text),
                                                Member("dir\\new.txt", text), Member("safe\\ok.txt", text)})
                                   .bytes);

    std::string errors;
    // Refusals fail the run, but the file link is replaced by a regular file holding the member
    // and the safe member is written; both members below the folder link are refused, one naming
    // an existing file and one a new file.
    EXPECT_EQ(RunTool({"extract", (root / "a.rar").string(), target.string()}, nullptr, &errors), 1);
    // The outside file keeps its content and gains no sibling.
    EXPECT_EQ(ReadText(outside / "victim.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::is_symlink(target / "file.txt"));
    EXPECT_EQ(ReadText(target / "file.txt"), std::string(text.begin(), text.end()));
    EXPECT_EQ(ReadText(target / "safe" / "ok.txt"), std::string(text.begin(), text.end()));
    for (const char* refused : {"dir/victim.txt", "dir/new.txt"})
        EXPECT_NE(errors.find("refusing to write " + (target / refused).string() + ": a symbolic link stands in its path"),
                  std::string::npos)
            << errors;
}
