/*
 * Tests the in-memory RAR reader CKWRarArchive, and the CKWIRARStream over it, against archives
 * built by WriteRarArchive, some of them patched byte by byte afterwards. CArchive keeps the byte
 * vector alive next to the reader built over it. The helpers parse an archive once to find a
 * member's header offset, then change bytes at fixed offsets from it. The tests cover name lookup,
 * OEM code page conversion, header layout, CRC handling, members the reader refuses, solid
 * decoding, the block walk over short input, stream error messages, empty members and the size
 * limit. DiagnosticsCapture collects the errors the reader logs while it is alive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagnosticsCapture.h"
#include "IO/CKWIRARStream.h"
#include "IO/KWRarArchive.h"
#include "IO/KWRarFormat.h"
#include "RarMembers.h"
#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::IO;
using namespace Tools::Rar;

namespace {

// An archive in memory with the reader over it.
class CArchive {
public:
    // m_vBytes is declared before m_CArchive, so the bytes are moved in first and the reader is
    // built over the buffer the object keeps for its whole life.
    explicit CArchive(std::vector<uint8_t> bytes)
        : m_vBytes(std::move(bytes)),
          m_CArchive(reinterpret_cast<const char*>(m_vBytes.data()), static_cast<uint32_t>(m_vBytes.size())) {}
    // Writes the members with the given options and hands the resulting bytes to the other
    // constructor.
    CArchive(const std::vector<SRarMember>& members, const SRarArchiveOptions& options = {})
        : CArchive(WriteRarArchive(members, options).bytes) {}
    CKWRarArchive* operator->() { return &m_CArchive; }

private:
    std::vector<uint8_t> m_vBytes;
    CKWRarArchive m_CArchive;
};

// The archive with bits of a member's header flipped (the reader does not
// check header CRCs).
std::vector<uint8_t> FlipHeaderBits(std::vector<uint8_t> bytes, unsigned member, unsigned offset, uint8_t mask) {
    // A temporary reader over the unchanged bytes finds the member's header. The flip lands at
    // headerOffset + offset, so offset counts from the start of that member's header.
    const CKWRarArchive archive(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    bytes[archive.GetEntries()[member].headerOffset + offset] ^= mask;
    return bytes;
}

// The archive with a member's header claiming another unpacked size.
std::vector<uint8_t> SetUnpackedSize(std::vector<uint8_t> bytes, unsigned member, uint32_t size) {
    const CKWRarArchive archive(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    // Offset 11 in a member header is the field these tests treat as the unpacked size. It is
    // written lowest byte first, so 0x80000000 becomes 00 00 00 80.
    const uint32_t field = archive.GetEntries()[member].headerOffset + 11;
    for (unsigned i = 0; i < 4; ++i) bytes[field + i] = static_cast<uint8_t>(size >> (8 * i));
    return bytes;
}

}  // namespace

// Lookup ignores case and treats '\\', '/' and '_' alike. A Windows-1252 request finds a member
// stored in code page 850. With duplicate names the first member wins. Partial names, longer
// names, a name without its directory, and the empty name are not found.
TEST(RarArchive, FindsMembersIgnoringCaseAndSeparators) {
    const std::vector<uint8_t> wall = RarSampleNoise(300, 1), tune = RarSampleText(400, 2), cafe = RarSampleText(50, 3);
    const std::vector<uint8_t> first = RarSampleText(60, 4), second = RarSampleText(70, 5);
    CArchive archive({Member("TEXTURES\\WALL.JPG", wall), Member("Music\\Tune.ogg", tune),
                      Member("caf\x82.txt", cafe),  // "café" in code page 850
                      Member("dup.txt", first), Member("DUP.TXT", second)});
    const struct {
        const char* requested;
        const std::vector<uint8_t>* expected;  // null: not found
    } cases[] = {
        {"textures\\wall.jpg", &wall}, {"textures/wall.jpg", &wall},   {"textures_wall.jpg", &wall},
        {"TEXTURES\\WALL.JPG", &wall}, {"music/tune.OGG", &tune},      {"caf\xE9.txt", &cafe},  // Windows-1252
        {"dup.txt", &first},           {"textures\\wall.jp", nullptr}, {"textures\\wall.jpgx", nullptr},
        {"tune.ogg", nullptr},         {"", nullptr},
    };
    // Captures the reader's log over all lookups, so the check after the loop covers every
    // not-found case.
    const DiagnosticsCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        const KWRarMember member = archive->Extract(c.requested);
        if (c.expected) {
            // ASSERT here stops the whole test at the first failed extraction, before the byte
            // comparison could run on missing data.
            ASSERT_EQ(member.status, EKWRarStatus::kExtracted);
            EXPECT_TRUE(Bytes(member) == *c.expected);
        } else {
            EXPECT_EQ(member.status, EKWRarStatus::kNotFound);
            EXPECT_EQ(member.data, nullptr);
            EXPECT_EQ(member.size, 0u);
        }
    }
    // A missing member is the caller's to report.
    EXPECT_EQ(capture.Errors(), "");
}

TEST(RarArchive, ConvertsNamesToTheOemCodePage) {
    // Plain ASCII passes through unchanged.
    EXPECT_STREQ(KWRarAnsiToOem("plain/Name_1.txt").CStr(), "plain/Name_1.txt");
    // Each accented input byte becomes one output byte, so the converted name keeps its length.
    EXPECT_STREQ(KWRarAnsiToOem("\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9").CStr(), "\x8E\x99\x9A\x84\x94\x81\xE1\x82");
    // Characters code page 850 lacks: the nearest plain sign, or '?'.
    EXPECT_STREQ(KWRarAnsiToOem("\x80\x93x\x94\x96").CStr(), "?\"x\"-");
}

// The first member carries a comment, salt and extended time, all of which sit in its header after
// the name. Its data must start beyond the fixed header plus the name. The member after it must
// also extract, which fails if the walk measured the first header too short.
TEST(RarArchive, PackedDataStartAfterTheWholeHeader) {
    const std::vector<uint8_t> data = RarSampleText(4000, 6);
    SRarMember everything = Member("all.txt", data);
    everything.comment = "comment";
    everything.salt = true;
    everything.extendedTime = true;
    SRarMember plain = Member("plain.txt", RarSampleText(500, 7));
    SRarArchiveOptions options;
    options.comment = "archive comment";
    CArchive archive({everything, plain}, options);

    const KWRarEntry& entry = archive->GetEntries()[0];
    // kRarFileHeaderSize plus the name length is the smallest possible header; "greater" proves
    // the optional parts were counted.
    EXPECT_GT(entry.dataOffset, entry.headerOffset + kRarFileHeaderSize + entry.name.GetLength());
    for (const char* name : {"all.txt", "plain.txt"}) {
        const KWRarMember member = archive->Extract(name);
        ASSERT_EQ(member.status, EKWRarStatus::kExtracted) << name;
    }
    EXPECT_TRUE(Bytes(archive->Extract("all.txt")) == data);
}

TEST(RarArchive, CrcMismatchFailsUnlessTheArchiveIsWampels) {
    for (const bool wampel : {false, true}) {
        SCOPED_TRACE(wampel ? "Wampel!" : "RAR");
        SRarArchiveOptions options;
        // The same archive is written with and without the wampel marker, and the same header byte
        // is then flipped in both.
        options.wampelMarker = wampel;
        const std::vector<uint8_t> data = RarSampleText(2000, 8);
        std::vector<uint8_t> bytes = WriteRarArchive({Member("a.txt", data)}, options).bytes;
        bytes = FlipHeaderBits(bytes, 0, 16, 0xFF);  // the data CRC's low byte
        CArchive archive(bytes);
        const DiagnosticsCapture capture;
        // The member is asked for as "A.TXT" though it was stored as "a.txt". The logged message
        // quotes the name as requested.
        const KWRarMember member = archive->Extract("A.TXT");
        // The CRC error is logged in both cases. Only the result differs: with the marker the data
        // is still delivered, and without it the member is refused with no data.
        EXPECT_EQ(capture.Errors(), "Archive member 'A.TXT' failed its CRC check.\r\n");
        if (wampel) {
            ASSERT_EQ(member.status, EKWRarStatus::kExtracted);
            EXPECT_TRUE(Bytes(member) == data);
        } else {
            EXPECT_EQ(member.status, EKWRarStatus::kCrcFailed);
            EXPECT_EQ(member.data, nullptr);
        }
    }
}

// byName and byIndex differ only for 64-bit sizes. Such a member is not found by name and nothing
// is logged, while ExtractEntry(0) reports it as unsupported. A stored member extracts even with
// unpack version 15, whereas packed members with version 15 or 29 are refused.
TEST(RarArchive, RefusesMembersItCannotDecode) {
    const struct {
        const char* what;
        void (*prepare)(SRarMember&);
        EKWRarStatus byName;
        EKWRarStatus byIndex;
        const char* log;
    } cases[] = {
        {"encrypted", [](SRarMember& m) { m.encryptedFlag = true; }, EKWRarStatus::kEncrypted,
         EKWRarStatus::kEncrypted, "Archive member 'x.txt' is encrypted.\r\n"},
        {"packed by RAR 1.5", [](SRarMember& m) { m.unpackVersion = 15; }, EKWRarStatus::kUnsupported,
         EKWRarStatus::kUnsupported, "Archive member 'x.txt' is packed with an unsupported method.\r\n"},
        {"packed by RAR 2.9", [](SRarMember& m) { m.unpackVersion = 29; }, EKWRarStatus::kUnsupported,
         EKWRarStatus::kUnsupported, "Archive member 'x.txt' is packed with an unsupported method.\r\n"},
        {"stored by RAR 1.5",
         [](SRarMember& m) {
             m.unpackVersion = 15;
             m.stored = true;
         },
         EKWRarStatus::kExtracted,
         EKWRarStatus::kExtracted, ""},
        {"64-bit sizes", [](SRarMember& m) { m.largeSizes = true; }, EKWRarStatus::kNotFound,
         EKWRarStatus::kUnsupported, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SRarMember member = Member("x.txt", RarSampleText(1000, 9));
        c.prepare(member);
        CArchive archive({member});
        {
            // The capture is scoped to the by-name call alone, so only that call's log is compared
            // against c.log.
            const DiagnosticsCapture capture;
            EXPECT_EQ(archive->Extract("x.txt").status, c.byName);
            EXPECT_EQ(capture.Errors(), c.log);
        }
        // ExtractEntry addresses the first walked entry by index, bypassing name lookup.
        EXPECT_EQ(archive->ExtractEntry(0).status, c.byIndex);
    }
}

// In a solid archive each member continues the decoder state left by the members before it.
// Extracting "c" therefore decodes "a" and "b" first, and any member requested after it means
// decoding again from the first member.
TEST(RarArchive, SolidMembersNeedTheMembersBeforeThem) {
    // a and c share length and seed, so c is the same data as a and packs against it.
    const std::vector<uint8_t> a = RarSampleText(6000, 10), b = RarSampleRecords(3000, 11), c = RarSampleText(6000, 10);
    SRarArchiveOptions solid;
    solid.solid = true;
    std::vector<uint8_t> bytes = WriteRarArchive({Member("a", a), Member("b", b), Member("c", c)}, solid).bytes;
    {
        CArchive archive(bytes);
        EXPECT_TRUE(Bytes(archive->Extract("c")) == c);
        EXPECT_TRUE(Bytes(archive->Extract("b")) == b);  // back to the start
        EXPECT_TRUE(Bytes(archive->Extract("a")) == a);
        EXPECT_TRUE(Bytes(archive->Extract("c")) == c);
        // "c" repeats "a": in the solid stream it packs to a few bytes.
        EXPECT_LT(archive->GetEntries()[2].packedSize, 100u);
    }
    // Without the archive's solid flag the members before are not decoded.
    bytes[kRarMarkerSize + 3] &= static_cast<uint8_t>(~kRarMainSolid);
    CArchive unsolid(bytes);
    const DiagnosticsCapture capture;
    EXPECT_NE(unsolid->Extract("c").status, EKWRarStatus::kExtracted);
    EXPECT_NE(capture.Errors(), "");
}

TEST(RarArchive, WalkSkipsOtherBlocksAndStopsAtShortData) {
    const std::vector<uint8_t> first = RarSampleText(500, 12), second = RarSampleText(500, 13);
    std::vector<uint8_t> bytes = WriteRarArchive({Member("first", first), Member("second", second)}).bytes;
    {
        // An old-style sub-block with data of its own between the two members.
        CArchive whole(bytes);
        const uint32_t offset = whole->GetEntries()[1].headerOffset;
        // A block whose header is kRarFileHeaderSize long, flagged as a long block, with 100 bytes
        // of data after it, all filled with 0x77. The walk must skip the header size plus 100 to
        // reach the second member.
        std::vector<uint8_t> sub(kRarFileHeaderSize + 100, 0x77);
        sub[2] = kRarBlockSub;
        sub[3] = 0;
        sub[4] = kRarLongBlock >> 8;
        sub[5] = kRarFileHeaderSize;
        sub[6] = 0;
        sub[7] = 100;
        sub[8] = sub[9] = sub[10] = 0;
        // Inserted exactly at the second member's header, so the walk meets it between the two
        // members.
        bytes.insert(bytes.begin() + offset, sub.begin(), sub.end());
    }
    CArchive withSub(bytes);
    // The sub-block is stepped over, not listed, and the walk still ends complete.
    EXPECT_EQ(withSub->GetEntries().Size(), 2u);
    EXPECT_EQ(withSub->GetWalkEnd(), EKWRarWalkEnd::kComplete);
    EXPECT_TRUE(Bytes(withSub->Extract("first")) == first);
    EXPECT_TRUE(Bytes(withSub->Extract("second")) == second);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool marker;
        EKWRarWalkEnd end;
    } cases[] = {
        {"nothing", {}, false, EKWRarWalkEnd::kComplete},
        {"six bytes of the marker", std::vector<uint8_t>(kRarMarker, kRarMarker + 6), false, EKWRarWalkEnd::kComplete},
        {"the marker alone", std::vector<uint8_t>(kRarMarker, kRarMarker + 7), true, EKWRarWalkEnd::kTruncated},
        {"no marker", RarSampleNoise(200, 14), false, EKWRarWalkEnd::kComplete},
        {"main header size 0",
         {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0, 0, 0x73, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         true,
         EKWRarWalkEnd::kImpossibleSize},
        {"main header alone", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0, 0, 0x73, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0},
         true, EKWRarWalkEnd::kComplete},
        {"main header larger than the data",
         {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0, 0, 0x73, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0},
         true,
         EKWRarWalkEnd::kTruncated},
    };
    // No input here yields an entry. HasMarker needs all seven marker bytes. A marker with nothing
    // after it counts as truncated, a main header claiming size 0 as impossible, and one claiming
    // more than the data holds as truncated.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive archive(c.bytes);
        EXPECT_EQ(archive->HasMarker(), c.marker);
        EXPECT_EQ(archive->GetWalkEnd(), c.end);
        EXPECT_EQ(archive->GetEntries().Size(), 0u);
        EXPECT_EQ(archive->Extract("first").status, EKWRarStatus::kNotFound);
    }
}

// The archive stream names why a member is missing: one that may have been
// cut off with the end of the archive is not simply absent.
TEST(RarArchive, StreamTellsMissingFromCutShort) {
    const std::vector<uint8_t> bytes =
        WriteRarArchive({Member("first.txt", RarSampleText(300, 18)), Member("second.txt", RarSampleText(300, 19))})
            .bytes;
    // Offset of the second member's header; a stream cut ten bytes into it leaves that header
    // incomplete.
    const uint32_t second = CArchive(bytes)->GetEntries()[1].headerOffset;
    const struct {
        const char* what;
        size_t size;
        const char* message;
    } cases[] = {
        {"whole", bytes.size(), "The archive holds no member of this name. Filename: 'second.bin'"},
        {"cut in the second member's header", second + 10,
         "The archive holds no member of this name before the point where it is cut short or damaged. Filename: "
         "'second.bin'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream sees only the first c.size bytes. first.txt lies wholly within both cuts, so
        // it opens with its 300 bytes either way.
        CKWIRARStream<char> stream(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(c.size));
        stream.Open("first.txt");
        EXPECT_EQ(stream.GetSize(), 300);
        // The message depends on how the walk ended: a complete walk means the name is absent,
        // while a cut one says the member may lie beyond the damage.
        EXPECT_EQ(ThrownMessage([&] { stream.Open("second.bin"); }), c.message);
    }
}

// An empty member is extracted with a non-null block of size zero, which tells it apart from a
// missing member with null data.
TEST(RarArchive, EmptyMemberHasABlockOfSizeZero) {
    CArchive archive({Member("empty.txt", {}), Member("full.txt", RarSampleText(10, 15))});
    const KWRarMember member = archive->Extract("empty.txt");
    EXPECT_EQ(member.status, EKWRarStatus::kExtracted);
    EXPECT_NE(member.data, nullptr);
    EXPECT_EQ(member.size, 0u);
}

// A header may claim far more bytes than a production's asset could hold
// (a bomb of 2 GB packs into about 1.3 MB). Such a member is refused from
// its header, before its size is allocated, with its name in the error.
TEST(RarArchive, MembersTooLargeToHoldAreRefusedByName) {
    // Noise packs to about its own size: enough packed bits to make 2 GB, so
    // that only the size limit refuses the member.
    SRarMember big = Member("music\\big.ogg", RarSampleNoise(0x80000000u / (8 * kRarLongestCopy) + 4096, 16));
    big.packing.audioChannels = kRarAudioNever;
    const std::vector<uint8_t> bytes = WriteRarArchive({big, Member("small.txt", RarSampleText(100, 17))}).bytes;
    // Tries one byte over kRarLargestMember and 2 GB.
    for (const uint32_t claimed : {kRarLargestMember + 1, 0x80000000u}) {
        SCOPED_TRACE(claimed);
        const std::vector<uint8_t> forged = SetUnpackedSize(bytes, 0, claimed);
        CArchive archive(forged);
        {
            const DiagnosticsCapture capture;
            // The name is asked with '/' and found despite the stored '\\', and the error quotes
            // it as requested.
            const KWRarMember member = archive->Extract("music/big.ogg");
            EXPECT_EQ(member.status, EKWRarStatus::kTooLarge);
            EXPECT_EQ(member.data, nullptr);
            // The refusal comes from the header, so no data is allocated and the status is
            // kTooLarge rather than a decoding failure.
            EXPECT_EQ(capture.Errors(), "Archive member 'music/big.ogg' unpacks to more than 512 MB.\r\n");
        }
        // Refusing one member does not stop the reader from extracting the next one.
        EXPECT_EQ(archive->Extract("small.txt").status, EKWRarStatus::kExtracted);

        CKWIRARStream<char> stream(reinterpret_cast<const char*>(forged.data()), static_cast<int>(forged.size()));
        const DiagnosticsCapture capture;
        EXPECT_EQ(ThrownMessage([&] { stream.Open("music/big.ogg"); }),
                  "The archive member unpacks to more than 512 MB, more than the player holds. Filename: "
                  "'music/big.ogg'");
        // After the failed Open the stream reports size 0.
        EXPECT_EQ(stream.GetSize(), 0);
    }
}
