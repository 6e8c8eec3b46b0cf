#pragma once

#include <cstdint>
#include <memory>

#include "Data/CKWString.h"
#include "IO/CKWMStream.h"
#include "IO/IKWStream.h"
#include "os/File.h"

namespace Kabelwurm::IO {

template <class T>
class CKWFStream;
template <class T>
class CKWIFStream;
template <class T>
class CKWOFStream;

// A file of the file system. Open modes are bit sets; the bits give how a
// missing or existing file is treated:
//   0x01, 0x02  no effect of their own (passed along with the others)
//   0x04  create, or empty the existing file    0x08  create; fail when it exists
//   0x10  open, or create the missing file      0x20  open; fail when it is missing
//   0x40  open and empty; fail when it is missing
// Input files use 0x21, log files 0x10, the file list 0x06. Position and size
// are 0 until the file is opened; the size is the one the file had then.
template <>
class CKWFStream<char> : public CKWSeekableStream {
public:
    static constexpr uint32_t kGenericRead = 0x80000000u;
    static constexpr uint32_t kGenericWrite = 0x40000000u;

    CKWFStream();
    CKWFStream(const CKWFStream&) = delete;
    CKWFStream& operator=(const CKWFStream&) = delete;
    // Closes an open file; a failure is written to the error log.
    ~CKWFStream() override;

    // Opens the file with the desired access; the mode becomes the stream's
    // mode. Throws CKWFileNotFoundException with the name and the system's
    // text when the file cannot be opened.
    void Open(const Data::CKWString& name, int mode);
    // A seek outside 0 to the size is refused: the position becomes unknown
    // (-1) and -1 is returned. Otherwise the file moves there and the
    // end-of-stream flag tells whether the position is the size.
    int Seek(int offset, int whence) override;
    void Close() override;

    // The access the next Open asks for; a caller may change it before opening.
    uint32_t m_dwDesiredAccess = kGenericRead | kGenericWrite;

protected:
    Data::CKWString m_CFileName;
    plat::os::File m_CFile;
};

// An input file, read through a read-only view of the whole file: loaders
// take the bytes in place instead of copying them. Input files ask for read
// access only, so files on read-only media and without write permission open.
template <>
class CKWIFStream<char> : public CKWFStream<char>, public CKWIStream<char> {
public:
    CKWIFStream();
    // Opens the file with the mode and maps it.
    CKWIFStream(const Data::CKWString& name, int mode);
    ~CKWIFStream() override;

    // Closes an open stream, then opens the file with mode 0x21 and maps it;
    // an empty file opens as an empty stream.
    void Open(const Data::CKWString& name) override;
    int Read(char* buffer, unsigned int count) override;
    void Close() override;

    // The mapped bytes from the current position on; valid while the file
    // stays mapped (an empty text for an empty file). Null when the stream is
    // not open or the position is unknown.
    const char* GetData() const;

private:
    void MapFile();

    plat::os::MappedFile m_CView;
};

// A whole file of any kind but a directory, read to its end into memory: a
// script handed over through a pipe (`<(generate-script)`, /dev/stdin)
// reads as the same bytes in a regular file do. Throws
// CKWFileNotFoundException with the name and the system's text when the file
// cannot be opened or read, and when it holds more than 1 GiB.
std::unique_ptr<CKWIMStream<char>> KWReadWholeFile(const Data::CKWString& name);

// An output file. Writes go to the file at its file pointer; they advance the
// position but leave the size and the bytes-written counter alone.
template <>
class CKWOFStream<char> : public CKWFStream<char>, public CKWOStream<char> {
public:
    CKWOFStream(const Data::CKWString& name, int mode);

    int Write(const char* data, int count) override;
};

}  // namespace Kabelwurm::IO
