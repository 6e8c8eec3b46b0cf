/*
 * Implements the shared base of the particle-system modifiers. The constructor registers two
 * inputs and four parameter groups; a derived constructor later hands over its system through
 * SetSystem. From then on each parameter callback copies its group's editor values into the system
 * or its material, and every callback returns early while no system exists. Input changes attach
 * the system to, or detach it from, what is connected, and the destructor empties every slot
 * before the system is destroyed.
 */
#include "Modifier/Particles/CParticleSystemModifier.h"

#include "DemoSys/CKWParam.h"
#include "Modifier/Base/EffectModifier.h"
#include "Modifier/Base/FileFilters.h"
#include "Modifier/Base/SceneObjectInputs.h"
#include "common/CKWMethodPtr.h"
#include "resources/Material.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

CParticleSystemModifier::CParticleSystemModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    // The three blend enums are registered first and then set to source alpha, inverse source
    // alpha and add. This is the usual alpha blend: at alpha 0.25 a particle contributes 0.25 of
    // its colour and the background keeps 0.75.
    AddLongBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    m_CSourceBlend.SetValue(D3DBLEND_SRCALPHA);
    m_CDestinationBlend.SetValue(D3DBLEND_INVSRCALPHA);
    m_CBlendOperation.SetValue(D3DBLENDOP_ADD);
    DeclareInput<vorlak::Scene>();
    DeclareInput<vorlak::MeshInstance>();

    using Callback = Kabelwurm::Common::CKWMethodPtr<CParticleSystemModifier>;
    // call makes a new callback for each parameter. basic wraps it for ApplyBasicParameters, which
    // every emitter field and spawn-position field uses.
    const auto call = [this](void (CParticleSystemModifier::*method)()) { return new Callback(this, method); };
    const auto basic = [&] { return call(&CParticleSystemModifier::ApplyBasicParameters); };

    auto* textures = new CKWGizmo("Textures");
    textures->Add(new CKWParam(&m_CTextureName, "Filename", call(&CParticleSystemModifier::ApplyTextures),
                               kJpgBmpFileFilter));
    textures->Add(new CKWParam(&m_CAlphaMapName, "Alphamap(Filename)", call(&CParticleSystemModifier::ApplyTextures),
                               kJpgBmpFileFilter));
    GetParamBlock()->Add(textures);

    auto* emitter = new CKWGizmo("Basic Parameters (do not work with every psys!!!)");
    emitter->Add(new CKWParam(&m_CColorMin, "Color min", basic()));
    emitter->Add(new CKWParam(&m_CColorMax, "Color max", basic()));
    emitter->Add(new CKWParam(&m_CColorAtDeath, "Color at death", basic()));
    // The quoted ranges are handed to the editor with the parameter; nothing in this file clamps
    // the values.
    emitter->Add(new CKWParam(&m_CFadeStart, "Start fading at x% of Lifetime", basic(), "[0.0,1.0]"));
    emitter->Add(new CKWParam(&m_CParticleSize, "Particles size", basic(), "[0.0,30.0]"));
    emitter->Add(new CKWParam(&m_CLifeMin, "Life span min", basic(), "[0.0,1000.0]"));
    emitter->Add(new CKWParam(&m_CLifeMax, "Life span max", basic(), "[0.0,1000.0]"));
    emitter->Add(new CKWParam(&m_CMassMin, "Mass min", basic(), "[0.0,10.0]"));
    emitter->Add(new CKWParam(&m_CMassMax, "Mass max", basic(), "[0.0,10.0]"));
    emitter->Add(new CKWParam(&m_CEmissionRate, "Emission rate", basic()));
    // Changing the count runs ApplyBasicParameters, which requests a new capacity from the system.
    emitter->Add(new CKWParam(&m_CCount, "Number Of Particles", basic()));
    emitter->Add(new CKWParam(&m_CZTest, "Z Test enable?", basic()));
    GetParamBlock()->Add(emitter);

    auto* spawn = new CKWGizmo("Spawn Position");
    spawn->Add(new CKWParam(&m_CPositionX, "Position x", basic()));
    spawn->Add(new CKWParam(&m_CPositionY, "Position y", basic()));
    spawn->Add(new CKWParam(&m_CPositionZ, "Position z", basic()));
    spawn->Add(new CKWParam(&m_CPositionRandomX, "Pos Rand x", basic()));
    spawn->Add(new CKWParam(&m_CPositionRandomY, "Pos Rand y", basic()));
    spawn->Add(new CKWParam(&m_CPositionRandomZ, "Pos Rand z", basic()));
    GetParamBlock()->Add(spawn);

    auto* blending = new CKWGizmo("Colors & Alpha Blending");
    blending->Add(new CKWParam(&m_CAlpha, "Alpha", call(&CParticleSystemModifier::ApplyBlending), "[0.0,1.0]"));
    blending->Add(new CKWParam(&m_CSourceBlend, "Source blend mode", call(&CParticleSystemModifier::ApplyBlending)));
    blending->Add(new CKWParam(&m_CDestinationBlend, "Dest blend mode", call(&CParticleSystemModifier::ApplyBlending)));
    blending->Add(new CKWParam(&m_CBlendOperation, "Blend operation", call(&CParticleSystemModifier::ApplyBlending)));
    GetParamBlock()->Add(blending);
}

