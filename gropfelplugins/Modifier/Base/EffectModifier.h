#pragma once

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Modifier/Base/AbstractRenderableModifier.h"

namespace vorlak {
class IEffect;
}

class EffectModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(EffectModifier, "class EffectModifier");
}

// The base of the screen-effect modifiers: one input slot for the render
// target whose picture the effect works on, the "Enabled" switch, and a
// render step that first lets the render texture on the input draw its own
// input, then draws the effect. Derived classes set the effect in their
// constructor; the base never deletes it.
class EffectModifier : public vorlak::AbstractRenderableModifier<EffectModifier> {
public:
    explicit EffectModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets the render texture on the input go.
    ~EffectModifier() override;

    // Drives the input's pulled owner, then draws the effect.
    bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // The input is driven in every case; the effect is drawn while the
    // modifier draws itself.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // With an effect, only render textures are taken: anything else throws
    // "UpdateEnabled could not access the input expected of type
    // RenderTextureModifier." before anything changed.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the render texture is updated by its complex again
    // and the effect loses its input.
    void ClearInput(unsigned int slot) override;

    // Passes "Enabled" to the render texture on the input and takes this
    // modifier out of its complex's evaluation while disabled.
    void UpdateEnabled();
    bool IsEnabled() const { return m_CEnabled.GetValue(); }
    vorlak::IEffect* GetEffect() const { return m_pEffect; }

protected:
    void SetEffect(vorlak::IEffect* effect);

private:
    bool RenderStep(const Kabelwurm::Time::CKWGenTimeValue<int>& time, bool draw);

    Kabelwurm::Data::CKWObject<bool, bool> m_CEnabled{true};
    Kabelwurm::DemoSys::IModifierData* m_pCurrentInput = nullptr;
    vorlak::IEffect* m_pEffect = nullptr;
};

// The short blend lists: the fifteen blend factors into the source and the
// destination (source "Src Alpha", destination "Inv Src Alpha") and the five
// operations (current "Add").
void AddBlendParams(Kabelwurm::Data::CKWEnum* sourceBlend, Kabelwurm::Data::CKWEnum* destinationBlend,
                    Kabelwurm::Data::CKWEnum* blendOperation);
// The long blend lists, in value order; the current values are the caller's.
void AddLongBlendParams(Kabelwurm::Data::CKWEnum* sourceBlend, Kabelwurm::Data::CKWEnum* destinationBlend,
                        Kabelwurm::Data::CKWEnum* blendOperation);
// The texture address modes, in value order, into both lists; the current
// values are the caller's.
void AddAddressModes(Kabelwurm::Data::CKWEnum* addressU, Kabelwurm::Data::CKWEnum* addressV);
