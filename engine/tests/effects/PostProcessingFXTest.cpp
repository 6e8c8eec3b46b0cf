/*
 * Tests the effect-file post processor against the recording device. The fixture serves two effect
 * sources from an in-memory archive, and each test builds a processor for 800 by 600 and often
 * loads one of them by name. Tests that render do so between KWBeginRender and EndRender, then
 * read back either the effect's parameters through Float or the recorded device calls through
 * Calls. m_processor, m_input and m_archive are per-test state that TearDown releases in a fixed
 * order.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "Data/CKWException.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "TextureManagerTestSupport.h"
#include "effects/Mixer.h"
#include "effects/PostProcessingFX.h"
#include "fx/FXMaterial.h"
#include "resources/RenderTarget.h"
#include "resources/TextureManager.h"

// The post processors on the recording device: the input's sizes handed to
// the effect, the required input parameter, the scratch target following
// the back buffer, the draw sequence of a pass, and a refused quad.

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vorlak::EffectFilePostProcessor;
using vorlak::RenderTarget;

// Two techniques with different pass counts: First has two passes and Second has one, so choosing
// technique 0, 1 or 2 gives 2, 1 or 0 draws. The shader reads every size and offset parameter that
// the tests query.
const char kSizes[] = R"FX(
texture INPUT_TEXTURE;
float INPUT_TEXTURE_SIZE_X;
float INPUT_TEXTURE_SIZE_Y;
float INPUT_TEXTURE_TEXEL_OFFSET_X;
float INPUT_TEXTURE_TEXEL_OFFSET_Y;
float VIEWPORT_OFFSET_X;
float VIEWPORT_OFFSET_Y;
sampler2D Input = sampler_state { Texture = <INPUT_TEXTURE>; };
float4 PS(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(Input, uv) * INPUT_TEXTURE_SIZE_X * INPUT_TEXTURE_SIZE_Y * INPUT_TEXTURE_TEXEL_OFFSET_X *
           INPUT_TEXTURE_TEXEL_OFFSET_Y * VIEWPORT_OFFSET_X * VIEWPORT_OFFSET_Y;
}
technique First { pass P0 { PixelShader = compile ps_2_0 PS(); } pass P1 { PixelShader = compile ps_2_0 PS(); } }
technique Second { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)FX";

// This effect has no INPUT_TEXTURE parameter, so a loaded processor refuses any non-null input. It
// has one technique with one pass.
const char kNoInput[] =
    "float4 PS() : COLOR { return 1; }\n"
    "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";

class PostProcessingFXTest : public RecordedCoreTest {
protected:
    PostProcessingFXTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    void SetUp() override {
        RecordedCoreTest::SetUp();
        // The sources are stored under the names that LoadEffect asks for; the archive bytes are
        // kept in m_archive for the rest of the test.
        ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"sizes.fx", kSizes}, {"plain.fx", kNoInput}},
                         m_archive);
    }
    void TearDown() override {
        // The processor is released before the input target it was given, and both go before the
        // textures are removed.
        m_processor.reset();
        m_input.reset();
        RemoveAllTextures();
        // Puts the stream dispatcher back to plain files, so later tests do not read from this
        // test's archive.
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    // Reads a float parameter of the loaded effect; it needs m_processor with an effect. If
    // GetFloat fails, the failure is reported with the name and -1 comes back.
    float Float(const char* name) {
        ID3DXEffect* effect = m_processor->GetFXMaterial()->GetEffect();
        float value = -1;
        EXPECT_EQ(effect->GetFloat(effect->GetParameterByName(nullptr, name), &value), S_OK) << name;
        return value;
    }

    std::vector<uint8_t> m_archive;
    std::unique_ptr<RenderTarget> m_input;
    std::unique_ptr<EffectFilePostProcessor> m_processor;
};

// With a 640 by 480 input, the effect sees sizes 640 and 480 and texel offsets 1/640 and 1/480.
// The viewport offsets are one over the core's viewport size, computed in double and then cast.
// The input's texture is bound and set to clamp addressing.
TEST_F(PostProcessingFXTest, TheEffectGetsTheInputAndItsSizes) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    m_processor->LoadEffect("sizes.fx");
    m_input = std::make_unique<RenderTarget>("input", 640, 480, false, false);
    m_processor->SetInput(m_input.get());
    m_core->KWBeginRender(false);
    m_processor->Render(0.0f);
    m_core->EndRender(nullptr, false);
    EXPECT_EQ(Float("INPUT_TEXTURE_SIZE_X"), 640.0f);
    EXPECT_EQ(Float("INPUT_TEXTURE_SIZE_Y"), 480.0f);
    EXPECT_EQ(Float("INPUT_TEXTURE_TEXEL_OFFSET_X"), 1.0f / 640.0f);
    EXPECT_EQ(Float("INPUT_TEXTURE_TEXEL_OFFSET_Y"), 1.0f / 480.0f);
    EXPECT_EQ(Float("VIEWPORT_OFFSET_X"), static_cast<float>(1.0 / m_core->m_uiViewportWidth));
    EXPECT_EQ(Float("VIEWPORT_OFFSET_Y"), static_cast<float>(1.0 / m_core->m_uiViewportHeight));
    ID3DXEffect* effect = m_processor->GetFXMaterial()->GetEffect();
    IDirect3DBaseTexture9* bound = nullptr;
    effect->GetTexture(effect->GetParameterByName(nullptr, "INPUT_TEXTURE"), &bound);
    EXPECT_EQ(bound, m_input->GetTexture()->GetD3DTexture());
    EXPECT_EQ(m_input->GetTexture()->m_eAddressMode, D3DTADDRESS_CLAMP);
    // Each of the technique's two passes draws the quad once.
    EXPECT_THAT(Calls({"DrawPrimitive"}), ElementsAre("DrawPrimitive(5,0,2)", "DrawPrimitive(5,0,2)"));
}

// A pass draws the quad from stream 0 with its vertex format, depth
// writes off, after the effect's changes were committed to the device.
TEST_F(PostProcessingFXTest, APassDrawsTheQuadWithDepthWritesOff) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    m_processor->LoadEffect("plain.fx");
    m_core->KWBeginRender(false);
    // Cleared after KWBeginRender, so only the calls made by this Render are checked.
    m_recorder->Clear();
    m_processor->Render(0.0f);
    const std::vector<std::string> calls =
        Calls({"SetStreamSource", "SetFVF", "SetRenderState", "SetPixelShader", "DrawPrimitive"});
    // Gives the position of the first exact match, or calls.size() if there is none. A missing
    // call therefore lands after draw and fails its EXPECT_LT.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto draw = at("DrawPrimitive(5,0,2)");
    ASSERT_LT(draw, static_cast<long>(calls.size()));
    EXPECT_LT(at("SetStreamSource(0," + Id(m_processor->GetQuad()) + ",0,24)"), draw);
    EXPECT_LT(at("SetFVF(322)"), draw);
    EXPECT_LT(at("SetRenderState(14,0)"), draw);
    // The pixel shader may be any recorded object; rfind at position 0 tests only the
    // "SetPixelShader(#" prefix.
    const auto shader = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.rfind("SetPixelShader(#", 0) == 0; });
    EXPECT_LT(shader - calls.begin(), draw);
    m_core->EndRender(nullptr, false);
}

// The technique chosen is the one drawn; one beyond the effect's draws
// nothing.
TEST_F(PostProcessingFXTest, TheChosenTechniqueIsDrawnAndOneOutOfRangeDrawsNothing) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    m_processor->LoadEffect("sizes.fx");
    struct Case {
        unsigned int technique;
        size_t draws;
    };
    // The recorder is cleared for each case, so every case counts only the draws of its own
    // technique.
    for (const Case& test : {Case{0, 2}, Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(test.technique);
        m_recorder->Clear();
        m_processor->SetTechnique(test.technique);
        m_core->KWBeginRender(false);
        m_processor->Render(0.0f);
        m_core->EndRender(nullptr, false);
        EXPECT_EQ(Calls({"DrawPrimitive"}).size(), test.draws);
    }
}

TEST_F(PostProcessingFXTest, AnEffectWithoutTheInputParameterRefusesAnInputOnly) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    m_input = std::make_unique<RenderTarget>("input", 64, 64, false, false);
    // Not loaded: the input is only stored.
    m_processor->SetInput(m_input.get());
    m_processor->LoadEffect("plain.fx");
    // Once the effect is loaded, the same input is refused with a CKWException, while nullptr is
    // still accepted.
    try {
        m_processor->SetInput(m_input.get());
        ADD_FAILURE() << "no exception";
    } catch (const CKWException& exception) {
        EXPECT_STREQ(exception.GetMessage(),
                     "Unexpected: FX postprocessor could not find needed parameter \"INPUT TEXTURE\" on effect.");
    }
    EXPECT_NO_THROW(m_processor->SetInput(nullptr));
}

TEST_F(PostProcessingFXTest, TheScratchTargetFollowsTheBackBufferWhenAsked) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    // Slot 0 of the core's render targets is compared as the back buffer.
    const vorlak::RenderTargetSlot* backBuffer = m_core->m_CRenderTargets[0].get();
    // Right after construction, the scratch target already has the back buffer's size rather than
    // the 800 by 600 given to the constructor.
    RenderTarget* scratch = m_processor->GetScratchTarget();
    EXPECT_EQ(scratch->GetWidth(), backBuffer->m_uiWidth);
    EXPECT_EQ(scratch->GetHeight(), backBuffer->m_uiHeight);
    m_processor->CreateScratchTarget(800, 600);
    EXPECT_EQ(m_processor->GetScratchTarget()->GetWidth(), 800u);
    // Brings the scratch target from 800 wide back to the back buffer's size.
    m_processor->UpdateScratchSize();
    scratch = m_processor->GetScratchTarget();
    EXPECT_EQ(scratch->GetWidth(), backBuffer->m_uiWidth);
    EXPECT_EQ(scratch->GetHeight(), backBuffer->m_uiHeight);
    m_recorder->Clear();
    // The size is unchanged this time, so the same target is kept and no CreateTexture is
    // recorded.
    m_processor->UpdateScratchSize();
    EXPECT_EQ(m_processor->GetScratchTarget(), scratch);
    EXPECT_THAT(Calls({"CreateTexture"}), ElementsAre());
}

// Without an input every render copies the current viewport first.
TEST_F(PostProcessingFXTest, WithoutInputEachRenderCopiesTheViewport) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    m_processor->LoadEffect("sizes.fx");
    m_core->KWBeginRender(false);
    m_processor->Render(0.0f);
    m_processor->Render(0.0f);
    m_core->EndRender(nullptr, false);
    // One StretchRect for each Render. Afterwards the input size seen by the effect is the scratch
    // target's width, which shows the copy went into the scratch target.
    const std::vector<std::string> copies = Calls({"StretchRect"});
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(Float("INPUT_TEXTURE_SIZE_X"), static_cast<float>(m_processor->GetScratchTarget()->GetWidth()));
}

// A quad the device refuses is never locked, is logged once, and nothing
// is drawn.
TEST_F(PostProcessingFXTest, ARefusedQuadIsNotFilledAndNothingIsDrawn) {
    // Only the first CreateVertexBuffer fails, which is the one the constructor makes for its
    // quad.
    m_recorder->FailCall("CreateVertexBuffer", 1, D3DERR_OUTOFVIDEOMEMORY);
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    EXPECT_EQ(m_processor->GetQuad(), nullptr);
    EXPECT_THAT(m_log.Errors(), HasSubstr("[vorlak][postprocessingfx]: Could not create the vertex buffer"));
    // No Lock is recorded, so the constructor does not try to fill the missing quad.
    EXPECT_THAT(Calls({"Lock"}), ElementsAre());
    m_processor->LoadEffect("sizes.fx");
    m_core->KWBeginRender(false);
    m_processor->Render(0.0f);
    m_core->EndRender(nullptr, false);
    // Even with an effect loaded, a processor without a quad draws nothing.
    EXPECT_THAT(Calls({"DrawPrimitive"}), ElementsAre());
}

// A drawn post processor's and mixer's screen quads leave the Core's stream
// caches when their effects go, so that no later buffer is taken for them.
TEST_F(PostProcessingFXTest, DrawnQuadsLeaveTheStreamCachesWithTheirEffects) {
    m_processor = std::make_unique<EffectFilePostProcessor>(800, 600);
    m_processor->LoadEffect("plain.fx");
    auto mixer = std::make_unique<vorlak::Mixer>();
    const IDirect3DVertexBuffer9* quads[] = {m_processor->GetQuad(), mixer->GetQuad()};
    ASSERT_NE(quads[0], nullptr);
    ASSERT_NE(quads[1], nullptr);
    m_core->KWBeginRender(false);
    m_processor->Render(0.0f);
    // After Render, the processor's quad is the buffer applied on stream 0.
    EXPECT_EQ(m_core->m_pAppliedVertexBuffers[0], quads[0]);
    // The mixer's quad is set for the next draw.
    m_core->SetStreamSource(0, mixer->GetQuad(), sizeof(vorlak::Mixer::QuadVertex));
    m_core->EndRender(nullptr, false);
    m_processor.reset();
    mixer.reset();
    // Both cache slots for stream 0 are checked against both quads after their owners are gone.
    for (const IDirect3DVertexBuffer9* quad : quads) {
        EXPECT_NE(m_core->m_pAppliedVertexBuffers[0], quad);
        EXPECT_NE(m_core->m_pCurrentVertexBuffers[0], quad);
    }
}

}  // namespace
