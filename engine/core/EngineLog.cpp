/*
 * Thin wrappers that send engine text to the Kabelwurm error, debug and information sinks, adding
 * "\r\n" for the line forms and passing each string's length explicitly, plus a decimal formatter.
 */
#include "core/EngineLog.h"

#include <string>

#include "IO/CKWLog.h"
#include "common/KWDiagnostics.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

void ErrorLine(const CKWString& line) { ErrorText(line + CKWString("\r\n")); }

void ErrorText(const CKWString& text) {
    Kabelwurm::Common::KWWriteError(text.GetText(), static_cast<int>(text.GetLength()));
}

void InfoLine(const CKWString& line) {
    const CKWString text = line + CKWString("\r\n");
    Kabelwurm::IO::CKWLog::Instance()->Info()->Write(text.GetText(), static_cast<int>(text.GetLength()));
}

void DebugText(const CKWString& text) {
    Kabelwurm::Common::KWWriteDebug(text.GetText(), static_cast<int>(text.GetLength()));
}

// std::to_string gives the plain decimal form, so -42 becomes "-42".
CKWString Decimal(long long value) { return CKWString(std::to_string(value).c_str()); }

}  // namespace vorlak
