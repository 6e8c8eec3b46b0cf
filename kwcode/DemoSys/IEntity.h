#pragma once

#include <type_traits>

#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "DemoSys/CKWParam.h"
#include "Time/KWTime.h"

namespace Kabelwurm::DemoSys {

class IKWHost;
class IEntityFactory;
using Time::CKWGenInterval;
using Time::CKWGenTimeValue;

// A node of a complex: a modifier or a controller. The order of these
// operations is shared with plugin libraries.
class IEntity {
public:
    virtual ~IEntity() = default;
    // Called once per frame with the demo time in milliseconds.
    virtual bool Update(const CKWGenTimeValue<int>& time) = 0;
    // The name the editor lists the class under ("Misc\TimeLine").
    virtual const CKWString& GetTypeName() = 0;
    virtual CKWString& GetName() = 0;
    virtual void SetName(const CKWString& name) = 0;
    virtual IAnimatable* GetAnimatable() = 0;
    virtual bool IsAnimatable() = 0;
    virtual bool IsModifier() { return false; }
    virtual bool IsController() { return false; }
    // Hands the entity back to the factory that made it, which deletes it.
    virtual void Release() = 0;
    virtual void SetHost(IKWHost* host) = 0;
};

// The part every modifier and controller shares: name, host, creating
// factory, the interval of the timeline entry running it, and the pulled flag
// of an entity whose consumer updates it.
class CKWEntity : public IEntity {
public:
    explicit CKWEntity(IEntityFactory* factory) : m_pIFactory(factory), m_CName("<Unnamed>") {}

    CKWString& GetName() override { return m_CName; }
    void SetName(const CKWString& name) override { m_CName = name; }
    bool IsAnimatable() override { return GetAnimatable() != nullptr; }
    void Release() override;
    void SetHost(IKWHost* host) override { m_pIHost = host; }

    IKWHost* GetHost() const { return m_pIHost; }
    IEntityFactory* GetFactory() const { return m_pIFactory; }
    void SetContext(const CKWGenInterval<int>* context) { m_pCContext = context; }
    const CKWGenInterval<int>* GetContext() const { return m_pCContext; }
    // While set, the complex leaves the entity's update to the consumer that
    // pulls it.
    void SetPulled(bool pulled) { m_bPulled = pulled; }
    bool IsPulled() const { return m_bPulled; }

private:
    bool m_bPulled = false;
    IKWHost* m_pIHost = nullptr;
    const CKWGenInterval<int>* m_pCContext = nullptr;
    IEntityFactory* m_pIFactory;
    CKWString m_CName;
};

// The listing name of entity class T, from its type-name entry.
template <class T>
const CKWString& KWEntityTypeName() {
    static const CKWString s_CName(Data::KWTypeName<T>::Get());
    return s_CName;
}

// The Part of an entity of class T (its parameters, its keys), or null when T
// has no such part.
template <class Part, class T, class Self>
Part* KWEntityPart(Self* self) {
    if constexpr (std::is_base_of_v<Part, T>)
        return static_cast<Part*>(static_cast<T*>(self));
    else
        return nullptr;
}

}  // namespace Kabelwurm::DemoSys
