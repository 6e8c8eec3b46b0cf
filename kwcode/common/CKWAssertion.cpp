/*
 * Collects and reports failed assertions. A CKWAssertion fills its context through chained calls,
 * and its destructor hands that context to the handler. Every context points into one process-wide
 * set of texts, and destroying a context clears them. BuildReport makes the log text that both the
 * stream writer and the default handler use; the default handler also shows a message box.
 */
#include "common/CKWAssertion.h"

#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::Assertion {
namespace {

// The shared storage that each CKWAssertionContext points into.
struct CGlobals {
    CKWString expression;
    CKWString message;
    CKWString file;
    CKWString function;
    CKWAssertionContext::CValues values;
};

CGlobals& Globals() {
    // A function-local static is built on its first use, so a context made during static
    // initialisation still finds it.
    static CGlobals s_CGlobals;
    return s_CGlobals;
}

CKWString BuildReport(const CKWAssertionContext& context) {
    CKWString report = Data::KWFormatString("Assertion failed in %s:%d(%s)\r\nExpression: '%s'\r\n",
                                            context.GetFile().GetText(), context.GetLine(),
                                            context.GetFunction().GetText(), context.GetExpression().GetText());
    // The message and value lines appear only when they have content; a report with neither has
    // just the location line and the expression line.
    if (!context.GetMessage().IsEmpty())
        report += CKWString("Message: '") + context.GetMessage() + CKWString("'\r\n");
    if (context.GetValues().Size() != 0) {
        report += "Values:\r\n";
        for (const auto& value : context.GetValues())
            report += CKWString("\t") + value.key + CKWString(" = '") + value.value + CKWString("'\r\n");
    }
    return report;
}

}  // namespace

CKWAssertionContext::CKWAssertionContext()
    : m_pCExpression(&Globals().expression),
      m_pCMessage(&Globals().message),
      m_pCFile(&Globals().file),
      m_pCFunction(&Globals().function),
      m_pCValues(&Globals().values) {}

// Emptying the shared texts keeps the next assertion from inheriting this one's message or values;
// the line number is kept per context and is not cleared.
CKWAssertionContext::~CKWAssertionContext() {
    m_pCExpression->Clear();
    m_pCMessage->Clear();
    m_pCFile->Clear();
    m_pCFunction->Clear();
    m_pCValues->Clear();
}

void CKWAssertionContext::AddValue(const char* name, const char* value) {
    // Values are appended in the order they are added, and repeated names are kept.
    m_pCValues->PushBack(Common::Pair<CKWString, CKWString>(name, value));
}

void KWWriteAssertionReport(const CKWAssertionContext& context, IO::IKWOStream<char>* stream) {
    const CKWString report = BuildReport(context);
    stream->Write(report.GetText(), static_cast<int>(report.GetLength()));
}

void KWDefaultAssertionHandler(const CKWAssertionContext& context) {
    const CKWString report = BuildReport(context);
    Common::KWWriteError(report.GetText(), static_cast<int>(report.GetLength()));

    CKWString heading("Assertion failed");
    if (!context.GetMessage().IsEmpty()) heading += CKWString(": '") + context.GetMessage() + CKWString("'");
    // The message box repeats the location with line breaks between the parts, while the message
    // goes into the heading.
    const CKWString body = Data::KWFormatString(
        "Expression: '%s'%s File: '%s'%s Line: '%d'%s Function: '%s'", context.GetExpression().GetText(), "\r\n",
        context.GetFile().GetText(), "\r\n", context.GetLine(), "\r\n", context.GetFunction().GetText());
    Common::KWShowMessageBox("Bramsel", body.GetText(), heading.GetText(), 2);
}

// The handler does not run here; it runs only when this record is destroyed, after the chained
// calls have filled the context.
CKWAssertion::CKWAssertion(const char* expression, KWAssertionHandler handler) : m_pHandler(handler) {
    m_CContext.SetExpression(expression);
}

// A handler whose message box fails throws; the exception has logged itself
// by then, and a destructor must not pass it on.
CKWAssertion::~CKWAssertion() {
    try {
        // The destructor body runs before the member context is destroyed, so the handler still
        // sees the filled texts; the context clears them afterwards.
        m_pHandler(m_CContext);
    } catch (...) {
    }
}

// Without a function name, the report shows "<N/A>" in its place.
CKWAssertion& CKWAssertion::SetLocation(const char* file, int line) { return SetLocation(file, line, "<N/A>"); }

CKWAssertion& CKWAssertion::SetLocation(const char* file, int line, const char* function) {
    m_CContext.SetFile(file);
    m_CContext.SetLine(line);
    m_CContext.SetFunction(function);
    return *this;
}

CKWAssertion& CKWAssertion::SetMessage(const char* message) {
    m_CContext.SetMessage(message);
    return *this;
}

CKWAssertion& CKWAssertion::AddInfo(const char* name, const unsigned int& value) {
    // The number is turned into text at once and stored with the other values.
    m_CContext.AddValue(name, Data::KWToString<unsigned int>(value));
    return *this;
}

}  // namespace Kabelwurm::Assertion
