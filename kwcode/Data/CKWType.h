#pragma once

#include <typeinfo>

#include "Data/CKWAny.h"
#include "Data/KWTypeName.h"

namespace Kabelwurm::Data {

class IObject;

// Describes the class of a value object: its name, identity and a factory for
// objects in their default state.
class IType {
public:
    virtual ~IType() = default;
    virtual const char* GetName() const = 0;
    virtual const char* ToString() const = 0;
    virtual bool IsSameType(const IType& other) const = 0;
    virtual IObject* CreateObject() const = 0;
    virtual const std::type_info& GetTypeInfo() const = 0;
    virtual IType* Clone() const = 0;
};

// The descriptor of the value-object class T. CreateObject makes a
// T::DescriptorObject, which a class inherits from its value-object base
// unless it names its own (so the descriptor of a string makes a bare
// value-less object, as the editor expects).
template <class T>
class CKWType : public IType {
public:
    const char* GetName() const override { return KWTypeName<T>::Get(); }
    const char* ToString() const override { return GetName(); }
    bool IsSameType(const IType& other) const override {
        return KWIsSameTypeInfo(typeid(T), other.GetTypeInfo());
    }
    IObject* CreateObject() const override { return new typename T::DescriptorObject(); }
    const std::type_info& GetTypeInfo() const override { return typeid(T); }
    IType* Clone() const override { return new CKWType<T>(); }

    // The one descriptor that every object of class T returns from GetType.
    static CKWType* Instance() {
        static CKWType s_CType;
        return &s_CType;
    }
};

}  // namespace Kabelwurm::Data
