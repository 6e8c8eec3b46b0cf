#include "rar/CRarArchiveWriter.h"

namespace Tools::Rar {

using namespace Kabelwurm::IO;

namespace {

constexpr uint8_t kHostMsDos = 0;
constexpr uint32_t kAttributeArchive = 0x20;
// Extended times: the modification time with two more bytes of precision,
// and a creation time of its own.
constexpr uint16_t kExtTimeFlags = 0xA800;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Completes a block: its size at offset 5 and its CRC (the low half of the
// CRC-32 of everything after the CRC field) at offset 0.
void FinishBlock(std::vector<uint8_t>& block) {
    const auto size = static_cast<uint32_t>(block.size());
    block[5] = static_cast<uint8_t>(size);
    block[6] = static_cast<uint8_t>(size >> 8);
    const uint32_t crc = KWRarCrc32(block.data() + 2, block.size() - 2);
    block[0] = static_cast<uint8_t>(crc);
    block[1] = static_cast<uint8_t>(crc >> 8);
}

// The block head: CRC and size are filled in by FinishBlock.
std::vector<uint8_t> StartBlock(uint8_t type, uint16_t flags) {
    std::vector<uint8_t> block = {0, 0, type};
    Put16(block, flags);
    Put16(block, 0);
    return block;
}

// A comment as RAR 2.0 embeds it in the main or a file header: packed on
// its own, as readers expect comment text to be.
std::vector<uint8_t> CommentBlock(const std::string& text) {
    std::vector<uint8_t> block = StartBlock(kRarBlockComment, 0);
    Put16(block, static_cast<uint32_t>(text.size()));
    block.push_back(kRarUnpackVersion);
    block.push_back(kRarMethodBest);
    Put16(block, KWRarCrc32(text.data(), text.size()) & 0xFFFF);
    SRarEncoderOptions lzOnly;
    lzOnly.audioChannels = kRarAudioNever;
    const std::vector<uint8_t> packed =
        CRarEncoder().EncodeMember(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false, lzOnly);
    block.insert(block.end(), packed.begin(), packed.end());
    FinishBlock(block);
    return block;
}

std::vector<uint8_t> MainHeader(const SRarArchiveOptions& options) {
    uint16_t flags = options.solid ? kRarMainSolid : 0;
    if (!options.comment.empty()) flags |= kRarMainComment;
    std::vector<uint8_t> block = StartBlock(kRarBlockMain, flags);
    Put16(block, 0);
    Put32(block, 0);
    if (!options.comment.empty()) {
        const std::vector<uint8_t> comment = CommentBlock(options.comment);
        block.insert(block.end(), comment.begin(), comment.end());
    }
    FinishBlock(block);
    return block;
}

std::vector<uint8_t> FileHeader(const SRarMember& member, uint16_t flags, uint8_t method, uint32_t packedSize) {
    if (!member.comment.empty()) flags |= kRarFileComment;
    if (member.salt) flags |= kRarFileSalt;
    if (member.extendedTime) flags |= kRarFileExtTime;
    if (member.encryptedFlag) flags |= kRarFileEncrypted;
    if (member.largeSizes) flags |= kRarFileLarge;
    std::vector<uint8_t> block = StartBlock(kRarBlockFile, flags | kRarLongBlock | kRarFileDictionary1M);
    Put32(block, packedSize);
    Put32(block, static_cast<uint32_t>(member.data.size()));
    block.push_back(kHostMsDos);
    Put32(block, KWRarCrc32(member.data.data(), member.data.size()));
    Put32(block, member.dosTime);
    block.push_back(member.unpackVersion);
    block.push_back(method);
    Put16(block, static_cast<uint32_t>(member.name.size()));
    Put32(block, kAttributeArchive);
    if (member.largeSizes) {
        Put32(block, 0);
        Put32(block, 0);
    }
    PutText(block, member.name);
    if (!member.comment.empty()) {
        const std::vector<uint8_t> comment = CommentBlock(member.comment);
        block.insert(block.end(), comment.begin(), comment.end());
    }
    if (member.salt) {
        for (uint8_t i = 0; i < 8; ++i) block.push_back(static_cast<uint8_t>(0xA5 ^ (i * 37)));
    }
    if (member.extendedTime) {
        Put16(block, kExtTimeFlags);
        Put16(block, 0x1234);
        Put32(block, member.dosTime);
    }
    FinishBlock(block);
    return block;
}

}  // namespace

SRarWrittenArchive WriteRarArchive(const std::vector<SRarMember>& members, const SRarArchiveOptions& options) {
    SRarWrittenArchive archive;
    std::vector<uint8_t>& out = archive.bytes;
    const unsigned char* const marker = options.wampelMarker ? kRarWampelMarker : kRarMarker;
    out.assign(marker, marker + kRarMarkerSize);
    const std::vector<uint8_t> main = MainHeader(options);
    out.insert(out.end(), main.begin(), main.end());

    CRarEncoder encoder;
    bool packedBefore = false;
    for (const SRarMember& member : members) {
        const bool continues = options.solid && packedBefore;
        const uint16_t flags = continues ? kRarFileSolid : 0;
        std::vector<uint8_t> packed;
        uint8_t method = kRarMethodStored;
        // Readers differ on stored bytes within a solid stream (some take
        // them into the window, some do not): a solid archive stores only
        // empty members.
        if (member.data.empty() || (member.stored && !options.solid)) {
            packed = member.data;
        } else {
            packed = encoder.EncodeMember(member.data.data(), member.data.size(), continues, member.packing);
            method = kRarMethodBest;
            packedBefore = true;
        }
        const std::vector<uint8_t> header = FileHeader(member, flags, method, static_cast<uint32_t>(packed.size()));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), packed.begin(), packed.end());
    }
    archive.stats = encoder.GetStats();
    return archive;
}

}  // namespace Tools::Rar
