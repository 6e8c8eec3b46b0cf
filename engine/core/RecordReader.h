#pragma once

#include <bit>
#include <cstdint>

#include "Data/CKWException.h"
#include "Data/CKWString.h"
#include "IO/IKWStream.h"

// Reading and writing the little-endian records that scene files carry
// (materials, shader stages, meshes): every value is read whole or the
// record is refused, and no count or length read from the record allocates
// more than the stream actually delivers.
namespace vorlak {

// A record cut short, or holding a count or length that its stream cannot
// back: "Corrupt or truncated file '<source>'.".
class CorruptFileException : public Kabelwurm::Data::CKWException {
public:
    explicit CorruptFileException(const Kabelwurm::Data::CKWString& source);
};

class RecordReader {
public:
    // The longest text a record may hold; anything longer is corrupt.
    static constexpr int32_t kMaxTextLength = 1 << 20;

    // Reads from the stream; the source names it in the error message.
    RecordReader(Kabelwurm::IO::IKWIStream<char>* stream, const Kabelwurm::Data::CKWString& source);

    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int16_t ReadInt16();
    float ReadFloat();
    uint8_t ReadByte();
    // An int32 length, then that many bytes. A negative length or one
    // above kMaxTextLength is corrupt; the text ends at its first zero byte.
    Kabelwurm::Data::CKWString ReadText();
    // Exactly count bytes, or the record is corrupt.
    void ReadBytes(void* buffer, unsigned int count);
    // Count values of a plain type stored little-endian one after the
    // other (floats, 16- and 32-bit integers, vectors of floats), read in
    // one piece after Require.
    template <class T>
    void ReadValues(T* out, uint64_t count) {
        static_assert(std::endian::native == std::endian::little, "records are little-endian");
        ReadElements(out, count, sizeof(T));
    }
    // Count elements of size bytes each into the buffer, after Require.
    void ReadElements(void* buffer, uint64_t count, uint64_t size);
    // Refuses the record unless the stream can still deliver count elements
    // of size bytes each. A stream that does not know its size passes; its
    // reads fail as they come.
    void Require(uint64_t count, uint64_t size) const;

    // Throws CorruptFileException "Corrupt or truncated file '<source>'.".
    [[noreturn]] void Corrupt() const;

private:
    Kabelwurm::IO::IKWIStream<char>* m_pStream;
    // The same stream where it knows its size and position, else null.
    const Kabelwurm::IO::IKWSeekableStream* m_pSeekable;
    Kabelwurm::Data::CKWString m_CSource;
};

void WriteInt32(Kabelwurm::IO::IKWOStream<char>* stream, int32_t value);
void WriteUInt32(Kabelwurm::IO::IKWOStream<char>* stream, uint32_t value);
void WriteFloat(Kabelwurm::IO::IKWOStream<char>* stream, float value);
void WriteInt16(Kabelwurm::IO::IKWOStream<char>* stream, int16_t value);
void WriteByte(Kabelwurm::IO::IKWOStream<char>* stream, uint8_t value);
// Count values of a plain type, little-endian, as ReadValues reads them.
void WriteBytes(Kabelwurm::IO::IKWOStream<char>* stream, const void* data, uint64_t count);
template <class T>
void WriteValues(Kabelwurm::IO::IKWOStream<char>* stream, const T* values, uint64_t count) {
    static_assert(std::endian::native == std::endian::little, "records are little-endian");
    WriteBytes(stream, values, count * sizeof(T));
}
// The text's length as int32 (without terminator), then its bytes.
void WriteText(Kabelwurm::IO::IKWOStream<char>* stream, const Kabelwurm::Data::CKWString& text);

}  // namespace vorlak
