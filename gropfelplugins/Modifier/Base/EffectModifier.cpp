/*
 * Gives screen effects a render-target input and an "Enabled" switch, and fills the enum lists of
 * blend factors, blend operations and address modes from fixed tables. SetEffect must run first:
 * while the effect pointer is null, SetInput and ClearInput store the slot but do not wire it.
 * Connecting slot 0 hands the render target to the effect and marks its owner pulled. RenderStep
 * then updates that owner with this modifier's context before the effect draws. The "Enabled"
 * callback, UpdateEnabled, forwards the switch to the input's render texture modifier.
 */
#include "Modifier/Base/EffectModifier.h"

#include "DemoSys/CKWParam.h"
#include "Modifier/Base/CRenderTextureModifier.h"
#include "common/CKWMethodPtr.h"
#include "effects/IEffect.h"
#include "resources/RenderTarget.h"

using Kabelwurm::Data::CKWEnum;
using Kabelwurm::DemoSys::CKWEntity;
using Kabelwurm::DemoSys::IModifierData;

// Slot 0 is the only input, typed as a render target; "Enabled" sits in its own gizmo.
EffectModifier::EffectModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : AbstractRenderableModifier(factory) {
    DeclareInput<vorlak::RenderTarget>();
    auto* basic = new Kabelwurm::DemoSys::CKWGizmo("Basic Effect Parameters");
    // Every change of "Enabled" calls UpdateEnabled through the method pointer.
    basic->Add(new Kabelwurm::DemoSys::CKWParam(
        &m_CEnabled, "Enabled", new Kabelwurm::Common::CKWMethodPtr<EffectModifier>(this, &EffectModifier::UpdateEnabled)));
    GetParamBlock()->Add(basic);
}

// The effect may be gone with the derived class already: only the render
// texture is let go.
EffectModifier::~EffectModifier() {
    // Undoes the SetPulled(true) that SetInput placed on the input's owner.
    if (IModifierData* input = GetInput(0))
        if (CKWEntity* owner = input->GetOwner()) owner->SetPulled(false);
}

void EffectModifier::SetEffect(vorlak::IEffect* effect) {
    // Besides the effect pointer, the renderable base gets the same object.
    m_pEffect = effect;
    SetRenderable(effect);
}

// A pulled owner gets this modifier's context and is updated first, so its picture is current
// before the effect reads it; the whole thing returns true in every case.
bool EffectModifier::RenderStep(const Kabelwurm::Time::CKWGenTimeValue<int>& time, bool draw) {
    if (IModifierData* input = GetInput(0)) {
        CKWEntity* owner = input->GetOwner();
        if (owner != nullptr && owner->IsPulled()) {
            owner->SetContext(GetContext());
            owner->Update(time);
        }
    }
    // The time value is divided by 1000 for the effect, so 2500 reaches it as 2.5.
    if (m_pEffect != nullptr && draw) m_pEffect->Render(static_cast<float>(time.Get()) / 1000.0f);
    return true;
}

// Render always draws.
bool EffectModifier::Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) { return RenderStep(time, true); }

bool EffectModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    // Update draws only while the modifier renders itself; the input is driven either way.
    return RenderStep(time, IsSelfRendering());
}

void EffectModifier::SetInput(unsigned int slot, IModifierData* data) {
    // Called only for its check of the data, ahead of the base's SetInput, so refused data leaves
    // the slot unchanged.
    if (m_pEffect != nullptr && data != nullptr) CRenderTextureModifier::OfInput(data);
    CKWModifier::SetInput(slot, data);
    // Only slot 0 with both an effect and data is wired into the effect.
    if (m_pEffect == nullptr || data == nullptr || slot != 0) return;
    m_pCurrentInput = data;
    m_pEffect->SetInput(dynamic_cast<vorlak::RenderTarget*>(data));
    // Pulled, the owner is updated by RenderStep rather than on its own.
    if (CKWEntity* owner = data->GetOwner()) owner->SetPulled(true);
    // Applies the current switch to the newly connected render texture.
    UpdateEnabled();
}

