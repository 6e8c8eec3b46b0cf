/*
 * Damages generated archives by cutting them short, changing single bytes, writing implausible
 * header fields and filling packed data with random bytes. Each time it checks that extraction
 * either fails or returns exactly the original bytes. Subjects builds two small archives, one
 * solid. Positions picks the offsets worth damaging, and PutField writes little-endian header
 * fields. An intact reader over the original bytes supplies the entry offsets and sizes that
 * decide where damage goes and which members count as complete.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "IO/KWRarArchive.h"
#include "IO/KWRarFormat.h"
#include "RarMembers.h"
#include "rar/CRarArchiveWriter.h"
#include "rar/RarSampleData.h"

using namespace Kabelwurm::IO;
using namespace Tools::Rar;

// Damaged archives must end in an error, never in wrong bytes, a crash or a
// long wait. These tests run under AddressSanitizer too.
namespace {

// A named archive: the members and options it was written from, and the written bytes, which
// Subjects fills in afterwards.
struct SSubject {
    const char* name;
    std::vector<SRarMember> members;
    SRarArchiveOptions options;
    std::vector<uint8_t> bytes;
};

// Small archives with a member of every kind, solid and not.
std::vector<SSubject> Subjects() {
    // Written uncompressed, so the subjects cover stored data as well as packed data.
    SRarMember stored = Member("stored.txt", RarSampleText(200, 1));
    stored.stored = true;
    SRarArchiveOptions solid;
    solid.solid = true;
    // In the solid subject, again.txt has the same length and seed as text.txt, so it packs
    // against it.
    std::vector<SSubject> subjects = {
        {"Mixed",
         {stored, Member("text.txt", RarSampleText(1000, 2), kRarAudioNever), Member("tone.raw", RarSampleAudio(800, 2, 3), 4),
          Member("records.bin", RarSampleRecords(500, 4))},
         {},
         {}},
        {"Solid",
         {Member("text.txt", RarSampleText(1000, 2), kRarAudioNever), Member("tone.raw", RarSampleAudio(800, 2, 3), 2),
          Member("again.txt", RarSampleText(1000, 2)), Member("records.bin", RarSampleRecords(500, 4))},
         solid,
         {}},
    };
    // The bytes are written after the list is built because each entry needs its own members and
    // options.
    for (SSubject& subject : subjects) subject.bytes = WriteRarArchive(subject.members, subject.options).bytes;
    return subjects;
}

bool SameBytes(const KWRarMember& member, const std::vector<uint8_t>& data) {
    // The sizes are compared first, so memcmp never reads past either buffer.
    return member.size == data.size() && std::memcmp(member.data.get(), data.data(), data.size()) == 0;
}

// Every byte of the headers and every strideth byte of the packed data:
// each position costs a fresh reader (with its 1 MB window), and headers
// hold the fields that steer the walk.
std::vector<uint32_t> Positions(const SSubject& subject, uint32_t stride) {
    const CKWRarArchive whole(reinterpret_cast<const char*>(subject.bytes.data()),
                              static_cast<uint32_t>(subject.bytes.size()));
    std::vector<uint32_t> positions;
    // headerStart begins at 0, so the marker and main header join the first member's header run.
    // After that it is the end of the previous member's packed data. For example, data at 100 with
    // packedSize 30 and stride 3 adds 100, 103, …, 127, and the next header starts at 130.
    uint32_t headerStart = 0;
    for (unsigned i = 0; i < whole.GetEntries().Size(); ++i) {
        const KWRarEntry& entry = whole.GetEntries()[i];
        const auto dataStart = static_cast<uint32_t>(entry.dataOffset);
        for (uint32_t p = headerStart; p < dataStart; ++p) positions.push_back(p);
        headerStart = dataStart + entry.packedSize;
        for (uint32_t p = dataStart; p < headerStart; p += stride) positions.push_back(p);
    }
    return positions;
}

void PutField(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, unsigned size) {
    // Writes value lowest byte first over size bytes; with size 2 only the low 16 bits are
    // written.
    for (unsigned i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// At each cut, a member counts as complete when its packed data ends at or before the cut. Exactly
// those members must extract, with identical bytes, and every other member must come back without
// data.
TEST(RarDamage, TruncatedArchivesDeliverOnlyCompleteMembers) {
    for (const SSubject& subject : Subjects()) {
        SCOPED_TRACE(subject.name);
        const CKWRarArchive whole(reinterpret_cast<const char*>(subject.bytes.data()),
                                  static_cast<uint32_t>(subject.bytes.size()));
        for (const uint32_t cut : Positions(subject, 3)) {
            // The same buffer is used, but the reader is told its length is the cut.
            CKWRarArchive archive(reinterpret_cast<const char*>(subject.bytes.data()), cut);
            for (unsigned i = 0; i < subject.members.size(); ++i) {
                const KWRarEntry& entry = whole.GetEntries()[i];
                const bool complete = entry.dataOffset + entry.packedSize <= cut;
                const KWRarMember member = archive.Extract(subject.members[i].name.c_str());
                ASSERT_EQ(member.status == EKWRarStatus::kExtracted, complete) << "cut " << cut << ", member " << i;
                if (complete) {
                    ASSERT_TRUE(SameBytes(member, subject.members[i].data)) << "cut " << cut << ", member " << i;
                } else {
                    ASSERT_EQ(member.data, nullptr);
                }
            }
        }
    }
}

TEST(RarDamage, ChangedBytesNeverGiveWrongMembers) {
    for (const SSubject& subject : Subjects()) {
        SCOPED_TRACE(subject.name);
        unsigned failures = 0;
        const std::vector<uint32_t> positions = Positions(subject, 2);
        for (const uint32_t position : positions) {
            std::vector<uint8_t> bytes = subject.bytes;
            // Odd positions flip one bit and even ones flip 0x90, so both single-bit and multi-bit
            // changes occur.
            bytes[position] ^= position % 2 ? 0x01 : 0x90;
            CKWRarArchive archive(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
            for (unsigned i = 0; i < subject.members.size(); ++i) {
                const KWRarMember member = archive.Extract(subject.members[i].name.c_str());
                if (member.status == EKWRarStatus::kExtracted) {
                    ASSERT_TRUE(SameBytes(member, subject.members[i].data)) << "byte " << position << ", member " << i;
                } else {
                    // Failures are counted per member, so one changed byte that breaks several
                    // members, as in a solid archive, counts several times.
                    ++failures;
                }
            }
        }
        // Most changes hit packed data, and those must all be noticed.
        EXPECT_GT(failures, positions.size() / 2);
    }
}

TEST(RarDamage, BogusSizesAreRefused) {
    // The mixed subject: entry 0 is the stored member and entry 1 the packed text member.
    const SSubject subject = Subjects()[0];
    const CKWRarArchive whole(reinterpret_cast<const char*>(subject.bytes.data()),
                              static_cast<uint32_t>(subject.bytes.size()));
    const KWRarEntry& stored = whole.GetEntries()[0];
    const KWRarEntry& packed = whole.GetEntries()[1];
    const struct {
        const char* what;
        const KWRarEntry& entry;
        unsigned offset, size;
        uint32_t value;
        std::optional<EKWRarStatus> expected;  // none: any failure
    } cases[] = {
        {"huge unpacked size", packed, 11, 4, 0xFFFFFFFF, EKWRarStatus::kDamaged},
        {"more than the packed bits can make", packed, 11, 4, packed.packedSize * 8 * kRarLongestCopy + 1,
         EKWRarStatus::kDamaged},
        {"one byte more unpacked", packed, 11, 4, packed.unpackedSize + 1, std::nullopt},
        {"one byte less unpacked", packed, 11, 4, packed.unpackedSize - 1, std::nullopt},
        {"huge packed size", packed, 7, 4, 0xFFFFFFF0, EKWRarStatus::kDamaged},
        {"packed size cut short", packed, 7, 4, packed.packedSize / 2, EKWRarStatus::kDamaged},
        {"stored member longer than its data", stored, 11, 4, stored.packedSize + 1, EKWRarStatus::kDamaged},
        {"name longer than the header", packed, 26, 2, 0x200, EKWRarStatus::kDamaged},
        {"header shorter than a block", packed, 5, 2, 6, EKWRarStatus::kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = subject.bytes;
        // Each field is patched at its offset from the member's own header, using the field width
        // the case gives.
        PutField(bytes, c.entry.headerOffset + c.offset, c.value, c.size);
        CKWRarArchive archive(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        // c.entry refers to stored or packed, so comparing addresses recovers which index to
        // extract.
        const unsigned member = &c.entry == &stored ? 0 : 1;
        const KWRarMember result =
            member < archive.GetEntries().Size() ? archive.ExtractEntry(member) : KWRarMember{};
        // Every case must fail; an empty expected status accepts any failure, and a set one must
        // match exactly.
        EXPECT_NE(result.status, EKWRarStatus::kExtracted);
        if (c.expected) {
            EXPECT_EQ(result.status, *c.expected);
        }
        EXPECT_EQ(result.data, nullptr);
    }
}

TEST(RarDamage, GarbagePackedDataEndsInAnError) {
    const std::vector<uint8_t> data = RarSampleText(2000, 5);
    for (const bool solid : {false, true}) {
        SRarArchiveOptions options;
        options.solid = solid;
        const std::vector<uint8_t> clean =
            WriteRarArchive({Member("a.txt", data), Member("b.txt", data), Member("c.txt", data)}, options).bytes;
        const CKWRarArchive whole(reinterpret_cast<const char*>(clean.data()), static_cast<uint32_t>(clean.size()));
        for (uint32_t seed = 0; seed < 100; ++seed) {
            SCOPED_TRACE(seed);
            // Random packed data for the first member, which claims as many
            // bytes as its packed size allows.
            std::vector<uint8_t> bytes = clean;
            const KWRarEntry& entry = whole.GetEntries()[0];
            // Seeding with the loop index makes each of the 100 trials reproducible, and
            // SCOPED_TRACE names the seed.
            std::mt19937 random(seed);
            for (uint32_t i = 0; i < entry.packedSize; ++i)
                bytes[entry.dataOffset + i] = static_cast<uint8_t>(random());
            // Claims the most the packed bits could make, packedSize × 8 × kRarLongestCopy. The
            // plausibility check therefore passes, and only the decoder itself can reject the
            // garbage.
            PutField(bytes, entry.headerOffset + 11, entry.packedSize * 8 * kRarLongestCopy, 4);
            CKWRarArchive archive(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
            // The random data must never decode into a delivered member.
            EXPECT_NE(archive.Extract("a.txt").status, EKWRarStatus::kExtracted);
            // The members after it need it only in a solid archive.
            EXPECT_EQ(archive.Extract("c.txt").status == EKWRarStatus::kExtracted, !solid);
        }
    }
}
