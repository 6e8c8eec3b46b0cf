#pragma once

#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "DemoSys/CKWParam.h"

namespace Kabelwurm::DemoSys {

class IModifier;

// The tag of a kind of data that travels along graph edges. The name, not the
// object, identifies the kind: input checks compare names, ignoring case.
class IModifierDataType {
public:
    virtual ~IModifierDataType() = default;
    virtual const CKWString& GetName() const = 0;
    virtual const CKWString& GetDisplayName() const { return GetName(); }
};

// The tag of carrier class T, named "class " and the qualified class name.
template <class T>
class CKWModifierDataType : public IModifierDataType {
public:
    CKWModifierDataType() : m_CName(Data::KWTypeName<T>::Get()) {}
    const CKWString& GetName() const override { return m_CName; }

private:
    CKWString m_CName;
};

// What a modifier publishes on an output: an engine object or a modifier that
// renders. The owner is the modifier that publishes it.
class IModifierData {
public:
    virtual ~IModifierData() = default;
    virtual IModifierDataType* GetType() = 0;
    virtual IAnimatable* GetAnimatable() = 0;
    virtual bool IsAnimatable() { return GetAnimatable() != nullptr; }
    // A short text about the data; empty unless the class names itself.
    virtual const CKWString& GetDescription() { return Data::GetEmptyString(); }

    IModifier* SetOwner(IModifier* owner) { return m_pCOwner = owner; }
    IModifier* GetOwner() const { return m_pCOwner; }

private:
    IModifier* m_pCOwner = nullptr;
};

// The data part of carrier class T: every object of T answers with one
// process-wide tag, and with its parameters when T has any.
template <class T>
class CKWModifierData : public IModifierData {
public:
    IModifierDataType* GetType() override {
        static CKWModifierDataType<T> s_CType;
        return &s_CType;
    }
    IAnimatable* GetAnimatable() override { return dynamic_cast<IAnimatable*>(this); }
};

}  // namespace Kabelwurm::DemoSys