void EffectModifier::ClearInput(unsigned int slot) {
    // Runs before the base clears the slot, because GetInput(0) must still return the input to
    // reach its owner.
    if (slot == 0 && m_pEffect != nullptr)
        if (IModifierData* input = GetInput(0)) {
            if (CKWEntity* owner = input->GetOwner()) owner->SetPulled(false);
            m_pCurrentInput = nullptr;
            m_pEffect->SetInput(nullptr);
        }
    CKWModifier::ClearInput(slot);
}

void EffectModifier::UpdateEnabled() {
    if (IModifierData* input = GetInput(0)) {
        // Without an input, only this modifier's own pulled flag follows the switch.
        CRenderTextureModifier::OfInput(input)->SetActive(m_CEnabled.GetValue());
    }
    SetPulled(!m_CEnabled.GetValue());
}

namespace {

// One enum entry: the stored value and the name shown.
struct Named {
    int value;
    const char* name;
};

// Values 1 to 15 in order, with abbreviated names.
const Named kShortBlends[] = {{1, "Zero"},          {2, "One"},           {3, "Src Color"},        {4, "Inv Src Color"},
                              {5, "Src Alpha"},     {6, "Inv Src Alpha"}, {7, "Dst Alpha"},        {8, "Inv Dst Alpha"},
                              {9, "Dst Color"},     {10, "Inv Dst Color"}, {11, "Src Alpha Sat"},  {12, "Both Src Alpha"},
                              {13, "Both Inv Src Alpha"}, {14, "Blend Factor"}, {15, "Inv Blend Factor"}};
// Listed with value 3 last, so the shown order is not value order.
const Named kShortOperations[] = {{1, "Add"}, {2, "Subtract"}, {4, "Minimum"}, {5, "Maximum"}, {3, "Reverse Substract"}};
const Named kLongBlends[] = {{1, "Zero"},
                             {2, "One"},
                             {3, "Source Color"},
                             {4, "Inverse Source Color"},
                             {5, "Source Alpha"},
                             {6, "Inverse Source Alpha"},
                             {7, "Destination Alpha"},
                             {8, "Inverse Destination Alpha"},
                             {9, "Destination Color"},
                             {10, "Inverse Destination Color"},
                             {11, "Source alpha saturated"},
                             {12, "Both Source Alpha"},
                             {13, "Both Inverse Source Alpha"},
                             {14, "Blend Factor"},
                             {15, "Inverse Blend Factor"}};
const Named kLongOperations[] = {{1, "Add"}, {2, "Sub"}, {3, "Reverse Sub"}, {4, "Minimum"}, {5, "Maximum"}};
const Named kAddressModes[] = {{1, "Wrap"}, {2, "Mirror"}, {3, "Clamp"}, {4, "Border"}, {5, "Mirror Once"}};

// Adds every entry in array order; N is taken from the array's size.
template <size_t N>
void Fill(CKWEnum* list, const Named (&names)[N]) {
    for (const Named& entry : names) list->Add(entry.value, entry.name);
}

}  // namespace

void AddBlendParams(CKWEnum* sourceBlend, CKWEnum* destinationBlend, CKWEnum* blendOperation) {
    // Destination is a copy of the filled source, so both lists carry the same fifteen entries.
    Fill(sourceBlend, kShortBlends);
    *destinationBlend = *sourceBlend;
    // Set after the copy, so each list gets its own value.
    sourceBlend->SetValue(5);
    destinationBlend->SetValue(6);
    Fill(blendOperation, kShortOperations);
    blendOperation->SetValue(1);
}

// Unlike the short version, no value is set here.
void AddLongBlendParams(CKWEnum* sourceBlend, CKWEnum* destinationBlend, CKWEnum* blendOperation) {
    Fill(sourceBlend, kLongBlends);
    *destinationBlend = *sourceBlend;
    Fill(blendOperation, kLongOperations);
}

// Each list is filled separately from the same table.
void AddAddressModes(CKWEnum* addressU, CKWEnum* addressV) {
    Fill(addressU, kAddressModes);
    Fill(addressV, kAddressModes);
}
