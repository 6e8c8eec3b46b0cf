/*
 * Checks materials and their shader stages against the recording device. The fixture switches to a
 * temporary folder, writes three generated PNGs there and loads them into the texture manager. It
 * sets serialization version 35 on a shared binary context, and in teardown it empties the
 * material, shader and texture managers before restoring the old folder. Write and Read both go
 * through that context, so a version set on it before Read selects the record layout.
 * HandBuiltMaterial and StageRecord lay records out field by field: byte-exact round trips,
 * corrupt-record refusal and pass treatment all depend on that layout matching what Material
 * reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "RecordTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "ThrownMessage.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// Materials and their passes on the recording device: what they set on the
// device, their records written and read byte for byte, refused when
// corrupt, and the per-pixel shader choice of the lit and alpha-map passes.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWBinaryContext;
using vorlak::Color;
using vorlak::Material;
using vorlak::ShaderStage;
using vorlak::StageOperation;

// Used in teardown so that resources created by one test are never found by the next.
void Empty(vorlak::RessourceManager& manager) { RemoveEveryRessource(manager); }

// Callback for stb's write-to-function: context is the target std::string, and each chunk of size
// bytes is appended to it.
void AppendText(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<char*>(data), static_cast<size_t>(size));
}

// A 4 x 4 PNG of one colour, half transparent.
std::string Png(unsigned char grey) {
    // Sixteen RGBA pixels, all of the given grey with alpha 128.
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {grey, grey, grey, 128});
    std::string out;
    // Width and height 4, four components, and a stride of 0, which lets stb use width times
    // components.
    stbi_write_png_to_func(AppendText, &out, 4, 4, 4, pixels.data(), 0);
    return out;
}

// Tests run in a folder of their own holding the images a.png, b.png and
// c.png, which the texture manager holds; the managers are emptied after.
class MaterialTest : public RecordedCoreTest {
protected:
    // The working directory changes in the constructor, before SetUp, so that the files SetUp adds
    // and loads by bare name are found in the temporary folder.
    MaterialTest() : RecordedCoreTest(vorlak::Core::Instance()), m_previousFolder(plat::os::CurrentDirectory()) {
        plat::os::SetCurrentDirectory(m_folder.Path());
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(
            nullptr, Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
    }

    void SetUp() override {
        RecordedCoreTest::SetUp();
        // 35 is 31 or later, so records default to float colours; a test can lower it before
        // reading.
        m_context.SetVersion(35);
        unsigned char grey = 40;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            // grey rises by 60 before each use, giving 100, 160 and 220 for a, b and c, so each
            // texture differs.
            m_folder.AddFile(name, Png(grey += 60));
            ASSERT_TRUE(vorlak::TextureManager::Instance()->Load(name));
        }
    }
    // Materials are emptied before textures, which their passes may hold. The folder is restored
    // last, after the managers have let go of their files.
    void TearDown() override {
        Empty(*vorlak::MaterialManagerSingleton::Instance());
        vorlak::ShaderManager::Instance()->DestroyAll();
        Empty(*vorlak::TextureManager::Instance());
        RecordedCoreTest::TearDown();
        plat::os::SetCurrentDirectory(m_previousFolder);
    }

    std::string Write(Material& material) {
        KeptOStream out;
        material.Serialize(&out, &m_context);
        return out.bytes;
    }
    void Read(Material& material, const std::string& bytes) {
        auto in = InputOf(bytes);
        material.Deserialize(in.get(), &m_context);
    }
    DWORD DeviceRenderState(D3DRENDERSTATETYPE state) const {
        // Sentinel that stays if GetRenderState writes nothing, so a failed query cannot pass as a
        // real state.
        DWORD value = 0xDEADBEEF;
        m_core->m_pDevice->GetRenderState(state, &value);
        return value;
    }
    std::vector<float> PixelConstant(UINT index) const {
        // One constant register is four floats; count 1 reads exactly that register.
        std::vector<float> value(4);
        m_core->m_pDevice->GetPixelShaderConstantF(index, value.data(), 1);
        return value;
    }
    std::vector<float> VertexConstant(UINT index) const {
        std::vector<float> value(4);
        m_core->m_pDevice->GetVertexShaderConstantF(index, value.data(), 1);
        return value;
    }

    plat::os::testing::TemporaryDirectory m_folder;
    std::string m_previousFolder;
    CKWBinaryContext m_context;
};

// The stage record of a stage with two layers (a.jpg and an empty one), the
// given shader.
RecordBuilder& StageRecord(RecordBuilder& record, const std::string& shader) {
    // Two layers with blend factor 0.75 and names a.png and an empty one. Then three integers
    // (operation and two arguments) per layer, first for the colour operations of both layers and
    // then for the alpha operations. The pass reads layer 1's colour op as ADD and layer 0's alpha
    // op as SELECTARG1, which fixes that order. A presence byte and the shader name follow.
    return record.I32(2)
        .F32(0.75f)
        .Text("a.png")
        .Text("")
        .I32(D3DTOP_MODULATE)
        .I32(D3DTA_TEXTURE)
        .I32(D3DTA_DIFFUSE)
        .I32(D3DTOP_ADD)
        .I32(D3DTA_CURRENT)
        .I32(D3DTA_TEXTURE)
        .I32(D3DTOP_SELECTARG1)
        .I32(D3DTA_TEXTURE)
        .I32(D3DTA_CURRENT)
        .I32(D3DTOP_DISABLE)
        .I32(D3DTA_DIFFUSE)
        .I32(D3DTA_TEXTURE)
        .U8(1)
        .Text(shader)
        .I32(3)
        .I32(3)
        .I32(3);
}

// A material record of version 31 or later: float colours, passes 0 and 3.
std::string HandBuiltMaterial() {
    // The name "stone", then 16 floats holding four colours as r, g, b, a. The second is read as
    // ambient (0.5 to 0.8), and the fourth ends with the alpha 1 that emissive shows.
    RecordBuilder record;
    record.Text("stone");
    for (float value : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.25f, 0.5f, 0.0f, 0.125f,
                        0.375f, 1.0f})
        record.F32(value);
    // Power 16 and alpha 0.5, then four flag bytes. The single zero is specular enable; the ones
    // set tangents, transparency and vertex colours.
    record.F32(16.0f).F32(0.5f).U8(1).U8(1).U8(0).U8(1);
    // Blend operation, then source and destination factors.
    record.I32(D3DBLENDOP_SUBTRACT).I32(D3DBLEND_ONE).I32(D3DBLEND_ZERO);
    // One presence byte per pass, each followed by its stage when set: pass 0 present here.
    record.U8(1);
    StageRecord(record, "bump_env.vsh");
    // Passes 1 and 2 absent, pass 3 present.
    record.U8(0).U8(0).U8(1);
    StageRecord(record, "envmap.vsh");
    // Passes 4, 5 and 6 absent, which ends the record after seven presence bytes.
    record.U8(0).U8(0).U8(0);
    return record.Get();
}

// The hand-built record reads into the fields it lays out and is written
// back byte for byte.
TEST_F(MaterialTest, AHandBuiltRecordReadsAndIsWrittenBackByteForByte) {
    const std::string record = HandBuiltMaterial();
    Material material("old");
    Read(material, record);

    EXPECT_EQ(Text(material.GetName()), "stone");
    const Color* ambient = material.GetAmbientColor();
    EXPECT_EQ(std::vector<float>({ambient->r, ambient->g, ambient->b, ambient->a}),
              (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(material.GetPower(), 16.0f);
    EXPECT_EQ(material.GetAlpha(), 0.5f);
    EXPECT_TRUE(material.GetTangents());
    EXPECT_TRUE(material.IsTransparent());
    EXPECT_FALSE(material.GetSpecularEnable());
    EXPECT_TRUE(material.GetVertexColor());
    EXPECT_EQ(material.GetBlendMode().operation, D3DBLENDOP_SUBTRACT);
    EXPECT_EQ(material.GetBlendMode().destination, D3DBLEND_ZERO);
    EXPECT_EQ(material.GetD3DMaterial().Emissive.a, 1.0f);
    EXPECT_EQ(material.GetD3DMaterial().Power, 16.0f);
    // Without a bump pass the bump scale stays.
    EXPECT_EQ(material.GetBumpScale(), 1.0f);
    for (int index : {1, 2, 4, 5, 6}) EXPECT_EQ(material.GetPass(index), nullptr) << index;

    ShaderStage* pass = material.GetPass(3);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetLayerCount(), 2);
    // The empty second name counts as a layer but not as a named texture.
    EXPECT_EQ(pass->GetNamedTextureCount(), 1);
    EXPECT_EQ(pass->GetBlendFactor(), 0.75f);
    EXPECT_EQ(Text(pass->GetTextureName(0)), "a.png");
    EXPECT_EQ(Text(pass->GetTextureName(1)), "");
    EXPECT_EQ(pass->GetColorOperation(1).operation, D3DTOP_ADD);
    EXPECT_EQ(pass->GetAlphaOperation(0).operation, D3DTOP_SELECTARG1);
    // A layer read without texture name is marked.
    EXPECT_EQ(pass->GetColorOperation(1).flag, 1);
    EXPECT_EQ(pass->GetColorOperation(0).flag, 0);
    EXPECT_TRUE(pass->HasShader());
    EXPECT_EQ(Text(pass->GetShaderName()), "envmap.vsh");

    // The same bytes come back, so nothing read is lost or normalized on the way out.
    EXPECT_EQ(Write(material), record);
}

// Passes at 0, 3, 4 and 5 survive a round trip unchanged; the material
// written again gives the same bytes.
TEST_F(MaterialTest, WrittenPassesReadBackUnchanged) {
    Material material("brick");
    material.SetDiffuse(Color(0.25f, 0.5f, 0.75f, 1.0f));
    material.SetSpecular(Color(1.0f, 0.5f, 0.25f, 0.125f));
    material.SetPower(8.0f);
    material.SetSpecularEnable(true);
    material.SetBlendMode({D3DBLENDOP_MAX, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR});
    for (int index : {0, 3, 4, 5}) {
        auto* stage = new ShaderStage();
        // Setting a texture at layer index % 3 makes the stage that many layers plus one: 1, 1, 2
        // and 3 layers for passes 0, 3, 4 and 5.
        stage->SetTexture(index % 3, index == 4 ? "b.png" : "c.png");
        stage->SetBlendFactor(0.5f + static_cast<float>(index));
        stage->SetLayerAlphaOperation(index % 3, {D3DTOP_ADDSIGNED, D3DTA_TFACTOR, D3DTA_SPECULAR, 0});
        // Pass 5 gets no shader name, so its presence byte is written as absent and HasShader
        // stays false after reading.
        if (index != 5) stage->SetShaderName(index == 0 ? "diffuse.vsh" : "glare.vsh");
        material.SetPass(index, stage);
    }
    // The written copy is read into a differently named material and written again. Equal bytes
    // mean the read restored everything the write put out.
    const std::string written = Write(material);
    Material copy("other");
    Read(copy, written);
    EXPECT_EQ(Write(copy), written);
    EXPECT_EQ(Text(copy.GetName()), "brick");
    EXPECT_EQ(copy.GetSpecularColor()->g, 0.5f);
    for (int index = 0; index < Material::kPasses; ++index) {
        ShaderStage* pass = copy.GetPass(index);
        const bool present = index == 0 || (index >= 3 && index <= 5);
        ASSERT_EQ(pass != nullptr, present) << index;
        if (!present) continue;
        EXPECT_EQ(pass->GetLayerCount(), index % 3 + 1) << index;
        EXPECT_EQ(Text(pass->GetTextureName(index % 3)), index == 4 ? "b.png" : "c.png");
        EXPECT_EQ(pass->GetAlphaOperation(index % 3).argument1, static_cast<int32_t>(D3DTA_TFACTOR));
        EXPECT_EQ(pass->HasShader(), index != 5);
    }
}

// Before version 31 the four colours are packed words, read and written.
TEST_F(MaterialTest, OlderRecordsHoldPackedColours) {
    RecordBuilder record;
    // Packed ARGB words: diffuse 0xFF0080FF is a 1, r 0, g 128, b 255, and the fourth word,
    // 0x80FF0000, is emissive with a 128 and r 255.
    record.Text("old").I32(static_cast<int32_t>(0xFF0080FF)).I32(0).I32(0).I32(static_cast<int32_t>(0x80FF0000));
    record.F32(2.0f).F32(1.0f).U8(0).U8(0).U8(0).U8(0).I32(1).I32(5).I32(6);
    // Every presence byte is zero, so no stage follows.
    for (int pass = 0; pass < Material::kPasses; ++pass) record.U8(0);
    // Must come before Read, which takes the version from this shared context to choose the packed
    // layout.
    m_context.SetVersion(30);
    Material material("m");
    Read(material, record.Get());
    const Color* diffuse = material.GetDiffuseColor();
    EXPECT_EQ(diffuse->r, 0.0f);
    // 128/255 is not exact in float, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(diffuse->g, 128.0f / 255.0f);
    EXPECT_EQ(diffuse->b, 1.0f);
    EXPECT_EQ(diffuse->a, 1.0f);
    EXPECT_EQ(material.GetEmissiveColor()->r, 1.0f);
    EXPECT_FLOAT_EQ(material.GetEmissiveColor()->a, 128.0f / 255.0f);
    EXPECT_EQ(material.GetPower(), 2.0f);
    EXPECT_EQ(Write(material), record.Get());
}

// Every cut of a valid record, and records with hostile counts and
// lengths, are refused with one message and leave the material as it was.
TEST_F(MaterialTest, CorruptOrTruncatedRecordsAreRefused) {
    const std::string valid = HandBuiltMaterial();
    std::vector<std::pair<std::string, std::string>> cases;
    for (size_t length = 0; length < valid.size(); ++length)
        cases.push_back({"cut at " + std::to_string(length), valid.substr(0, length)});
    // The first stage's layer count sits after name (4 + 5), colours (64),
    // power and alpha (8), flags (4), blend (12) and the presence byte.
    const size_t layerCount = 4 + 5 + 64 + 8 + 4 + 12 + 1;
    // Overwrites one 32-bit field of the valid record, keeping everything else.
    const auto patched = [&](size_t offset, int32_t value) {
        std::string bytes = valid;
        RecordBuilder field;
        field.I32(value);
        bytes.replace(offset, 4, field.Get());
        return bytes;
    };
    cases.push_back({"negative name length", patched(0, -1)});
    cases.push_back({"huge name length", patched(0, 0x7FFFFFFF)});
    cases.push_back({"name longer than the record", patched(0, 5000)});
    cases.push_back({"nine layers", patched(layerCount, 9)});
    cases.push_back({"negative layer count", patched(layerCount, -1)});
    cases.push_back({"layer count of a large number", patched(layerCount, 0x40000000)});
    // layerCount + 8 skips the count and the blend factor and lands on the first texture name's
    // length.
    cases.push_back({"negative texture-name length", patched(layerCount + 8, -7)});
    cases.push_back({"huge texture-name length", patched(layerCount + 8, 0x10000000)});

    // Each material holds its own stage at pass 4. Pass 0, which the valid record would fill, must
    // stay empty, which shows that a failed read changes no pass.
    for (const auto& [what, bytes] : cases) {
        Material material("kept");
        auto* stage = new ShaderStage();
        material.SetPass(4, stage);
        const std::string message = ThrownMessage([&] { Read(material, bytes); });
        EXPECT_THAT(message, testing::StartsWith("Corrupt or truncated file '")) << what;
        EXPECT_EQ(Text(material.GetName()), "kept") << what;
        EXPECT_EQ(material.GetPass(4), stage) << what;
        EXPECT_EQ(material.GetPass(0), nullptr) << what;
    }
}

// Apply sets the lighting states, the device material and the constant
// registers; the blend states only for a transparent material.
TEST_F(MaterialTest, ApplySetsTheMaterialOnTheDevice) {
    struct Case {
        const char* what;
        bool specular, vertexColour, transparent;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"specular", true, false, false},
        {"vertex colours", false, true, false},
        {"transparent", false, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Material material("m");
        material.SetDiffuse(Color(0.5f, 0.25f, 1.0f, 1.0f));
        material.SetSpecular(Color(0.1f, 0.2f, 0.3f, 0.4f));
        material.SetPower(12.0f);
        material.SetSpecularEnable(test.specular);
        material.SetVertexColor(test.vertexColour);
        material.SetAlpha(test.transparent ? 0.5f : 1.0f);
        material.SetBlendMode({D3DBLENDOP_REVSUBTRACT, D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR});
        // Values the material must replace, or leave.
        const float stale[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        // Seeding vertex constant 15, pixel constant 1 and the blend and vertex-colour states with
        // 7s and 3s lets the checks tell whether Apply wrote them or left them.
        m_core->KWSetVSConstantFloat(15, stale, 1);
        m_core->KWSetPSConstantFloat(1, stale, 1);
        for (D3DRENDERSTATETYPE state : {D3DRS_BLENDOP, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_COLORVERTEX})
            m_core->SetRenderState(state, 3);
        // States set through the core are committed before the recorder is cleared, so the
        // recorded calls and device values afterwards come from Apply alone.
        m_core->CommitStates();
        m_recorder->Clear();

        material.Apply();
        m_core->CommitStates();

        // Apply sets the device material exactly once, whatever the flags.
        EXPECT_EQ(m_recorder->CallsOf("SetMaterial").size(), 1u);
        D3DMATERIAL9 set{};
        m_core->m_pDevice->GetMaterial(&set);
        EXPECT_EQ(set.Diffuse.b, 1.0f);
        EXPECT_EQ(set.Specular.g, 0.2f);
        EXPECT_EQ(set.Power, 12.0f);
        EXPECT_EQ(DeviceRenderState(D3DRS_SPECULARENABLE), test.specular ? 1u : 0u);
        // With vertex colours, all four material sources come from COLOR1; otherwise all four come
        // from the material.
        const DWORD source = test.vertexColour ? D3DMCS_COLOR1 : D3DMCS_MATERIAL;
        for (D3DRENDERSTATETYPE state : {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                         D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE})
            EXPECT_EQ(DeviceRenderState(state), source) << state;
        EXPECT_EQ(DeviceRenderState(D3DRS_COLORVERTEX), test.vertexColour ? 1u : 0u);
        // Only with specular on does Apply write the power, spread over all four floats of vertex
        // register 15, and the specular colour to pixel register 1.
        EXPECT_EQ(VertexConstant(15), test.specular ? std::vector<float>(4, 12.0f) : std::vector<float>(4, 7.0f));
        EXPECT_EQ(PixelConstant(1), test.specular ? (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f})
                                                  : std::vector<float>(4, 7.0f));
        // Pixel register 9 always receives the alpha in all four floats.
        EXPECT_EQ(PixelConstant(9), std::vector<float>(4, test.transparent ? 0.5f : 1.0f));
        // Blend states are written only for a transparent material; otherwise the seeded 3
        // remains.
        EXPECT_EQ(DeviceRenderState(D3DRS_BLENDOP), test.transparent ? DWORD{D3DBLENDOP_REVSUBTRACT} : 3u);
        EXPECT_EQ(DeviceRenderState(D3DRS_SRCBLEND), test.transparent ? DWORD{D3DBLEND_ONE} : 3u);
        EXPECT_EQ(DeviceRenderState(D3DRS_DESTBLEND), test.transparent ? DWORD{D3DBLEND_INVDESTCOLOR} : 3u);
    }
}

// A device that refuses the material is reported.
TEST_F(MaterialTest, ARefusedDeviceMaterialIsReported) {
    Material material("m");
    m_recorder->Clear();
    // The recorder makes SetMaterial return E_FAIL, and Apply is expected to log the refusal.
    m_recorder->FailCall("SetMaterial", 1, E_FAIL);
    material.Apply();
    EXPECT_NE(m_log.Errors().find("[vorlak][core]: Could not set material!!!"), std::string::npos);
}

// Alpha below 1 makes a material transparent for good; a pass set again is
// kept; a pass replaced is deleted. As modifier data a material is described
// by its name.
TEST_F(MaterialTest, AlphaAndPassSlots) {
    Material material("m");
    EXPECT_EQ(Text(material.GetType()->GetName()), "class vorlak::Material");
    EXPECT_EQ(Text(material.GetDescription()), "m");
    EXPECT_FALSE(material.IsAnimatable());
    material.SetAlpha(0.5f);
    EXPECT_TRUE(material.IsTransparent());
    material.SetAlpha(1.0f);
    // Going back to alpha 1 does not clear transparency.
    EXPECT_TRUE(material.IsTransparent());

    auto* stage = new ShaderStage();
    stage->SetBlendFactor(2.0f);
    material.SetPass(2, stage);
    // Setting the same stage again into its own slot keeps it usable, as the blend factor read
    // afterwards shows.
    material.SetPass(2, stage);
    EXPECT_EQ(material.GetPass(2), stage);
    EXPECT_EQ(stage->GetBlendFactor(), 2.0f);
    auto* other = new ShaderStage();
    material.SetPass(2, other);
    EXPECT_EQ(material.GetPass(2), other);
    // Indices outside the seven passes, above or below, return null instead of failing.
    EXPECT_EQ(material.GetPass(7), nullptr);
    EXPECT_EQ(material.GetPass(-1), nullptr);
}

// Unloading forgets the textures and keeps the passes; loading again
// fetches the textures, so the material draws as before.
TEST_F(MaterialTest, UnloadAndLoadAgainKeepThePasses) {
    vorlak::MaterialManagerSingleton* manager = vorlak::MaterialManagerSingleton::Instance();
    ASSERT_TRUE(manager->CreateMaterial("wall"));
    // A second material whose name differs only in case is refused, so names are matched without
    // case.
    EXPECT_FALSE(manager->CreateMaterial("WALL"));
    auto* material = dynamic_cast<Material*>(manager->Get("wall"));
    ASSERT_NE(material, nullptr);
    auto* stage = new ShaderStage();
    stage->SetTexture(0, "a.png");
    stage->SetTexture(1, "b.png");
    material->SetPass(1, stage);
    vorlak::ITexture* a = dynamic_cast<vorlak::ITexture*>(vorlak::TextureManager::Instance()->Get("a.png"));
    // Load looks up each layer's texture by name in the texture manager, giving the same object
    // that Get returned.
    ASSERT_TRUE(material->Load());
    EXPECT_EQ(stage->GetTexture(0), a);

    // Unloading drops the texture pointers but keeps the stage and its names, which is what lets
    // LoadAll find the same textures again.
    manager->UnloadAll();
    EXPECT_FALSE(material->IsLoaded());
    EXPECT_EQ(material->GetPass(1), stage);
    EXPECT_EQ(stage->GetTexture(0), nullptr);
    manager->LoadAll();
    EXPECT_TRUE(material->IsLoaded());
    ASSERT_EQ(material->GetPass(1), stage);
    EXPECT_EQ(stage->GetTexture(0), a);
    EXPECT_EQ(Text(stage->GetTextureName(1)), "b.png");
}

// The lit and alpha-map passes replace generic vertex shaders by the
// per-pixel one for their textures; other shaders stay.
TEST_F(MaterialTest, ChoosesThePerPixelVertexShader) {
    struct Case {
        const char* shader;  // null: no shader name set
        int textures;
        bool alphaMap;
        const char* expected;
    };
    // Without an alpha map, amb_diffuse.vsh in any case, the amb_diffuse light variants, Default
    // and no name all become amb_diffuse_perpixel_tex.vsh when there is a texture and
    // amb_diffuse_perpixel.vsh when there is none. Other names stay. With an alpha map, default or
    // empty becomes alphamap.vsh for two or three textures and alphamap_notex.vsh for one.
    // amb_diffuse.vsh still goes per-pixel.
    const Case cases[] = {
        {"amb_diffuse.vsh", 1, false, "amb_diffuse_perpixel_tex.vsh"},
        {"AMB_DIFFUSE.VSH", 0, false, "amb_diffuse_perpixel.vsh"},
        {nullptr, 0, false, "amb_diffuse_perpixel.vsh"},
        {"Default", 2, false, "amb_diffuse_perpixel_tex.vsh"},
        {"amb_diffuse_3_lights.vsh", 1, false, "amb_diffuse_perpixel_tex.vsh"},
        {"amb_diffuse_1_light_no_tex.vsh", 0, false, "amb_diffuse_perpixel.vsh"},
        {"SHADOW_LIGHT.vsh", 1, false, "SHADOW_LIGHT.vsh"},
        {"bump_env.vsh", 1, false, "bump_env.vsh"},
        {"default", 2, true, "alphamap.vsh"},
        {"default", 1, true, "alphamap_notex.vsh"},
        {"", 3, true, "alphamap.vsh"},
        {"amb_diffuse.vsh", 0, true, "amb_diffuse_perpixel.vsh"},
    };
    const char* names[] = {"a.png", "b.png", "c.png"};
    for (const Case& test : cases) {
        ShaderStage stage;
        if (test.shader != nullptr) stage.SetShaderName(test.shader);
        for (int layer = 0; layer < test.textures; ++layer) stage.SetTexture(layer, names[layer]);
        Material::ChooseVertexShader(&stage, test.alphaMap);
        EXPECT_EQ(Text(stage.GetShaderName()), test.expected) << (test.shader ? test.shader : "<none>");
        EXPECT_TRUE(stage.HasShader());
    }
}

// Reading passes 1, 2 and 6 gives them their treatment: per-pixel shaders,
// the bump scale, and an alpha map from the two layers of pass 6 with the
// diffuse colour white.
TEST_F(MaterialTest, ReadingGivesTheLitBumpAndAlphaMapPassesTheirTreatment) {
    RecordBuilder record;
    record.Text("leaf");
    for (int value = 0; value < 16; ++value) record.F32(0.5f);
    // Power 1, alpha 1, all flags off, blend 1, 5, 6, the same tail the older-record case uses.
    record.F32(1.0f).F32(1.0f).U8(0).U8(0).U8(0).U8(0).I32(1).I32(5).I32(6);
    const auto stage = [&](const std::vector<std::string>& names, float blend, const std::string& shader) {
        record.I32(static_cast<int32_t>(names.size())).F32(blend);
        for (const std::string& name : names) record.Text(name);
        // Six integers per layer; each third one is an operation (MODULATE) and the rest are
        // TEXTURE arguments.
        for (size_t i = 0; i < names.size() * 6; ++i) record.I32(i % 3 == 0 ? D3DTOP_MODULATE : D3DTA_TEXTURE);
        record.U8(shader.empty() ? 0 : 1).Text(shader).I32(3).I32(3).I32(3);
    };
    // Pass 0 absent, pass 1 present with one texture and the generic shader.
    record.U8(0).U8(1);
    stage({"a.png"}, 1.0f, "amb_diffuse.vsh");
    // Pass 2 is the bump pass: its blend factor 2.5 becomes the material's bump scale.
    record.U8(1);
    stage({"b.png"}, 2.5f, "bump.vsh");
    // Passes 3 to 5 absent; pass 6, the alpha-map pass, has two layers.
    record.U8(0).U8(0).U8(0).U8(1);
    stage({"a.png", "b.png"}, 1.0f, "default");

    Material material("m");
    Read(material, record.Get());
    EXPECT_EQ(Text(material.GetPass(1)->GetShaderName()), "amb_diffuse_perpixel_tex.vsh");
    EXPECT_EQ(Text(material.GetPass(2)->GetShaderName()), "bump.vsh");
    EXPECT_EQ(material.GetBumpScale(), 2.5f);
    ShaderStage* alphaMap = material.GetPass(6);
    // alphamap.vsh is the choice the shader table gives for two textures. The shader is chosen
    // from the two layers read, before they merge into one.
    EXPECT_EQ(Text(alphaMap->GetShaderName()), "alphamap.vsh");
    EXPECT_EQ(alphaMap->GetLayerCount(), 1);
    // The merged texture is named from the second layer's name, then the first's, then
    // _AUTOGENALPHA, and is registered with the texture manager under that name.
    EXPECT_EQ(Text(alphaMap->GetTextureName(0)), "b.pnga.png_AUTOGENALPHA");
    EXPECT_EQ(alphaMap->GetColorOperation(1).flag, 1);
    EXPECT_TRUE(vorlak::TextureManager::Instance()->Contains("b.pnga.png_AUTOGENALPHA"));
    const Color* diffuse = material.GetDiffuseColor();
    // The alpha map forces the diffuse colour to white, both in the colour the material keeps and
    // in its Direct3D material.
    EXPECT_EQ(std::vector<float>({diffuse->r, diffuse->g, diffuse->b, diffuse->a}), std::vector<float>(4, 1.0f));
    EXPECT_EQ(material.GetD3DMaterial().Diffuse.r, 1.0f);
}

}  // namespace
