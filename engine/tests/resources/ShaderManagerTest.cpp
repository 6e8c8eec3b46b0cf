/*
 * Checks ShaderManager on the recording device: the built-in table's contents, the shaders
 * CreateAllShaders makes, CreateShaders on a hand-built table, and the blur's shader constants.
 * VertexProgram and PixelProgram build minimal programs with BuildShaderBlob, and Entry wraps them
 * in _sShaderInfo entries that point into the fixture's vectors, so those vectors must outlive
 * CreateShaders. Device constants are read back through the Core's device to see what start-up and
 * SetConstants wrote. TearDown empties the shader manager and removes every texture, including the
 * normalisation cube made at start-up, so the singletons start empty in the next test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "ThrownMessage.h"
#include "d3d9/ShaderBlob.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// The shader manager on the recording device: the built-in table, the
// shaders made from it and their lookups, the blur's constants, and the
// engine's start and end that make and empty the managers.

namespace {

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWString;
using vorlak::_sFXShaderInfo;
using vorlak::_sShaderInfo;
using vorlak::BlurShader;
using vorlak::Shader;
using vorlak::ShaderManager;

// A vertex program for shader model 1.1 that copies position 0 to the output; inputs and outputs
// are usage and index pairs.
std::vector<DWORD> VertexProgram() {
    plat::d3d9::ShaderDesc desc;
    desc.version = vorlak::kVS_1_1;
    desc.inputs = {{D3DDECLUSAGE_POSITION, 0}};
    desc.outputs = {{D3DDECLUSAGE_POSITION, 0}};
    desc.source = "void _entry() { out_POSITION0 = in_POSITION0; }";
    return plat::d3d9::BuildShaderBlob(desc);
}

// A model 2.0 pixel program that writes a constant colour and declares no inputs.
std::vector<DWORD> PixelProgram() {
    plat::d3d9::ShaderDesc desc;
    desc.version = vorlak::kPS_2_0;
    desc.outputs = {{D3DDECLUSAGE_COLOR, 0}};
    desc.source = "void _entry() { out_COLOR0 = vec4(1.0); }";
    return plat::d3d9::BuildShaderBlob(desc);
}

class ShaderManagerTest : public RecordedCoreTest {
protected:
    ShaderManagerTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void TearDown() override {
        Manager().DestroyAll();
        vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
        std::vector<CKWString> names;
        // The names are copied first and removed afterwards, so Remove never changes the map while
        // it is being iterated.
        for (auto entry = textures->GetRessources()->Begin(); entry != textures->GetRessources()->End(); ++entry)
            names.push_back(entry->key);
        for (const CKWString& name : names) textures->Remove(name);
        RecordedCoreTest::TearDown();
    }

    static ShaderManager& Manager() { return *ShaderManager::Instance(); }
    // Reads one four-float register into a vector of exactly that size.
    std::vector<float> VertexConstant(UINT index) const {
        std::vector<float> value(4);
        m_core->m_pDevice->GetVertexShaderConstantF(index, value.data(), 1);
        return value;
    }
    std::vector<float> PixelConstant(UINT index) const {
        std::vector<float> value(4);
        m_core->m_pDevice->GetPixelShaderConstantF(index, value.data(), 1);
        return value;
    }
    // Sizes are in bytes, four per DWORD. An empty pixel name leaves the pixel program pointer and
    // size at the defaults of _sShaderInfo.
    _sShaderInfo Entry(const char* vertex, const char* pixel) {
        _sShaderInfo info;
        info.m_CVertexShaderName = vertex;
        info.m_pVertexShader = m_vertex.data();
        info.m_uiVertexShaderSize = static_cast<UINT>(m_vertex.size() * 4);
        info.m_CPixelShaderName = pixel;
        if (*pixel != '\0') {
            info.m_pPixelShader = m_pixel.data();
            info.m_uiPixelShaderSize = static_cast<UINT>(m_pixel.size() * 4);
        }
        return info;
    }

    // Filled anew for each fixture, so the pointers from Entry stay valid for the whole test.
    std::vector<DWORD> m_vertex = VertexProgram();
    std::vector<DWORD> m_pixel = PixelProgram();
};

// 36 pairs with unique vertex-shader names; 21 have a pixel shader named
// like their vertex shader, each with its shader model; one effect.
TEST_F(ShaderManagerTest, TheBuiltInTableListsEveryPair) {
    const CKWArray<_sShaderInfo> table = ShaderManager::BuildShaderTable();
    ASSERT_EQ(table.Size(), 36u);
    std::set<std::string> vertexNames;
    int pixelShaders = 0, vs20 = 0, ps20 = 0;
    for (unsigned int index = 0; index < table.Size(); ++index) {
        const _sShaderInfo& info = table.At(index);
        const std::string vertex = Text(info.m_CVertexShaderName);
        vertexNames.insert(vertex);
        // ends_with needs C++20.
        ASSERT_TRUE(vertex.ends_with(".vsh")) << vertex;
        EXPECT_TRUE(info.m_dwVertexShaderModel == vorlak::kVS_1_1 || info.m_dwVertexShaderModel == vorlak::kVS_2_0);
        // The comparison adds 1 for each model 2.0 vertex shader.
        vs20 += info.m_dwVertexShaderModel == vorlak::kVS_2_0;
        if (info.m_CPixelShaderName.IsEmpty()) {
            EXPECT_EQ(info.m_dwPixelShaderModel, 0u) << vertex;
            EXPECT_EQ(info.m_pPixelShader, nullptr) << vertex;
            continue;
        }
        ++pixelShaders;
        // The pixel name is the vertex name with ".vsh" replaced: "blur20.vsh" drops its last four
        // characters and becomes "blur20.psh".
        EXPECT_EQ(Text(info.m_CPixelShaderName), vertex.substr(0, vertex.size() - 4) + ".psh");
        EXPECT_TRUE(info.m_dwPixelShaderModel == vorlak::kPS_1_1 || info.m_dwPixelShaderModel == vorlak::kPS_2_0);
        ps20 += info.m_dwPixelShaderModel == vorlak::kPS_2_0;
    }
    // 36 distinct names for 36 entries proves that no vertex name repeats.
    EXPECT_EQ(vertexNames.size(), 36u);
    EXPECT_EQ(pixelShaders, 21);
    EXPECT_EQ(vs20, 9);
    EXPECT_EQ(ps20, 8);
    struct Spot {
        unsigned int index;
        const char* vertex;
        DWORD vertexModel;
        DWORD pixelModel;
    };
    // Index and model are checked together, so the table's order matters; a pixel model of 0 marks
    // a pair without pixel shader.
    const Spot spots[] = {
        {0, "bump_specular.vsh", vorlak::kVS_1_1, vorlak::kPS_1_1},
        {6, "blur20.vsh", vorlak::kVS_1_1, vorlak::kPS_2_0},
        {4, "amb_diffuse_skinned.vsh", vorlak::kVS_2_0, 0},
        {30, "blur.vsh", vorlak::kVS_1_1, vorlak::kPS_1_1},
        {33, "amb_diffuse_4_lights_no_tex.vsh", vorlak::kVS_1_1, 0},
        {34, "amb_diffuse_perpixel_skinned.vsh", vorlak::kVS_2_0, vorlak::kPS_2_0},
        {35, "amb_diffuse_perpixel_tex_skinned.vsh", vorlak::kVS_2_0, vorlak::kPS_2_0},
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(Text(table.At(spot.index).m_CVertexShaderName), spot.vertex);
        EXPECT_EQ(table.At(spot.index).m_dwVertexShaderModel, spot.vertexModel) << spot.vertex;
        EXPECT_EQ(table.At(spot.index).m_dwPixelShaderModel, spot.pixelModel) << spot.vertex;
    }
    const CKWArray<_sFXShaderInfo> effects = ShaderManager::BuildFXShaderTable();
    ASSERT_EQ(effects.Size(), 1u);
    EXPECT_EQ(Text(effects.At(0).m_CName), "StdMatFX.fx");
}

// After start-up every pair is there by its vertex-shader name in any
// case, the blur pair as a blur; the lighting pairs by light count; the
// normalisation cube and the standard constants are set.
TEST_F(ShaderManagerTest, MakesEveryPairAndFindsThemByName) {
    Manager().CreateAllShaders();
    EXPECT_EQ(Manager().GetShaders()->Size(), 36u);
    // Only blur.vsh is made as a BlurShader; blur20.vsh is a plain Shader despite its name.
    EXPECT_NE(dynamic_cast<BlurShader*>(Manager().GetShader("blur.vsh")), nullptr);
    Shader* blur20 = Manager().GetShader("BLUR20.VSH");
    ASSERT_NE(blur20, nullptr);
    EXPECT_EQ(dynamic_cast<BlurShader*>(blur20), nullptr);
    EXPECT_EQ(Text(blur20->m_CVertexShaderName), "blur20.vsh");
    EXPECT_EQ(Text(blur20->m_CPixelShaderName), "blur20.psh");
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors();

    EXPECT_EQ(Manager().GetShader("bump_specular_skinned.vsh"), nullptr);
    // Exact equality: the earlier lookups logged nothing, and this miss logs one line ending in
    // CRLF.
    EXPECT_EQ(m_log.Errors(), "[vorlak][shadermanager]: Couldn't find requested shader bump_specular_skinned.vsh\r\n");

    // Zero lights returns null, while 6 and more throw, as the loop below shows.
    EXPECT_EQ(Manager().GetDiffuseShader(0), nullptr);
    const char* lit[] = {"amb_diffuse_1_light.vsh", "amb_diffuse_2_lights.vsh", "amb_diffuse_3_lights.vsh",
                         "amb_diffuse_4_lights.vsh", "amb_diffuse_5_lights.vsh"};
    for (unsigned int lights = 1; lights <= 5; ++lights) {
        Shader* shader = Manager().GetDiffuseShader(lights);
        ASSERT_NE(shader, nullptr) << lights;
        EXPECT_EQ(Text(shader->m_CVertexShaderName), lit[lights - 1]);
    }
    for (unsigned int lights : {6u, 1000u})
        EXPECT_EQ(ThrownMessage([&] { Manager().GetDiffuseShader(lights); }),
                  "[vorlak][shadermanager]: Unknown diffuse shader requested...")
            << lights;

    // Looked up in mixed case, since texture names match regardless of case.
    auto* cube =
        dynamic_cast<vorlak::CubeTexture*>(vorlak::TextureManager::Instance()->Get("VorLakNormalizationCuBemap"));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->m_iReflectionCoordinates, 1);
    EXPECT_NE(cube->GetD3DTexture(), nullptr);
    // Start-up fills vertex registers 12, 13 and 14 with 1, 0.5 and 0 in all four components.
    EXPECT_EQ(VertexConstant(12), std::vector<float>(4, 1.0f));
    EXPECT_EQ(VertexConstant(13), std::vector<float>(4, 0.5f));
    EXPECT_EQ(VertexConstant(14), std::vector<float>(4, 0.0f));
}

// Pairs with programs get their device shaders, those without a pixel
// shader none; a name met twice keeps the first pair; a program the device
// refuses leaves the pair registered without device shader; effects
// without data are left out.
TEST_F(ShaderManagerTest, MakesTheDeviceShadersOfTheGivenTable) {
    CKWArray<_sShaderInfo> table;
    table.PushBack(Entry("lit.vsh", "lit.psh"));
    table.PushBack(Entry("plain.vsh", ""));
    // A duplicate of lit.vsh regardless of case; it is dropped, but its vertex shader is still
    // created, which makes five CreateVertexShader calls.
    table.PushBack(Entry("LIT.VSH", ""));
    table.PushBack(Entry("refused.vsh", "refused.psh"));
    _sShaderInfo unnamedPixel = Entry("half.vsh", "half.psh");
    // Keeps the pixel name but has no program, so the pair ends up without a pixel shader.
    unnamedPixel.m_pPixelShader = nullptr;
    table.PushBack(unnamedPixel);
    CKWArray<_sFXShaderInfo> effects;
    static const char kEffect[] = "technique t {}";
    // sizeof includes the terminating zero; the effect keeps this pointer, as 638 checks, so the
    // data must be static.
    effects.PushBack(_sFXShaderInfo{"own.fx", kEffect, sizeof kEffect});
    // No data, so this effect is not registered.
    effects.PushBack(_sFXShaderInfo{"absent.fx", nullptr, 0});
    // The fourth CreateVertexShader, that of refused.vsh, fails; its pixel shader is still made.
    m_recorder->FailCall("CreateVertexShader", 4, E_FAIL);

    Manager().CreateShaders(table, effects);

    // lit, plain, refused and half remain; the LIT.VSH duplicate is dropped.
    EXPECT_EQ(Manager().GetShaders()->Size(), 4u);
    Shader* lit = Manager().GetShader("lit.vsh");
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->m_bHasPixelShader);
    EXPECT_NE(lit->m_pVertexShader, nullptr);
    EXPECT_NE(lit->m_pPixelShader, nullptr);
    Shader* plain = Manager().GetShader("plain.vsh");
    EXPECT_FALSE(plain->m_bHasPixelShader);
    EXPECT_NE(plain->m_pVertexShader, nullptr);
    EXPECT_EQ(plain->m_pPixelShader, nullptr);
    Shader* refused = Manager().GetShader("refused.vsh");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->m_pVertexShader, nullptr);
    EXPECT_NE(refused->m_pPixelShader, nullptr);
    Shader* half = Manager().GetShader("half.vsh");
    EXPECT_FALSE(half->m_bHasPixelShader);
    EXPECT_EQ(half->m_pPixelShader, nullptr);
    EXPECT_THAT(m_log.Errors(),
                testing::HasSubstr("[vorlak][shadermanager]: Double registered shader detected, using originally "
                                   "registered one. Check the code, this should not happen\n"));
    EXPECT_THAT(m_log.Errors(), testing::HasSubstr("KWCreateVertexShader"));
    EXPECT_EQ(m_recorder->CallsOf("CreateVertexShader").size(), 5u);
    EXPECT_EQ(m_recorder->CallsOf("CreatePixelShader").size(), 2u);

    ASSERT_EQ(Manager().GetFXShaders()->Size(), 1u);
    vorlak::fx::FXShader* effect = Manager().GetFXShaders()->Lookup("OWN.FX");
    EXPECT_EQ(effect->m_pData, kEffect);
    EXPECT_EQ(effect->m_uiSize, sizeof kEffect);

    // A stage naming the pair sets its device shaders; one without a pixel
    // shader sets none.
    m_recorder->Clear();
    vorlak::ShaderStage stage;
    // Mixed case still finds the lit pair.
    stage.SetShaderName("Lit.vsh");
    stage.ApplyShaders();
    stage.SetShaderName("plain.vsh");
    stage.ApplyShaders();
    // Only the shader calls are compared; the pair without pixel shader sets a null one.
    EXPECT_THAT(Calls({"SetVertexShader", "SetPixelShader"}),
                testing::ElementsAre("SetVertexShader(" + Id(lit->m_pVertexShader) + ")",
                                     "SetPixelShader(" + Id(lit->m_pPixelShader) + ")",
                                     "SetVertexShader(" + Id(plain->m_pVertexShader) + ")", "SetPixelShader(null)"));

    Manager().DestroyAll();
    EXPECT_EQ(Manager().GetShaders()->Size(), 0u);
    EXPECT_EQ(Manager().GetFXShaders()->Size(), 0u);
}

// The blur's four taps straddle the texel centre along its axis; the
// projection, the weights and the colour follow.
TEST_F(ShaderManagerTest, TheBlurSetsItsTapsWeightsAndColour) {
    // Takes the back buffer's size; the size is then fixed at 1024 by 768 so the texel sizes are
    // exact.
    BlurShader blur(Entry("blur.vsh", "blur.psh"));
    EXPECT_EQ(blur.m_fRenderWidth, static_cast<float>(m_core->m_uiBackBufferWidth));
    EXPECT_EQ(blur.m_fRenderHeight, static_cast<float>(m_core->m_uiBackBufferHeight));
    blur.m_fRenderWidth = 1024.0f;
    blur.m_fRenderHeight = 768.0f;
    vorlak::Matrix projection;
    // Elements 0.5 to 15.5 in row order, so each projection register can be matched element by
    // element.
    for (int i = 0; i < 16; ++i) (&projection._11)[i] = static_cast<float>(i) + 0.5f;
    m_core->SetProjectionTransform(projection);
    // One texel in each direction, and half of it for the texel centre.
    const float tx = 1.0f / 1024.0f, ty = 1.0f / 768.0f, hx = tx / 2.0f, hy = ty / 2.0f;

    struct Case {
        int direction;
        float horizontalSpread, verticalSpread;
        std::vector<std::vector<float>> taps;
    };
    // Tap k of four sits at the half-texel centre plus or minus (n + spread) texels along the
    // axis, with n 1 or 2 and the spread given in texels: direction 0 with spread 1 puts tap 0 at
    // hx - tx - tx. Direction 1 uses only the vertical spread; its horizontal 3 has no effect.
    const Case cases[] = {
        {0, 1.0f, 1.0f,
         {{hx - tx - tx, hy, 0, 0},
          {hx - 2 * tx - tx, hy, 0, 0},
          {hx + tx + tx, hy, 0, 0},
          {hx + 2 * tx + tx, hy, 0, 0}}},
        {1, 3.0f, 2.0f,
         {{hx, hy - ty - 2 * ty, 0, 0},
          {hx, hy - 2 * ty - 2 * ty, 0, 0},
          {hx, hy + ty + 2 * ty, 0, 0},
          {hx, hy + 2 * ty + 2 * ty, 0, 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.direction);
        blur.m_iDirection = test.direction;
        blur.m_fHorizontalSpread = test.horizontalSpread;
        blur.m_fVerticalSpread = test.verticalSpread;
        blur.m_fWeights[2] = 0.125f;
        blur.m_CColor = vorlak::Color(0.5f, 0.25f, 0.75f, 1.0f);
        blur.SetConstants();
        for (UINT tap = 0; tap < 4; ++tap)
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(VertexConstant(tap)[c], test.taps[tap][c]) << tap << c;
        // Registers 4 to 7 hold the projection's rows as set, unchanged.
        for (UINT row = 0; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(VertexConstant(4 + row)[c], (&projection._11)[row * 4 + c]) << row << c;
        // Pixel register 2 carries m_fWeights[2], register 4 the colour; registers 0 and 3 read
        // 0.25 in both cases.
        EXPECT_EQ(PixelConstant(0), std::vector<float>(4, 0.25f));
        EXPECT_EQ(PixelConstant(2), std::vector<float>(4, 0.125f));
        EXPECT_EQ(PixelConstant(3), std::vector<float>(4, 0.25f));
        EXPECT_EQ(PixelConstant(4), (std::vector<float>{0.5f, 0.25f, 0.75f, 1.0f}));
    }
    // Direction 1 leaves tap 0 at the texel centre on x.
    EXPECT_FLOAT_EQ(VertexConstant(0)[0], hx);
    blur.m_iDirection = 0;
    blur.m_fHorizontalSpread = 1.0f;
    blur.SetConstants();
    // Back to direction 0 with spread 1: 1/2048 - 2/1024 is hx - tx - tx.
    EXPECT_FLOAT_EQ(VertexConstant(0)[0], 1.0f / 2048.0f - 2.0f / 1024.0f);
}

}  // namespace
