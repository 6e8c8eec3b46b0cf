#pragma once

#include <memory>

#include "Data/CKWString.h"
#include "IO/CKWFStream.h"
#include "IO/CKWMStream.h"
#include "IO/KWRarArchive.h"
#include "common/CKWSmartPtr.h"

namespace Kabelwurm::IO {

template <class T>
class CKWIRARStream;

// A RAR archive held in memory (an archive file mapped whole, or a block of
// the caller's such as the archive appended to the program) whose members are
// opened by name and read as memory blocks.
template <>
class CKWIRARStream<char> : public CKWIStream<char>, public CKWSeekableStream {
public:
    // Maps the archive file; CKWFileNotFoundException when it cannot be opened.
    explicit CKWIRARStream(const char* fileName);
    // The block stays the caller's and must outlive the stream.
    CKWIRARStream(const char* block, int size);
    ~CKWIRARStream() override;

    // Unpacks the member of that name (ASCII case ignored, '\\', '/' and '_'
    // alike) as the stream's content. A member that is missing, damaged,
    // encrypted or packed with another method throws
    // CKWFileNotFoundException; the stream then holds no member.
    void Open(const Data::CKWString& name) override;
    int Read(char* buffer, unsigned int count) override;
    void Close() override;

    bool IsEOS() const override;
    int Seek(int offset, int whence) override;
    int Tell() const override;
    int GetSize() const override;

    // The member's bytes, valid until the next Open or Close; null without a
    // member.
    const char* GetMemberData() const;
    // Hands the member out as a memory stream that owns its bytes; the
    // archive stream keeps no member. Empty without a member.
    Common::CKWSmartPtr<IKWIStream<char>> GetStream();

private:
    CKWIFStream<char> m_CFile;
    std::unique_ptr<CKWRarArchive> m_pCArchive;
    KWRarMember m_CMember;
    std::unique_ptr<CKWIMStream<char>> m_pCView;
};

// Finds the archive appended to a program's file: the file ends with the
// archive and its length in four little-endian bytes. False when there is no
// archive: the length is 0 or does not fit the file.
bool KWFindAppendedArchive(const char* file, int fileSize, const char*& archive, int& archiveSize);

}  // namespace Kabelwurm::IO
