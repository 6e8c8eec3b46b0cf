#pragma once

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Base/AbstractRenderableModifier.h"
#include "effects/BillBoard.h"

class CBillBoardModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CBillBoardModifier, "Overlay");
}

// A screen-space textured quad in the demo graph: it shows a texture file or
// the picture that the drawing modifier on its input draws into its render
// target, moved, scaled, rotated, zoomed, tinted, blended and with its
// texture coordinates scrolled, every value a parameter.
class CBillBoardModifier : public vorlak::AbstractRenderableModifier<CBillBoardModifier> {
public:
    explicit CBillBoardModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets the input go first.
    ~CBillBoardModifier() override;

    // With an input and "Handle Input" on, draws the input, then the quad;
    // with "Handle Input" off, nothing (the input draws itself); without an
    // input, the quad.
    bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Takes the drawing of a drawing modifier on a declared slot over and
    // shows its target; the input connected last is the one drawn.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection of the drawn input: it draws itself again.
    void ClearInput(unsigned int slot) override;

    vorlak::Overlay& GetOverlay() { return m_COverlay; }

    void OnTextureFileChanged();
    void OnAlphaBlendingChanged();
    void OnColorChanged();
    void OnAlphaChanged();
    void OnAngleChanged();
    void OnAddressModeChanged();
    void OnHandleInputChanged();
    void ApplyBlendModes();
    void MarkDirty() { m_COverlay.m_bDirty = true; }

protected:
    // The stage shows the texture of the input's render target, when it has
    // one; fetched anew, so that a target made again is followed.
    virtual void BindInputTexture();
    // The texture the texture manager holds under the name; null when none.
    static vorlak::ITexture* RegisteredTexture(const Kabelwurm::Data::CKWString& name);

    // The input drawn, its renderable and its slot.
    vorlak::IAbstractRenderable* m_pInputRenderable = nullptr;
    vorlak::IAbstractRenderableModifier* m_pInput = nullptr;
    unsigned int m_uInputSlot = 0;

private:
    Kabelwurm::Data::CKWFileName m_CFileName;
    Kabelwurm::Data::CKWFileName m_CAlphaMapName;
    vorlak::Overlay m_COverlay;
    Kabelwurm::Data::CKWObject<float, float> m_CAngle{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CAlpha{1.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CAlphaBlending{true};
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
    Kabelwurm::Data::CKWEnum m_CAddressU;
    Kabelwurm::Data::CKWEnum m_CAddressV;
    vorlak::Color m_CColor{1.0f, 1.0f, 1.0f, 1.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CHandleInput{true};
};

class CBillBoardModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CBillBoardModifier(this); }
};
