/*
 * Builds the exception types' messages and logs each one when its object is destroyed; kind
 * strings are static text held only by pointer. The structured exception gets its message from the
 * platform layer, formatted from the fault address and code, and the last-error helper fetches the
 * system's text into a buffer of the calling thread.
 */
#include "Data/CKWException.h"

#include <cstring>

#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"
#include "os/FaultHandler.h"
#include "os/LastError.h"

namespace Kabelwurm::Data::Exceptions {
namespace {

const char* const kGenericKind = "Generic KW-Exception";

}  // namespace

CKWException::CKWException() : m_szKind(kGenericKind) {
    m_CMessage = KWFormatString("An exception of type '%s' has been thrown!", m_szKind);
}

CKWException::CKWException(const char* message) : m_CMessage(message), m_szKind(kGenericKind) {}

CKWException::CKWException(const CKWString& message) : m_CMessage(message), m_szKind(kGenericKind) {}

CKWException::CKWException(const CKWString& message, const char* kind) : m_CMessage(message), m_szKind(kind) {}

// A copy logs its message again when it is destroyed, so a copied exception appears in the log
// once per object.
CKWException::CKWException(const CKWException& other) : m_CMessage(other.m_CMessage), m_szKind(other.m_szKind) {}

CKWException& CKWException::operator=(const CKWException& other) {
    m_CMessage = other.m_CMessage;
    m_szKind = other.m_szKind;
    return *this;
}

// Every exception object leaves its message in the error log. A failure to
// write it must never escape: the log may be unwritable.
CKWException::~CKWException() {
    try {
        // The line is built in a copy so the stored message keeps no line break.
        CKWString line(m_CMessage);
        line += "\r\n";
        Common::KWWriteError(line.GetText(), static_cast<int>(line.GetLength()));
    } catch (...) {
    }
}

// Only the message is taken; the kind stays the receiver's own.
void CKWException::Assign(const CKWException& other) { m_CMessage = other.m_CMessage; }

const char* CKWException::GetMessage() const { return m_CMessage.GetText(); }

CKWFileNotFoundException::CKWFileNotFoundException(const CKWString& fileName, const CKWString& message)
    : CKWException(KWFormatString("%o Filename: '%o'", &message, &fileName), "file not found exception"),
      m_CFileName(fileName) {}

CKWStructuredException::CKWStructuredException(uintptr_t address, uint32_t code, const void* record,
                                               const void* context)
    : m_address(address), m_code(code), m_pRecord(record), m_pContext(context) {
    // SetMessage copies the text into the message string, so this stack buffer may go out of scope
    // afterwards.
    char message[256];
    plat::os::FormatFaultMessage(address, code, message, sizeof message);
    SetMessage(message);
}

const char* KWGetStructuredExceptionName(uint32_t code) { return plat::os::FaultCodeName(code); }

const char* KWGetLastErrorString() {
    // Each thread has its own buffer, which is why the result stays valid only until that thread's
    // next call.
    thread_local char t_text[1024];
    if (!plat::os::SystemMessage(plat::os::LastError(), t_text, sizeof t_text))
        return "FATAL: KWGetLastErrorString() itself failed!";
    // The system's sentence ends with CR LF.
    const size_t length = std::strlen(t_text);
    // The last two characters are cut without being checked; a text shorter than two characters
    // stays whole.
    if (length >= 2) t_text[length - 2] = '\0';
    return t_text;
}

}  // namespace Kabelwurm::Data::Exceptions

namespace Kabelwurm::Data {

const char* CKWBad_Any_Cast::What() const {
    return "Kabelwurm::Data::CKWBad_Any_Cast: failed conversion using Kabelwurm::Data::any_cast";
}

}  // namespace Kabelwurm::Data
