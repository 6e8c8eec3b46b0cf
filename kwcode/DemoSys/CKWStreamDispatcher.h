#pragma once

#include "Data/CKWString.h"
#include "IO/CKWFStream.h"
#include "IO/IKWStream.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"

namespace Kabelwurm::IO {
template <class T>
class CKWIRARStream;
}

namespace Kabelwurm::DemoSys {

// Opens every named asset: from plain files (Windows-style names resolve on
// this system), from the archive held in memory (the one appended to the
// program) or from an archive file. An opened asset is one block of bytes;
// loaders copy what they need and close it, or take the stream to keep the
// block alive. With the file list on, the absolute name of every opened asset
// is written to "filelist.txt", in the folder that was current when the
// dispatcher was made: commands that change the current directory never move
// it.
class CKWStreamDispatcher : public Common::CKWSingleton<CKWStreamDispatcher, 0> {
public:
    enum { kPlainFiles = 1, kArchiveInMemory = 2, kArchiveFile = 3 };

    CKWStreamDispatcher();
    CKWStreamDispatcher(const CKWStreamDispatcher&) = delete;
    CKWStreamDispatcher& operator=(const CKWStreamDispatcher&) = delete;
    ~CKWStreamDispatcher() override;

    // Selects the source: plain files, the archive block at source of size
    // bytes (which stays the caller's), or the archive file named source.
    void Init(const char* source, int type, int size);
    // Opens the asset; a missing file or archive member throws
    // CKWFileNotFoundException.
    virtual IO::IKWIStream<char>* Open(const char* name);
    // Closes the asset opened last.
    virtual void Close();
    // Hands the asset opened last to the caller, who then owns its bytes.
    virtual Common::CKWSmartPtr<IO::IKWIStream<char>> GetStream();
    virtual void ReleaseStream(Common::CKWSmartPtr<IO::IKWIStream<char>>& stream);

    // Starts an empty "filelist.txt" (on) or stops writing it (off).
    void SetFileListLogging(bool on);
    const char* GetData() const { return m_pData; }
    int GetDataSize() const { return m_iDataSize; }
    int GetSourceType() const { return m_iSourceType; }

private:
    void CloseFileList() { m_CFileList = Common::CKWSmartPtr<IO::CKWOFStream<char>>(); }
    IO::CKWIRARStream<char>* Archive() const;

    Common::CKWSmartPtr<IO::IKWIStream<char>> m_CCurrent;
    int m_iSourceType = 0;
    const char* m_pData = nullptr;
    int m_iDataSize = 0;
    bool m_bInitialised = false;
    Common::CKWSmartPtr<IO::CKWOFStream<char>> m_CFileList;
    const Data::CKWString m_CFileListFolder;
};

}  // namespace Kabelwurm::DemoSys
