#pragma once

#include <string>

#include "IO/IKWStream.h"

namespace Kabelwurm::Data {
class CKWString;
}

namespace Kabelwurm::IO {

template <class T>
class CKWMStream;
template <class T>
class CKWIMStream;

// A block of memory. Seeks from the end count from the last byte, so a seek to
// the size itself is refused (file streams accept it); decoders that read
// memory blocks rely on this.
template <>
class CKWMStream<char> : public CKWSeekableStream {
public:
    // How Close gives the block back.
    static constexpr int kReleaseFree = 0;         // std::free (a malloc block)
    static constexpr int kReleaseDelete = 1;       // delete
    static constexpr int kReleaseDeleteArray = 2;  // delete[]
    static constexpr int kReleaseNone = 3;         // not owned

    CKWMStream() = default;
    CKWMStream(const CKWMStream&) = delete;
    CKWMStream& operator=(const CKWMStream&) = delete;
    ~CKWMStream() override;

    // A target outside 0 to size - 1 is refused: the position becomes unknown
    // (-1) and -1 is returned. Otherwise the end-of-stream flag is cleared.
    int Seek(int offset, int whence) override;
    // Gives an open block back by its release mode; position and size stay.
    void Close() override;

protected:
    char* m_pBuffer = nullptr;
    int m_iReleaseMode = kReleaseNone;
};

// A readable memory block, opened by its constructor.
template <>
class CKWIMStream<char> : public CKWMStream<char>, public CKWIStream<char> {
public:
    // Takes the block over; by default it was allocated with malloc.
    CKWIMStream(char* buffer, int size, int releaseMode = kReleaseFree);

    // A memory block has no name to open: throws CKWException.
    void Open(const Data::CKWString& name) override;
    int Read(char* buffer, unsigned int count) override;
};

// Bytes written into memory in order, for a writer whose output is put in
// place afterwards (a file made inside a confined folder).
class CKWOMemoryStream : public CKWOStream<char> {
public:
    // A negative count writes nothing and answers 0.
    int Write(const char* data, int count) override;
    void Close() override {}

    const std::string& GetBytes() const { return m_CBytes; }

private:
    std::string m_CBytes;
};

}  // namespace Kabelwurm::IO
