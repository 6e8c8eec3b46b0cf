#pragma once

#include "Modifier/Base/CFXMatHostingModifierStub.h"

namespace vorlak {
class Mixer;
}

class MixerModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(MixerModifier, "Effects\\Mixer");
}

// Combines the pictures of the render textures on its two inputs through an
// effect file ("Filename") and draws the result over the current target
// every frame. The effect's techniques and parameters are listed in "FX
// Parameters".
class MixerModifier : public CFXMatHostingModifierStub {
public:
    explicit MixerModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets both render textures go, then deletes the mixer.
    ~MixerModifier() override;

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<MixerModifier>();
    }
    // Lets the skipped render textures on the inputs draw, then draws the
    // mixer.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Slots 0 and 1 take render textures only: anything else throws
    // "UpdateEnabled could not access the input expected of type
    // RenderTextureModifier." before anything changed.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the render texture is updated by its complex again
    // and the mixer loses that input.
    void ClearInput(unsigned int slot) override;

    // Loads the effect named by "Filename"; a failure throws and lists
    // nothing.
    void LoadEffect();
    vorlak::Mixer* GetMixer() const { return m_pMixer; }

private:
    void PassInputs();

    vorlak::Mixer* m_pMixer = nullptr;
    Kabelwurm::DemoSys::IModifierData* m_pInputs[2] = {nullptr, nullptr};
    Kabelwurm::Data::CKWFileName m_CEffectFileName;
};
