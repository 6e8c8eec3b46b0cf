/*
 * Connects two effect modifiers to their effects: the directional blur and the feedback trail. The
 * blur's parameters either mark its samples stale or push the blend factors; Render and Update
 * both go through Step, which does nothing without an input and sets the samples up again before
 * running when they are stale. The feedback's three parameters all push their values through
 * ApplyFeedback. Both destructors clear input 0 and then detach the effect.
 */
#include "Modifier/Effects/CBlurModifier.h"

#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineLog.h"
#include "resources/Material.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;

CBlurModifier::CBlurModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : EffectModifier(factory) {
    SetEffect(&m_CBlur);
    m_CType.Add(vorlak::Blur::kRadial, "Radial");
    m_CType.Add(vorlak::Blur::kHorizontal, "Horizontal");
    m_CType.Add(vorlak::Blur::kVertical, "Vertical");
    m_CType.Add(vorlak::Blur::kReflexiveRadial, "Reflexive Radial");
    // Radial is the starting type.
    m_CType.SetValue(vorlak::Blur::kRadial);
    AddBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CBlurModifier>;
    // Type, passes and step only mark the samples stale; the costly setup runs once in Step,
    // however many changes come between frames.
    auto invalidate = [this] { return new Callback(this, &CBlurModifier::InvalidateSamples); };
    auto blending = [this] { return new Callback(this, &CBlurModifier::ApplyBlending); };
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CType, "Type", invalidate()));
    parameters->Add(new CKWParam(&m_CPasses, "Number of passes", invalidate(), "[1,200]"));
    parameters->Add(new CKWParam(&m_CStep, "Step", invalidate(), "[0.0,0.3]"));
    GetParamBlock()->Add(parameters);
    auto* blend = new CKWGizmo("Blending");
    blend->Add(new CKWParam(&m_CSourceBlend, "Source Blend", blending()));
    blend->Add(new CKWParam(&m_CDestinationBlend, "Dest Blend", blending()));
    GetParamBlock()->Add(blend);
}

CBlurModifier::~CBlurModifier() {
    ClearInput(0);
    SetEffect(nullptr);
}

void CBlurModifier::ApplyBlending() {
    vorlak::Material* material = m_CBlur.GetLocalMaterial();
    const auto source = static_cast<D3DBLEND>(m_CSourceBlend.GetValue());
    const auto destination = static_cast<D3DBLEND>(m_CDestinationBlend.GetValue());
    m_CBlur.m_dwSourceBlend = source;
    // The material is set twice, first with the new source and the old destination, then with both
    // new; afterwards the blur's fields and its material agree, always with add.
    material->SetBlendMode({D3DBLENDOP_ADD, source, static_cast<D3DBLEND>(m_CBlur.m_dwDestinationBlend)});
    m_CBlur.m_dwDestinationBlend = destination;
    material->SetBlendMode({D3DBLENDOP_ADD, static_cast<D3DBLEND>(m_CBlur.m_dwSourceBlend), destination});
}

bool CBlurModifier::Step(const Kabelwurm::Time::CKWGenTimeValue<int>& time, bool render) {
    if (m_CBlur.GetInput() == nullptr) {
        // The flag keeps the error to one line per stretch without an input; it is reset as soon
        // as an input is present.
        if (!m_bReportedNoInput) vorlak::ErrorLine("[Directional Blur]: No input set for blur.");
        m_bReportedNoInput = true;
        return false;
    }
    m_bReportedNoInput = false;
    if (!m_bSamplesValid) {
        // The pass count is handed over as a float: 20 becomes 20.0f.
        m_CBlur.SetupSamples(m_CType.GetValue(), static_cast<float>(m_CPasses.GetValue()), m_CStep.GetValue());
        m_bSamplesValid = true;
    }
    // Render draws and Update only advances; both run only after the samples are set up.
    if (render) EffectModifier::Render(time);
    else EffectModifier::Update(time);
    return true;
}

bool CBlurModifier::Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) { return Step(time, true); }

bool CBlurModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) { return Step(time, false); }

CFeedbackModifier::CFeedbackModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : EffectModifier(factory) {
    SetEffect(&m_CFeedback);
    using Callback = Kabelwurm::Common::CKWMethodPtr<CFeedbackModifier>;
    auto apply = [this] { return new Callback(this, &CFeedbackModifier::ApplyFeedback); };
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CAlphaStep, "Alpha step", apply(), "[0.0,1.0]"));
    parameters->Add(new CKWParam(&m_CZoomStep, "Zoom step", apply(), "[0.0,1.0]"));
    parameters->Add(new CKWParam(&m_CZoomEnabled, "Zoom enabled", apply()));
    GetParamBlock()->Add(parameters);
}

CFeedbackModifier::~CFeedbackModifier() {
    ClearInput(0);
    SetEffect(nullptr);
}

void CFeedbackModifier::ApplyFeedback() {
    // The zoom switch goes to SetAlphaStep as well as to its own field below.
    m_CFeedback.SetAlphaStep(m_CAlphaStep.GetValue(), m_CZoomEnabled.GetValue());
    m_CFeedback.SetZoomStep(m_CZoomStep.GetValue());
    m_CFeedback.m_bZoomEnabled = m_CZoomEnabled.GetValue();
}
