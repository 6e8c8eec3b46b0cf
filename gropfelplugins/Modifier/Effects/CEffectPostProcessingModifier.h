#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Modifier/Base/EffectModifier.h"
#include "Modifier/Base/FXParameterMirror.h"

namespace vorlak {
class EffectFilePostProcessor;
}

class CEffectPostProcessingModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CEffectPostProcessingModifier, "Effects\\Post Processing");
}

// Runs an effect file ("Filename") over the picture of the render texture
// on its input, or over what has been drawn so far without one. The
// effect's techniques and parameters are listed in "FX Parameters".
class CEffectPostProcessingModifier : public EffectModifier {
public:
    explicit CEffectPostProcessingModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CEffectPostProcessingModifier() override;

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CEffectPostProcessingModifier>();
    }

    // Loads the effect named by "Filename". The technique chosen before stays
    // chosen while the new effect has it, and so do the values of parameters
    // that still match; a failure throws, and the effect's parameters are
    // then not listed.
    void LoadEffect();
    // Scratch sizes within 1 and the device's largest texture (written back,
    // with an error line); then the scratch target at back-buffer size, or at
    // the sizes given while "Match Scratch Texture to BB Size" is off.
    void ApplyScratchSize();

    vorlak::EffectFilePostProcessor* GetProcessor() const { return m_pProcessor; }
    Kabelwurm::Data::CKWParamContainer* GetFXParameters() { return m_CMirror.GetContainer(); }

protected:
    // For post processors of their own kind: the modifier takes the
    // processor and deletes it.
    CEffectPostProcessingModifier(Kabelwurm::DemoSys::IEntityFactory* factory,
                                  vorlak::EffectFilePostProcessor* processor);

private:
    Kabelwurm::Data::CKWFileName m_CEffectFileName;
    Kabelwurm::Data::CKWObject<unsigned int, unsigned int> m_CScratchWidth{512u};
    Kabelwurm::Data::CKWObject<unsigned int, unsigned int> m_CScratchHeight{512u};
    Kabelwurm::Data::CKWObject<bool, bool> m_CMatch{true};
    vorlak::EffectFilePostProcessor* m_pProcessor = nullptr;
    FXParameterMirror m_CMirror;
};
