/*
 * Builds the five concrete particle-system modifiers on the shared base. Each constructor first
 * adjusts inherited defaults, then makes its engine system, keeps a raw pointer to it, hands
 * ownership to SetSystem and adds its own parameter groups. Each parameter of its own is tied to
 * an Apply method that copies the current editor values into the system through that raw pointer,
 * which stays valid only while the base holds the system. Because SetSystem runs
 * ApplyBasicParameters, defaults changed before it reach the system there; values of a modifier's
 * own reach it only through an explicit Apply call in its constructor or a later parameter change.
 */
#include "Modifier/Particles/CPSysModifiers.h"

#include "Data/CKWException.h"
#include "DemoSys/CKWParam.h"
#include "Modifier/Base/FileFilters.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "particles/PSysBasic.h"
#include "particles/PSysRain.h"
#include "particles/PSysSmoke.h"
#include "particles/PSysSpark.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using vorlak::RandomRange;
using vorlak::Vector;

namespace {

// A change callback of the modifier's own.
template <class T>
Kabelwurm::Common::IMethodPtr* Call(T* modifier, void (T::*method)()) {
    // Each call allocates a separate callback bound to this modifier and method, so no two
    // parameters share one callback object.
    return new Kabelwurm::Common::CKWMethodPtr<T>(modifier, method);
}

}  // namespace

// Basic.

CPSysBasicModifier::CPSysBasicModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CParticleSystemModifier(factory) {
    // Inherited defaults are replaced before the system is built, so both the PSysBasic
    // constructor below and ApplyBasicParameters in SetSystem read the new values.
    m_CSpawnDirectionY = 1.0f;
    m_CDirectionRandomX = 0.2f;
    m_CDirectionRandomY = 0.5f;
    m_CDirectionRandomZ = 0.2f;
    m_CEmissionRate = 30.0f;
    // The four vectors capture the spawn values as they stand now; the system's constructor takes
    // them along with colour, life and mass ranges built from the base's fields.
    const Vector position(m_CPositionX.GetValue(), m_CPositionY.GetValue(), m_CPositionZ.GetValue());
    const Vector spread(m_CPositionRandomX.GetValue(), m_CPositionRandomY.GetValue(), m_CPositionRandomZ.GetValue());
    const Vector direction(m_CSpawnDirectionX.GetValue(), m_CSpawnDirectionY.GetValue(), m_CSpawnDirectionZ.GetValue());
    const Vector directionSpread(m_CDirectionRandomX.GetValue(), m_CDirectionRandomY.GetValue(),
                                 m_CDirectionRandomZ.GetValue());
    auto basic = std::make_unique<vorlak::PSysBasic>(
        m_CCount.GetValue(), m_CEmissionRate.GetValue(), RandomRange<Vector>(position, spread),
        RandomRange<Vector>(direction, directionSpread), RandomRange<vorlak::Color>(m_CColorMin, m_CColorMax),
        m_CColorAtDeath, m_CFadeStart.GetValue(), m_CParticleSize.GetValue(),
        RandomRange<float>(m_CLifeMin.GetValue(), m_CLifeMax.GetValue()),
        RandomRange<float>(m_CMassMin.GetValue(), m_CMassMax.GetValue()));
    // The raw pointer is taken before ownership moves into SetSystem, because basic is empty after
    // the move.
    m_pBasic = basic.get();
    m_pBasic->SetDirection(direction);
    m_pBasic->SetDirectionRandom(directionSpread);
    SetSystem(std::move(basic));
    ApplyDirection();

    // Gravity and Render Position are not applied in the constructor; the system keeps its own
    // values for them until one of the two parameters changes.
    auto* more = new CKWGizmo("More");
    more->Add(new CKWParam(&m_CGravity, "Gravity", Call(this, &CPSysBasicModifier::ApplyExtras)));
    more->Add(new CKWParam(&m_CRenderPosition, "Render Position", Call(this, &CPSysBasicModifier::ApplyExtras)));
    GetParamBlock()->Add(more);
    auto* spawnDirection = new CKWGizmo("Spawn Direction");
    // Every call of apply makes a fresh callback. All six direction fields run ApplyDirection,
    // which resends both vectors whole.
    const auto apply = [this] { return Call(this, &CPSysBasicModifier::ApplyDirection); };
    spawnDirection->Add(new CKWParam(&m_CSpawnDirectionX, "Spawn Dir x", apply()));
    spawnDirection->Add(new CKWParam(&m_CSpawnDirectionY, "Spawn Dir y", apply()));
    spawnDirection->Add(new CKWParam(&m_CSpawnDirectionZ, "Spawn Dir z", apply()));
    spawnDirection->Add(new CKWParam(&m_CDirectionRandomX, "Rand x", apply()));
    spawnDirection->Add(new CKWParam(&m_CDirectionRandomY, "Rand y", apply()));
    spawnDirection->Add(new CKWParam(&m_CDirectionRandomZ, "Rand z", apply()));
    GetParamBlock()->Add(spawnDirection);
}

