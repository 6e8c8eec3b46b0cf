/*
 * Checks ShaderStage on the recording device by reading state back from it. Apply runs
 * ApplyTextures, ApplyShaders and ApplyStageStates and then CommitStates, so the Core's buffered
 * states reach the device before StageState, SamplerState and BoundTexture read them. Registered
 * makes 8 by 8 textures through the TextureManager, and TearDown removes every texture and shader
 * again. The record cases build bytes with RecordBuilder, read them with Deserialize and compare
 * Serialize's output from a KeptOStream.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "RecordTestSupport.h"
#include "ThrownMessage.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// Shader stages on the recording device: the textures, coordinate sets,
// sampler and stage states and shader pair a pass sets, the layers it names,
// and its record.

namespace {

using Kabelwurm::Data::CKWString;
using vorlak::ShaderStage;

class ShaderStageTest : public RecordedCoreTest {
protected:
    ShaderStageTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void TearDown() override {
        vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
        std::vector<CKWString> names;
        for (auto entry = textures->GetRessources()->Begin(); entry != textures->GetRessources()->End(); ++entry)
            names.push_back(entry->key);
        for (const CKWString& name : names) textures->Remove(name);
        vorlak::ShaderManager::Instance()->DestroyAll();
        RecordedCoreTest::TearDown();
    }

    // An empty texture registered under the name.
    vorlak::ITexture* Registered(const char* name) {
        EXPECT_TRUE(vorlak::TextureManager::Instance()->CreateTexture(name, 8, 8));
        // Null if the registered resource is not an ITexture.
        return dynamic_cast<vorlak::ITexture*>(vorlak::TextureManager::Instance()->Get(name));
    }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
        // Preset, so a getter that writes nothing returns this value rather than 0.
        DWORD value = 0xDEADBEEF;
        m_core->m_pDevice->GetTextureStageState(stage, type, &value);
        return value;
    }
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
        DWORD value = 0xDEADBEEF;
        m_core->m_pDevice->GetSamplerState(sampler, type, &value);
        return value;
    }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const {
        IDirect3DBaseTexture9* texture = nullptr;
        m_core->m_pDevice->GetTexture(stage, &texture);
        // GetTexture adds a reference, which is dropped at once; the pointer is only compared.
        if (texture != nullptr) texture->Release();
        return texture;
    }
    void Apply(ShaderStage& stage) {
        stage.ApplyTextures();
        stage.ApplyShaders();
        stage.ApplyStageStates();
        // Without this, states set through the Core would stay buffered and never reach the
        // device.
        m_core->CommitStates();
    }
};

// A new stage binds no texture and turns every stage off.
TEST_F(ShaderStageTest, ANewStageTurnsEveryStageOff) {
    vorlak::ITexture* texture = Registered("t.png");
    // All eight stages are filled beforehand, so the checks show that the new stage turns each of
    // them off.
    for (DWORD stage = 0; stage < 8; ++stage) {
        m_core->SetTexture(stage, texture->GetD3DTexture());
        m_core->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
        m_core->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_ADD);
    }
    m_core->CommitStates();
    // Dropping the set-up calls leaves only those made by Apply.
    m_recorder->Clear();
    ShaderStage stage;
    Apply(stage);
    for (DWORD index = 0; index < 8; ++index) {
        EXPECT_EQ(StageState(index, D3DTSS_COLOROP), DWORD{D3DTOP_DISABLE}) << index;
        EXPECT_EQ(StageState(index, D3DTSS_ALPHAOP), DWORD{D3DTOP_DISABLE}) << index;
        EXPECT_EQ(BoundTexture(index), nullptr) << index;
    }
    EXPECT_THAT(Calls({"SetVertexShader", "SetPixelShader"}),
                testing::ElementsAre("SetVertexShader(null)", "SetPixelShader(null)"));
}

// Each layer binds its texture with its coordinate set and sampler states;
// a cube texture drawn without shaders takes reflection vectors.
TEST_F(ShaderStageTest, LayersBindTheirTexturesAndSamplerStates) {
    struct Case {
        const char* what;
        bool shader;
        DWORD cubeCoordinates;
    };
    // Without shaders, a cube's coordinate index joins the camera-space reflection flag with its
    // m_iReflectionCoordinates of 1; with shaders it is 0.
    const Case cases[] = {{"without shader", false, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1},
                          {"with shader", true, 0}};
    auto cube = std::make_unique<vorlak::CubeTexture>("sky.dds", 16);
    cube->m_iReflectionCoordinates = 1;
    vorlak::ITexture* flat = Registered("flat.png");
    flat->m_eAddressMode = D3DTADDRESS_CLAMP;
    flat->SetMinFilter(D3DTEXF_POINT);
    flat->SetMagFilter(D3DTEXF_POINT);
    // The unique_ptr holds the cube until it is registered; after that the manager has it, and
    // TearDown's Remove deletes it.
    vorlak::TextureManager::Instance()->Register(cube.get(), false);
    vorlak::CubeTexture* sky = cube.release();

    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ShaderStage stage;
        // 1 for a texture the manager knows, 0 for an unknown one, whose layer binds nothing.
        EXPECT_EQ(stage.SetTexture(0, "sky.dds"), 1);
        EXPECT_EQ(stage.SetTexture(2, "flat.png"), 1);
        EXPECT_EQ(stage.SetTexture(1, "missing.png"), 0);
        if (test.shader) stage.SetShaderName("diffuse.vsh");
        stage.SetColorOperation(1, {D3DTOP_ADD, D3DTA_SPECULAR, D3DTA_TFACTOR, 0});
        stage.SetLayerAlphaOperation(1, {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_CURRENT, 0});
        // Set beforehand, to show that applying the layer resets the transform flags to disabled.
        m_core->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        m_core->CommitStates();
        Apply(stage);

        EXPECT_EQ(BoundTexture(0), sky->GetD3DTexture());
        EXPECT_EQ(BoundTexture(1), nullptr);
        EXPECT_EQ(BoundTexture(2), flat->GetD3DTexture());
        EXPECT_EQ(StageState(0, D3DTSS_TEXCOORDINDEX), test.cubeCoordinates);
        EXPECT_EQ(StageState(2, D3DTSS_TEXCOORDINDEX), 2u);
        EXPECT_EQ(StageState(2, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD{D3DTTFF_DISABLE});
        EXPECT_EQ(SamplerState(2, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_CLAMP});
        EXPECT_EQ(SamplerState(2, D3DSAMP_ADDRESSV), DWORD{D3DTADDRESS_CLAMP});
        EXPECT_EQ(SamplerState(2, D3DSAMP_MINFILTER), DWORD{D3DTEXF_POINT});
        EXPECT_EQ(SamplerState(2, D3DSAMP_MAGFILTER), DWORD{D3DTEXF_POINT});
        EXPECT_EQ(SamplerState(2, D3DSAMP_MIPFILTER), DWORD{D3DTEXF_LINEAR});
        // Values not set on the flat texture come out as a 4 for anisotropy and a linear mip
        // filter; the sky keeps an anisotropic min filter.
        EXPECT_EQ(SamplerState(2, D3DSAMP_MAXANISOTROPY), 4u);
        EXPECT_EQ(SamplerState(0, D3DSAMP_MINFILTER), DWORD{D3DTEXF_ANISOTROPIC});
        // Layers modulate whatever colour operation they hold.
        EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD{D3DTOP_MODULATE});
        EXPECT_EQ(StageState(1, D3DTSS_COLORARG1), DWORD{D3DTA_SPECULAR});
        EXPECT_EQ(StageState(1, D3DTSS_COLORARG2), DWORD{D3DTA_TFACTOR});
        EXPECT_EQ(StageState(1, D3DTSS_ALPHAOP), DWORD{D3DTOP_SUBTRACT});
        EXPECT_EQ(StageState(1, D3DTSS_ALPHAARG2), DWORD{D3DTA_CURRENT});
        EXPECT_EQ(StageState(0, D3DTSS_ALPHAARG1), DWORD{D3DTA_CURRENT});
        EXPECT_EQ(StageState(3, D3DTSS_COLOROP), DWORD{D3DTOP_DISABLE});
    }
}

// Naming a layer grows the layer count; names outside the layers throw.
TEST_F(ShaderStageTest, NamingALayerGrowsTheLayers) {
    ShaderStage stage;
    // Naming layer 3 creates layers 0 to 3 even though no texture is found, and only layer 3 is
    // named.
    EXPECT_EQ(stage.SetTexture(3, "far.png"), 0);
    EXPECT_EQ(stage.GetLayerCount(), 4);
    EXPECT_EQ(stage.GetNamedTextureCount(), 1);
    for (int layer = 0; layer < 3; ++layer) EXPECT_TRUE(stage.GetTextureName(layer).IsEmpty()) << layer;
    EXPECT_EQ(std::string(stage.GetTextureName(3).GetText()), "far.png");
    // Renaming a named layer keeps the count of named textures.
    stage.SetTexture(3, "near.png");
    EXPECT_EQ(stage.GetNamedTextureCount(), 1);
    // Layer 8 is past the eight layers, 0 to 7: it returns 0 without throwing, and the count stays
    // at 4.
    EXPECT_EQ(stage.SetTexture(8, "out.png"), 0);
    EXPECT_EQ(stage.GetLayerCount(), 4);
    // Reading a name outside 0 to count-1 throws, for 4 as for -1.
    for (int layer : {4, -1})
        EXPECT_EQ(ThrownMessage([&] { stage.GetTextureName(layer); }),
                  "[vorlak][ShaderStage]: Layer to high or to low!")
            << layer;
}

// A shader name the manager does not know is logged and draws without
// shaders.
TEST_F(ShaderStageTest, AnUnknownShaderIsLoggedAndClearsTheShaders) {
    ShaderStage stage;
    stage.SetShaderName("nowhere.vsh");
    stage.ApplyShaders();
    EXPECT_NE(m_log.Errors().find("[vorlak][shadermanager]: Couldn't find requested shader nowhere.vsh\r\n"),
              std::string::npos);
    EXPECT_THAT(Calls({"SetVertexShader", "SetPixelShader"}),
                testing::ElementsAre("SetVertexShader(null)", "SetPixelShader(null)"));
}

// The stage record laid out by hand reads and is written back byte for
// byte; its trailer holds 3, 3, 3 and the shader name ends at a zero byte.
TEST_F(ShaderStageTest, TheRecordReadsAndWritesByteForByte) {
    Registered("a.png");
    RecordBuilder record;
    // The layout: layer count I32, blend factor F32, each layer's name, then colour operation and
    // two arguments and alpha operation and two arguments as I32s, then a shader flag U8, the
    // shader name and a three-I32 trailer.
    record.I32(1).F32(2.0f).Text("a.png");
    record.I32(D3DTOP_MODULATE).I32(D3DTA_TEXTURE).I32(D3DTA_DIFFUSE);
    record.I32(D3DTOP_SELECTARG2).I32(D3DTA_CURRENT).I32(D3DTA_TEXTURE);
    record.U8(1).Text("glare.vsh").I32(3).I32(3).I32(3);
    ShaderStage stage;
    auto in = InputOf(record.Get());
    stage.Deserialize(in.get(), nullptr);
    EXPECT_EQ(stage.GetLayerCount(), 1);
    EXPECT_EQ(stage.GetBlendFactor(), 2.0f);
    EXPECT_EQ(stage.GetAlphaOperation(0).operation, D3DTOP_SELECTARG2);
    EXPECT_EQ(std::string(stage.GetShaderName().GetText()), "glare.vsh");
    KeptOStream out;
    stage.Serialize(&out, nullptr);
    // Serialize writes back exactly the bytes that were read.
    EXPECT_EQ(out.bytes, record.Get());

    RecordBuilder zeroed;
    // A 16-byte name with a zero after "ambient.vsh"; the name ends there, and the zeroed trailer
    // is written as 3, 3, 3.
    zeroed.I32(0).F32(1.0f).U8(1).Text(std::string("ambient.vsh\0junk", 16)).I32(0).I32(0).I32(0);
    ShaderStage other;
    auto zeroedIn = InputOf(zeroed.Get());
    other.Deserialize(zeroedIn.get(), nullptr);
    EXPECT_EQ(std::string(other.GetShaderName().GetText()), "ambient.vsh");
    KeptOStream written;
    other.Serialize(&written, nullptr);
    EXPECT_EQ(written.bytes.substr(written.bytes.size() - 12), RecordBuilder().I32(3).I32(3).I32(3).Get());
}

// Hostile layer counts and lengths are refused before anything is read
// into the stage.
TEST_F(ShaderStageTest, HostileRecordsAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    RecordBuilder nineLayers;
    // Nine layers are refused even when every field is present, matching the limit of eight
    // layers.
    nineLayers.I32(9).F32(1.0f);
    for (int layer = 0; layer < 9; ++layer) nineLayers.Text("");
    for (int value = 0; value < 9 * 6; ++value) nineLayers.I32(1);
    nineLayers.U8(0).Text("").I32(3).I32(3).I32(3);
    // The cases show that name lengths are I32s read before the bytes: -1, and 100 with only three
    // bytes left, are both refused.
    const Case cases[] = {
        {"nine complete layers", nineLayers.Get()},
        {"nine layers", RecordBuilder().I32(9).F32(1.0f).Get()},
        {"negative layers", RecordBuilder().I32(-2).F32(1.0f).Get()},
        {"negative name", RecordBuilder().I32(1).F32(1.0f).I32(-1).Get()},
        {"name past the end", RecordBuilder().I32(1).F32(1.0f).I32(100).Bytes("abc").Get()},
        {"negative shader name", RecordBuilder().I32(0).F32(1.0f).U8(1).I32(-4).I32(3).I32(3).I32(3).Get()},
        {"no trailer", RecordBuilder().I32(0).F32(1.0f).U8(0).I32(0).I32(3).Get()},
        {"empty", ""},
    };
    for (const Case& test : cases) {
        ShaderStage stage;
        // A value the record would replace; it is still 5 after each failure, so nothing is stored
        // before the whole record has been checked.
        stage.SetBlendFactor(5.0f);
        auto in = InputOf(test.bytes);
        EXPECT_EQ(ThrownMessage([&] { stage.Deserialize(in.get(), nullptr); }),
                  "Corrupt or truncated file 'shader stage record'.")
            << test.what;
        EXPECT_EQ(stage.GetBlendFactor(), 5.0f) << test.what;
        EXPECT_EQ(stage.GetLayerCount(), 0) << test.what;
    }
}

}  // namespace
