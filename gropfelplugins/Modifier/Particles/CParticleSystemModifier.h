#pragma once

#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DemoSys/IModifier.h"
#include "particles/ParticleSystem.h"

class CParticleSystemModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CParticleSystemModifier, "Particle System (Basic)");
}

// The common part of the particle-system modifiers: the one system each
// owns, its texture, emitter, spawn-position and blending settings as
// parameters, and its place in a scene: a scene connected to either input
// takes the system in, a connected mesh instance becomes its parent. The
// modifier neither updates nor draws the system: the scene that took it in
// or the particle-system manager does. The derived classes make the system
// and offer it on output 0.
class CParticleSystemModifier : public Kabelwurm::DemoSys::CKWModifier<CParticleSystemModifier>,
                                public Kabelwurm::DemoSys::CKWAnimatable {
public:
    // Lets scene and parent go, then deletes the system.
    ~CParticleSystemModifier() override;

    // The system is updated and drawn by whoever holds it.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
    // A scene on either slot takes the system in, a mesh instance becomes
    // its parent.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection of an occupied slot: the system leaves its parent
    // and its scene.
    void ClearInput(unsigned int slot) override;

    // The emitter's values into the system: colour, life and mass ranges
    // (their generators at the seed), rate, size, capacity (held to the
    // system's bounds and written back; the pool is made anew, so every live
    // particle goes), fade start, colour at death, spawn position and
    // spread, depth test.
    void ApplyBasicParameters();
    // Alpha and blend modes into the system's material, which stays
    // transparent whatever the alpha.
    void ApplyBlending();
    // The texture, then the alpha map.
    void ApplyTextures();

    vorlak::ParticleSystem* GetSystem() const { return m_pSystem.get(); }

protected:
    explicit CParticleSystemModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Takes the derived class's system, applies the basic parameters and
    // offers the system on output 0.
    void SetSystem(std::unique_ptr<vorlak::ParticleSystem> system);

    using Float = Kabelwurm::Data::CKWObject<float, float>;
    Float m_CPositionX{0.0f}, m_CPositionY{0.0f}, m_CPositionZ{0.0f};
    Float m_CPositionRandomX{0.3f}, m_CPositionRandomY{0.0f}, m_CPositionRandomZ{0.0f};
    Float m_CSpawnDirectionX{0.0f}, m_CSpawnDirectionY{0.1f}, m_CSpawnDirectionZ{0.0f};
    Float m_CDirectionRandomX{0.0f}, m_CDirectionRandomY{0.1f}, m_CDirectionRandomZ{0.0f};
    vorlak::Color m_CColorMin{1.0f, 1.0f, 1.0f, 1.0f};
    vorlak::Color m_CColorMax{1.0f, 1.0f, 1.0f, 1.0f};
    vorlak::Color m_CColorAtDeath{0.0f, 0.0f, 0.0f, 0.0f};
    Float m_CFadeStart{0.0f};
    Float m_CParticleSize{6.0f};
    Float m_CLifeMin{10.0f}, m_CLifeMax{10.0f};
    Float m_CMassMin{1.0f}, m_CMassMax{1.0f};
    Float m_CEmissionRate{8.0f};
    Float m_CAlpha{1.0f};
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
    Kabelwurm::Data::CKWFileName m_CTextureName;
    Kabelwurm::Data::CKWFileName m_CAlphaMapName;
    Kabelwurm::Data::CKWObject<bool, bool> m_CZTest{false};
    Kabelwurm::Data::CKWObject<unsigned int, unsigned int> m_CCount{1000};

private:
    std::unique_ptr<vorlak::ParticleSystem> m_pSystem;
};