// Both values are written on each call, whichever of the two parameters changed.
void CPSysBasicModifier::ApplyExtras() {
    m_pBasic->m_fGravity = m_CGravity.GetValue();
    m_pBasic->m_bRenderPosition = m_CRenderPosition.GetValue();
}

void CPSysBasicModifier::ApplyDirection() {
    // Both vectors are rebuilt from all six fields, so changing one component resends the other
    // five unchanged.
    m_pBasic->SetDirection(
        Vector(m_CSpawnDirectionX.GetValue(), m_CSpawnDirectionY.GetValue(), m_CSpawnDirectionZ.GetValue()));
    m_pBasic->SetDirectionRandom(
        Vector(m_CDirectionRandomX.GetValue(), m_CDirectionRandomY.GetValue(), m_CDirectionRandomZ.GetValue()));
}

// Rain.

CPSysRainModifier::CPSysRainModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CParticleSystemModifier(factory) {
    // The rain system is made with no arguments; only the base's basic parameters reach it during
    // construction, through SetSystem.
    auto rain = std::make_unique<vorlak::PSysRain>();
    m_pRain = rain.get();
    SetSystem(std::move(rain));

    auto* parameters = new CKWGizmo("Rain Parameters");
    // All nine rain parameters share ApplyRain, so a change to any one of them copies all nine
    // values.
    const auto apply = [this] { return Call(this, &CPSysRainModifier::ApplyRain); };
    parameters->Add(new CKWParam(&m_CHeadWidth, "Width at startpoint of rain drop", apply()));
    parameters->Add(new CKWParam(&m_CTailWidth, "Width at endpoint of rain drop", apply()));
    parameters->Add(new CKWParam(&m_CEmissionSpeed, "Emission speed", apply()));
    parameters->Add(new CKWParam(&m_CTrailLength, "Length of trail", apply()));
    parameters->Add(new CKWParam(&m_CRadiusFrom, "Emission Radius [from]", apply()));
    parameters->Add(new CKWParam(&m_CRadiusTo, "Emission Radius [to]", apply()));
    parameters->Add(new CKWParam(&m_CSplashes, "Enable Splash", apply()));
    parameters->Add(new CKWParam(&m_CEmissionHeight, "Height of emission plane", apply()));
    parameters->Add(new CKWParam(&m_CGroundHeight, "Height of ground plane", apply()));
    GetParamBlock()->Add(parameters);
    auto* splash = new CKWGizmo("Splash");
    // Both map fields share ApplySplashMaps, which resends the texture and the alpha map together.
    splash->Add(new CKWParam(&m_CSplashMap, "Splash map", Call(this, &CPSysRainModifier::ApplySplashMaps),
                             kJpgBmpFileFilter));
    splash->Add(new CKWParam(&m_CSplashAlphaMap, "Splash Alphamap", Call(this, &CPSysRainModifier::ApplySplashMaps),
                             kJpgBmpFileFilter));
    splash->Add(new CKWParam(&m_CSplashStartSize, "Starting splash size",
                             Call(this, &CPSysRainModifier::ApplySplashSizes)));
    splash->Add(new CKWParam(&m_CSplashEndSize, "Ending splash size", Call(this, &CPSysRainModifier::ApplySplashSizes)));
    GetParamBlock()->Add(splash);
}

