#include "Data/CKWException.h"

#include <cstring>

#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"
#include "os/LastError.h"

namespace Kabelwurm::Data::Exceptions {
namespace {

const char* const kGenericKind = "Generic KW-Exception";

struct CodeName {
    uint32_t code;
    const char* name;
};

constexpr CodeName kCodeNames[] = {
    {0x80000002, "datatype misalignment"},  {0x80000003, "breakpoint"},
    {0x80000004, "single step"},            {0xC0000005, "access violation"},
    {0xC0000006, "in page error"},          {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"}, {0xC0000026, "invalid disposition"},
    {0xC000008C, "array bounds exceeded"},  {0xC000008D, "flt denormal operand"},
    {0xC000008E, "flt divide by zero"},     {0xC000008F, "flt inexact result"},
    {0xC0000090, "invalid operation"},      {0xC0000091, "flt overflow"},
    {0xC0000092, "flt stack check"},        {0xC0000093, "flt underflow"},
    {0xC0000094, "integer divide by zero"}, {0xC0000095, "int overflow"},
    {0xC0000096, "privileged instruction"}, {0xC00000FD, "stack overflow"},
};

}  // namespace

CKWException::CKWException() : m_szKind(kGenericKind) {
    m_CMessage = KWFormatString("An exception of type '%s' has been thrown!", m_szKind);
}

CKWException::CKWException(const char* message) : m_CMessage(message), m_szKind(kGenericKind) {}

CKWException::CKWException(const CKWString& message) : m_CMessage(message), m_szKind(kGenericKind) {}

CKWException::CKWException(const CKWString& message, const char* kind) : m_CMessage(message), m_szKind(kind) {}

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
        CKWString line(m_CMessage);
        line += "\r\n";
        Common::KWWriteError(line.GetText(), static_cast<int>(line.GetLength()));
    } catch (...) {
    }
}

void CKWException::Assign(const CKWException& other) { m_CMessage = other.m_CMessage; }

const char* CKWException::GetMessage() const { return m_CMessage.GetText(); }

CKWFileNotFoundException::CKWFileNotFoundException(const CKWString& fileName, const CKWString& message)
    : CKWException(KWFormatString("%o Filename: '%o'", &message, &fileName), "file not found exception"),
      m_CFileName(fileName) {}

CKWStructuredException::CKWStructuredException(uintptr_t address, uint32_t code, const void* record,
                                               const void* context)
    : m_address(address), m_code(code), m_pRecord(record), m_pContext(context) {
    SetMessage(KWFormatString("A Win32 structured exception has occurred at address %s: '%s' (0x%x)",
                              KWAddressToString(reinterpret_cast<const void*>(address)),
                              KWGetStructuredExceptionName(code), code));
}

const char* KWGetStructuredExceptionName(uint32_t code) {
    for (const CodeName& row : kCodeNames)
        if (row.code == code) return row.name;
    return "<unkown>";
}

const char* KWGetLastErrorString() {
    thread_local char t_text[1024];
    if (!plat::os::SystemMessage(plat::os::LastError(), t_text, sizeof t_text))
        return "FATAL: KWGetLastErrorString() itself failed!";
    // The system's sentence ends with CR LF.
    const size_t length = std::strlen(t_text);
    if (length >= 2) t_text[length - 2] = '\0';
    return t_text;
}

}  // namespace Kabelwurm::Data::Exceptions

namespace Kabelwurm::Data {

const char* CKWBad_Any_Cast::What() const {
    return "Kabelwurm::Data::CKWBad_Any_Cast: failed conversion using Kabelwurm::Data::any_cast";
}

}  // namespace Kabelwurm::Data
