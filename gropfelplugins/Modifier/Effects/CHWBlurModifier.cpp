/*
 * Sets up three blur modifiers: a convolution blur with eight kernel weights, a glare built on it,
 * and a pixel shader 2.0 blur built on the post-processing modifier with its own processor. Each
 * routes its parameters to one or two apply methods that push all their values at once, and each
 * constructor calls them so the effect starts in step with its parameters. Pass counts go through
 * one helper that holds them within range and logs each out-of-range value. The glare refuses any
 * input.
 */
#include "Modifier/Effects/CHWBlurModifier.h"

#include <algorithm>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineLog.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;

namespace {

// A pass count outside 0 to the limit is held to it and written back, with
// one error-log line naming the modifier.
int HeldPassCount(Kabelwurm::Data::CKWObject<int, int>& passes, const char* modifier) {
    // For example -3 becomes 0, is logged with the modifier's name and written back, so the
    // parameter shows the count in use.
    const int value = std::clamp(passes.GetValue(), 0, CHWBlurModifier::kMaxPasses);
    if (value != passes.GetValue()) {
        vorlak::ErrorLine(Kabelwurm::Data::KWFormatString("[%s]: Num Passes %d is outside 0 to %d; %d is used.",
                                                          modifier, passes.GetValue(), CHWBlurModifier::kMaxPasses,
                                                          value));
        passes = value;
    }
    return value;
}

}  // namespace

CHWBlurModifier::CHWBlurModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : EffectModifier(factory) {
    SetEffect(&m_CBlur);
    // Starting state before any parameter exists: alpha blending on, glare off, nothing
    // subtracted.
    m_CBlur.SetAlphaBlend(true);
    m_CBlur.SetGlare(false);
    m_CBlur.SetSubtractColor(vorlak::Color(0.0f, 0.0f, 0.0f, 0.0f));
    PublishOutput(this);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CHWBlurModifier>;
    auto apply = [this] { return new Callback(this, &CHWBlurModifier::ApplyBlur); };
    // The shader choice starts at 0 before its entries exist; they are added further down, after
    // the parameter is listed.
    m_CShader.SetValue(0);
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CPasses, "Num Passes", apply(), "[0,100]"));
    const char* const weights[8] = {"Kernel Weight A", "Kernel Weight B", "Kernel Weight C", "Kernel Weight D",
                                    "Kernel Weight E", "Kernel Weight F", "Kernel Weight G", "Kernel Weight H"};
    // The eight weights share the same callback as every other parameter here, so any change
    // pushes all values.
    for (int weight = 0; weight < 8; ++weight)
        parameters->Add(new CKWParam(&m_CWeights[weight], weights[weight], apply(), "[0,2.0]"));
    parameters->Add(new CKWParam(&m_CShader, "Shader", apply()));
    GetParamBlock()->Add(parameters);
    AddBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    auto* blending = new CKWGizmo("Alpha Blending");
    blending->Add(new CKWParam(&m_CAlphaBlend, "Alpha blend Enable", apply()));
    blending->Add(new CKWParam(&m_CSourceBlend, "Source blend mode", apply()));
    blending->Add(new CKWParam(&m_CDestinationBlend, "Dest blend mode", apply()));
    blending->Add(new CKWParam(&m_CBlendOperation, "Blend operation", apply()));
    GetParamBlock()->Add(blending);
    m_CShader.Add(0, "Pixel shader 1.1");
    m_CShader.Add(1, "Pixel shader 2.0");
    // Pushes every starting value, including the default blend settings, into the blur.
    ApplyBlur();
}

CHWBlurModifier::~CHWBlurModifier() {
    ClearInput(0);
    SetEffect(nullptr);
}

void CHWBlurModifier::ApplyBlur() {
    // The held pass count goes to the blur as a uint16_t.
    m_CBlur.SetPassCount(static_cast<uint16_t>(HeldPassCount(m_CPasses, "Convolution Blur")));
    m_CBlur.SetWeightsABCD(m_CWeights[0].GetValue(), m_CWeights[1].GetValue(), m_CWeights[2].GetValue(),
                           m_CWeights[3].GetValue());
    m_CBlur.SetWeightsEFGH(m_CWeights[4].GetValue(), m_CWeights[5].GetValue(), m_CWeights[6].GetValue(),
                           m_CWeights[7].GetValue());
    m_CBlur.SelectVertexShader(m_CShader.GetValue());
    m_CBlur.SetAlphaBlend(m_CAlphaBlend.GetValue());
    // Without a material the blend settings stay only in the parameters.
    if (vorlak::Material* material = m_CBlur.GetMaterial())
        material->SetBlendMode({static_cast<D3DBLENDOP>(m_CBlendOperation.GetValue()),
                                static_cast<D3DBLEND>(m_CSourceBlend.GetValue()),
                                static_cast<D3DBLEND>(m_CDestinationBlend.GetValue())});
}

