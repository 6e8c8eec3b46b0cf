#pragma once

#include <array>
#include <memory>

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "particles/ParticleSystemManager.h"

namespace vorlak {
class Camera;
class IParticleSystem;
}  // namespace vorlak

class CParticleSystemManagerModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CParticleSystemManagerModifier, "PSys\\Particle System Manager");
}

// Where particle systems are animated and drawn outside a scene: the
// systems on its forty inputs are advanced to the complex's local time and
// drawn every frame, by default through a dummy camera of its own, which it
// offers on its output. Each input holds one entry of the manager's list: a
// system connected to two inputs is advanced and drawn twice.
class CParticleSystemManagerModifier : public Kabelwurm::DemoSys::CKWModifier<CParticleSystemManagerModifier>,
                                       public Kabelwurm::DemoSys::CKWAnimatable {
public:
    static constexpr unsigned int kInputs = 40;

    explicit CParticleSystemManagerModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets every system go, then the dummy camera.
    ~CParticleSystemManagerModifier() override;

    // Every system to the local time, then the camera; then the drawing.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // The system enters the manager's list (an occupied slot lets its own
    // go first).
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The slot's entry leaves the list and the slot is emptied.
    void ClearInput(unsigned int slot) override;

    vorlak::ParticleSystemManager& GetManager() { return m_CManager; }
    vorlak::Camera* GetDummyCamera() const { return m_pCamera.get(); }

private:
    void OnDummyCameraChanged();
    // The offset ("pos x", "pos y", "pos z") to every system.
    void ApplyOffset();

    vorlak::ParticleSystemManager m_CManager;
    std::unique_ptr<vorlak::Camera> m_pCamera;
    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<bool, bool> m_CDummyCamera{true};
    Kabelwurm::Data::CKWObject<float, float> m_COffsetX{0.0f}, m_COffsetY{0.0f}, m_COffsetZ{0.0f};
};

class CParticleSystemManagerModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CParticleSystemManagerModifier(this); }
};
