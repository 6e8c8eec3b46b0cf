/*
 * Builds the overlay modifier's parameter pages, sends each parameter change to the quad it draws,
 * and hands a connected drawing modifier's picture to that quad. Parameter callbacks either copy a
 * value straight into the overlay and mark it dirty, or convert it first, as for blending, colour
 * and angle. SetInput and ClearInput keep the input, its renderable and its slot together:
 * connecting takes over the input's drawing, and clearing that slot gives it back. Render draws
 * the input into its target, looks the target's texture up again by name and then draws the quad.
 */
#include "Modifier/Effects/CBillBoardModifier.h"
#include "Modifier/Base/FileFilters.h"

#include "DemoSys/CKWParam.h"
#include "Modifier/Base/EffectModifier.h"
#include "common/CKWMethodPtr.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// The float pi the angle is converted with.
constexpr float kPi = 3.1415927f;

}  // namespace

CBillBoardModifier::CBillBoardModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : AbstractRenderableModifier(factory) {
    // Only drawing modifiers are declared as input; SetInput ignores any other value.
    DeclareInput<vorlak::IAbstractRenderableModifier>();
    // The blend parameters start at plain alpha blending: source alpha, inverse source alpha,
    // added.
    AddLongBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    m_CSourceBlend.SetValue(D3DBLEND_SRCALPHA);
    m_CDestinationBlend.SetValue(D3DBLEND_INVSRCALPHA);
    m_CBlendOperation.SetValue(D3DBLENDOP_ADD);
    AddAddressModes(&m_CAddressU, &m_CAddressV);
    m_CAddressU.SetValue(1);
    m_CAddressV.SetValue(1);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CBillBoardModifier>;
    // Each parameter gets its own callback object from this helper, built with new and handed to
    // the parameter.
    auto call = [this](void (CBillBoardModifier::*method)()) { return new Callback(this, method); };
    // Parameters that only move, scale or scroll the quad write straight into the overlay's
    // fields, so their callback just marks it dirty.
    auto dirty = [&] { return call(&CBillBoardModifier::MarkDirty); };
    vorlak::Overlay& o = m_COverlay;

    auto* general = new CKWGizmo("General");
    // Both file parameters share one callback, which sets the texture and, when a name is given,
    // the alpha map.
    general->Add(new CKWParam(&m_CFileName, "Filename", call(&CBillBoardModifier::OnTextureFileChanged), kImageFileFilter));
    general->Add(
        new CKWParam(&m_CAlphaMapName, "Alphamap(Filename)", call(&CBillBoardModifier::OnTextureFileChanged), kImageFileFilter));
    GetParamBlock()->Add(general);

    auto* geometry = new CKWGizmo("Geometry");
    geometry->Add(new CKWParam(&o.m_xPos, "X-Pos", dirty(), "[-5.0,5.0]"));
    geometry->Add(new CKWParam(&o.m_yPos, "Y-Pos", dirty(), "[-5.0,5.0]"));
    geometry->Add(new CKWParam(&o.m_xScale, "X-Scale", dirty(), "[0.0,10.0]"));
    geometry->Add(new CKWParam(&o.m_yScale, "Y-Scale", dirty(), "[0.0,10.0]"));
    geometry->Add(new CKWParam(&o.m_xScaleCenter, "X-Scale Center", dirty(), "[-2.0,2.0]"));
    geometry->Add(new CKWParam(&o.m_yScaleCenter, "Y-Scale Center", dirty(), "[-2.0,2.0]"));
    geometry->Add(new CKWParam(&o.m_rotCenterX, "Rot-X", dirty(), "[-2.0,2.0]"));
    geometry->Add(new CKWParam(&o.m_rotCenterY, "Rot-Y", dirty(), "[-2.0,2.0]"));
    // The angle is edited in degrees and converted to radians when it changes.
    geometry->Add(new CKWParam(&m_CAngle, "Angle", call(&CBillBoardModifier::OnAngleChanged)));
    GetParamBlock()->Add(geometry);

    auto* colours = new CKWGizmo("Colors & Alpha Blending");
    colours->Add(
        new CKWParam(&m_CAlphaBlending, "Enable Alphablending", call(&CBillBoardModifier::OnAlphaBlendingChanged)));
    colours->Add(new CKWParam(&m_CColor, "Color", call(&CBillBoardModifier::OnColorChanged)));
    colours->Add(new CKWParam(&m_CAlpha, "Alpha", call(&CBillBoardModifier::OnAlphaChanged), "[0.0,1.0]"));
    colours->Add(new CKWParam(&m_CSourceBlend, "Source blend mode", call(&CBillBoardModifier::ApplyBlendModes)));
    colours->Add(new CKWParam(&m_CDestinationBlend, "Dest blend mode", call(&CBillBoardModifier::ApplyBlendModes)));
    colours->Add(new CKWParam(&m_CBlendOperation, "Blend operation", call(&CBillBoardModifier::ApplyBlendModes)));
    GetParamBlock()->Add(colours);

    auto* uv = new CKWGizmo("UV Coordinates");
    uv->Add(new CKWParam(&o.m_u, "U", dirty(), "[-32,32]"));
    uv->Add(new CKWParam(&o.m_v, "V", dirty(), "[-32,32]"));
    uv->Add(new CKWParam(&o.m_uvWidth, "UV Width", dirty(), "[0,32]"));
    uv->Add(new CKWParam(&o.m_uvHeight, "UV Height", dirty(), "[0,32]"));
    uv->Add(new CKWParam(&m_CAddressU, "U Address Mode", call(&CBillBoardModifier::OnAddressModeChanged)));
    uv->Add(new CKWParam(&m_CAddressV, "V Address Mode", call(&CBillBoardModifier::OnAddressModeChanged)));
    GetParamBlock()->Add(uv);

    auto* advanced = new CKWGizmo("Advanced");
    advanced->Add(new CKWParam(&o.m_rotCenterIsScaleCenter, "Rotcenter is Scalecenter", dirty()));
    advanced->Add(new CKWParam(&o.m_zoom, "Zoom", dirty(), "[-10.0,10.0]"));
    GetParamBlock()->Add(advanced);

    auto* input = new CKWGizmo("Input");
    input->Add(new CKWParam(&m_CHandleInput, "Handle Input", call(&CBillBoardModifier::OnHandleInputChanged)));
    GetParamBlock()->Add(input);

    // The modifier publishes itself as its output and draws the overlay as its renderable; the
    // lines after push the starting blend, alpha and transparency into the overlay, as the
    // callbacks would.
    PublishOutput(this);
    SetRenderable(&m_COverlay);
    ApplyBlendModes();
    m_COverlay.m_color.a = m_CAlpha.GetValue();
    m_COverlay.m_bDirty = true;
    m_COverlay.m_bAlphaBlend = m_CAlphaBlending.GetValue();
    m_COverlay.GetMaterial()->SetTransparent(m_CAlphaBlending.GetValue());
}