void CPSysRainModifier::ApplyRain() {
    m_pRain->m_fHeadWidth = m_CHeadWidth.GetValue();
    m_pRain->m_fTailWidth = m_CTailWidth.GetValue();
    m_pRain->m_fEmissionSpeed = m_CEmissionSpeed.GetValue();
    m_pRain->m_fTrailLength = m_CTrailLength.GetValue();
    // SetSplashEnabled is called on a change of any rain parameter, not only on a change of Enable
    // Splash.
    m_pRain->SetSplashEnabled(m_CSplashes.GetValue());
    // With the defaults the emission radius ranges from -4 to 4.
    m_pRain->m_CEmissionRadius = RandomRange<float>(m_CRadiusFrom.GetValue(), m_CRadiusTo.GetValue());
    // Only the y coordinate of each plane's point is written. With the defaults the emission plane
    // is at y = 3 and the ground at y = -1, so the drops fall 4 units.
    m_pRain->m_CEmissionPlane.m_CPoint.Y() = m_CEmissionHeight.GetValue();
    m_pRain->m_CGroundPlane.m_CPoint.Y() = m_CGroundHeight.GetValue();
}

// The sizes are stored on the rain system first, which keeps them. A splash system that is already
// present also gets them at once, as its particle size and its end size factor.
void CPSysRainModifier::ApplySplashSizes() {
    m_pRain->m_fSplashStartSize = m_CSplashStartSize.GetValue();
    m_pRain->m_fSplashEndSize = m_CSplashEndSize.GetValue();
    // As the check shows, GetSplashSystem can return null; in that case only the rain system's
    // copies change.
    if (vorlak::PSysSplash* splash = m_pRain->GetSplashSystem()) {
        splash->m_fParticleSize = m_pRain->m_fSplashStartSize;
        splash->m_fEndSizeFactor = m_pRain->m_fSplashEndSize;
    }
}

// The splash system is looked up once. Both file names are stored on the rain system whether or
// not a splash system exists.
void CPSysRainModifier::ApplySplashMaps() {
    vorlak::PSysSplash* splash = m_pRain->GetSplashSystem();
    m_pRain->m_CSplashTexture = m_CSplashMap;
    if (splash != nullptr) splash->SetTexture(m_CSplashMap);
    m_pRain->m_CSplashAlphaMap = m_CSplashAlphaMap;
    if (splash != nullptr) splash->SetAlphaMap(m_CSplashAlphaMap);
}

// Splash.

CPSysSplashModifier::CPSysSplashModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CParticleSystemModifier(factory) {
    // These inherited defaults (360 particles at 124 a second, life 0.3 to 0.5) are set before
    // SetSystem, so ApplyBasicParameters passes them to the new system there.
    m_CEmissionRate = 124.0f;
    m_CCount = 360;
    m_CLifeMin = 0.3f;
    m_CLifeMax = 0.5f;
    auto splash = std::make_unique<vorlak::PSysSplash>();
    m_pSplash = splash.get();
    m_pSplash->m_bSelfEmission = true;
    SetSystem(std::move(splash));
    // ApplySplash must follow SetSystem. SetSystem's ApplyBasicParameters sets the spawn spread
    // from the Pos Rand fields, and ApplySplash then replaces that spread with the emission
    // square.
    ApplySplash();

    auto* parameters = new CKWGizmo("Splash");
    const auto apply = [this] { return Call(this, &CPSysSplashModifier::ApplySplash); };
    parameters->Add(new CKWParam(&m_CEndSize, "Ending splash size", apply()));
    parameters->Add(new CKWParam(&m_CFadeAndScale, "Enable fading/scaling out", apply()));
    parameters->Add(new CKWParam(&m_CEmissionRadius, "Emission Radius", apply()));
    parameters->Add(new CKWParam(&m_CEmissionHeight, "Height of emission plane", apply()));
    GetParamBlock()->Add(parameters);
}

