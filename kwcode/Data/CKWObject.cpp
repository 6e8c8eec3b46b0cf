/*
 * Keeps the owned name and range copies of value objects, and writes the debug line for an Assign
 * that was refused.
 */
#include "Data/CKWObject.h"

#include <cstring>

#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::Data {
namespace {

char* CopyText(const char* text) {
    // A null text stays null, so a cleared name or range reads as none; any other copy includes
    // the terminating NUL.
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

CKWObjectBase::~CKWObjectBase() {
    delete[] m_szName;
    delete[] m_szRange;
}

void CKWObjectBase::SetNameText(const char* name) {
    // The copy is made before the old text is freed, so passing the object's own current text
    // still works.
    char* copy = CopyText(name);
    delete[] m_szName;
    m_szName = copy;
}

void CKWObjectBase::SetRangeText(const char* range) {
    char* copy = CopyText(range);
    delete[] m_szRange;
    m_szRange = copy;
}

void KWReportAssignMismatch(const IObject& target, const IObject& source) {
    const CKWString line = KWFormatString("Ignored assigning a value of %s to a value of %s.\r\n",
                                          source.GetType()->GetName(), target.GetType()->GetName());
    Common::KWWriteDebug(line.GetText(), static_cast<int>(line.GetLength()));
}

}  // namespace Kabelwurm::Data
