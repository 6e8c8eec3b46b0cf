#pragma once

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/Color.h"
#include "Modifier/Base/EffectModifier.h"
#include "Modifier/Effects/CEffectPostProcessingModifier.h"
#include "effects/HWBlur.h"

class CHWBlurModifier;
class CGlareModifier;
class CHWBlur20Modifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CHWBlurModifier, "Effects\\Convolution Blur");
KW_DECLARE_TYPE_NAME(CGlareModifier, "Effects\\Glare");
KW_DECLARE_TYPE_NAME(CHWBlur20Modifier, "Effects\\Convolution Blur (ps 2.0)");
}  // namespace Kabelwurm::Data

// An eight-tap convolution blur of the render texture on its input (or of
// what has been drawn so far), with its kernel weights, pass count, shader
// and the blending of the result as parameters.
class CHWBlurModifier : public EffectModifier {
public:
    // Pass counts beyond this would stall a frame.
    static constexpr int kMaxPasses = 1000;

    explicit CHWBlurModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    ~CHWBlurModifier() override;

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CHWBlurModifier>();
    }

    // Every parameter to the blur; a pass count outside 0 to 1000 is held
    // there and written back, with an error-log line.
    void ApplyBlur();

    vorlak::HWBlur& GetBlur() { return m_CBlur; }

protected:
    vorlak::HWBlur m_CBlur{256, 256};
    Kabelwurm::Data::CKWObject<int, int> m_CPasses{5};
    Kabelwurm::Data::CKWEnum m_CShader;
    using Weight = Kabelwurm::Data::CKWObject<float, float>;
    Weight m_CWeights[8] = {Weight{0.25f},  Weight{0.25f},  Weight{0.25f},  Weight{0.25f},
                            Weight{0.125f}, Weight{0.125f}, Weight{0.125f}, Weight{0.125f}};
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
    Kabelwurm::Data::CKWObject<bool, bool> m_CAlphaBlend{true};
};

// The convolution blur as a glare over a copy of the back buffer: what is
// brighter than the subtract colour spreads and is added on top.
class CGlareModifier : public CHWBlurModifier {
public:
    explicit CGlareModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CGlareModifier>();
    }

    // The glare takes no input: connecting anything throws, and the slot
    // stays empty.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The sampling offsets, and the subtract colour scaled by one minus the
    // intensity, its alpha 0.
    void ApplyGlare();

private:
    Kabelwurm::Data::CKWObject<float, float> m_CIntensity{0.8f};
    Kabelwurm::Data::CKWObject<float, float> m_CLeftRight{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CUpDown{0.0f};
    vorlak::Color m_CSubtractColor{0.0f, 0.0f, 0.0f, 0.0f};
};

// The pixel-shader 2.0 blur: an effect file of three techniques (horizontal
// pass, vertical pass, final pass) with pass count, blur direction and the
// blending of its last pass.
class CHWBlur20Modifier : public CEffectPostProcessingModifier {
public:
    explicit CHWBlur20Modifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    const Kabelwurm::Data::CKWString& GetTypeName() override {
        return Kabelwurm::DemoSys::KWEntityTypeName<CHWBlur20Modifier>();
    }

    // The pass count (held to 0 to 1000 as the convolution blur's) and the
    // mode to the blur.
    void ApplyPasses();
    // The blending of the last pass to the blur.
    void ApplyLastPass();

    vorlak::HWBlur20* GetBlur() const { return m_pBlur; }

private:
    vorlak::HWBlur20* m_pBlur;
    Kabelwurm::Data::CKWObject<int, int> m_CPasses{5};
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
    Kabelwurm::Data::CKWObject<bool, bool> m_CLastPassBlend{false};
    Kabelwurm::Data::CKWEnum m_CMode;
};
