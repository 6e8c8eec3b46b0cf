#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Modifier/Particles/CParticleSystemModifier.h"

namespace vorlak {
class PSysBasic;
class PSysRain;
class PSysSmoke;
class PSysSpark;
class PSysSplash;
}  // namespace vorlak

class CPSysBasicModifier;
class CPSysRainModifier;
class CPSysSplashModifier;
class CPSysSparksModifier;
class CPSysSmokeModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CPSysBasicModifier, "PSys\\Particle System (Basic)");
KW_DECLARE_TYPE_NAME(CPSysRainModifier, "PSys\\Particle System (Rain)");
KW_DECLARE_TYPE_NAME(CPSysSplashModifier, "PSys\\Particle System (Splash)");
KW_DECLARE_TYPE_NAME(CPSysSparksModifier, "PSys\\Particle System (Sparks)");
KW_DECLARE_TYPE_NAME(CPSysSmokeModifier, "PSys\\Particle System (Smoke)");
}  // namespace Kabelwurm::Data

// The five particle-system modifiers, each putting one system of its kind
// into the demo graph with the parameters of that kind beside the common
// ones.

// The general-purpose system: 30 particles a second flying up with a spread.
class CPSysBasicModifier : public CParticleSystemModifier {
public:
    explicit CPSysBasicModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CPSysBasicModifier>();
    }
    // True while the modifier holds its system.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return GetSystem() != nullptr; }

private:
    // "Gravity" and "Render Position" to the system.
    void ApplyExtras();
    // The spawn direction and its spread to the system.
    void ApplyDirection();

    vorlak::PSysBasic* m_pBasic;
    Float m_CGravity{0.1f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CRenderPosition{false};
};

// Rain from an emission plane to a ground plane, with splashes on request.
// Its own parameters reach the system only once one of them changes.
class CPSysRainModifier : public CParticleSystemModifier {
public:
    explicit CPSysRainModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CPSysRainModifier>();
    }

private:
    // Widths, speed, trail, splashes on or off, emission radius and the
    // heights of the two planes.
    void ApplyRain();
    // The splash sizes, to the splash system too once it exists.
    void ApplySplashSizes();
    // The splash map and alpha map, likewise.
    void ApplySplashMaps();

    vorlak::PSysRain* m_pRain;
    Float m_CHeadWidth{0.04f};
    Float m_CTailWidth{0.03f};
    Float m_CEmissionSpeed{6.0f};
    Float m_CTrailLength{1.3f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CSplashes{false};
    Float m_CEmissionHeight{3.0f};
    Float m_CGroundHeight{-1.0f};
    Float m_CRadiusFrom{-4.0f};
    Float m_CRadiusTo{4.0f};
    Kabelwurm::Data::CKWFileName m_CSplashMap;
    Kabelwurm::Data::CKWFileName m_CSplashAlphaMap;
    Float m_CSplashStartSize{0.5f};
    Float m_CSplashEndSize{6.0f};
};

// Splashes emitted on their own in a square of the emission plane.
class CPSysSplashModifier : public CParticleSystemModifier {
public:
    explicit CPSysSplashModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CPSysSplashModifier>();
    }

private:
    // Size, growth, fading, the emission square and its plane as ground.
    void ApplySplash();

    vorlak::PSysSplash* m_pSplash;
    Float m_CEndSize{6.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CFadeAndScale{true};
    Float m_CEmissionHeight{0.0f};
    Float m_CEmissionRadius{10.0f};
};

// Sparks bursting from points of the spawn box.
class CPSysSparksModifier : public CParticleSystemModifier {
public:
    explicit CPSysSparksModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CPSysSparksModifier>();
    }

private:
    void ApplyParticlesPerSpark();

    vorlak::PSysSpark* m_pSparks;
    Kabelwurm::Data::CKWObject<int, int> m_CParticlesPerSpark{10};
};

// Smoke gathering into a set of a position file, placed by a transform.
class CPSysSmokeModifier : public CParticleSystemModifier {
public:
    explicit CPSysSmokeModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CPSysSmokeModifier>();
    }

private:
    // Loads "VPos Filename"; a file that does not load keeps the sets and
    // throws "Could not load vpos desc file...".
    void LoadPositions();
    void SelectTarget();
    // Rotation (degrees, as Euler angles) times scale, with the position as
    // translation; the rotation centre is read but moves nothing.
    void ApplyTransform();
    void ApplyRenderTargets();
    void ApplyTurbulence();

    vorlak::PSysSmoke* m_pSmoke;
    Kabelwurm::Data::CKWFileName m_CPositionFile;
    Kabelwurm::Data::CKWObject<int, int> m_CTargetIndex{0};
    Float m_CX{0.0f}, m_CY{0.0f}, m_CZ{0.0f};
    Float m_CRotationX{0.0f}, m_CRotationY{0.0f}, m_CRotationZ{0.0f};
    Float m_CCentreX{0.0f}, m_CCentreY{0.0f}, m_CCentreZ{0.0f};
    Float m_CScaleX{1.0f}, m_CScaleY{1.0f}, m_CScaleZ{1.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CShowTargets{false};
    Float m_CTurbulence{100.0f};
    // Listed for the editor; nothing reads them.
    Kabelwurm::Data::CKWObject<int, int> m_CDelta{0};
    Float m_CSpeed{1.0f};
};