CParticleSystemModifier::~CParticleSystemModifier() {
    // Every slot is cleared in the body, so the system leaves its scene and parent while m_pSystem
    // still holds it; the member itself is destroyed only after the body.
    for (unsigned int slot = 0; slot < GetInputSlotAmount(); ++slot) ClearInput(slot);
    m_COutput.Clear();
}

void CParticleSystemModifier::SetSystem(std::unique_ptr<vorlak::ParticleSystem> system) {
    m_pSystem = std::move(system);
    // Basic parameters are applied before the system is published, so whatever takes it from
    // output 0 gets it already configured.
    ApplyBasicParameters();
    // The output is emptied first so that it holds only the new system.
    m_COutput.Clear();
    PublishOutput(m_pSystem.get());
}

void CParticleSystemModifier::SetInput(unsigned int slot, IModifierData* data) {
    CKWModifier::SetInput(slot, data);
    // A connection made before a derived class has set its system is stored by the base, but
    // nothing is attached.
    if (m_pSystem) AttachToInput(*m_pSystem, data);
}

void CParticleSystemModifier::ClearInput(unsigned int slot) {
    // The slot is read before the base clears it; an empty slot triggers no detaching.
    if (m_pSystem && GetInput(slot) != nullptr) DetachFromInputs(*m_pSystem);
    CKWModifier::ClearInput(slot);
}

void CParticleSystemModifier::ApplyBasicParameters() {
    if (!m_pSystem) return;
    vorlak::ParticleSystem& system = *m_pSystem;
    system.m_CStartColor = vorlak::RandomRange<vorlak::Color>(m_CColorMin, m_CColorMax);
    system.m_CLife = vorlak::RandomRange<float>(m_CLifeMin.GetValue(), m_CLifeMax.GetValue());
    system.m_CMass = vorlak::RandomRange<float>(m_CMassMin.GetValue(), m_CMassMax.GetValue());
    system.m_fEmissionRate = m_CEmissionRate.GetValue();
    system.m_fParticleSize = m_CParticleSize.GetValue();
    // The value SetCapacity returns replaces the parameter's value, so the editor shows the
    // capacity actually in use. Every field here is rewritten on each call, whichever parameter
    // changed.
    m_CCount = system.SetCapacity(m_CCount.GetValue());
    system.m_fFadeStart = m_CFadeStart.GetValue();
    system.m_CDeathColor = m_CColorAtDeath;
    system.SetPosition(vorlak::Vector(m_CPositionX.GetValue(), m_CPositionY.GetValue(), m_CPositionZ.GetValue()));
    system.SetPositionRandom(
        vorlak::Vector(m_CPositionRandomX.GetValue(), m_CPositionRandomY.GetValue(), m_CPositionRandomZ.GetValue()));
    system.SetZTest(m_CZTest.GetValue());
}

void CParticleSystemModifier::ApplyBlending() {
    if (!m_pSystem) return;
    // A system without a material ignores blending changes.
    vorlak::Material* material = m_pSystem->GetMaterial();
    if (material == nullptr) return;
    material->SetAlpha(m_CAlpha.GetValue());
    material->SetTransparent(true);
    // The enums are stored as integers and cast back to the D3D types, passed in the order
    // operation, source, destination.
    material->SetBlendMode({static_cast<D3DBLENDOP>(m_CBlendOperation.GetValue()),
                            static_cast<D3DBLEND>(m_CSourceBlend.GetValue()),
                            static_cast<D3DBLEND>(m_CDestinationBlend.GetValue())});
}

void CParticleSystemModifier::ApplyTextures() {
    if (!m_pSystem) return;
    // Both names are resent whenever either of them changes.
    m_pSystem->SetTexture(m_CTextureName);
    m_pSystem->SetAlphaMap(m_CAlphaMapName);
}
