#include "core/RecordReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::KWFormatString;

void RecordReader::Corrupt() const {
    throw CKWException(KWFormatString("Corrupt or truncated file '%s'.", m_CSource.GetText()));
}

void RecordReader::ReadBytes(void* buffer, unsigned int count) {
    if (count == 0) return;
    if (m_pStream == nullptr || m_pStream->Read(static_cast<char*>(buffer), count) != static_cast<int>(count))
        Corrupt();
}

uint32_t RecordReader::ReadUInt32() {
    unsigned char bytes[4];
    ReadBytes(bytes, 4);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

int32_t RecordReader::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

float RecordReader::ReadFloat() { return std::bit_cast<float>(ReadUInt32()); }

uint8_t RecordReader::ReadByte() {
    unsigned char byte = 0;
    ReadBytes(&byte, 1);
    return byte;
}

CKWString RecordReader::ReadText() {
    const int32_t length = ReadInt32();
    if (length < 0 || length > kMaxTextLength) Corrupt();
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
    if (count > 0) stream->Write(data, count);
}

}  // namespace

void WriteUInt32(Kabelwurm::IO::IKWOStream<char>* stream, uint32_t value) {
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

void WriteByte(Kabelwurm::IO::IKWOStream<char>* stream, uint8_t value) {
    const char byte = static_cast<char>(value);
    WriteAll(stream, &byte, 1);
}

void WriteText(Kabelwurm::IO::IKWOStream<char>* stream, const CKWString& text) {
    WriteInt32(stream, static_cast<int32_t>(text.GetLength()));
    WriteAll(stream, text.GetText(), static_cast<int>(text.GetLength()));
}

}  // namespace vorlak
