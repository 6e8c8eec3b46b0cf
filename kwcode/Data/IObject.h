#pragma once

#include "Data/CKWAny.h"

namespace Kabelwurm::Data {

class IType;

// A value that converts to and from text, the form in which the editor and
// the scripts read and write every parameter.
class IObject {
public:
    virtual ~IObject() = default;
    virtual IType* GetType() const = 0;
    virtual const char* ToString() const = 0;
    virtual void FromString(const char* text) = 0;
    virtual void Assign(const IObject& other) = 0;
    virtual bool Equals(const IObject& other) const = 0;
    virtual bool IsNumeric() const = 0;
    virtual CKWAny ToAny() const = 0;
    virtual IObject* GetObjectPtr() = 0;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual IObject* Clone() const = 0;
    virtual const char* GetRange() const = 0;
    virtual void SetRange(const char* range) = 0;
    virtual bool IsFixedSet() const = 0;
};

}  // namespace Kabelwurm::Data
