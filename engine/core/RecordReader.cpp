/*
 * Implements RecordReader and its matching writers. Every read goes through ReadBytes, which
 * demands the exact byte count or throws CorruptFileException; counts and lengths are first
 * checked by Require against what the stream still holds, when the stream can report its size and
 * position. Multi-byte values are assembled and split byte by byte, so the file order is
 * little-endian whatever the host order.
 */
#include "core/RecordReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::KWFormatString;

CorruptFileException::CorruptFileException(const CKWString& source)
    : CKWException(KWFormatString("Corrupt or truncated file '%s'.", source.GetText())) {}

RecordReader::RecordReader(Kabelwurm::IO::IKWIStream<char>* stream, const CKWString& source)
    : m_pStream(stream),
      m_pSeekable(dynamic_cast<const Kabelwurm::IO::IKWSeekableStream*>(stream)),
      m_CSource(source) {
    // A stream reporting a negative position or size is treated as one that cannot tell its size,
    // so Require stops checking it.
    if (m_pSeekable != nullptr && (m_pSeekable->Tell() < 0 || m_pSeekable->GetSize() < 0)) m_pSeekable = nullptr;
}

void RecordReader::Corrupt() const { throw CorruptFileException(m_CSource); }

void RecordReader::Require(uint64_t count, uint64_t size) const {
    if (m_pStream == nullptr) Corrupt();
    if (m_pSeekable == nullptr || size == 0) return;
    const uint64_t left = static_cast<uint64_t>(std::max(m_pSeekable->GetSize() - m_pSeekable->Tell(), 0));
    // Dividing avoids overflowing count × size: with 10 bytes left and 4-byte elements, 2 pass and
    // 3 are refused.
    if (count > left / size) Corrupt();
}

void RecordReader::ReadBytes(void* buffer, unsigned int count) {
    // A zero count passes even without a stream.
    if (count == 0) return;
    if (m_pStream == nullptr || m_pStream->Read(static_cast<char*>(buffer), count) != static_cast<int>(count))
        Corrupt();
}

void RecordReader::ReadElements(void* buffer, uint64_t count, uint64_t size) {
    Require(count, size);
    // ReadBytes takes an unsigned int, so a total beyond its range is refused rather than
    // truncated.
    if (size != 0 && count > std::numeric_limits<unsigned int>::max() / size) Corrupt();
    ReadBytes(buffer, static_cast<unsigned int>(count * size));
}

uint32_t RecordReader::ReadUInt32() {
    unsigned char bytes[4];
    ReadBytes(bytes, 4);
    // Bytes 01 02 03 04 in the file give 0x04030201.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

int32_t RecordReader::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

int16_t RecordReader::ReadInt16() {
    unsigned char bytes[2];
    ReadBytes(bytes, 2);
    // The unsigned value wraps into int16: bytes FF FF give -1.
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

// Reinterprets the 32 bits as an IEEE float, without numeric conversion.
float RecordReader::ReadFloat() { return std::bit_cast<float>(ReadUInt32()); }

uint8_t RecordReader::ReadByte() {
    unsigned char byte = 0;
    ReadBytes(&byte, 1);
    return byte;
}

CKWString RecordReader::ReadText() {
    const int32_t length = ReadInt32();
    if (length < 0 || length > kMaxTextLength) Corrupt();
    Require(static_cast<uint64_t>(length), 1);
    // Read in pieces, so that a length the stream cannot supply fails before
    // it allocates much.
    std::string text;
    char piece[4096];
    for (int32_t left = length; left > 0;) {
        const unsigned int count = static_cast<unsigned int>(std::min<int32_t>(left, sizeof piece));
        ReadBytes(piece, count);
        text.append(piece, count);
        left -= static_cast<int32_t>(count);
    }
    return CKWString(text.c_str());
}

namespace {

void WriteAll(Kabelwurm::IO::IKWOStream<char>* stream, const char* data, int count) {
    // Zero or negative counts are never passed to the stream.
    if (count > 0) stream->Write(data, count);
}

}  // namespace

void WriteUInt32(Kabelwurm::IO::IKWOStream<char>* stream, uint32_t value) {
    // Least significant byte first, the order ReadUInt32 expects.
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                           static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24 & 0xFF)};
    WriteAll(stream, bytes, 4);
}

void WriteInt32(Kabelwurm::IO::IKWOStream<char>* stream, int32_t value) {
    WriteUInt32(stream, static_cast<uint32_t>(value));
}

void WriteFloat(Kabelwurm::IO::IKWOStream<char>* stream, float value) {
    WriteUInt32(stream, std::bit_cast<uint32_t>(value));
}

void WriteInt16(Kabelwurm::IO::IKWOStream<char>* stream, int16_t value) {
    // Shifted as unsigned: -2 becomes 0xFFFE and is written FE FF.
    const auto bits = static_cast<uint16_t>(value);
    const char bytes[2] = {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
    WriteAll(stream, bytes, 2);
}

void WriteBytes(Kabelwurm::IO::IKWOStream<char>* stream, const void* data, uint64_t count) {
    // Written in pieces an int can count.
    const char* bytes = static_cast<const char*>(data);
    for (uint64_t done = 0; done < count;) {
        // At most 1 << 30 bytes per call, so 3 GiB goes out as three pieces.
        const int piece = static_cast<int>(std::min<uint64_t>(count - done, 1u << 30));
        WriteAll(stream, bytes + done, piece);
        done += static_cast<uint64_t>(piece);
    }
}

void WriteByte(Kabelwurm::IO::IKWOStream<char>* stream, uint8_t value) {
    const char byte = static_cast<char>(value);
    WriteAll(stream, &byte, 1);
}

void WriteText(Kabelwurm::IO::IKWOStream<char>* stream, const CKWString& text) {
    // The length is cast to int32; ReadText refuses anything above kMaxTextLength when reading
    // back.
    WriteInt32(stream, static_cast<int32_t>(text.GetLength()));
    WriteAll(stream, text.GetText(), static_cast<int>(text.GetLength()));
}

}  // namespace vorlak
