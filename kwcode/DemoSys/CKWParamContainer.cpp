/*
 * Implements the value-object side of a parameter container. Copying and assigning share the same
 * parameter pointers, and equality compares those pointers in order. The range text is rebuilt
 * into a mutable buffer on every GetRange call. Text input and range setting throw, because the
 * value is a set of parameters rather than text.
 */
#include "DemoSys/CKWParamContainer.h"

#include "Data/CKWException.h"
#include "DemoSys/CKWParam.h"

namespace Kabelwurm::Data {
namespace {

// Every field ends in ';', so the records of several parameters join without any separator between
// them.
void Describe(CKWString& text, const DemoSys::CKWParam& param) {
    const IObject* value = param.GetObj();
    text += CKWString(value->GetName()) + CKWString(";") + CKWString(value->GetType()->GetName()) + CKWString(";") +
            CKWString(value->ToString()) + CKWString(value->IsFixedSet() ? ";FIXEDSET;" : ";NONFIXEDSET;") +
            CKWString(value->GetRange()) + CKWString(";");
}

}  // namespace

CKWParamContainer::CKWParamContainer(const CKWParamContainer& other)
    : IObject(), m_CParams(other.m_CParams), m_CRange(other.m_CRange), m_CName(other.m_CName) {}

IType* CKWParamContainer::GetType() const { return CKWType<CKWParamContainer>::Instance(); }

void CKWParamContainer::FromString(const char*) { KWThrow("Not supported!"); }

void CKWParamContainer::SetRange(const char*) { KWThrow("Not supported!"); }

void CKWParamContainer::Assign(const IObject& other) {
    const auto* container = dynamic_cast<const CKWParamContainer*>(&other);
    if (container == nullptr) KWThrow("Assign failed!");
    m_CParams = container->m_CParams;
    m_CRange = container->m_CRange;
    m_CName = container->m_CName;
}

bool CKWParamContainer::Equals(const IObject& other) const {
    if (!GetType()->IsSameType(*other.GetType())) return false;
    const auto* container = dynamic_cast<const CKWParamContainer*>(&other);
    if (container == nullptr || container->m_CParams.Size() != m_CParams.Size()) return false;
    // Equal only when both hold the very same parameter objects in the same order; names and range
    // text are not compared.
    for (unsigned int i = 0; i < m_CParams.Size(); ++i)
        if (container->m_CParams[i] != m_CParams[i]) return false;
    return true;
}

const char* CKWParamContainer::GetRange() const {
    // Cleared first because Describe appends; the returned pointer points into this buffer, so the
    // next call overwrites its text.
    m_CRange.Clear();
    for (DemoSys::CKWParam* param : m_CParams) {
        Describe(m_CRange, *param);
        if (const auto* group = dynamic_cast<const DemoSys::CKWParamBlock*>(param))
            for (unsigned int i = 0; i < group->GetCount(); ++i) Describe(m_CRange, *group->GetParam(i));
    }
    return m_CRange.GetText();
}

}  // namespace Kabelwurm::Data