CBillBoardModifier::~CBillBoardModifier() {
    // Every slot is cleared so that a held input draws itself again; during destruction this call
    // resolves to this class's own ClearInput.
    for (unsigned int slot = 0; slot < GetInputSlotAmount(); ++slot) ClearInput(slot);
}

void CBillBoardModifier::OnTextureFileChanged() {
    m_COverlay.SetTextureName(m_CFileName);
    // An empty alpha-map name leaves whatever alpha map the overlay already has.
    if (!m_CAlphaMapName.IsEmpty()) m_COverlay.SetAlphaMap(m_CAlphaMapName);
}

void CBillBoardModifier::OnAlphaBlendingChanged() {
    // Alpha and blending are written together so the material's transparency always follows the
    // "Enable Alphablending" switch.
    m_COverlay.m_color.a = m_CAlpha.GetValue();
    m_COverlay.m_bAlphaBlend = m_CAlphaBlending.GetValue();
    m_COverlay.GetMaterial()->SetTransparent(m_CAlphaBlending.GetValue());
    MarkDirty();
}

void CBillBoardModifier::OnColorChanged() {
    // The whole colour is copied, including the alpha last stored into it by OnAlphaChanged, which
    // is 1 until then.
    m_COverlay.m_color = m_CColor;
    MarkDirty();
}

void CBillBoardModifier::OnAlphaChanged() {
    // The alpha is kept inside the stored colour so that a later colour change keeps it.
    m_CColor.a = m_CAlpha.GetValue();
    m_COverlay.m_bAlphaBlend = m_CAlphaBlending.GetValue();
    m_COverlay.GetMaterial()->SetTransparent(m_CAlphaBlending.GetValue());
    m_COverlay.m_color = m_CColor;
    MarkDirty();
}

void CBillBoardModifier::OnAngleChanged() {
    // Degrees to radians: 90 gives 90 / 360 * 2 * pi, about 1.5708.
    m_COverlay.m_angle = m_CAngle.GetValue() / 360.0f * 2.0f * kPi;
    MarkDirty();
}

