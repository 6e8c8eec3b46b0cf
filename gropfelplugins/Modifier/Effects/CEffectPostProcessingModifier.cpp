/*
 * Sets up the post-processing modifier around an effect-file processor it owns, loads effects and
 * sizes the scratch target. The processor is made by the public constructor or passed in by a
 * subclass, and deleted in the destructor after the input, the parameter mirror and the effect
 * have been let go. The mirror lists the effect's parameters and sets the processor's technique
 * through a callback; LoadEffect reloads it around the processor's own load. Only the first load
 * also applies the scratch size.
 */
#include "Modifier/Effects/CEffectPostProcessingModifier.h"

#include <algorithm>

#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "effects/PostProcessingFX.h"
#include "fx/FXMaterial.h"

using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;

CEffectPostProcessingModifier::CEffectPostProcessingModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CEffectPostProcessingModifier(factory, new vorlak::EffectFilePostProcessor(512, 512)) {}

CEffectPostProcessingModifier::CEffectPostProcessingModifier(Kabelwurm::DemoSys::IEntityFactory* factory,
                                                             vorlak::EffectFilePostProcessor* processor)
    : EffectModifier(factory),
      m_pProcessor(processor),
      m_CMirror([this](unsigned int technique) { m_pProcessor->SetTechnique(technique); }) {
    SetEffect(m_pProcessor);
    auto scratch = [this] {
        return new CKWMethodPtr<CEffectPostProcessingModifier>(this, &CEffectPostProcessingModifier::ApplyScratchSize);
    };
    auto* general = new CKWGizmo("General");
    m_CEffectFileName.SetFixedSet(false);
    general->Add(new CKWParam(
        &m_CEffectFileName, "Filename",
        new CKWMethodPtr<CEffectPostProcessingModifier>(this, &CEffectPostProcessingModifier::LoadEffect),
        "Effect File (*.fx)|*.fx|All Files (*.*)|*.*"));
    general->Add(new CKWParam(&m_CScratchWidth, "Scratch Texture Width", scratch(), "[1,2048]"));
    general->Add(new CKWParam(&m_CScratchHeight, "Scratch Texture Height", scratch(), "[1,2048]"));
    general->Add(new CKWParam(&m_CMatch, "Match Scratch Texture to BB Size", scratch()));
    GetParamBlock()->Add(general);
    GetParamBlock()->Add(new CKWParam(m_CMirror.GetContainer(), "FX Parameters"));
    SetPulled(false);
}

CEffectPostProcessingModifier::~CEffectPostProcessingModifier() {
    ClearInput(0);
    m_CMirror.Forget();
    SetEffect(nullptr);
    // Deleted last, once the input, the mirror and the effect no longer refer to it.
    delete m_pProcessor;
    m_pProcessor = nullptr;
}

void CEffectPostProcessingModifier::LoadEffect() {
    // No listed parameters means no effect has been loaded yet; only then is the scratch size
    // applied after the load.
    const bool first = m_CMirror.GetContainer()->GetParams().Size() == 0;
    vorlak::fx::FXMaterial* material = m_pProcessor->GetFXMaterial();
    // The technique is reset to 0 while the effect loads, then set to the technique the material
    // reports after the reload.
    m_pProcessor->SetTechnique(0);
    m_CMirror.Reload(material, [this] { m_pProcessor->LoadEffect(m_CEffectFileName); });
    m_pProcessor->SetTechnique(material->GetTechnique());
    if (first) ApplyScratchSize();
}

void CEffectPostProcessingModifier::ApplyScratchSize() {
    const UINT largest = vorlak::Core::Instance()->m_CDeviceCaps.MaxTextureWidth;
    // The device's largest texture width caps both sizes, itself capped at 65535 so the values fit
    // the uint16_t casts below; a reported 0 gives 65535.
    const unsigned int high = largest > 0 ? std::min<UINT>(largest, 65535u) : 65535u;
    for (auto* size : {&m_CScratchWidth, &m_CScratchHeight}) {
        // With a cap of 4096, a width of 5000 becomes 4096 and a width of 0 becomes 1, each logged
        // and written back; 512 is left alone.
        const unsigned int value = std::clamp(size->GetValue(), 1u, high);
        if (value == size->GetValue()) continue;
        vorlak::ErrorLine(CKWString("[Post Processing]: Scratch size ") + vorlak::Decimal(size->GetValue()) +
                          CKWString(" is outside 1 to ") + vorlak::Decimal(high) + CKWString("; ") +
                          vorlak::Decimal(value) + CKWString(" is used."));
        *size = value;
    }
    // The processor refreshes its scratch size first; a target of the given sizes is made only
    // while matching the back buffer is off.
    m_pProcessor->UpdateScratchSize();
    if (!m_CMatch.GetValue())
        m_pProcessor->CreateScratchTarget(static_cast<uint16_t>(m_CScratchWidth.GetValue()),
                                          static_cast<uint16_t>(m_CScratchHeight.GetValue()));
}
