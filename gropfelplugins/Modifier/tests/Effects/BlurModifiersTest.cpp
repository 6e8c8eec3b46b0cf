/*
 * Tests five blur-style modifiers on the recording device. Each test creates modifiers through
 * their factories, connects a render texture's output where the modifier needs an input, and sets
 * parameters by name. It then renders inside the frame the fixture opens and checks either the
 * effect object's state or the device calls the recorder logged. Set goes through the parameter so
 * its change handling runs, while Write only stores the value; pairing the two shows which
 * parameter change applied which values. Each test destroys what it created through the factory
 * that made it, disconnecting inputs first where it connected them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DiagnosticsCapture.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/Base/CRenderTextureModifier.h"
#include "Modifier/Effects/CBlurModifier.h"
#include "Modifier/Effects/CHWBlurModifier.h"
#include "ThrownMessage.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"

// The directional blur, feedback, convolution blur, glare and ps 2.0 blur
// modifiers on the recording device: their parameters reaching their
// effects, the bounds of their pass counts and the connections they refuse.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::DemoSys::IModifierData;
using Kabelwurm::Time::CKWGenInterval;

// Built on the recorded core test with the core singleton; the recorder, m_core and Calls used
// below come from that base.
class BlurModifiers : public RecordedCoreTest {
protected:
    BlurModifiers() : RecordedCoreTest(vorlak::Core::Instance()) {}
    // The modifiers draw inside a frame.
    void SetUp() override {
        RecordedCoreTest::SetUp();
        // The frame opens only after the base set-up and closes before the base tear-down, so
        // every test body runs inside one open frame.
        m_core->KWBeginRender(true);
    }
    void TearDown() override {
        m_core->EndRender(nullptr, false);
        RecordedCoreTest::TearDown();
    }

    // Parses the text through the parameter itself, so the modifier's reaction to the change runs;
    // the tests rely on this to see values reach the effect.
    template <class Modifier>
    static void Set(Modifier* modifier, const char* name, const char* text) {
        modifier->GetParamByName(name)->SetFromText(text);
    }
    // Reads the stored value back in its text form, so a float compares as its full printed form,
    // as "0.800000011921" does for the glare intensity.
    template <class Modifier>
    static std::string Get(Modifier* modifier, const char* name) {
        return modifier->GetParamByName(name)->GetObj()->ToString();
    }
    // Written without the parameter's callback.
    template <class Modifier>
    static void Write(Modifier* modifier, const char* name, const char* text) {
        modifier->GetParamByName(name)->GetObj()->FromString(text);
    }

    // One factory per modifier type; every modifier a test creates goes back to the factory that
    // made it.
    CKWEntitityFactory<CRenderTextureModifier> m_CRenderTextureFactory;
    CBlurModifierFactory m_CBlurFactory;
    CFeedbackModifierFactory m_CFeedbackFactory;
    CKWEntitityFactory<CHWBlurModifier> m_CConvolutionFactory;
    CKWEntitityFactory<CGlareModifier> m_CGlareFactory;
    CKWEntitityFactory<CHWBlur20Modifier> m_CBlur20Factory;
    // Collects the error lines written while the fixture lives; the tests look at its text, or at
    // the part added since a point, to count or match lines.
    DiagnosticsCapture m_CLog;
    // The context handed to each modifier that renders; every render time used here, 0 to 200,
    // lies inside it.
    CKWGenInterval<int> m_CInterval{0, 5000};
};

// The copies are built on the first render and again, once, on the render
// after a change of "Type", "Number of passes" or "Step", with the type's
// value ("Vertical" 1, "Horizontal" 2) and the passes held to 200.
TEST_F(BlurModifiers, TheDirectionalBlurRebuildsItsCopiesOnceAfterAChange) {
    auto* blur = dynamic_cast<CBlurModifier*>(m_CBlurFactory.Create());
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->GetTypeName(), CKWString("Effects\\Directional Blur"));
    // Before any input is connected the directional blur offers nothing on output 0.
    EXPECT_EQ(blur->GetOutput(0), nullptr);
    auto* texture = dynamic_cast<CRenderTextureModifier*>(m_CRenderTextureFactory.Create());
    blur->SetContext(&m_CInterval);
    // The blur's only input is the render texture's output 0.
    blur->SetInput(0, texture->GetOutput(0));
    vorlak::Blur& effect = blur->GetBlur();
    EXPECT_FALSE(blur->SamplesValid());
    EXPECT_EQ(effect.GetVertices()[6].u, 0.0f) << "no copy is prepared before the first render";

    // The first render builds the copies with the defaults: radial type and 20 passes.
    EXPECT_TRUE(blur->Render(At(100)));
    EXPECT_TRUE(blur->SamplesValid());
    EXPECT_EQ(effect.GetType(), vorlak::Blur::kRadial);
    EXPECT_EQ(effect.GetPasses(), 20.0f);
    EXPECT_FLOAT_EQ(effect.GetVertices()[6].u, 0.008f);
    EXPECT_FLOAT_EQ(effect.GetVertices()[6].v, 0.008f);

    struct Case {
        const char* name;
        const char* text;
        std::function<bool()> applied;
    };
    // Each case changes one parameter and keeps the earlier changes, so the later checks run on
    // top of them, e.g. "Step" 0.1 is checked with the reflexive radial type and 200 passes
    // already set.
    const std::vector<Case> cases = {
        {"Type", "Vertical",
         [&] { return effect.GetType() == 1 && effect.GetVertices()[6].u == 0.0f && effect.GetVertices()[6].v > 0.0f; }},
        {"Type", "Horizontal",
         [&] { return effect.GetType() == 2 && effect.GetVertices()[6].u > 0.0f && effect.GetVertices()[6].v == 0.0f; }},
        {"Type", "Reflexive Radial", [&] { return effect.GetType() == 3; }},
        {"Number of passes", "5", [&] { return effect.GetPasses() == 5.0f; }},
        {"Number of passes", "300", [&] { return effect.GetPasses() == 200.0f; }},
        {"Step", "0.1", [&] { return effect.GetStep() == 0.1f && effect.GetVertices()[12].u == 0.2f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        // The type and passes are taken before the change so the test can show the effect keeps
        // them until the next render rebuilds the copies.
        const int type = effect.GetType();
        const float passes = effect.GetPasses();
        Set(blur, c.name, c.text);
        EXPECT_FALSE(blur->SamplesValid());
        EXPECT_EQ(effect.GetType(), type) << "nothing changes before the render";
        EXPECT_EQ(effect.GetPasses(), passes);
        EXPECT_TRUE(blur->Render(At(200)));
        EXPECT_TRUE(blur->SamplesValid());
        EXPECT_TRUE(c.applied());
    }
    // The input is disconnected before the blur is destroyed, in this order in each test that
    // connects one.
    blur->SetInput(0, nullptr);
    m_CBlurFactory.Destroy(blur);
    m_CRenderTextureFactory.Destroy(texture);
}

// A frame's draws: the directional blur draws all its copies at once (one
// triangle list, two triangles a copy), the reflexive type one draw a copy;
// the feedback draws three quads once its input is the one of the frame
// before, two on the first frame.
TEST_F(BlurModifiers, EachEffectDrawsItsFrameInItsNumberOfDraws) {
    auto* blur = dynamic_cast<CBlurModifier*>(m_CBlurFactory.Create());
    auto* feedback = dynamic_cast<CFeedbackModifier*>(m_CFeedbackFactory.Create());
    auto* texture = dynamic_cast<CRenderTextureModifier*>(m_CRenderTextureFactory.Create());
    blur->SetContext(&m_CInterval);
    feedback->SetContext(&m_CInterval);
    blur->SetInput(0, texture->GetOutput(0));
    // Seven copies.
    Set(blur, "Number of passes", "7");
    m_recorder->Clear();
    EXPECT_TRUE(blur->Render(At(0)));
    // One call draws them all: primitive type 4 is a triangle list, starting at vertex 0, with 14
    // triangles, that is 7 copies × 2 triangles.
    EXPECT_EQ(Calls({"DrawPrimitive"}), std::vector<std::string>{"DrawPrimitive(4,0,14)"});
    Set(blur, "Type", "Reflexive Radial");
    m_recorder->Clear();
    EXPECT_TRUE(blur->Render(At(0)));
    // The reflexive type draws once per copy, 7 draws.
    EXPECT_EQ(Calls({"DrawPrimitive"}).size(), 7u);
    // It makes six StretchRect calls, one fewer than its draws.
    EXPECT_EQ(Calls({"StretchRect"}).size(), 6u);
    blur->SetInput(0, nullptr);

    feedback->SetInput(0, texture->GetOutput(0));
    m_recorder->Clear();
    EXPECT_TRUE(feedback->Render(At(0)));
    // First frame after connecting: two quads.
    EXPECT_EQ(Calls({"DrawIndexedPrimitive"}).size(), 2u);
    m_recorder->Clear();
    // The second frame, at a later time, draws the third quad too.
    EXPECT_TRUE(feedback->Render(At(20)));
    EXPECT_EQ(Calls({"DrawIndexedPrimitive"}).size(), 3u);
    feedback->SetInput(0, nullptr);
    m_CBlurFactory.Destroy(blur);
    m_CFeedbackFactory.Destroy(feedback);
    m_CRenderTextureFactory.Destroy(texture);
}

// Without an input the blur draws nothing and answers false, with one error
// line until an input comes; after the input goes, one line again.
TEST_F(BlurModifiers, ADirectionalBlurWithoutInputDrawsNothingAndSaysSoOnce) {
    auto* blur = dynamic_cast<CBlurModifier*>(m_CBlurFactory.Create());
    auto* texture = dynamic_cast<CRenderTextureModifier*>(m_CRenderTextureFactory.Create());
    blur->SetContext(&m_CInterval);
    // Counts the lines by finding the message again from one past each hit, so every occurrence is
    // counted exactly once.
    const auto lines = [&] {
        size_t count = 0;
        for (size_t at = m_CLog.Errors().find("No input set for blur."); at != std::string::npos;
             at = m_CLog.Errors().find("No input set for blur.", at + 1))
            ++count;
        return count;
    };
    // Three failing calls in a row, Render, Update and Render, still add only one line.
    EXPECT_FALSE(blur->Render(At(0)));
    // Update fails the same way as Render without an input.
    EXPECT_FALSE(static_cast<IEntity*>(blur)->Update(At(10)));
    EXPECT_FALSE(blur->Render(At(20)));
    EXPECT_EQ(lines(), 1u);
    EXPECT_FALSE(blur->SamplesValid());
    blur->SetInput(0, texture->GetOutput(0));
    // With an input the render succeeds, which also ends the run of failures.
    EXPECT_TRUE(blur->Render(At(30)));
    blur->SetInput(0, nullptr);
    EXPECT_FALSE(blur->Render(At(40)));
    EXPECT_FALSE(blur->Render(At(50)));
    // Two more failures after the input went add one line, two in all.
    EXPECT_EQ(lines(), 2u);
    m_CBlurFactory.Destroy(blur);
    m_CRenderTextureFactory.Destroy(texture);
}

// Either blend parameter applies both to the blur's own material, always
// with operation add.
TEST_F(BlurModifiers, TheDirectionalBlursBlendingReachesItsMaterialWithAdd) {
    auto* blur = dynamic_cast<CBlurModifier*>(m_CBlurFactory.Create());
    vorlak::Material* material = blur->GetBlur().GetLocalMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetBlendMode().source, D3DBLEND_SRCALPHA);
    EXPECT_EQ(material->GetBlendMode().destination, D3DBLEND_INVSRCALPHA);
    // The material is first given operation max, so the check below can show that a blend
    // parameter puts add back.
    material->SetBlendMode({D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA});
    // Stored without the callback; only the "Dest Blend" change that follows carries it to the
    // material, which shows one parameter's change applies both.
    Write(blur, "Source Blend", "Zero");
    Set(blur, "Dest Blend", "One");
    EXPECT_EQ(material->GetBlendMode().operation, D3DBLENDOP_ADD);
    EXPECT_EQ(material->GetBlendMode().source, D3DBLEND_ZERO);
    EXPECT_EQ(material->GetBlendMode().destination, D3DBLEND_ONE);
    Set(blur, "Source Blend", "Dst Color");
    EXPECT_EQ(material->GetBlendMode().source, D3DBLEND_DESTCOLOR);
    EXPECT_EQ(material->GetBlendMode().destination, D3DBLEND_ONE);
    // The blur keeps the source blend in its own field as well as in the material.
    EXPECT_EQ(blur->GetBlur().m_dwSourceBlend, DWORD{D3DBLEND_DESTCOLOR});
    m_CBlurFactory.Destroy(blur);
}

// The feedback starts with the effect's own values; a change of any of the
// three parameters applies all three.
TEST_F(BlurModifiers, AnyFeedbackParameterAppliesAllThree) {
    auto* feedback = dynamic_cast<CFeedbackModifier*>(m_CFeedbackFactory.Create());
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->GetTypeName(), CKWString("Effects\\Feedback"));
    vorlak::Feedback& effect = feedback->GetFeedback();
    EXPECT_FLOAT_EQ(effect.GetAlphaStep(), 0.98f);
    EXPECT_FLOAT_EQ(effect.GetZoomStep(), 0.01f);
    EXPECT_FALSE(effect.m_bZoomEnabled);
    // For each of the three parameters, all three get new values by Write, then only the named one
    // is set again to its own stored text; all three values reaching the effect proves that one
    // change applies all three.
    for (const char* changed : {"Alpha step", "Zoom step", "Zoom enabled"}) {
        SCOPED_TRACE(changed);
        Write(feedback, "Alpha step", "0.5");
        Write(feedback, "Zoom step", "0.2");
        Write(feedback, "Zoom enabled", "true");
        Set(feedback, changed, Get(feedback, changed).c_str());
        EXPECT_FLOAT_EQ(effect.GetAlphaStep(), 0.5f);
        EXPECT_FLOAT_EQ(effect.GetZoomStep(), 0.2f);
        EXPECT_TRUE(effect.m_bZoomEnabled);
        // Restores the defaults by Write and applies them with the "Zoom enabled" change; only the
        // zoom flag is checked afterwards.
        Write(feedback, "Alpha step", "0.98");
        Write(feedback, "Zoom step", "0.01");
        Set(feedback, "Zoom enabled", "false");
        EXPECT_FALSE(effect.m_bZoomEnabled);
    }
    m_CFeedbackFactory.Destroy(feedback);
}

// A new convolution blur: passes 5, weights 0.25 × 4 and 0.125 × 4, the
// four-stage shader, alpha blending on with 5/6/1, itself on output 0; each
// parameter reaches the blur.
TEST_F(BlurModifiers, TheConvolutionBlursParametersReachTheBlur) {
    auto* modifier = dynamic_cast<CHWBlurModifier*>(m_CConvolutionFactory.Create());
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->GetTypeName(), CKWString("Effects\\Convolution Blur"));
    // The convolution blur offers itself on output 0, and its drawable is its blur object.
    EXPECT_EQ(modifier->GetOutput(0), static_cast<IModifierData*>(modifier));
    EXPECT_EQ(modifier->GetRenderable(), static_cast<vorlak::IAbstractRenderable*>(&modifier->GetBlur()));
    vorlak::HWBlur& blur = modifier->GetBlur();
    EXPECT_EQ(blur.GetPassCount(), 5);
    const float defaults[8] = {0.25f, 0.25f, 0.25f, 0.25f, 0.125f, 0.125f, 0.125f, 0.125f};
    for (int w = 0; w < 8; ++w) EXPECT_EQ(blur.GetWeights()[w], defaults[w]) << w;
    EXPECT_EQ(blur.GetShaderMode(), 0);
    // The stage of pass 5 carries the vertex shader name, which the shader mode switches below.
    vorlak::ShaderStage* stage = blur.GetMaterial()->GetPass(5);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->GetShaderName(), CKWString("blur.vsh"));
    EXPECT_TRUE(blur.GetAlphaBlend());
    EXPECT_FALSE(blur.GetGlare());
    EXPECT_EQ(blur.GetMaterial()->GetBlendMode().operation, D3DBLENDOP_ADD);
    EXPECT_EQ(blur.GetMaterial()->GetBlendMode().source, D3DBLEND_SRCALPHA);
    EXPECT_EQ(blur.GetMaterial()->GetBlendMode().destination, D3DBLEND_INVSRCALPHA);

    struct Case {
        const char* name;
        const char* text;
        std::function<bool()> applied;
    };
    // Set in this order, each checked right after its own change; blending changes go to the
    // blur's material.
    const std::vector<Case> cases = {
        {"Num Passes", "12", [&] { return blur.GetPassCount() == 12; }},
        {"Kernel Weight A", "0.5", [&] { return blur.GetWeights()[0] == 0.5f; }},
        {"Kernel Weight D", "1.5", [&] { return blur.GetWeights()[3] == 1.5f; }},
        {"Kernel Weight E", "0.75", [&] { return blur.GetWeights()[4] == 0.75f; }},
        {"Kernel Weight H", "2", [&] { return blur.GetWeights()[7] == 2.0f; }},
        {"Shader", "Pixel shader 2.0",
         [&] { return blur.GetShaderMode() == 1 && stage->GetShaderName() == CKWString("blur20.vsh"); }},
        {"Alpha blend Enable", "false", [&] { return !blur.GetAlphaBlend(); }},
        {"Source blend mode", "One", [&] { return blur.GetMaterial()->GetBlendMode().source == D3DBLEND_ONE; }},
        {"Dest blend mode", "Zero", [&] { return blur.GetMaterial()->GetBlendMode().destination == D3DBLEND_ZERO; }},
        {"Blend operation", "Maximum",
         [&] { return blur.GetMaterial()->GetBlendMode().operation == D3DBLENDOP_MAX; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        Set(modifier, c.name, c.text);
        EXPECT_TRUE(c.applied());
    }
    m_CConvolutionFactory.Destroy(modifier);
}

// "Num Passes" outside 0 to 1000 is held there, written back and named in
// one error line, for the convolution blur and the ps 2.0 blur alike.
TEST_F(BlurModifiers, PassCountsOutsideTheirBoundsAreHeldAndWrittenBack) {
    auto* convolution = dynamic_cast<CHWBlurModifier*>(m_CConvolutionFactory.Create());
    auto* blur20 = dynamic_cast<CHWBlur20Modifier*>(m_CBlur20Factory.Create());
    struct Case {
        const char* text;
        int held;
        bool logged;
    };
    // Both bounds are inside and silent; -1 and 1001 are just outside, and -2147483648 is the
    // lowest int.
    const Case cases[] = {{"0", 0, false}, {"1000", 1000, false}, {"-1", 0, true}, {"1001", 1000, true},
                          {"65536", 1000, true}, {"-2147483648", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The error text is measured before the case so only the lines this case writes are
        // checked.
        const size_t before = m_CLog.Errors().size();
        Set(convolution, "Num Passes", c.text);
        // The held value is written back to the parameter, not only given to the blur.
        EXPECT_EQ(Get(convolution, "Num Passes"), std::to_string(c.held));
        EXPECT_EQ(convolution->GetBlur().GetPassCount(), c.held);
        Set(blur20, "Num Passes", c.text);
        EXPECT_EQ(Get(blur20, "Num Passes"), std::to_string(c.held));
        EXPECT_EQ(blur20->GetBlur()->GetPassCount(), c.held);
        const std::string written = m_CLog.Errors().substr(before);
        if (c.logged) {
            EXPECT_NE(written.find("[Convolution Blur]: Num Passes " + std::string(c.text) + " is outside 0 to 1000"),
                      std::string::npos)
                << written;
            // For the ps 2.0 blur only the start of its line is matched.
            EXPECT_NE(written.find("[Convolution Blur (ps 2.0)]: Num Passes"), std::string::npos) << written;
        } else {
            EXPECT_EQ(written, "");
        }
    }
    m_CConvolutionFactory.Destroy(convolution);
    m_CBlur20Factory.Destroy(blur20);
}

// A new glare: blending one/one, glare mode with "glare.vsh", no subtract
// colour until a glare parameter changes; the subtract colour is scaled by
// one minus the intensity, its alpha 0. It refuses every connection, and
// its input stays empty.
TEST_F(BlurModifiers, TheGlareSubtractsItsScaledColourAndRefusesInputs) {
    auto* glare = dynamic_cast<CGlareModifier*>(m_CGlareFactory.Create());
    ASSERT_NE(glare, nullptr);
    EXPECT_EQ(glare->GetTypeName(), CKWString("Effects\\Glare"));
    vorlak::HWBlur& blur = glare->GetBlur();
    EXPECT_TRUE(blur.GetGlare());
    EXPECT_TRUE(blur.GetAlphaBlend());
    EXPECT_EQ(blur.GetMaterial()->GetPass(5)->GetShaderName(), CKWString("glare.vsh"));
    EXPECT_EQ(Get(glare, "Source blend mode"), "One");
    EXPECT_EQ(Get(glare, "Dest blend mode"), "One");
    EXPECT_EQ(blur.GetMaterial()->GetBlendMode().source, D3DBLEND_ONE);
    EXPECT_EQ(blur.GetMaterial()->GetBlendMode().destination, D3DBLEND_ONE);
    // The subtract colour packs to 0 until a glare parameter changes.
    EXPECT_EQ(blur.GetSubtractColor().Pack(), 0u);
    EXPECT_EQ(Get(glare, "Glare Intensity"), "0.800000011921");

    // White is stored without the callback; the intensity change that follows applies it.
    Write(glare, "Subtract Col", "4294967295");
    Set(glare, "Glare Intensity", "0.25");
    // Each channel of 1.0 scaled by one minus the intensity: 1 − 0.25 gives 0.75, with alpha
    // forced to 0.
    EXPECT_FLOAT_EQ(blur.GetSubtractColor().r, 0.75f);
    EXPECT_FLOAT_EQ(blur.GetSubtractColor().g, 0.75f);
    EXPECT_FLOAT_EQ(blur.GetSubtractColor().b, 0.75f);
    EXPECT_FLOAT_EQ(blur.GetSubtractColor().a, 0.0f);
    Set(glare, "Left/Right sampling modifier", "3");
    Set(glare, "Up/Down sampling modifier", "4.5");
    EXPECT_FLOAT_EQ(blur.GetSampleScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(blur.GetSampleScaleY(), 4.5f);
    Set(glare, "Shader", "Pixel shader 2.0");
    // In glare mode the shader change keeps "glare.vsh" on pass 5.
    EXPECT_EQ(blur.GetMaterial()->GetPass(5)->GetShaderName(), CKWString("glare.vsh"));

    auto* texture = dynamic_cast<CRenderTextureModifier*>(m_CRenderTextureFactory.Create());
    // The connection throws; the thrown message is captured and compared whole.
    EXPECT_EQ(ThrownMessage([&] { glare->SetInput(0, texture->GetOutput(0)); }),
              "The Glare modifier does not work on rendertextures but the backbuffer. Create a glare modifier and "
              "place it in the timeline down to what level you whish to glare your complexes.");
    EXPECT_EQ(glare->GetInput(0), nullptr);
    EXPECT_EQ(blur.GetInput(), nullptr);
    // The refused connection leaves the texture unpulled and both the modifier's and the blur's
    // input empty.
    EXPECT_FALSE(texture->IsPulled());
    m_CGlareFactory.Destroy(glare);
    m_CRenderTextureFactory.Destroy(texture);
}

// A new ps 2.0 blur: "Full", passes 5, last pass unblended with add, one,
// one; its parameters reach the blur.
TEST_F(BlurModifiers, ThePs20BlursParametersReachTheBlur) {
    auto* modifier = dynamic_cast<CHWBlur20Modifier*>(m_CBlur20Factory.Create());
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->GetTypeName(), CKWString("Effects\\Convolution Blur (ps 2.0)"));
    EXPECT_EQ(modifier->GetOutput(0), static_cast<IModifierData*>(modifier));
    vorlak::HWBlur20* blur = modifier->GetBlur();
    ASSERT_NE(blur, nullptr);
    // The blur object is the modifier's processor and its drawable at once.
    EXPECT_EQ(static_cast<vorlak::EffectFilePostProcessor*>(blur), modifier->GetProcessor());
    EXPECT_EQ(modifier->GetRenderable(), static_cast<vorlak::IAbstractRenderable*>(blur));
    // "Full" is mode 3; "Horizontal" and "Vertical" below give 2 and 1, the same values as the
    // directional blur's types.
    EXPECT_EQ(blur->m_iBlurMode, 3);
    EXPECT_EQ(blur->GetPassCount(), 5);
    EXPECT_FALSE(blur->GetAlphaBlendWithLastPass());
    EXPECT_EQ(blur->GetBlendOperation(), D3DBLENDOP_ADD);
    EXPECT_EQ(blur->GetSourceBlend(), D3DBLEND_ONE);
    EXPECT_EQ(blur->GetDestinationBlend(), D3DBLEND_ONE);

    Set(modifier, "Blur mode", "Horizontal");
    EXPECT_EQ(blur->m_iBlurMode, 2);
    Set(modifier, "Blur mode", "Vertical");
    EXPECT_EQ(blur->m_iBlurMode, 1);
    Set(modifier, "Num Passes", "7");
    EXPECT_EQ(blur->GetPassCount(), 7);
    Set(modifier, "Alpha Blend with last pass", "true");
    EXPECT_TRUE(blur->GetAlphaBlendWithLastPass());
    // Three blend parameters set in a row; each reaches its own value on the blur.
    Set(modifier, "Source Blend", "Src Alpha");
    Set(modifier, "Dest Blend", "Inv Src Alpha");
    Set(modifier, "Blend Op", "Subtract");
    EXPECT_EQ(blur->GetSourceBlend(), D3DBLEND_SRCALPHA);
    EXPECT_EQ(blur->GetDestinationBlend(), D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(blur->GetBlendOperation(), D3DBLENDOP_SUBTRACT);
    m_CBlur20Factory.Destroy(modifier);
}

}  // namespace