void CPSysSplashModifier::ApplySplash() {
    m_pSplash->m_fParticleSize = m_CParticleSize.GetValue();
    m_pSplash->m_fEndSizeFactor = m_CEndSize.GetValue();
    // One parameter drives both fading and scaling.
    m_pSplash->m_bFade = m_pSplash->m_bScale = m_CFadeAndScale.GetValue();
    const float radius = m_CEmissionRadius.GetValue();
    // With radius 10 and height 0 the spread is (10, 0, 10), and the ground plane lies at the
    // emission height. A later basic-parameter change rewrites the spread from the Pos Rand
    // fields, and it stays that way until ApplySplash runs again.
    m_pSplash->SetPositionRandom(Vector(radius, m_CEmissionHeight.GetValue(), radius));
    m_pSplash->SetGroundPlane(vorlak::CollisionPlane(m_CEmissionHeight.GetValue()));
}

// Sparks.

CPSysSparksModifier::CPSysSparksModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CParticleSystemModifier(factory) {
    // These defaults are set before SetSystem, so they reach the system there: rate 30, life 0.3
    // to 1.3, spawn position (-5, -1, -5) with spread (5, 1, 5).
    m_CEmissionRate = 30.0f;
    m_CLifeMin = 0.3f;
    m_CLifeMax = 1.3f;
    m_CPositionX = m_CPositionZ = -5.0f;
    m_CPositionY = -1.0f;
    m_CPositionRandomX = m_CPositionRandomZ = 5.0f;
    m_CPositionRandomY = 1.0f;
    auto sparks = std::make_unique<vorlak::PSysSpark>();
    m_pSparks = sparks.get();
    m_pSparks->m_bSelfEmission = true;
    SetSystem(std::move(sparks));
    // The call is made once here so that the default of 10 reaches the system without any
    // parameter change.
    ApplyParticlesPerSpark();

    auto* parameters = new CKWGizmo("Sparks");
    parameters->Add(new CKWParam(&m_CParticlesPerSpark, "Number of Particles per spark",
                                 Call(this, &CPSysSparksModifier::ApplyParticlesPerSpark)));
    GetParamBlock()->Add(parameters);
}

void CPSysSparksModifier::ApplyParticlesPerSpark() { m_pSparks->m_iParticlesPerSpark = m_CParticlesPerSpark.GetValue(); }

// Smoke.

