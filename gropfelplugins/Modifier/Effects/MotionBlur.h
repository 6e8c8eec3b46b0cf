#pragma once

#include <vector>

#include "Data/CKWObject.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IModifier.h"
#include "scene/Scene.h"

namespace vorlak {
class Material;
class Renderable;
}  // namespace vorlak

class MotionBlur;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(MotionBlur, "Effects\\Per-Mesh-Motionblur");
}

// Draws fading trails behind one mesh instance: after its scene has drawn,
// every renderable of the instance is drawn again "# Frames" times at
// earlier times of its animation, "Spacing" seconds apart, the newest copy
// at "Trail-Alpha" and each older one more transparent. It is a post effect
// of the instance's scene while it is connected.
class MotionBlur : public Kabelwurm::DemoSys::CKWModifier<MotionBlur>,
                   public Kabelwurm::DemoSys::CKWAnimatable,
                   public vorlak::IScenePostEffect {
public:
    // The most copies drawn per renderable; more are held to it.
    static constexpr unsigned int kMaxFrames = 1024;

    explicit MotionBlur(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Leaves the scene's post effects.
    ~MotionBlur() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
    // A mesh instance in a scene: its renderables are collected and this
    // becomes a post effect of the scene, once. An occupied slot is let go
    // first.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the scene no longer calls this and the renderables
    // are forgotten.
    void ClearInput(unsigned int slot) override;

    // The trail copies at the scene's time in seconds.
    void Apply(float time) override;

    vorlak::Scene* GetScene() const { return m_pScene; }
    const std::vector<vorlak::Renderable*>& GetRenderables() const { return m_CRenderables; }

private:
    // A frame count above the limit is held to it and written back when it
    // is set, with one error-log line.
    void HoldFrames();
    // One copy of the renderable at the time with the material: each of its
    // stages bound, pass 6 drawn once with all lights, pass 1 once per light.
    void DrawCopy(vorlak::Renderable& renderable, vorlak::Material& material, float time);
    void Draw(vorlak::Renderable& renderable, float time);

    vorlak::Scene* m_pScene = nullptr;
    Kabelwurm::Data::CKWObject<unsigned int, unsigned int> m_CFrames{10u};
    Kabelwurm::Data::CKWObject<float, float> m_CSpacing{0.05f};
    Kabelwurm::Data::CKWObject<float, float> m_CTrailAlpha{0.3f};
    std::vector<vorlak::Renderable*> m_CRenderables;
};
