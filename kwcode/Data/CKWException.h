#pragma once

#include <cstdint>

#include "Data/CKWString.h"

namespace Kabelwurm::Data::Exceptions {

// The base of every exception the system throws. Each exception object writes
// its message and CR LF to the error log when it is destroyed, so the log
// lists every exception raised, handled or not.
class CKWException {
public:
    CKWException();
    CKWException(const char* message);
    CKWException(const CKWString& message);
    CKWException(const CKWString& message, const char* kind);
    CKWException(const CKWException& other);
    CKWException& operator=(const CKWException& other);
    virtual ~CKWException();

    virtual void Assign(const CKWException& other);
    virtual const char* GetMessage() const;

    // The short name of the exception's kind ("Generic KW-Exception").
    const char* GetKind() const { return m_szKind; }

protected:
    void SetMessage(const CKWString& message) { m_CMessage = message; }

private:
    CKWString m_CMessage;
    const char* m_szKind;
};

// A file could not be opened; the message names the file.
class CKWFileNotFoundException : public CKWException {
public:
    CKWFileNotFoundException(const CKWString& fileName, const CKWString& message);
    const CKWString& GetFileName() const { return m_CFileName; }

private:
    CKWString m_CFileName;
};

// A hardware fault (access violation, division by zero ...) reported as an
// exception: the faulting address, the Windows-style exception code and the
// system's own records of the fault.
class CKWStructuredException : public CKWException {
public:
    CKWStructuredException(uintptr_t address, uint32_t code, const void* record, const void* context);

    uintptr_t GetAddress() const { return m_address; }
    uint32_t GetCode() const { return m_code; }
    const void* GetRecord() const { return m_pRecord; }
    const void* GetContext() const { return m_pContext; }

private:
    uintptr_t m_address;
    uint32_t m_code;
    const void* m_pRecord;
    const void* m_pContext;
};

// The name of a structured-exception code ("access violation"), "<unkown>"
// for codes without one.
const char* KWGetStructuredExceptionName(uint32_t code);

// The text of the calling thread's last system error, without the line break
// that ends it; "FATAL: KWGetLastErrorString() itself failed!" when the system
// has no text. Valid until the next call on the same thread.
const char* KWGetLastErrorString();

}  // namespace Kabelwurm::Data::Exceptions

namespace Kabelwurm::Data {

using Exceptions::CKWException;

// Thrown by any_cast when the any-value does not hold the requested type.
class CKWBad_Any_Cast : public CKWException {
public:
    CKWBad_Any_Cast() = default;
    virtual const char* What() const;
};

}  // namespace Kabelwurm::Data
