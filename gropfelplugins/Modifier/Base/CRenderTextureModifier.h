#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DemoSys/IModifier.h"

namespace vorlak {
class IAbstractRenderable;
class RenderTarget;
}  // namespace vorlak

class CRenderTextureModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CRenderTextureModifier, "RenderTexture");
}

// Draws the drawing modifier on its input into a render target of its own
// instead of the screen, and publishes the target, so that effects and
// overlays can use the picture. While active, the input draws into the
// target and is driven by this modifier once per frame; while inactive, the
// input draws to the screen as usual.
class CRenderTextureModifier : public Kabelwurm::DemoSys::CKWModifier<CRenderTextureModifier>,
                               public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CRenderTextureModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // The render texture whose target a consumer was handed; throws when the
    // data came from anything else.
    static CRenderTextureModifier* OfInput(Kabelwurm::DemoSys::IModifierData* data);
    // Lets the input go (its target and its own drawing restored), then
    // deletes the target.
    ~CRenderTextureModifier() override;

    // Drives a pulled input, which then draws into the target.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the input draws to the screen again and is updated
    // by its complex.
    void ClearInput(unsigned int slot) override;

    // Redirects the input into the target and drives it, or lets it draw to
    // the screen.
    void SetActive(bool active);
    bool IsActive() const { return m_bActive; }
    vorlak::RenderTarget* GetRenderTarget() const { return m_pRenderTarget; }

    // Width and height within 1 and the device's largest texture (written
    // back, with an error line), then the target's size and depth buffer.
    void ApplySize();
    void ApplyClearColor();

private:
    vorlak::RenderTarget* m_pRenderTarget = nullptr;
    vorlak::IAbstractRenderable* m_pInputRenderable = nullptr;
    bool m_bActive = true;
    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<int, int> m_CWidth{512};
    Kabelwurm::Data::CKWObject<int, int> m_CHeight{512};
    Kabelwurm::Data::CKWObject<bool, bool> m_CDepthBuffer{true};
    vorlak::Color m_CClearColor{0.0f, 0.0f, 0.0f, 0.0f};
};
