/*
 * Wraps a RAR archive held in memory, either the mapped bytes of m_CFile or a caller's block, in a
 * CKWRarArchive that unpacks members by name. Open keeps the unpacked member in m_CMember, and
 * reads, seeks and sizes go through m_pCView, a memory stream over those bytes that does not own
 * them. Without a view every query answers as an empty stream. GetStream hands the bytes to a new
 * memory stream and leaves this stream without a member.
 */
#include "IO/CKWIRARStream.h"

#include <cstring>

#include "Data/CKWException.h"
#include "IO/KWRarFormat.h"

namespace Kabelwurm::IO {
namespace {

// Turns a failed extraction into the message of the thrown exception; kExtracted yields the empty
// text.
const char* FailureText(EKWRarStatus status, EKWRarWalkEnd walkEnd) {
    // A member missing from an archive cut short may well be in the part
    // that was lost.
    if (status == EKWRarStatus::kNotFound && walkEnd != EKWRarWalkEnd::kComplete)
        return "The archive holds no member of this name before the point where it is cut short or damaged.";
    switch (status) {
        case EKWRarStatus::kExtracted: return "";
        case EKWRarStatus::kNotFound: return "The archive holds no member of this name.";
        case EKWRarStatus::kDamaged: return "The archive member is damaged.";
        case EKWRarStatus::kCrcFailed: return "The archive member failed its CRC check.";
        case EKWRarStatus::kUnsupported: return "The archive member is packed with a method this player cannot unpack.";
        case EKWRarStatus::kEncrypted: return "The archive member is encrypted.";
        case EKWRarStatus::kOutOfMemory: return "The archive member does not fit into memory.";
        case EKWRarStatus::kTooLarge: return "The archive member unpacks to more than 512 MB, more than the player holds.";
    }
    // Reached only for a status outside the listed values.
    return "";
}

}  // namespace

CKWIRARStream<char>::CKWIRARStream(const char* fileName) {
    m_CFile.Open(Data::CKWString(fileName));
    // Members are destroyed in reverse order, so the archive goes before m_CFile, whose mapped
    // bytes it reads.
    m_pCArchive = std::make_unique<CKWRarArchive>(m_CFile.GetData(), static_cast<uint32_t>(m_CFile.GetSize()));
}

// A negative size is taken as 0, an empty archive.
CKWIRARStream<char>::CKWIRARStream(const char* block, int size)
    : m_pCArchive(std::make_unique<CKWRarArchive>(block, static_cast<uint32_t>(size < 0 ? 0 : size))) {}

CKWIRARStream<char>::~CKWIRARStream() = default;

void CKWIRARStream<char>::Open(const Data::CKWString& name) {
    // Dropping the old member first means a failed Open leaves the stream without one.
    Close();
    KWRarMember member = m_pCArchive->Extract(name);
    if (member.status != EKWRarStatus::kExtracted)
        throw Data::Exceptions::CKWFileNotFoundException(
            name, Data::CKWString(FailureText(member.status, m_pCArchive->GetWalkEnd())));
    m_CMember = std::move(member);
    // kReleaseNone: m_CMember, not the view, keeps the bytes.
    m_pCView = std::make_unique<CKWIMStream<char>>(m_CMember.data.get(), static_cast<int>(m_CMember.size),
                                                   CKWMStream<char>::kReleaseNone);
}

int CKWIRARStream<char>::Read(char* buffer, unsigned int count) { return m_pCView ? m_pCView->Read(buffer, count) : 0; }

void CKWIRARStream<char>::Close() {
    m_pCView.reset();
    m_CMember = KWRarMember();
}

bool CKWIRARStream<char>::IsEOS() const { return m_pCView ? m_pCView->IsEOS() : true; }

int CKWIRARStream<char>::Seek(int offset, int whence) { return m_pCView ? m_pCView->Seek(offset, whence) : -1; }

int CKWIRARStream<char>::Tell() const { return m_pCView ? m_pCView->Tell() : 0; }

int CKWIRARStream<char>::GetSize() const { return m_pCView ? m_pCView->GetSize() : 0; }

const char* CKWIRARStream<char>::GetMemberData() const { return m_pCView ? m_CMember.data.get() : nullptr; }

Common::CKWSmartPtr<IKWIStream<char>> CKWIRARStream<char>::GetStream() {
    if (!m_pCView) return Common::CKWSmartPtr<IKWIStream<char>>();
    // The view is dropped first. The bytes released from m_CMember go to a stream with the default
    // release mode, which gives them back with std::free on Close.
    m_pCView.reset();
    const int size = static_cast<int>(m_CMember.size);
    Common::CKWSmartPtr<IKWIStream<char>> stream(new CKWIMStream<char>(m_CMember.data.release(), size));
    m_CMember = KWRarMember();
    return stream;
}

bool KWFindAppendedArchive(const char* file, int fileSize, const char*& archive, int& archiveSize) {
    if (fileSize < 4) return false;
    const uint32_t length = KWRarRead32(reinterpret_cast<const unsigned char*>(file + fileSize - 4));
    // For a 1000-byte file whose last four bytes read 200, the archive is bytes 796 to 995; a
    // length of 0 or above 996 means no archive.
    if (length == 0 || length > static_cast<uint32_t>(fileSize - 4)) return false;
    archiveSize = static_cast<int>(length);
    archive = file + fileSize - 4 - archiveSize;
    return true;
}

}  // namespace Kabelwurm::IO
