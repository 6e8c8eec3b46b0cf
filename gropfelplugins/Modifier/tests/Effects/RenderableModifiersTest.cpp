#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DiagnosticsCapture.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/Base/AbstractRenderableModifier.h"
#include "Modifier/Base/CRenderTextureModifier.h"
#include "Modifier/Base/EffectModifier.h"
#include "Modifier/Effects/CBillBoardModifier.h"
#include "Modifier/Effects/MixerModifier.h"
#include "ThrownMessage.h"
#include "effects/BillBoard.h"
#include "effects/IEffect.h"
#include "effects/Mixer.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"

// The drawing modifiers without a device: the renderable-modifier base, the
// render texture, the effect base and the overlay, with the flags and
// targets their connections set and undo, driven through fake drawables.

namespace {

using Kabelwurm::Data::CKWEnum;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::CKWGenInterval;

class TestEffect : public vorlak::IEffect {
public:
    void Render(float time) override { times.push_back(time); }
    vorlak::Matrix* GetWorldMatrix(float) override { return nullptr; }
    vorlak::Material* GetMaterial() override { return nullptr; }
    void SetMaterial(vorlak::Material*) override {}
    std::vector<float> times;
};

// An effect modifier as the screen effects derive from the base.
class TestEffectModifier : public EffectModifier {
public:
    explicit TestEffectModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : EffectModifier(factory) {
        SetEffect(&m_CEffect);
    }
    TestEffect m_CEffect;
};

class RenderableModifiers : public ::testing::Test {
protected:
    CKWEntitityFactory<CountingModifier> m_CCountingFactory;
    CKWEntitityFactory<CRenderTextureModifier> m_CRenderTextureFactory;
    CKWEntitityFactory<TestEffectModifier> m_CEffectFactory;
    CBillBoardModifierFactory m_COverlayFactory;
    CKWEntitityFactory<MixerModifier> m_CMixerFactory;
    DiagnosticsCapture m_CLog;
    CKWGenInterval<int> m_CInterval{100, 5000};
};

// Drawn through the data view or updated through the entity, the renderable
// is drawn at the time in seconds within the entity's current interval; the
// parameters are one block from either view. Without a renderable nothing is
// drawn and the answer is still true; while a consumer draws it, the
// complex's update draws nothing.
TEST_F(RenderableModifiers, TheBaseDrawsItsRenderableAtTheTimeInSeconds) {
    auto* modifier = new CountingModifier(&m_CCountingFactory);
    IEntity* entity = modifier;
    modifier->SetContext(&m_CInterval);
    EXPECT_TRUE(modifier->Render(At(2500)));
    EXPECT_TRUE(entity->Update(At(1250)));
    ASSERT_EQ(modifier->m_CDrawable.times.size(), 2u);
    EXPECT_FLOAT_EQ(modifier->m_CDrawable.times[0], 2.5f);
    EXPECT_FLOAT_EQ(modifier->m_CDrawable.times[1], 1.25f);
    EXPECT_EQ(modifier->m_CDrawable.intervals[0], &m_CInterval);
    EXPECT_EQ(entity->GetAnimatable(), Data(modifier)->GetAnimatable());
    EXPECT_EQ(Data(modifier)->GetOwner(), modifier);
    EXPECT_EQ(Data(modifier)->GetType()->GetName(), CKWString("class vorlak::IAbstractRenderableModifier"));

    modifier->SetSelfRendering(false);
    EXPECT_TRUE(entity->Update(At(3000)));
    EXPECT_EQ(modifier->m_CDrawable.times.size(), 2u);
    modifier->SetRenderable(nullptr);
    EXPECT_TRUE(modifier->Render(At(3000)));
    m_CCountingFactory.Destroy(entity);
}

// Render textures are named by a process-wide count; a connected drawing
// modifier draws into the target, is pulled, and is driven once per update
// with the render texture's interval; inactive, it draws to the screen and
// its complex updates it; disconnected, the same.
TEST_F(RenderableModifiers, ARenderTextureRedirectsAndDrivesItsInput) {
    auto* first = new CRenderTextureModifier(&m_CRenderTextureFactory);
    auto* second = new CRenderTextureModifier(&m_CRenderTextureFactory);
    const std::string a = first->GetRenderTarget()->GetName().GetText();
    const std::string b = second->GetRenderTarget()->GetName().GetText();
    ASSERT_EQ(a.rfind("<RENDERTEXTURE", 0), 0u) << a;
    EXPECT_EQ(std::stoi(b.substr(14)), std::stoi(a.substr(14)) + 1) << a << " " << b;
    EXPECT_EQ(first->GetOutput(0), first->GetRenderTarget());
    EXPECT_EQ(first->GetRenderTarget()->GetOwner(), first);
    second->Release();

    auto* input = new CountingModifier(&m_CCountingFactory);
    first->SetContext(&m_CInterval);
    first->SetInput(0, Data(input));
    EXPECT_EQ(input->m_CDrawable.GetRenderTarget(), first->GetRenderTarget());
    EXPECT_TRUE(input->IsPulled());
    EXPECT_TRUE(first->Update(At(700)));
    ASSERT_EQ(input->m_CDrawable.times.size(), 1u);
    EXPECT_FLOAT_EQ(input->m_CDrawable.times[0], 0.7f);
    EXPECT_EQ(input->GetContext(), &m_CInterval);

    first->SetActive(false);
    EXPECT_FALSE(input->IsPulled());
    EXPECT_EQ(input->m_CDrawable.GetRenderTarget(), nullptr);
    first->Update(At(800));
    EXPECT_EQ(input->m_CDrawable.times.size(), 1u) << "an inactive render texture does not drive its input";
    first->SetActive(false);
    EXPECT_FALSE(input->IsPulled());
    first->SetActive(true);
    EXPECT_TRUE(input->IsPulled());
    EXPECT_EQ(input->m_CDrawable.GetRenderTarget(), first->GetRenderTarget());

    first->SetInput(0, nullptr);
    EXPECT_FALSE(input->IsPulled());
    EXPECT_EQ(input->m_CDrawable.GetRenderTarget(), nullptr);
    first->Update(At(900));
    EXPECT_EQ(input->m_CDrawable.times.size(), 1u);
    first->Release();
    input->Release();
}

// A render texture that goes lets its input go first: the input draws to
// the screen and is updated by its complex again.
TEST_F(RenderableModifiers, ARenderTextureLetsItsInputGoWhenItIsDeleted) {
    auto* input = new CountingModifier(&m_CCountingFactory);
    auto* target = new CRenderTextureModifier(&m_CRenderTextureFactory);
    target->SetInput(0, Data(input));
    ASSERT_TRUE(input->IsPulled());
    target->Release();
    EXPECT_FALSE(input->IsPulled());
    EXPECT_EQ(input->m_CDrawable.GetRenderTarget(), nullptr);
    input->Release();
}

// Another input on the slot takes the place of the first, which draws to
// the screen and is updated by its complex again.
TEST_F(RenderableModifiers, ARenderTextureLetsTheFirstInputGoForASecond) {
    auto* first = new CountingModifier(&m_CCountingFactory);
    auto* second = new CountingModifier(&m_CCountingFactory);
    auto* target = new CRenderTextureModifier(&m_CRenderTextureFactory);
    target->SetInput(0, Data(first));
    target->SetInput(0, Data(second));
    EXPECT_FALSE(first->IsPulled());
    EXPECT_EQ(first->m_CDrawable.GetRenderTarget(), nullptr);
    EXPECT_TRUE(second->IsPulled());
    EXPECT_EQ(second->m_CDrawable.GetRenderTarget(), target->GetRenderTarget());
    target->Update(At(100));
    EXPECT_TRUE(first->m_CDrawable.times.empty());
    EXPECT_EQ(second->m_CDrawable.times.size(), 1u);
    target->Release();
    first->Release();
    second->Release();
}

// Sizes: a change sets the target's size; a size below 1 becomes 1, written
// back, with one error line; "Name" does not rename the target.
TEST_F(RenderableModifiers, ARenderTextureSizeIsSetAndKeptAboveZero) {
    auto* modifier = new CRenderTextureModifier(&m_CRenderTextureFactory);
    const CKWString name = modifier->GetRenderTarget()->GetName();
    struct Case {
        const char* parameter;
        const char* value;
        uint32_t width, height;
        const char* readBack;
        bool logged;
    };
    const Case cases[] = {{"Width", "256", 256, 512, "256", false},
                          {"Height", "0", 256, 1, "1", true},
                          {"Width", "-5", 1, 1, "1", true},
                          {"Name", "other", 1, 1, "other", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + c.value);
        const size_t logged = m_CLog.Errors().size();
        modifier->GetParamByName(c.parameter)->SetFromText(c.value);
        EXPECT_EQ(modifier->GetRenderTarget()->GetWidth(), c.width);
        EXPECT_EQ(modifier->GetRenderTarget()->GetHeight(), c.height);
        EXPECT_STREQ(modifier->GetParamByName(c.parameter)->GetObj()->ToString(), c.readBack);
        EXPECT_EQ(m_CLog.Errors().find("[RenderTexture]: Size", logged) != std::string::npos, c.logged)
            << m_CLog.Errors();
    }
    EXPECT_EQ(modifier->GetRenderTarget()->GetName(), name);
    modifier->Release();
}

// The effect base: "Enabled" first, one input for render targets; only a
// render texture's target is taken, anything else is refused before any
// change; connecting pulls the render texture and hands its target to the
// effect; "Enabled" switches the render texture and the modifier's own
// evaluation; disconnecting undoes it.
TEST_F(RenderableModifiers, AnEffectTakesOnlyARenderTextureAndDrivesIt) {
    auto* effect = new TestEffectModifier(&m_CEffectFactory);
    EXPECT_STREQ(effect->GetParamBlock()->GetParam(0)->GetObj()->GetName(), "Basic Effect Parameters");
    EXPECT_STREQ(effect->GetParamByName("Enabled")->GetObj()->ToString(), "true");
    ASSERT_EQ(effect->GetInputSlotAmount(), 1u);
    EXPECT_EQ(effect->GetInputSlotType(0)->GetName(), CKWString("class vorlak::RenderTarget"));

    effect->GetParamByName("Enabled")->SetFromText("false");
    EXPECT_TRUE(effect->IsPulled());
    effect->GetParamByName("Enabled")->SetFromText("true");
    EXPECT_FALSE(effect->IsPulled());

    auto* counting = new CountingModifier(&m_CCountingFactory);
    vorlak::RenderTarget stray("stray", 8, 8, false, false);
    stray.SetOwner(counting);
    EXPECT_EQ(ThrownMessage([&] { effect->SetInput(0, &stray); }),
              "UpdateEnabled could not access the input expected of type RenderTextureModifier.");
    EXPECT_EQ(effect->GetInput(0), nullptr);
    EXPECT_FALSE(counting->IsPulled());
    EXPECT_EQ(effect->m_CEffect.GetInput(), nullptr);

    auto* texture = new CRenderTextureModifier(&m_CRenderTextureFactory);
    texture->SetInput(0, Data(counting));
    effect->SetContext(&m_CInterval);
    effect->SetInput(0, texture->GetOutput(0));
    EXPECT_TRUE(texture->IsPulled());
    EXPECT_EQ(effect->m_CEffect.GetInput(), texture->GetRenderTarget());
    EXPECT_TRUE(effect->Update(At(400)));
    EXPECT_EQ(counting->m_CDrawable.times.size(), 1u) << "the render texture drew its input";
    EXPECT_EQ(texture->GetContext(), &m_CInterval);
    ASSERT_EQ(effect->m_CEffect.times.size(), 1u);
    EXPECT_FLOAT_EQ(effect->m_CEffect.times[0], 0.4f);

    effect->GetParamByName("Enabled")->SetFromText("false");
    EXPECT_FALSE(texture->IsActive());
    EXPECT_TRUE(effect->IsPulled());
    EXPECT_FALSE(counting->IsPulled()) << "the render texture's source draws to the screen";
    effect->GetParamByName("Enabled")->SetFromText("true");
    EXPECT_TRUE(texture->IsActive());
    EXPECT_TRUE(counting->IsPulled());

    effect->SetInput(0, nullptr);
    EXPECT_FALSE(texture->IsPulled());
    EXPECT_EQ(effect->m_CEffect.GetInput(), nullptr);
    effect->Release();
    texture->Release();
    counting->Release();
}

// The short lists fill source and destination alike with their defaults
// "Src Alpha", "Inv Src Alpha" and "Add"; the long lists name the same
// values in other words.
TEST_F(RenderableModifiers, BlendListsNameTheBlendValues) {
    CKWEnum source, destination, operation;
    AddBlendParams(&source, &destination, &operation);
    EXPECT_EQ(source.GetValue(), 5);
    EXPECT_EQ(destination.GetValue(), 6);
    EXPECT_EQ(operation.GetValue(), 1);
    EXPECT_STREQ(source.GetRange(), destination.GetRange());
    EXPECT_STREQ(source.ToString(), "Src Alpha");
    EXPECT_STREQ(destination.ToString(), "Inv Src Alpha");
    EXPECT_EQ(source.FindKey("Both Inv Src Alpha"), 13);
    EXPECT_EQ(operation.FindKey("Reverse Substract"), 3);
    EXPECT_EQ(operation.FindKey("Minimum"), 4);

    CKWEnum longSource, longDestination, longOperation;
    AddLongBlendParams(&longSource, &longDestination, &longOperation);
    EXPECT_STREQ(longSource.GetRange(), longDestination.GetRange());
    EXPECT_EQ(longSource.FindKey("Source alpha saturated"), 11);
    EXPECT_EQ(longDestination.FindKey("Inverse Blend Factor"), 15);
    EXPECT_EQ(longOperation.FindKey("Reverse Sub"), 3);
}

// The overlay: "Overlay", one input for drawing modifiers, itself on output
// 0, its overlay as renderable; "Angle" in degrees, blend modes on the
// material, both address modes applied together.
TEST_F(RenderableModifiers, TheOverlaySetsItsQuadFromItsParameters) {
    IEntity* entity = m_COverlayFactory.Create();
    auto* overlay = dynamic_cast<CBillBoardModifier*>(entity);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(entity->GetTypeName(), CKWString("Overlay"));
    ASSERT_EQ(overlay->GetInputSlotAmount(), 1u);
    EXPECT_EQ(overlay->GetInputSlotType(0)->GetName(), CKWString("class vorlak::IAbstractRenderableModifier"));
    EXPECT_EQ(overlay->GetOutput(0), Data(overlay));
    vorlak::Overlay& quad = overlay->GetOverlay();
    EXPECT_EQ(overlay->GetRenderable(), static_cast<vorlak::IAbstractRenderable*>(&quad));
    EXPECT_TRUE(quad.m_bAlphaBlend);
    EXPECT_TRUE(quad.GetMaterial()->IsTransparent());

    auto set = [&](const char* name, const char* value) { overlay->GetParamByName(name)->SetFromText(value); };
    set("Angle", "180");
    EXPECT_FLOAT_EQ(quad.m_angle.GetValue(), 3.1415927f);
    set("X-Scale", "0.25");
    EXPECT_FLOAT_EQ(quad.m_xScale.GetValue(), 0.25f);
    set("Dest blend mode", "One");
    set("Blend operation", "Maximum");
    const vorlak::BlendMode mode = quad.GetMaterial()->GetBlendMode();
    EXPECT_EQ(mode.source, D3DBLEND_SRCALPHA);
    EXPECT_EQ(mode.destination, D3DBLEND_ONE);
    EXPECT_EQ(mode.operation, D3DBLENDOP_MAX);
    quad.m_addressV = 0;
    set("U Address Mode", "Clamp");
    EXPECT_EQ(quad.m_addressU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(quad.m_addressV, D3DTADDRESS_WRAP) << "V applied with U";
    set("Alpha", "0.25");
    EXPECT_FLOAT_EQ(quad.m_color.a, 0.25f);
    set("Enable Alphablending", "false");
    EXPECT_FALSE(quad.m_bAlphaBlend);
    EXPECT_FALSE(quad.GetMaterial()->IsTransparent());
    m_COverlayFactory.Destroy(entity);
}

// Connected, the input no longer draws itself and its flag is set; the
// overlay draws it, then its quad. With "Handle Input" off the overlay draws
// nothing and the input draws itself; disconnected (or deleted), the input
// is as before.
TEST_F(RenderableModifiers, TheOverlayDrawsItsInputUnlessTold) {
    IEntity* entity = m_COverlayFactory.Create();
    auto* overlay = dynamic_cast<CBillBoardModifier*>(entity);
    auto* input = new CountingModifier(&m_CCountingFactory);
    overlay->SetContext(&m_CInterval);
    overlay->SetInput(0, Data(input));
    EXPECT_FALSE(input->IsSelfRendering());
    EXPECT_TRUE(input->GetRenderableFlag());
    EXPECT_TRUE(input->m_CDrawable.GetFlag());
    EXPECT_TRUE(entity->Update(At(1500)));
    ASSERT_EQ(input->m_CDrawable.times.size(), 1u);
    EXPECT_FLOAT_EQ(input->m_CDrawable.times[0], 1.5f);
    EXPECT_EQ(input->m_CDrawable.intervals[0], &m_CInterval);
    input->Update(At(1500));
    EXPECT_EQ(input->m_CDrawable.times.size(), 1u) << "the input drew itself too";

    overlay->GetParamByName("Handle Input")->SetFromText("false");
    EXPECT_TRUE(input->IsSelfRendering());
    EXPECT_FALSE(input->m_CDrawable.GetFlag());
    entity->Update(At(1600));
    EXPECT_EQ(input->m_CDrawable.times.size(), 1u);

    overlay->GetParamByName("Handle Input")->SetFromText("true");
    overlay->SetInput(0, nullptr);
    EXPECT_TRUE(input->IsSelfRendering());
    EXPECT_FALSE(input->GetRenderableFlag());
    EXPECT_FALSE(input->m_CDrawable.GetFlag());
    entity->Update(At(1700));
    EXPECT_EQ(input->m_CDrawable.times.size(), 1u);

    overlay->SetInput(0, Data(input));
    m_COverlayFactory.Destroy(entity);
    EXPECT_TRUE(input->IsSelfRendering());
    input->Release();
}

// The mixer takes render textures on its two slots: a connection switches
// the texture on and skips it in its complex, the mixer drives it once per
// frame and gets both targets; anything else is refused before anything
// changed; a disconnection and the mixer's end let the texture go.
TEST_F(RenderableModifiers, TheMixerTakesTwoRenderTexturesAndLetsThemGo) {
    auto* mixer = new MixerModifier(&m_CMixerFactory);
    EXPECT_EQ(mixer->GetTypeName(), CKWString("Effects\\Mixer"));
    ASSERT_EQ(mixer->GetInputSlotAmount(), 2u);
    for (unsigned int slot = 0; slot < 2; ++slot)
        EXPECT_EQ(mixer->GetInputSlotType(slot)->GetName(), CKWString("class vorlak::RenderTarget"));
    EXPECT_EQ(mixer->GetOutputSlotAmount(), 0u);
    EXPECT_STREQ(mixer->GetParamBlock()->GetParam(0)->GetObj()->GetName(), "FX Parameters");
    EXPECT_STREQ(mixer->GetParamBlock()->GetParam(1)->GetObj()->GetName(), "General");
    EXPECT_NE(mixer->GetParamByName("Filename"), nullptr);

    auto* counting = new CountingModifier(&m_CCountingFactory);
    vorlak::RenderTarget stray("stray", 8, 8, false, false);
    stray.SetOwner(counting);
    EXPECT_EQ(ThrownMessage([&] { mixer->SetInput(1, &stray); }),
              "UpdateEnabled could not access the input expected of type RenderTextureModifier.");
    EXPECT_EQ(mixer->GetInput(1), nullptr);
    EXPECT_FALSE(counting->IsPulled());
    EXPECT_EQ(mixer->GetMixer()->GetSecondInput(), nullptr);

    CRenderTextureModifier* textures[2] = {new CRenderTextureModifier(&m_CRenderTextureFactory),
                                           new CRenderTextureModifier(&m_CRenderTextureFactory)};
    textures[0]->SetInput(0, Data(counting));
    textures[0]->SetActive(false);
    for (unsigned int slot = 0; slot < 2; ++slot) mixer->SetInput(slot, textures[slot]->GetOutput(0));
    for (CRenderTextureModifier* texture : textures) {
        EXPECT_TRUE(texture->IsPulled());
        EXPECT_TRUE(texture->IsActive());
    }
    EXPECT_EQ(mixer->GetMixer()->GetInput(), textures[0]->GetRenderTarget());
    EXPECT_EQ(mixer->GetMixer()->GetSecondInput(), textures[1]->GetRenderTarget());
    mixer->SetContext(&m_CInterval);
    EXPECT_TRUE(mixer->Update(At(400)));
    EXPECT_EQ(counting->m_CDrawable.times.size(), 1u) << "the first render texture drew its input";
    EXPECT_EQ(textures[0]->GetContext(), &m_CInterval);

    mixer->SetInput(1, nullptr);
    EXPECT_FALSE(textures[1]->IsPulled());
    EXPECT_EQ(mixer->GetMixer()->GetSecondInput(), nullptr);
    EXPECT_EQ(mixer->GetMixer()->GetInput(), textures[0]->GetRenderTarget());
    mixer->SetInput(2, textures[1]->GetOutput(0));
    EXPECT_FALSE(textures[1]->IsPulled()) << "a slot beyond the two only stores the data";
    mixer->Release();
    EXPECT_FALSE(textures[0]->IsPulled()) << "the mixer's end lets its render textures go";
    for (CRenderTextureModifier* texture : textures) texture->Release();
    counting->Release();
}

}  // namespace
