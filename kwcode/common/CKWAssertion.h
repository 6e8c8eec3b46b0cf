#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "common/Pair.h"

namespace Kabelwurm::Assertion {

using Data::CKWString;

// The report of one failed assertion: expression, message, source location
// and captured values. It is a view on process-wide texts, so one report is
// assembled at a time; destroying the context empties them again.
class CKWAssertionContext {
public:
    using CValues = Data::CKWArray<Common::Pair<CKWString, CKWString>>;

    CKWAssertionContext();
    CKWAssertionContext(const CKWAssertionContext&) = delete;
    CKWAssertionContext& operator=(const CKWAssertionContext&) = delete;
    virtual ~CKWAssertionContext();

    const CKWString& GetExpression() const { return *m_pCExpression; }
    const CKWString& GetMessage() const { return *m_pCMessage; }
    const CKWString& GetFile() const { return *m_pCFile; }
    const CKWString& GetFunction() const { return *m_pCFunction; }
    int GetLine() const { return m_iLine; }
    const CValues& GetValues() const { return *m_pCValues; }

    void SetExpression(const CKWString& expression) { *m_pCExpression = expression; }
    void SetMessage(const CKWString& message) { *m_pCMessage = message; }
    void SetFile(const CKWString& file) { *m_pCFile = file; }
    void SetFunction(const CKWString& function) { *m_pCFunction = function; }
    void SetLine(int line) { m_iLine = line; }
    void AddValue(const char* name, const char* value);

private:
    CKWString* m_pCExpression;
    CKWString* m_pCMessage;
    CKWString* m_pCFile;
    CKWString* m_pCFunction;
    int m_iLine = 0;
    CValues* m_pCValues;
};

using KWAssertionHandler = void (*)(const CKWAssertionContext& context);

// Reports the assertion in the error log and in a message box; the program
// goes on afterwards.
void KWDefaultAssertionHandler(const CKWAssertionContext& context);

// Writes the log part of the report into the stream.
void KWWriteAssertionReport(const CKWAssertionContext& context, IO::IKWOStream<char>* stream);

// The record a failed assertion builds: each call adds to the report and
// returns the record, and destroying it runs the handler.
class CKWAssertion {
public:
    explicit CKWAssertion(const char* expression, KWAssertionHandler handler = &KWDefaultAssertionHandler);
    CKWAssertion(const CKWAssertion&) = delete;
    CKWAssertion& operator=(const CKWAssertion&) = delete;
    ~CKWAssertion();

    CKWAssertion& SetLocation(const char* file, int line);
    CKWAssertion& SetLocation(const char* file, int line, const char* function);
    CKWAssertion& SetMessage(const char* message);
    CKWAssertion& AddInfo(const char* name, const unsigned int& value);

private:
    CKWAssertionContext m_CContext;
    KWAssertionHandler m_pHandler;
};

}  // namespace Kabelwurm::Assertion
