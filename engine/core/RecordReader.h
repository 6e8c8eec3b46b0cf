#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "IO/IKWStream.h"

// Reading and writing the little-endian records that scene files carry
// (materials, shader stages): every value is read whole or the record is
// refused, and no count or length read from the record allocates more than
// the stream actually delivers.
namespace vorlak {

class RecordReader {
public:
    // The longest text a record may hold; anything longer is corrupt.
    static constexpr int32_t kMaxTextLength = 1 << 20;

    // Reads from the stream; the source names it in the error message.
    RecordReader(Kabelwurm::IO::IKWIStream<char>* stream, const Kabelwurm::Data::CKWString& source)
        : m_pStream(stream), m_CSource(source) {}

    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    uint8_t ReadByte();
    // An int32 length, then that many bytes. A negative length or one
    // above kMaxTextLength is corrupt; the text ends at its first zero byte.
    Kabelwurm::Data::CKWString ReadText();
    // Exactly count bytes, or the record is corrupt.
    void ReadBytes(void* buffer, unsigned int count);

    // Throws CKWException "Corrupt or truncated file '<source>'.".
    [[noreturn]] void Corrupt() const;

private:
    Kabelwurm::IO::IKWIStream<char>* m_pStream;
    Kabelwurm::Data::CKWString m_CSource;
};

void WriteInt32(Kabelwurm::IO::IKWOStream<char>* stream, int32_t value);
void WriteUInt32(Kabelwurm::IO::IKWOStream<char>* stream, uint32_t value);
void WriteFloat(Kabelwurm::IO::IKWOStream<char>* stream, float value);
void WriteByte(Kabelwurm::IO::IKWOStream<char>* stream, uint8_t value);
// The text's length as int32 (without terminator), then its bytes.
void WriteText(Kabelwurm::IO::IKWOStream<char>* stream, const Kabelwurm::Data::CKWString& text);

}  // namespace vorlak
