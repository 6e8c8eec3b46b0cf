/*
 * Keeps a fresh stream per plain-file asset but one archive stream across assets. Init picks the
 * source, and Open either replaces the file stream or opens a member inside the archive. The
 * opened asset's bytes are exposed through m_pData and m_iDataSize until GetStream hands the
 * stream over. Open falls back to plain files when Init was never called.
 */
#include "DemoSys/CKWStreamDispatcher.h"

#include "Data/CKWException.h"
#include "IO/CKWIRARStream.h"
#include "common/CKWPath.h"

namespace Kabelwurm::DemoSys {

using Common::CKWSmartPtr;
using IO::CKWIFStream;
using IO::CKWIRARStream;
using IO::IKWIStream;

CKWStreamDispatcher::CKWStreamDispatcher() : m_CFileListFolder(Common::CKWPath::GetCurrentFolderPrefix()) {}

CKWStreamDispatcher::~CKWStreamDispatcher() {
    CloseFileList();
    Close();
}

CKWIRARStream<char>* CKWStreamDispatcher::Archive() const {
    return static_cast<CKWIRARStream<char>*>(m_CCurrent.Get());
}

void CKWStreamDispatcher::Init(const char* source, int type, int size) {
    Close();
    CloseFileList();
    // Built before m_CCurrent is replaced, so an unknown type throws before the source type
    // changes; for plain files the replacement stays empty and m_CCurrent is cleared.
    CKWSmartPtr<IKWIStream<char>> replacement;
    if (type == kArchiveInMemory)
        replacement.Reset(new CKWIRARStream<char>(source, size));
    else if (type == kArchiveFile)
        replacement.Reset(new CKWIRARStream<char>(source));
    else if (type != kPlainFiles)
        Data::KWThrow("Unkown stream type for Init");
    m_CCurrent = replacement;
    m_iSourceType = type;
    m_bInitialised = true;
}

IKWIStream<char>* CKWStreamDispatcher::Open(const char* name) {
    if (!m_bInitialised) Init(nullptr, kPlainFiles, 0);
    // The name is logged before the open, so a name that then fails to open is still listed.
    if (m_CFileList.Get() != nullptr) {
        const Data::CKWString line = Common::CKWPath::GetAbsolutePath(name) + Data::CKWString("\r\n");
        m_CFileList->Write(line.GetText(), static_cast<int>(line.GetLength()));
    }
    switch (m_iSourceType) {
        case kPlainFiles: {
            // The previous file stream is dropped before the new file is opened.
            m_CCurrent = CKWSmartPtr<IKWIStream<char>>();
            auto* file = new CKWIFStream<char>(Data::CKWString(name), 0x21);
            m_CCurrent.Reset(file);
            m_pData = file->GetData();
            m_iDataSize = file->GetSize();
            break;
        }
        case kArchiveInMemory:
        case kArchiveFile:
            // Cleared first so that, if opening the member throws, no pointer into the previous
            // member's bytes remains.
            m_pData = nullptr;
            m_iDataSize = 0;
            Archive()->Open(Data::CKWString(name));
            m_pData = Archive()->GetMemberData();
            m_iDataSize = Archive()->GetSize();
            break;
        default:
            Data::KWThrow("Unkown stream type for Open");
    }
    return m_CCurrent.Get();
}

void CKWStreamDispatcher::Close() {
    // Plain files drop their stream; an archive stream stays held, and only its current member is
    // closed.
    if (m_iSourceType == kPlainFiles)
        m_CCurrent = CKWSmartPtr<IKWIStream<char>>();
    else if (m_CCurrent.Get() != nullptr)
        m_CCurrent->Close();
}

CKWSmartPtr<IKWIStream<char>> CKWStreamDispatcher::GetStream() {
    CKWSmartPtr<IKWIStream<char>> stream;
    if (m_iSourceType == kPlainFiles) {
        stream = m_CCurrent;
    } else if (m_iSourceType == kArchiveInMemory || m_iSourceType == kArchiveFile) {
        stream = Archive()->GetStream();
    } else {
        return stream;
    }
    // After the hand-over the dispatcher exposes no bytes; the caller reads them from the returned
    // stream.
    m_pData = nullptr;
    m_iDataSize = 0;
    return stream;
}

void CKWStreamDispatcher::ReleaseStream(CKWSmartPtr<IKWIStream<char>>& stream) {
    stream = CKWSmartPtr<IKWIStream<char>>();
}

void CKWStreamDispatcher::SetFileListLogging(bool on) {
    CloseFileList();
    if (on) m_CFileList.Reset(new IO::CKWOFStream<char>(m_CFileListFolder + Data::CKWString("filelist.txt"), 0x06));
}

}  // namespace Kabelwurm::DemoSys