void CBillBoardModifier::OnAddressModeChanged() {
    // Only the modes are written; the overlay is not marked dirty here.
    m_COverlay.m_addressU = m_CAddressU.GetValue();
    m_COverlay.m_addressV = m_CAddressV.GetValue();
}

void CBillBoardModifier::OnHandleInputChanged() {
    // Without a connected input there is nothing to hand over, and the switch is only stored.
    if (m_pInput == nullptr) return;
    // On, the renderable is flagged and the input stops drawing itself, so the overlay draws it;
    // off, the input draws itself.
    if (m_pInputRenderable != nullptr) m_pInputRenderable->SetFlag(m_CHandleInput.GetValue());
    m_pInput->SetSelfRendering(!m_CHandleInput.GetValue());
}

void CBillBoardModifier::ApplyBlendModes() {
    m_COverlay.GetMaterial()->SetBlendMode({static_cast<D3DBLENDOP>(m_CBlendOperation.GetValue()),
                                            static_cast<D3DBLEND>(m_CSourceBlend.GetValue()),
                                            static_cast<D3DBLEND>(m_CDestinationBlend.GetValue())});
}

vorlak::ITexture* CBillBoardModifier::RegisteredTexture(const CKWString& name) {
    vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
    // Contains is asked first so Get is only called for a name the manager holds; a held resource
    // that is not a texture also gives null.
    return textures->Contains(name) ? dynamic_cast<vorlak::ITexture*>(textures->Get(name)) : nullptr;
}

void CBillBoardModifier::BindInputTexture() {
    vorlak::RenderTarget* target = m_pInputRenderable != nullptr ? m_pInputRenderable->GetRenderTarget() : nullptr;
    // A missing renderable, a missing target or a target with a negative slot clears the quad's
    // texture rather than keeping an old one.
    m_COverlay.SetTexture(target != nullptr && target->GetSlot() >= 0 ? RegisteredTexture(target->GetName()) : nullptr);
}

bool CBillBoardModifier::Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    if (m_pInput != nullptr) {
        // With "Handle Input" off the input draws itself, so the quad is skipped as well and the
        // render still reports success.
        if (!m_CHandleInput.GetValue()) return true;
        if (m_pInputRenderable != nullptr) {
            // The input gets this modifier's context as its interval and is drawn at the time in
            // seconds: 2500 ms becomes 2.5.
            m_pInputRenderable->m_pInterval = const_cast<Kabelwurm::DemoSys::CKWGenInterval<int>*>(GetContext());
            m_pInputRenderable->Render(static_cast<float>(time.Get()) / 1000.0f);
        }
        // Rebound every frame after the input has drawn, so a target made again is picked up.
        BindInputTexture();
    }
    // The quad is drawn with the time in milliseconds, unlike the input above; the answer is
    // always true.
    RenderRenderable(GetContext(), time.Get());
    return true;
}

void CBillBoardModifier::SetInput(unsigned int slot, IModifierData* data) {
    // The base records the connection first, for every slot and value, including those ignored
    // below.
    CKWModifier::SetInput(slot, data);
    // Slots past the declared inputs and a null value stop here.
    if (slot >= m_CInputTypes.Size() || data == nullptr) return;
    auto* input = dynamic_cast<vorlak::IAbstractRenderableModifier*>(data);
    if (input == nullptr) return;
    // The new input replaces the one held; its slot is kept so that only clearing that slot gives
    // the drawing back.
    m_pInput = input;
    m_uInputSlot = slot;
    m_pInputRenderable = input->GetRenderable();
    // The input stops drawing itself; the overlay draws it in Render.
    input->SetSelfRendering(false);
    if (m_pInputRenderable != nullptr) input->SetRenderableFlag(true);
    BindInputTexture();
}

void CBillBoardModifier::ClearInput(unsigned int slot) {
    // Clearing any other slot, or with nothing held, only reaches the base.
    if (slot == m_uInputSlot && m_pInput != nullptr) {
        m_pInput->SetSelfRendering(true);
        if (m_pInputRenderable != nullptr) m_pInput->SetRenderableFlag(false);
        // The overlay's own input link is dropped too before the pointers are forgotten.
        m_COverlay.SetInput(nullptr);
        m_pInput = nullptr;
        m_pInputRenderable = nullptr;
    }
    CKWModifier::ClearInput(slot);
}
