/*
 * Implements parameters that name a value object and call an optional callback after being set
 * from text, and parameter blocks that own their parameters and search them by name or by value
 * object. A search visits each direct parameter, then a nested block recursively, then a parameter
 * container one level deep. A parameter still driven by a controller clears that controller's
 * target when it is destroyed.
 */
#include "DemoSys/CKWParam.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWParamContainer.h"
#include "DemoSys/IController.h"

namespace Kabelwurm::DemoSys {

// The shorter constructors all delegate to the four-argument one with null for what they omit.
CKWParam::CKWParam(IObject* value, const char* name) : CKWParam(value, name, nullptr, nullptr) {}

CKWParam::CKWParam(IObject* value, const char* name, const char* range) : CKWParam(value, name, nullptr, range) {}

CKWParam::CKWParam(IObject* value, const char* name, Common::IMethodPtr* onChange)
    : CKWParam(value, name, onChange, nullptr) {}

// The callback is owned from the start, so it is released when naming the
// value throws.
CKWParam::CKWParam(IObject* value, const char* name, Common::IMethodPtr* onChange, const char* range)
    : m_pIValue(value) {
    if (onChange != nullptr) m_CCallback.Reset(onChange);
    // The value must not be null: it is named before an optional range is set on it.
    m_pIValue->SetName(name);
    if (range != nullptr) m_pIValue->SetRange(range);
}

CKWParam::~CKWParam() {
    // Keeps the controller from driving a parameter that no longer exists.
    if (m_pIController != nullptr) m_pIController->SetTarget(nullptr);
}

int CKWParam::NotifyChanged() {
    // Returns 0 whether or not a callback exists.
    if (m_CCallback.Get() == nullptr) return 0;
    m_CCallback->Invoke();
    return 0;
}

void CKWParam::SetFromText(const char* text) {
    // If FromString throws, the callback is not invoked.
    m_pIValue->FromString(text);
    NotifyChanged();
}

CKWParamBlock::~CKWParamBlock() {
    // A block owns its parameters and deletes each one.
    for (CKWParam* param : m_CParams) delete param;
}

void CKWParamBlock::Remove(unsigned int index) {
    // An index past the end is ignored.
    if (index >= m_CParams.Size()) return;
    delete m_CParams[index];
    m_CParams.Erase(m_CParams.Begin() + index, m_CParams.Begin() + index + 1);
}

CKWParam* CKWParamBlock::GetByName(const CKWString& name, bool throwIfMissing) const {
    for (CKWParam* param : m_CParams) {
        const char* paramName = param->GetObj()->GetName();
        // A value without a name compares as an empty text.
        if (name == CKWString(paramName ? paramName : "")) return param;
        // A group whose search fails (a value that cannot tell its name)
        // keeps no later parameter from being found.
        if (const auto* group = dynamic_cast<const CKWParamBlock*>(param)) {
            try {
                if (CKWParam* found = group->GetByName(name, false)) return found;
            } catch (const Data::CKWException&) {
            }
        }
        if (const auto* container = dynamic_cast<const Data::CKWParamContainer*>(param->GetObj())) {
            for (CKWParam* contained : container->GetParams()) {
                const char* containedName = contained->GetObj()->GetName();
                if (name == CKWString(containedName ? containedName : "")) return contained;
            }
        }
    }
    // Nested searches pass false and return null, so only the outermost call throws.
    if (throwIfMissing)
        throw Data::CKWException(
            Data::KWFormatString("CKWParamBlock::GetByName failed: Could not find object with name '%o'!", &name));
    return nullptr;
}

bool CKWParamBlock::Holds(const Data::IObject* value) const {
    for (CKWParam* param : m_CParams) {
        if (param->GetObj() == value) return true;
        if (const auto* group = dynamic_cast<const CKWParamBlock*>(param); group != nullptr && group->Holds(value))
            return true;
        if (const auto* container = dynamic_cast<const Data::CKWParamContainer*>(param->GetObj())) {
            for (CKWParam* contained : container->GetParams())
                if (contained->GetObj() == value) return true;
        }
    }
    return false;
}

// The gizmo is its own value object: it passes itself, cast, as the parameter's value, which the
// base constructor then names.
CKWGizmo::CKWGizmo(const char* name) : CKWParam(static_cast<Data::CKWObject<Data::_, CKWGizmo>*>(this), name) {}

}  // namespace Kabelwurm::DemoSys