CGlareModifier::CGlareModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CHWBlurModifier(factory) {
    // The base constructor already applied its values with glare off; glare is switched on here.
    m_CBlur.SetGlare(true);
    m_CBlur.SetAlphaBlend(true);
    if (vorlak::Material* material = m_CBlur.GetMaterial())
        if (vorlak::ShaderStage* stage = material->GetPass(5)) stage->SetShaderName("glare.vsh");
    using Callback = Kabelwurm::Common::CKWMethodPtr<CGlareModifier>;
    auto apply = [this] { return new Callback(this, &CGlareModifier::ApplyGlare); };
    auto* glare = new CKWGizmo("Glare");
    glare->Add(new CKWParam(&m_CIntensity, "Glare Intensity", apply(), "[0.0, 1.0]"));
    glare->Add(new CKWParam(&m_CLeftRight, "Left/Right sampling modifier", apply(), "[0.0,50.0]"));
    glare->Add(new CKWParam(&m_CUpDown, "Up/Down sampling modifier", apply(), "[0.0,50.0]"));
    glare->Add(new CKWParam(&m_CSubtractColor, "Subtract Col", apply()));
    GetParamBlock()->Add(glare);
    // The glare adds onto the picture: both factors are one, and ApplyBlur below passes them to
    // the material.
    m_CSourceBlend.SetValue(D3DBLEND_ONE);
    m_CDestinationBlend.SetValue(D3DBLEND_ONE);
    ApplyBlur();
}

void CGlareModifier::SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) {
    // Any non-null input throws; a null value still reaches the base, so disconnecting works.
    if (data != nullptr)
        throw Kabelwurm::Data::CKWException(
            "The Glare modifier does not work on rendertextures but the backbuffer. Create a glare modifier and place "
            "it in the timeline down to what level you whish to glare your complexes.");
    CHWBlurModifier::SetInput(slot, data);
}

void CGlareModifier::ApplyGlare() {
    m_CBlur.SetSampleOffsets(m_CLeftRight.GetValue(), m_CUpDown.GetValue());
    // With intensity 0.25, keep is 0.75 and a red of 0.8 subtracts 0.6; intensity 1 subtracts
    // nothing, and alpha is never subtracted.
    const float keep = 1.0f - m_CIntensity.GetValue();
    m_CBlur.SetSubtractColor(vorlak::Color(m_CSubtractColor.r * keep, m_CSubtractColor.g * keep,
                                           m_CSubtractColor.b * keep, 0.0f));
}

CHWBlur20Modifier::CHWBlur20Modifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CEffectPostProcessingModifier(factory, new vorlak::HWBlur20(256, 256)),
      m_pBlur(static_cast<vorlak::HWBlur20*>(GetProcessor())) {
    // "Full" is both direction bits together and is the starting mode.
    m_CMode.Add(vorlak::HWBlur20::kHorizontal | vorlak::HWBlur20::kVertical, "Full");
    m_CMode.Add(vorlak::HWBlur20::kHorizontal, "Horizontal");
    m_CMode.Add(vorlak::HWBlur20::kVertical, "Vertical");
    m_CMode.SetValue(vorlak::HWBlur20::kHorizontal | vorlak::HWBlur20::kVertical);
    PublishOutput(this);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CHWBlur20Modifier>;
    auto passes = [this] { return new Callback(this, &CHWBlur20Modifier::ApplyPasses); };
    auto lastPass = [this] { return new Callback(this, &CHWBlur20Modifier::ApplyLastPass); };
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CPasses, "Num Passes", passes(), "[0,100]"));
    parameters->Add(new CKWParam(&m_CMode, "Blur mode", passes()));
    GetParamBlock()->Add(parameters);
    AddBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    // Passes and mode are applied before the blending parameters are listed; the blending is
    // applied at the end, after its defaults are set.
    ApplyPasses();
    auto* blending = new CKWGizmo("Blending");
    blending->Add(new CKWParam(&m_CLastPassBlend, "Alpha Blend with last pass", lastPass()));
    blending->Add(new CKWParam(&m_CSourceBlend, "Source Blend", lastPass()));
    blending->Add(new CKWParam(&m_CDestinationBlend, "Dest Blend", lastPass()));
    blending->Add(new CKWParam(&m_CBlendOperation, "Blend Op", lastPass()));
    GetParamBlock()->Add(blending);
    // The defaults: no blending with the last pass, add, one and one.
    m_CLastPassBlend = false;
    m_CBlendOperation.SetValue(D3DBLENDOP_ADD);
    m_CSourceBlend.SetValue(D3DBLEND_ONE);
    m_CDestinationBlend.SetValue(D3DBLEND_ONE);
    ApplyLastPass();
}

void CHWBlur20Modifier::ApplyPasses() {
    if (m_pBlur == nullptr) return;
    m_pBlur->SetPassCount(HeldPassCount(m_CPasses, "Convolution Blur (ps 2.0)"));
    // The mode is a bit set: both bits for "Full", one bit for a single direction.
    m_pBlur->m_iBlurMode = m_CMode.GetValue();
}

void CHWBlur20Modifier::ApplyLastPass() {
    if (m_pBlur == nullptr) return;
    // The blend values go to the processor as stored, without the casts to D3D types used
    // elsewhere.
    m_pBlur->SetBlendModes(m_CBlendOperation.GetValue(), m_CSourceBlend.GetValue(), m_CDestinationBlend.GetValue());
    m_pBlur->SetAlphaBlendWithLastPass(m_CLastPassBlend.GetValue());
}
