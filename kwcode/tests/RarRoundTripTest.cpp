/*
 * Builds each archive kind in kFixtures once per process with WriteRarArchive and checks it in two
 * ways. CKWRarArchive must give back every member's bytes, both by name and by index. Where
 * /usr/bin/unar exists, that extractor must write the same files. Each fixture pairs its members
 * and archive options with an optional check on the encoder's statistics, so a fixture that no
 * longer reaches its part of the format fails instead of passing. BuiltFixture caches the written
 * archive so both parameterized tests of one fixture share it, and INSTANTIATE_TEST_SUITE_P runs
 * both tests once per table row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IO/KWRarArchive.h"
#include "IO/KWRarFormat.h"
#include "RarMembers.h"
#include "os/TestSupport.h"
#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"

namespace fs = std::filesystem;
using namespace Kabelwurm::IO;
using namespace Tools::Rar;

namespace {

// One kind of archive the writer makes, with what its statistics must show
// so that the fixture really covers that part of the format.
struct SFixture {
    // Members in archive order; both tests compare the extracted bytes against these data, walking
    // them by index and by name.
    std::vector<SRarMember> members;
    // Passed unchanged to WriteRarArchive; its solid flag is also what the reader's IsSolid must
    // report.
    SRarArchiveOptions options;
    // May be empty: ReadsBackWhatTheWriterWrote calls it only when set, passing the statistics
    // WriteRarArchive returned.
    std::function<void(const SRarEncoderStats&)> checkStats;
};

// Like Member, but also sets the packing block size; the default 8192 is raised to 128 * 1024 by
// the two fixtures larger than the window.
SRarMember Packed(const char* name, std::vector<uint8_t> data, int audioChannels, uint32_t blockSize = 8192) {
    SRarMember member = Member(name, std::move(data), audioChannels);
    member.packing.blockSize = blockSize;
    return member;
}

// Joins the parts in the order given, so one member can hold differently shaped data back to back,
// as text, audio, text in ModesChosenPerBlock.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

SFixture Solid() {
    // The second member repeats the first: packed alone it would take
    // thousands of bytes.
    const std::vector<uint8_t> shared = RarSampleText(8000, 17);
    SRarArchiveOptions solid;
    solid.solid = true;
    // The tone member asks for 4 audio channels, so the solid stream must move from LZ to audio
    // tables and back, and the stats check confirms audio coding ran; the empty last member ends
    // the stream with no data.
    return {{Member("first.txt", shared), Member("again.txt", shared), Packed("tone.raw", RarSampleAudio(12000, 2, 18), 4),
             Member("records.bin", RarSampleRecords(4000, 19)), Member("last.txt", {})},
            solid,
            [](const SRarEncoderStats& s) { EXPECT_GT(s.audioBytes, 0u); }};
}

// One optional header field per member, plus an archive comment; there is no statistics check, so
// only the round trip and unar judge this fixture.
SFixture HeaderExtras() {
    SRarArchiveOptions commented;
    commented.comment = "Archive comment, packed in the main header.";
    SRarMember withComment = Member("comment.txt", RarSampleText(3000, 20));
    withComment.comment = "A file comment between the name and the data.";
    SRarMember withSalt = Member("salt.txt", RarSampleText(3000, 21));
    withSalt.salt = true;
    SRarMember withTimes = Member("times.txt", RarSampleText(3000, 22));
    withTimes.extendedTime = true;
    return {{withComment, withSalt, withTimes}, commented, nullptr};
}

SFixture Audio(int channels) {
    // The channel count doubles as the index into audioTableSets; all 24000 bytes must be coded as
    // audio, over at least three table sets.
    return {{Packed("tone.raw", RarSampleAudio(24000, 2, 7), channels)}, {}, [channels](const SRarEncoderStats& s) {
                EXPECT_GE(s.audioTableSets[channels], 3u);
                EXPECT_EQ(s.audioBytes, 24000u);
            }};
}

// The kinds of archive the writer makes. Each test process builds only the
// fixture it runs.
const struct {
    // Used as the suffix of each instantiated test name.
    const char* name;
    // Called only by BuiltFixture, at most once per process for each row.
    SFixture (*make)();
} kFixtures[] = {
    {"Stored",
     [] {
         SRarMember text = Member("notes.txt", RarSampleText(3000, 1));
         SRarMember noise = Member("noise.bin", RarSampleNoise(2000, 2));
         // Both members are stored, so the check requires that no byte went through literal or
         // audio coding.
         text.stored = noise.stored = true;
         return SFixture{{text, noise}, {}, [](const SRarEncoderStats& s) {
                             EXPECT_EQ(s.literals + s.audioBytes, 0u);
                         }};
     }},
    {"TextInSeveralTableSets",
     [] {
         // 60000 bytes at the default block size of 8192 span about eight blocks, so more than
         // four LZ table sets must appear, some kept from the block before.
         return SFixture{{Packed("script.txt", RarSampleText(60000, 3), kRarAudioNever)}, {},
                         [](const SRarEncoderStats& s) {
                             EXPECT_GT(s.lzTableSets, 4u);
                             EXPECT_GT(s.keptTableSets, 0u);
                             EXPECT_GT(s.matches, 1000u);
                             EXPECT_GT(s.recentMatches, 0u);
                             EXPECT_GT(s.shortMatches, 0u);
                         }};
     }},
    {"RepeatedRecords",
     [] {
         return SFixture{{Packed("records.bin", RarSampleRecords(20000, 4), kRarAudioNever)}, {},
                         [](const SRarEncoderStats& s) { EXPECT_GT(s.repeatLast, 100u); }};
     }},
    {"ByteRuns",
     [] {
         return SFixture{{Packed("runs.bin", RarSampleRuns(20000, 5), kRarAudioNever)}, {},
                         [](const SRarEncoderStats& s) { EXPECT_GT(s.nearMatches, 30u); }};
     }},
    {"Noise",
     [] {
         return SFixture{{Packed("noise.bin", RarSampleNoise(20000, 6), kRarAudioNever)}, {},
                         [](const SRarEncoderStats& s) { EXPECT_GT(s.literals, 19000u); }};
     }},
    {"Audio1Channel", [] { return Audio(1); }},
    {"Audio2Channels", [] { return Audio(2); }},
    {"Audio3Channels", [] { return Audio(3); }},
    {"Audio4Channels", [] { return Audio(4); }},
    {"ModesChosenPerBlock",
     [] {
         // The audio in the middle forces a switch to audio tables and back to LZ, hence at least
         // two mode switches, while the text parts still give matches.
         return SFixture{
             {Packed("mixed.bin", Concat({RarSampleText(20000, 8), RarSampleAudio(40000, 2, 9), RarSampleText(20000, 10)}),
                     kRarAudioAuto)},
             {},
             [](const SRarEncoderStats& s) {
                 EXPECT_GE(s.modeSwitches, 2u);
                 EXPECT_GT(s.audioBytes, 0u);
                 EXPECT_GT(s.matches, 0u);
             }};
     }},
    // Larger than the window: written in several flushes, with copies from
    // far back (beyond the distances that lengthen a copy).
    {"LargerThanTheWindow",
     [] {
         const std::vector<uint8_t> start = RarSampleNoise(200000, 11);
         // The member totals 1,100,000 bytes; the second copy of start begins at offset 600000 and
         // repeats offset 0, so matching it needs distance 600000.
         return SFixture{
             {Packed("large.bin", Concat({start, RarSampleText(400000, 12), start, RarSampleRuns(300000, 13)}),
                     kRarAudioNever, 128 * 1024)},
             {},
             [](const SRarEncoderStats& s) { EXPECT_GT(s.matches, 1000u); }};
     }},
    // A solid stream that passes the window's end: the first member alone is
    // larger than the window and is decoded without output before the
    // members after it; the second copies from it across the window's end.
    {"SolidLargerThanTheWindow",
     [] {
         const std::vector<uint8_t> text = RarSampleText(300000, 25), noise = RarSampleNoise(800000, 26);
         SRarArchiveOptions solid;
         solid.solid = true;
         // big.bin is 1,100,000 bytes; again.bin repeats noise from its offset 500000, that is
         // big.bin's byte 800000, and begins at stream offset 1,100,000, so its copies reach back
         // 300000 bytes. The 800000 noise bytes nearly use up the 900000-literal bound, so most of
         // again.bin must come as copies.
         return SFixture{{Packed("big.bin", Concat({text, noise}), kRarAudioNever, 128 * 1024),
                          Packed("again.bin", std::vector<uint8_t>(noise.begin() + 500000, noise.end()), kRarAudioNever,
                                 128 * 1024),
                          Packed("tail.txt", RarSampleText(5000, 27), kRarAudioNever)},
                         solid,
                         [](const SRarEncoderStats& s) { EXPECT_LT(s.literals, 900000u); }};
     }},
    {"SeveralMembers",
     [] {
         // Backslash-separated names put members in subfolders once unar extracts them; empty.txt
         // places a zero-length member between others.
         return SFixture{{Member("a.txt", RarSampleText(5000, 14)), Member("data\\b.bin", RarSampleRecords(3000, 15)),
                          Member("empty.txt", {}), Member("data\\sub\\c.raw", RarSampleAudio(6000, 2, 16))},
                         {},
                         nullptr};
     }},
    {"Solid", Solid},
    {"HeaderExtras", HeaderExtras},
    {"WampelMarker",
     [] {
         SRarArchiveOptions wampel;
         wampel.wampelMarker = true;
         // Only the marker option sets this apart from a plain two-member archive; no statistics
         // are checked.
         return SFixture{
             {Member("script.txt", RarSampleText(4000, 23)), Member("music.raw", RarSampleAudio(4000, 2, 24))},
             wampel,
             nullptr};
     }},
};

struct SBuiltFixture {
    SFixture fixture;
    SRarWrittenArchive archive;
};

// Built on first use: the same archive serves the round trip and the unar check.
const SBuiltFixture& BuiltFixture(size_t index) {
    // One slot per row of kFixtures, filled lazily; unique_ptr keeps each built fixture at a fixed
    // address, so returned references stay valid while other slots fill.
    static std::vector<std::unique_ptr<SBuiltFixture>> s_built(std::size(kFixtures));
    if (!s_built[index]) {
        SFixture fixture = kFixtures[index].make();
        SRarWrittenArchive archive = WriteRarArchive(fixture.members, fixture.options);
        s_built[index] = std::make_unique<SBuiltFixture>(SBuiltFixture{std::move(fixture), std::move(archive)});
    }
    return *s_built[index];
}

// Reads the whole file; a missing file gives an empty vector, which matches only a member that is
// itself empty.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RarFixture : public ::testing::TestWithParam<size_t> {
protected:
    // GetParam is the row index into kFixtures.
    const SBuiltFixture& Built() const { return BuiltFixture(GetParam()); }
};

TEST_P(RarFixture, ReadsBackWhatTheWriterWrote) {
    const SBuiltFixture& built = Built();
    const std::vector<SRarMember>& members = built.fixture.members;
    if (built.fixture.checkStats) built.fixture.checkStats(built.archive.stats);

    const std::vector<uint8_t>& bytes = built.archive.bytes;
    // The reader works over the writer's buffer, which the cached fixture keeps alive for the
    // whole test.
    CKWRarArchive archive(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(archive.IsSolid(), built.fixture.options.solid);
    // An ASSERT, because both loops below index members by the same positions as the entries.
    ASSERT_EQ(archive.GetEntries().Size(), members.size());
    // By name, last member first: a solid archive decodes all before it.
    for (size_t i = members.size(); i-- > 0;) {
        SCOPED_TRACE(members[i].name);
        const KWRarMember member = archive.Extract(members[i].name.c_str());
        // Stops the test before Bytes would read through a null data pointer.
        ASSERT_EQ(member.status, EKWRarStatus::kExtracted);
        ASSERT_NE(member.data, nullptr);
        EXPECT_TRUE(Bytes(member) == members[i].data);
    }
    // In archive order, each member decoded once.
    for (unsigned i = 0; i < members.size(); ++i) {
        // Index i relies on the reader listing entries in the order WriteRarArchive received them.
        const KWRarMember member = archive.ExtractEntry(i);
        ASSERT_EQ(member.status, EKWRarStatus::kExtracted);
        EXPECT_TRUE(Bytes(member) == members[i].data) << members[i].name;
    }
}

// An independent reader must make the same bytes of every fixture. "Wampel!"
// archives are given to it with the RAR marker in place of the letters.
TEST_P(RarFixture, UnarExtractsTheSameBytes) {
    const fs::path unar = "/usr/bin/unar";
    if (!fs::exists(unar)) GTEST_SKIP() << "unar is not installed";
    const SBuiltFixture& built = Built();
    const plat::os::testing::TemporaryDirectory temp;
    const fs::path folder = temp.Path();
    fs::create_directories(folder / "out");
    // A copy, so the cached archive stays as written for the other test.
    std::vector<uint8_t> bytes = built.archive.bytes;
    std::memcpy(bytes.data(), kRarMarker, kRarMarkerSize);
    {
        std::ofstream(folder / "a.rar", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Paths are single-quoted for the shell, -D keeps unar from adding a folder of its own so
    // files land directly under out, and all its output is discarded.
    const std::string command = unar.string() + " -q -f -D -o '" + (folder / "out").string() + "' '" +
                                (folder / "a.rar").string() + "' > /dev/null 2>&1";
    // std::system returns 0 only when the command ran and exited with status 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const SRarMember& member : built.fixture.members) {
        std::string path = member.name;
        // A name such as data\sub\c.raw is looked up as out/data/sub/c.raw.
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_TRUE(ReadFile(folder / "out" / path) == member.data) << member.name;
    }
}

// Parameters run from 0 to std::size(kFixtures) - 1, and each instance takes its row's name, as in
// Rar/RarFixture.UnarExtractsTheSameBytes/Solid.
INSTANTIATE_TEST_SUITE_P(Rar, RarFixture, ::testing::Range<size_t>(0, std::size(kFixtures)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kFixtures[info.param].name); });

}  // namespace