CPSysSmokeModifier::CPSysSmokeModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CParticleSystemModifier(factory) {
    // The count of 20000 is set before SetSystem, so the capacity request made there uses it;
    // SetCapacity's result is then written back into the count.
    m_CCount = 20000;
    auto smoke = std::make_unique<vorlak::PSysSmoke>();
    // Ownership stays in smoke until SetSystem at the end of the constructor. m_pSmoke stays valid
    // throughout because the object itself never moves.
    m_pSmoke = smoke.get();

    auto* parameters = new CKWGizmo("Smoke Parameters");
    const auto transform = [this] { return Call(this, &CPSysSmokeModifier::ApplyTransform); };
    parameters->Add(new CKWParam(&m_CPositionFile, "VPos Filename", Call(this, &CPSysSmokeModifier::LoadPositions),
                                 "Vpos Files (*.VPOS)|*.VPOS"));
    parameters->Add(new CKWParam(&m_CTargetIndex, "VPos Target Index", Call(this, &CPSysSmokeModifier::SelectTarget)));
    parameters->Add(new CKWParam(&m_CX, "X-Pos", transform()));
    parameters->Add(new CKWParam(&m_CY, "Y-Pos", transform()));
    parameters->Add(new CKWParam(&m_CZ, "Z-Pos", transform()));
    parameters->Add(new CKWParam(&m_CRotationX, "X-Rot", transform()));
    parameters->Add(new CKWParam(&m_CRotationY, "Y-Rot", transform()));
    parameters->Add(new CKWParam(&m_CRotationZ, "Z-Rot", transform()));
    parameters->Add(new CKWParam(&m_CCentreX, "X-Rot-Center", transform()));
    parameters->Add(new CKWParam(&m_CCentreY, "Y-Rot-Center", transform()));
    parameters->Add(new CKWParam(&m_CCentreZ, "Z-Rot-Center", transform()));
    parameters->Add(new CKWParam(&m_CScaleX, "X-Scale", transform()));
    parameters->Add(new CKWParam(&m_CScaleY, "Y-Scale", transform()));
    parameters->Add(new CKWParam(&m_CScaleZ, "Z-Scale", transform()));
    parameters->Add(new CKWParam(&m_CShowTargets, "Render VPos Targets",
                                 Call(this, &CPSysSmokeModifier::ApplyRenderTargets)));
    parameters->Add(new CKWParam(&m_CTurbulence, "Turbulence", Call(this, &CPSysSmokeModifier::ApplyTurbulence)));
    parameters->Add(new CKWParam(&m_CDelta, "Delta"));
    parameters->Add(new CKWParam(&m_CSpeed, "Speed"));
    GetParamBlock()->Add(parameters);
    // The constructor applies none of the smoke's own values. Transform, turbulence, target index
    // and the render-targets setting reach the system only when their parameter changes.
    SetSystem(std::move(smoke));
}

void CPSysSmokeModifier::LoadPositions() {
    // The file name is logged before loading, so the log shows it even when the load then fails
    // and the exception leaves this callback.
    vorlak::DebugText(CKWString("[PSysSmokeModifier]: Loading particle smoke desc file '") + m_CPositionFile +
                      CKWString("'\r\n"));
    if (!m_pSmoke->LoadVposDesc(m_CPositionFile))
        throw Kabelwurm::Data::CKWException("Could not load vpos desc file...");
}

void CPSysSmokeModifier::SelectTarget() { m_pSmoke->SelectTarget(m_CTargetIndex.GetValue()); }

void CPSysSmokeModifier::ApplyTransform() {
    // This is pi/180. For example, 90 degrees becomes about 1.5708 radians.
    constexpr float kRadiansPerDegree = 0.017453292f;
    // The engine's Euler rotation turns about y by its first angle, about x
    // by its second and about z by its third.
    vorlak::Matrix rotation;
    // The y angle is passed first because of the axis order described above.
    vorlak::MatrixRotationEuler(&rotation, m_CRotationY.GetValue() * kRadiansPerDegree,
                                m_CRotationX.GetValue() * kRadiansPerDegree,
                                m_CRotationZ.GetValue() * kRadiansPerDegree);
    vorlak::Matrix scale;
    scale._11 = m_CScaleX.GetValue();
    scale._22 = m_CScaleY.GetValue();
    scale._33 = m_CScaleZ.GetValue();
    vorlak::Matrix transform;
    // Rotation and scale are combined in this argument order, and nothing else enters the product.
    vorlak::MatrixMultiply(&transform, rotation, scale);
    // The position is written into the product after the multiply, so rotation and scale never
    // alter it. For example, X-Pos 2 puts 2 in _41 whatever the angles.
    transform._41 = m_CX.GetValue();
    transform._42 = m_CY.GetValue();
    transform._43 = m_CZ.GetValue();
    // Any of the twelve transform parameters, the rotation centre included, rebuilds and resends
    // the whole matrix.
    m_pSmoke->SetTransform(transform);
}

void CPSysSmokeModifier::ApplyRenderTargets() { m_pSmoke->SetRenderTargets(m_CShowTargets.GetValue()); }

void CPSysSmokeModifier::ApplyTurbulence() { m_pSmoke->SetTurbulence(m_CTurbulence.GetValue()); }
