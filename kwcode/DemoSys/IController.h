#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWType.h"
#include "DemoSys/CKWKeyFrameable.h"
#include "DemoSys/IEntity.h"

namespace Kabelwurm::DemoSys {

// An entity that animates one parameter of another entity: its Update writes
// a value computed from the demo time into the target's value object.
class IController : public CKWEntity {
public:
    using CKWEntity::CKWEntity;

    bool IsController() override { return true; }

    // The value types the controller can drive.
    virtual const Data::CKWArray<Data::IType*>& GetSupportedTypes() = 0;
    // Attaches the controller to a parameter (null detaches it).
    virtual void SetTarget(CKWParam* target) = 0;
    virtual IObject* GetTargetValue() = 0;
    virtual bool IsKeyFrameable() { return GetKeyFrameable() != nullptr; }
    virtual CKWKeyFrameable* GetKeyFrameable() { return nullptr; }
};

// The controller template every controller class T derives from.
template <class T>
class CKWController : public IController {
public:
    explicit CKWController(IEntityFactory* factory) : IController(factory) {}
    // Leaves no parameter pointing at a controller that is gone.
    ~CKWController() override { Unlink(m_pCTarget); }

    const CKWString& GetTypeName() override { return KWEntityTypeName<T>(); }
    IAnimatable* GetAnimatable() override { return KWEntityPart<CKWAnimatable, T>(this); }
    CKWKeyFrameable* GetKeyFrameable() override { return KWEntityPart<CKWKeyFrameable, T>(this); }

    const Data::CKWArray<Data::IType*>& GetSupportedTypes() override { return m_CSupportedTypes; }

    // The previous target forgets this controller; the new one knows it.
    // Final classes extend this to choose how they write the target's type.
    void SetTarget(CKWParam* target) override {
        if (m_pCTarget != target) Unlink(m_pCTarget);
        m_pCTarget = target;
        if (target != nullptr) target->SetController(this);
    }
    IObject* GetTargetValue() override { return m_pCTarget != nullptr ? m_pCTarget->GetObj() : nullptr; }
    CKWParam* GetTarget() const { return m_pCTarget; }

protected:
    Data::CKWArray<Data::IType*> m_CSupportedTypes;

private:
    // A parameter knows the controller attached to it last: one attached
    // before, letting go, leaves that one known.
    void Unlink(CKWParam* target) {
        if (target != nullptr && target->GetController() == this) target->SetController(nullptr);
    }

    CKWParam* m_pCTarget = nullptr;
};

}  // namespace Kabelwurm::DemoSys
