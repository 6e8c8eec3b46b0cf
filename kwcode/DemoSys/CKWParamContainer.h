#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWString.h"
#include "Data/IObject.h"

namespace Kabelwurm::DemoSys {
class CKWParam;
}

namespace Kabelwurm::Data {

class CKWParamContainer;
KW_DECLARE_TYPE_NAME(CKWParamContainer, "class Kabelwurm::Data::CKWParamContainer");

// A value object whose value is a set of parameters known only at run time
// (the parameters of a loaded effect file). Its range text describes every
// contained parameter for the editor. The parameters are not owned: the
// modifier that fills the container deletes them.
class CKWParamContainer : public IObject {
public:
    using DescriptorObject = CKWParamContainer;

    CKWParamContainer() = default;
    CKWParamContainer(const CKWParamContainer& other);
    CKWParamContainer& operator=(const CKWParamContainer&) = delete;
    ~CKWParamContainer() override = default;

    CKWArray<DemoSys::CKWParam*>& GetParams() { return m_CParams; }
    const CKWArray<DemoSys::CKWParam*>& GetParams() const { return m_CParams; }

    IType* GetType() const override;
    const char* ToString() const override { return "<N/A>"; }
    void FromString(const char* text) override;
    void Assign(const IObject& other) override;
    bool Equals(const IObject& other) const override;
    bool IsNumeric() const override { return false; }
    CKWAny ToAny() const override { return CKWAny(m_CParams); }
    IObject* GetObjectPtr() override { return this; }
    const char* GetName() const override { return m_CName.GetText(); }
    void SetName(const char* name) override { m_CName = name; }
    IObject* Clone() const override { return new CKWParamContainer(*this); }
    // "name;type;value;FIXEDSET;range;" (or NONFIXEDSET) per parameter, a
    // group's members after the group, one level deep.
    const char* GetRange() const override;
    void SetRange(const char* range) override;
    bool IsFixedSet() const override { return false; }

private:
    CKWArray<DemoSys::CKWParam*> m_CParams;
    mutable CKWString m_CRange;
    CKWString m_CName;
};

}  // namespace Kabelwurm::Data
