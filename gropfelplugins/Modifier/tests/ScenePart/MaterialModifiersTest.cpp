#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "Data/CKWException.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/ScenePart/CMaterialManagerModifier.h"
#include "Modifier/ScenePart/CMaterialModifier.h"
#include "Modifier/ScenePart/CTextureModifier.h"
#include "TextureManagerTestSupport.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "texture/TextureWriter.h"

// The material modifier, the texture modifier and the material-manager
// modifier on the recording device: the passes a material gets for each
// combination of maps, parameters reaching the material, its stages and
// textures, and the texture maps and materials handed on through
// connections.

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using Kabelwurm::DemoSys::IModifierData;
using vorlak::Material;
using vorlak::ShaderStage;

const char kN[] = "VorLakNormalizationCuBemap";

IModifierData* AsData(Material* material) {
    return static_cast<Kabelwurm::DemoSys::CKWModifierData<Material>*>(material);
}

// The passes of a material as "index:shader[layer,...]" joined by blanks,
// the normalisation cube written as N.
std::string Passes(const Material& material) {
    std::string text;
    for (int index = 0; index < Material::kPasses; ++index) {
        const ShaderStage* stage = material.GetPass(index);
        if (stage == nullptr) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(index) + ':' + stage->GetShaderName().GetText() + '[';
        for (int layer = 0; layer < stage->GetLayerCount(); ++layer) {
            const std::string name = stage->GetTextureName(layer).GetText();
            text += (layer != 0 ? "," : "") + (name == kN ? std::string("N") : name);
        }
        text += ']';
    }
    return text;
}

// A stage with the shader and the named layers, for a material as a scene
// file brings it.
ShaderStage* Stage(const char* shader, std::vector<const char*> layers) {
    auto* stage = new ShaderStage();
    for (size_t i = 0; i < layers.size(); ++i) stage->SetTexture(static_cast<int>(i), layers[i]);
    stage->SetShaderName(shader);
    return stage;
}

class MaterialModifiersTest : public RecordedCoreTest {
protected:
    MaterialModifiersTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        RecordedCoreTest::SetUp();
        const std::vector<uint8_t> png = Tools::Texture::EncodePng(Tools::Texture::Quarters(4, 4, 1, 2, 3, 4));
        const std::string image(png.begin(), png.end());
        ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"d.png", image}, {"b.png", image}},
                         m_archive);
        m_modifier = static_cast<CMaterialModifier*>(m_materialFactory.Create());
        m_texture = static_cast<CTextureModifier*>(m_textureFactory.Create());
    }
    void TearDown() override {
        m_texture->Release();
        m_modifier->Release();
        RemoveAllTextures();
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    void Set(Kabelwurm::DemoSys::IAnimatable* entity, const char* name, const char* text) {
        entity->GetParamByName(name)->SetFromText(text);
    }
    // Sets the value without its notification.
    void Put(const char* name, const char* text) { m_modifier->GetParamByName(name)->GetObj()->FromString(text); }
    std::string Value(Kabelwurm::DemoSys::IAnimatable* entity, const char* name) {
        return entity->GetParamByName(name)->GetObj()->ToString();
    }
    std::string Value(const char* name) { return Value(m_modifier, name); }
    // The texture output of a kind of map.
    TextureModifierData* Output(int kind) {
        for (int i = 0; i < 4; ++i)
            if (m_modifier->GetTextureOutput(i)->GetKind() == kind) return m_modifier->GetTextureOutput(i);
        return nullptr;
    }

    std::vector<uint8_t> m_archive;
    CKWEntitityFactory<CMaterialModifier> m_materialFactory;
    CTextureModifierFactory m_textureFactory;
    CMaterialModifier* m_modifier = nullptr;
    CTextureModifier* m_texture = nullptr;
    Material m_material{"Wall"};
};

// Four texture outputs of kinds 1, 2, 3 and 6 owned by the modifier, two
// material inputs, and the parameters grouped as the editor shows them.
TEST_F(MaterialModifiersTest, ANewMaterialModifierOffersFourMapsAndTwoMaterialInputs) {
    EXPECT_EQ(m_modifier->GetTypeName(), CKWString("Scene Part\\Material"));
    ASSERT_EQ(m_modifier->GetOutputSlotAmount(), 4u);
    const int kinds[] = {1, 2, 3, 6};
    for (unsigned int i = 0; i < 4; ++i) {
        auto* map = dynamic_cast<TextureModifierData*>(m_modifier->GetOutput(i));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetKind(), kinds[i]);
        EXPECT_EQ(map->GetOwner(), m_modifier);
        EXPECT_EQ(map->GetType()->GetName(), CKWString("class TextureModifierData"));
        EXPECT_EQ(map->GetAnimatable(), nullptr);
    }
    ASSERT_EQ(m_modifier->GetInputSlotAmount(), 2u);
    for (unsigned int slot = 0; slot < 2; ++slot)
        EXPECT_EQ(m_modifier->GetInputSlotType(slot)->GetName(), CKWString("class vorlak::Material"));

    std::vector<std::string> gizmos;
    Kabelwurm::DemoSys::CKWParamBlock* block = m_modifier->GetParamBlock();
    for (unsigned int i = 0; i < block->GetCount(); ++i) gizmos.emplace_back(block->GetParam(i)->GetObj()->GetName());
    EXPECT_EQ(gizmos, (std::vector<std::string>{"General", "Special", "Filtering", "Diffuse Pass", "Bump Pass",
                                                "Reflection Pass", "Alpha Pass", "Alpha Blending"}));
    EXPECT_EQ(Value("Source blend mode"), "Src Alpha");
    EXPECT_EQ(Value("Dest blend mode"), "Inv Src Alpha");
    EXPECT_EQ(Value("Blend operation"), "Add");
    EXPECT_EQ(std::string(m_modifier->GetParamByName("Reflectionmap")->GetObj()->GetRange()),
              "Cubemap files (*.dds)|*.dds");
    EXPECT_EQ(std::string(m_modifier->GetParamByName("Bumpmap")->GetObj()->GetRange()),
              "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp");
}

// For each combination of maps, starting from a connected empty material,
// one rebuild gives the passes, shaders and layers that draw it.
TEST_F(MaterialModifiersTest, EachCombinationOfMapsGetsItsPassesAndShaders) {
    struct Case {
        const char* switches;  // D, B, R, S for the four switches that are on
        const char* passes;
    };
    const Case cases[] = {
        {"", "0:ambient.vsh[]"},
        {"D", "1:amb_diffuse_perpixel_tex.vsh[d.png]"},
        {"DS", "1:amb_diffuse_perpixel_tex.vsh[d.png] 4:specular.vsh[]"},
        {"DB", "0:ambient.vsh[] 2:bump_diffuse.vsh[d.png,b.png,N]"},
        {"DBS", "0:ambient.vsh[] 2:bump_diffuse_specular.vsh[d.png,b.png,N,N]"},
        {"DBR", "0:ambient.vsh[] 2:fake_bump_env_diffuse.vsh[r.dds,b.png,N,d.png]"},
        {"DBRS", "0:ambient.vsh[] 2:fake_bump_env_diffuse.vsh[r.dds,b.png,N,d.png] 4:bump_specular.vsh[]"},
        {"DR", "0:ambient.vsh[] 3:envmap_diffuse.vsh[d.png,r.dds]"},
        {"DRS", "0:ambient.vsh[] 3:envmap_diffuse.vsh[d.png,r.dds] 4:specular.vsh[]"},
        {"B", "0:ambient.vsh[] 2:bump.vsh[b.png,N]"},
        {"BS", "0:ambient.vsh[] 2:bump_specular.vsh[b.png,N]"},
        {"BR", "0:ambient.vsh[] 2:bump_env.vsh[b.png,N,N,r.dds]"},
        {"BRS", "0:ambient.vsh[] 2:bump_env.vsh[b.png,N,N,r.dds] 4:bump_specular.vsh[b.png,N,N]"},
        {"R", "0:ambient.vsh[] 3:envmap.vsh[r.dds]"},
        {"RS", "0:ambient.vsh[] 3:envmap.vsh[r.dds] 4:specular.vsh[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        Material material("Case");
        m_modifier->SetInput(0, AsData(&material));
        EXPECT_EQ(Passes(material), "0:ambient.vsh[]");
        Put("Diffusemap", "d.png");
        Put("Bumpmap", "b.png");
        Put("Reflectionmap", "r.dds");
        const std::string on = c.switches;
        Put("Diffuse Enabled", on.find('D') != std::string::npos ? "true" : "false");
        Put("Bump Enabled", on.find('B') != std::string::npos ? "true" : "false");
        Put("Reflection Enabled", on.find('R') != std::string::npos ? "true" : "false");
        Put("Specular Enable", on.find('S') != std::string::npos ? "true" : "false");
        m_modifier->BuildPasses();
        EXPECT_EQ(Passes(material), c.passes);
        m_modifier->SetInput(0, nullptr);
    }
    // Without a diffuse map the diffuse pass lights per pixel without
    // texture.
    m_modifier->SetInput(0, AsData(&m_material));
    Set(m_modifier, "Diffuse Enabled", "true");
    EXPECT_EQ(Passes(m_material), "1:amb_diffuse_perpixel.vsh[]");
}

// Switching maps one after another: the ambient pass goes and comes back,
// an existing bump pass keeps its textures and follows the specular switch
// in its shader and layer 3, and a pass whose map was turned off goes at
// the next rebuild.
TEST_F(MaterialModifiersTest, SwitchingMapsRebuildsThePassesStepByStep) {
    m_modifier->SetInput(0, AsData(&m_material));
    Put("Diffusemap", "d.png");
    Put("Bumpmap", "b.png");
    Set(m_modifier, "Diffuse Enabled", "true");
    EXPECT_EQ(Passes(m_material), "1:amb_diffuse_perpixel_tex.vsh[d.png]");
    Set(m_modifier, "Bump Enabled", "true");
    EXPECT_EQ(Passes(m_material),
              "0:ambient.vsh[] 1:amb_diffuse_perpixel_tex.vsh[d.png] 2:bump_diffuse.vsh[d.png,b.png,N]");
    Set(m_modifier, "Specular Enable", "true");
    EXPECT_EQ(Passes(m_material),
              "0:ambient.vsh[] 1:amb_diffuse_perpixel_tex.vsh[d.png] 2:bump_diffuse_specular.vsh[d.png,b.png,N,N]");
    Set(m_modifier, "Specular Enable", "false");
    EXPECT_EQ(Passes(m_material),
              "0:ambient.vsh[] 1:amb_diffuse_perpixel_tex.vsh[d.png] 2:bump_diffuse.vsh[d.png,b.png,N,]");

    // Reflection on without bump makes pass 3; off again in the
    // diffuse-only case, the reflection and bump passes go.
    Put("Reflectionmap", "r.dds");
    Set(m_modifier, "Bump Enabled", "false");
    Set(m_modifier, "Reflection Enabled", "true");
    EXPECT_EQ(Passes(m_material),
              "0:ambient.vsh[] 1:amb_diffuse_perpixel_tex.vsh[d.png] 3:envmap_diffuse.vsh[d.png,r.dds]");
    Set(m_modifier, "Reflection Enabled", "false");
    EXPECT_EQ(Passes(m_material), "1:amb_diffuse_perpixel_tex.vsh[d.png]");
    // Without diffuse the diffuse pass goes and the ambient pass is back.
    Set(m_modifier, "Diffuse Enabled", "false");
    EXPECT_EQ(Passes(m_material), "0:ambient.vsh[]");
    // The alpha switch changes no pass.
    Set(m_modifier, "Alpha Enabled", "true");
    EXPECT_EQ(Passes(m_material), "0:ambient.vsh[]");
    EXPECT_NE(m_log.Debug().find("  BEFORE SETPASSES: \r\n  AFTER SETPASSES: \r\n"), std::string::npos);
}

// Connected, the modifier reads the material: name, colours, bump scale,
// switches from its passes and shaders, map names from their layers; the
// texture outputs carry those names, and the material is offered as one
// more output.
TEST_F(MaterialModifiersTest, AConnectedMaterialIsReadIntoTheParameters) {
    struct Case {
        int pass;
        const char* shader;
        std::vector<const char*> layers;
        const char* switches;  // D, B, R, A that read as on
        const char* diffuse;
        const char* bump;
        const char* reflection;
    };
    const Case cases[] = {
        {2, "bump_diffuse.vsh", {"d.png", "b.png", kN}, "DB", "d.png", "b.png", ""},
        {2, "BUMP_ENV.VSH", {"b.png", kN, kN, "r.dds"}, "BR", "", "b.png", "r.dds"},
        {2, "fake_bump_env_diffuse.vsh", {"r.dds", "b.png", kN, "d.png"}, "DBR", "d.png", "b.png", "r.dds"},
        {3, "env_diffuse.vsh", {"d.png", "r.dds"}, "DR", "d.png", "", "r.dds"},
        {1, "amb_diffuse_perpixel_tex.vsh", {"d.png"}, "D", "d.png", "", ""},
        {6, "alpha.vsh", {"a.png"}, "A", "", "", ""},
        // A stage with fewer layers than the layout reads its missing maps
        // as empty.
        {2, "bump_diffuse.vsh", {"d.png"}, "DB", "d.png", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader);
        Material material("Brick");
        material.SetPass(c.pass, Stage(c.shader, c.layers));
        m_modifier->SetInput(0, AsData(&material));
        const std::string on = c.switches;
        EXPECT_EQ(Value("Diffuse Enabled"), on.find('D') != std::string::npos ? "true" : "false");
        EXPECT_EQ(Value("Bump Enabled"), on.find('B') != std::string::npos ? "true" : "false");
        EXPECT_EQ(Value("Reflection Enabled"), on.find('R') != std::string::npos ? "true" : "false");
        EXPECT_EQ(Value("Alpha Enabled"), on.find('A') != std::string::npos ? "true" : "false");
        EXPECT_EQ(Value("Diffusemap"), c.diffuse);
        EXPECT_EQ(Value("Bumpmap"), c.bump);
        EXPECT_EQ(Value("Reflectionmap"), c.reflection);
        EXPECT_EQ(Output(TextureModifierData::kDiffuse)->GetTextureName(), CKWString(c.diffuse));
        EXPECT_EQ(Output(TextureModifierData::kBump)->GetTextureName(), CKWString(c.bump));
        EXPECT_EQ(Output(TextureModifierData::kReflection)->GetTextureName(), CKWString(c.reflection));
        m_modifier->SetInput(0, nullptr);
    }

    m_material.SetDiffuse(vorlak::Color(1.0f, 0.0f, 0.0f, 1.0f));
    m_material.SetBumpScale(2.5f);
    m_material.SetSpecularEnable(true);
    m_modifier->SetInput(0, AsData(&m_material));
    EXPECT_EQ(Value("Name"), "Wall");
    EXPECT_EQ(Value("Diffuse Color"), std::to_string(0xFFFF0000u));
    EXPECT_EQ(std::stof(Value("Bump Scale")), 2.5f);
    EXPECT_EQ(Value("Specular Enable"), "true");
    ASSERT_EQ(m_modifier->GetOutputSlotAmount(), 5u);
    EXPECT_EQ(m_modifier->GetOutput(4), AsData(&m_material));
}

// Colours, blending, bump scale and the mix amount reach the material and
// its passes; a blend mode outside the list is refused and changes nothing.
TEST_F(MaterialModifiersTest, ParametersReachTheMaterialAndItsPasses) {
    m_material.SetPass(2, Stage("bump.vsh", {"b.png", kN}));
    m_material.SetPass(3, Stage("envmap.vsh", {"r.dds"}));
    m_modifier->SetInput(0, AsData(&m_material));
    EXPECT_EQ(Passes(m_material), "0:ambient.vsh[] 2:bump_env.vsh[b.png,N] 3:envmap.vsh[r.dds]");
    Set(m_modifier, "Specular Color", std::to_string(0xFF00FF00u).c_str());
    EXPECT_EQ(m_material.GetSpecularColor()->g, 1.0f);
    EXPECT_EQ(m_material.GetSpecularColor()->r, 0.0f);
    EXPECT_EQ(m_material.GetD3DMaterial().Specular.g, 1.0f);

    Set(m_modifier, "Source blend mode", "One");
    Set(m_modifier, "Blend operation", "Subtract");
    EXPECT_EQ(m_material.GetBlendMode().source, D3DBLEND_ONE);
    EXPECT_EQ(m_material.GetBlendMode().operation, D3DBLENDOP_SUBTRACT);
    EXPECT_EQ(m_material.GetBlendMode().destination, D3DBLEND_INVSRCALPHA);
    for (const char* hostile : {"Blend Factor 2", "99", ""}) {
        SCOPED_TRACE(hostile);
        EXPECT_THROW(Set(m_modifier, "Dest blend mode", hostile), CKWException);
        EXPECT_EQ(m_material.GetBlendMode().destination, D3DBLEND_INVSRCALPHA);
    }

    Set(m_modifier, "Bump Scale", "3.5");
    EXPECT_EQ(m_material.GetBumpScale(), 3.5f);
    // The reflection pass takes the mix while there is one.
    Set(m_modifier, "Reflection-Diffuse-Mix-Amount", "0.25");
    EXPECT_EQ(m_material.GetPass(3)->GetBlendFactor(), 0.25f);
    EXPECT_EQ(m_material.GetPass(2)->GetBlendFactor(), 1.0f);
    // Reflection off in the bump case takes the reflection pass away; the
    // bump pass takes the mix then.
    Set(m_modifier, "Reflection Enabled", "false");
    ASSERT_EQ(m_material.GetPass(3), nullptr);
    Set(m_modifier, "Reflection-Diffuse-Mix-Amount", "0.75");
    EXPECT_EQ(m_material.GetPass(2)->GetBlendFactor(), 0.75f);
}

// Without a material every notification does nothing, and after a
// disconnection the material is neither edited nor offered.
TEST_F(MaterialModifiersTest, WithoutAMaterialNothingIsEdited) {
    for (const char* name : {"Diffuse Enabled", "Bump Enabled", "Specular Enable", "Alpha Enabled"})
        Set(m_modifier, name, "true");
    Set(m_modifier, "Ambient Color", "255");
    Set(m_modifier, "Bump Scale", "2");
    Set(m_modifier, "RT for diffuse pass", "nowhere");
    EXPECT_FALSE(m_modifier->IsDiffuseTargetPending());
    m_modifier->SetMapName("d.png", TextureModifierData::kBump);
    EXPECT_EQ(Value("Bumpmap"), "d.png");

    m_modifier->SetInput(0, AsData(&m_material));
    const std::string passes = Passes(m_material);
    m_modifier->SetInput(0, nullptr);
    EXPECT_EQ(m_modifier->GetMaterial(), nullptr);
    EXPECT_EQ(m_modifier->GetOutputSlotAmount(), 4u);
    Set(m_modifier, "Diffuse Enabled", "false");
    Set(m_modifier, "Bump Scale", "7");
    EXPECT_EQ(Passes(m_material), passes);
    EXPECT_NE(m_material.GetBumpScale(), 7.0f);
}

// A second material needs the first: refused with the slot left empty.
TEST_F(MaterialModifiersTest, ASecondMaterialWithoutTheFirstIsRefused) {
    Material second("Second");
    try {
        m_modifier->SetInput(1, AsData(&second));
        FAIL() << "no exception";
    } catch (const CKWException& e) {
        EXPECT_STREQ(e.GetMessage(), "Cannot override material on slot 0 as there is no connection on slot 0");
    }
    EXPECT_EQ(m_modifier->GetInput(1), nullptr);
    m_modifier->SetInput(0, AsData(&m_material));
    m_modifier->SetInput(1, AsData(&second));
    EXPECT_EQ(m_modifier->GetInput(1), AsData(&second));
}

// A texture modifier shows the kind and name of the map it is connected
// to; its "Name" becomes the material modifier's map, re-textures the pass
// of the map and rebuilds, while the other map is read back from its own
// layer.
TEST_F(MaterialModifiersTest, ATextureModifierNamesTheMapOfItsConnection) {
    EXPECT_EQ(m_texture->GetTypeName(), CKWString("Texture"));
    EXPECT_EQ(Value(m_texture, "Type"), "None");
    EXPECT_EQ(Value(m_texture, "Currently loaded"), "<none>");
    ASSERT_EQ(m_texture->GetInputSlotAmount(), 1u);
    EXPECT_EQ(m_texture->GetInputSlotType(0)->GetName(), CKWString("class TextureModifierData"));
    EXPECT_EQ(m_texture->GetOutputSlotAmount(), 0u);

    m_material.SetPass(2, Stage("bump_diffuse.vsh", {"d.png", "old.png", kN}));
    m_modifier->SetInput(0, AsData(&m_material));
    m_texture->SetInput(0, Output(TextureModifierData::kBump));
    EXPECT_EQ(Value(m_texture, "Type"), "Bump Texture");
    EXPECT_EQ(Value(m_texture, "Currently loaded"), "old.png");

    Set(m_texture, "Name", "b.png");
    EXPECT_EQ(Value("Bumpmap"), "b.png");
    EXPECT_EQ(Value("Diffusemap"), "d.png");
    EXPECT_EQ(Value(m_texture, "Currently loaded"), "b.png");
    EXPECT_EQ(Output(TextureModifierData::kBump)->GetTextureName(), CKWString("b.png"));
    EXPECT_EQ(Passes(m_material), "0:ambient.vsh[] 2:bump_diffuse.vsh[d.png,b.png,N]");
    // The textures of the case were loaded and the layers took them.
    auto* bump = dynamic_cast<vorlak::ITexture*>(vorlak::TextureManager::Instance()->Get("b.png"));
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(bump->IsLoaded());
    EXPECT_EQ(m_material.GetPass(2)->GetTexture(1), bump);
    EXPECT_NE(m_material.GetPass(2)->GetTexture(0), nullptr);

    // "HACK HACK" takes the same way; a file that is missing is refused
    // and leaves the map, the output and the pass as they were.
    Set(m_texture, "HACK HACK", "d.png");
    EXPECT_EQ(Value("Bumpmap"), "d.png");
    EXPECT_THROW(Set(m_texture, "Name", "missing.png"), CKWException);
    EXPECT_EQ(Value("Bumpmap"), "d.png");
    EXPECT_EQ(Output(TextureModifierData::kBump)->GetTextureName(), CKWString("d.png"));
    EXPECT_EQ(Passes(m_material), "0:ambient.vsh[] 2:bump_diffuse.vsh[d.png,d.png,N]");
}

// The filters reach the texture of the map; with no texture name they do
// nothing.
TEST_F(MaterialModifiersTest, FiltersReachTheTextureOfTheMap) {
    m_modifier->SetInput(0, AsData(&m_material));
    m_texture->SetInput(0, Output(TextureModifierData::kDiffuse));
    Set(m_texture, "Minifying Filter", "Point");
    EXPECT_EQ(vorlak::TextureManager::Instance()->GetRessources()->Size(), 0u);

    Set(m_modifier, "Diffuse Enabled", "true");
    Set(m_texture, "Name", "d.png");
    auto* texture = dynamic_cast<vorlak::ITexture*>(vorlak::TextureManager::Instance()->Get("d.png"));
    ASSERT_NE(texture, nullptr);
    Set(m_texture, "Minifying Filter", "Point");
    Set(m_texture, "Magnifying Filter", "Disable");
    Set(m_texture, "Mipmap Filter", "Anisotropic");
    EXPECT_EQ(texture->m_eMinFilter, D3DTEXF_POINT);
    EXPECT_EQ(texture->m_eMagFilter, D3DTEXF_NONE);
    EXPECT_EQ(texture->m_eMipFilter, D3DTEXF_ANISOTROPIC);
    EXPECT_THROW(Set(m_texture, "Mipmap Filter", "Cubic"), CKWException);
    EXPECT_EQ(texture->m_eMipFilter, D3DTEXF_ANISOTROPIC);
}

// A map of an unknown kind is refused before anything changed; after a
// disconnection the texture modifier shows nothing and no longer reaches
// the material.
TEST_F(MaterialModifiersTest, ATextureModifierRefusesUnknownMapsAndForgetsItsMapWhenDisconnected) {
    m_modifier->SetInput(0, AsData(&m_material));
    TextureModifierData strange(m_modifier, 4);
    strange.StoreTextureName("x.png");
    for (IModifierData* refused : {static_cast<IModifierData*>(&strange), AsData(&m_material)}) {
        try {
            m_texture->SetInput(0, refused);
            FAIL() << "no exception";
        } catch (const CKWException& e) {
            EXPECT_STREQ(e.GetMessage(), "Unknown texture type in texture modifier.");
        }
        EXPECT_EQ(m_texture->GetInput(0), nullptr);
        EXPECT_EQ(m_texture->GetTextureSlot(), nullptr);
        EXPECT_EQ(Value(m_texture, "Currently loaded"), "<none>");
    }

    m_texture->SetInput(0, Output(TextureModifierData::kBump));
    m_texture->SetInput(0, nullptr);
    EXPECT_EQ(Value(m_texture, "Type"), "None");
    EXPECT_EQ(Value(m_texture, "Currently loaded"), "<none>");
    Set(m_texture, "Name", "b.png");
    EXPECT_EQ(Value("Bumpmap"), "");
    EXPECT_TRUE(m_texture->Update(Kabelwurm::Time::CKWGenTimeValue<int>(0)));
}

// A public target named before it exists is attached when it appears,
// through the texture modifier's update of its material modifier; its
// removal drops the texture of the diffuse layer and its return brings it
// back.
TEST_F(MaterialModifiersTest, TheDiffuseTargetIsAttachedOnceItExists) {
    m_modifier->SetInput(0, AsData(&m_material));
    Set(m_modifier, "Diffuse Enabled", "true");
    m_texture->SetInput(0, Output(TextureModifierData::kDiffuse));
    Set(m_modifier, "RT for diffuse pass", "Mirror");
    EXPECT_TRUE(m_modifier->IsDiffuseTargetPending());
    EXPECT_EQ(Passes(m_material), "1:amb_diffuse_perpixel.vsh[]");

    {
        vorlak::RenderTarget target("mirror", 32, 32, false, true);
        ASSERT_NE(target.GetTexture(), nullptr);
        EXPECT_TRUE(m_texture->Update(Kabelwurm::Time::CKWGenTimeValue<int>(40)));
        EXPECT_FALSE(m_modifier->IsDiffuseTargetPending());
        EXPECT_EQ(Passes(m_material), "1:amb_diffuse_perpixel_tex.vsh[mirror]");
        EXPECT_EQ(m_material.GetPass(1)->GetTexture(0), target.GetTexture());
        vorlak::PublicRenderTargets::Instance()->Unregister(&target);
        EXPECT_EQ(m_material.GetPass(1)->GetTexture(0), nullptr);
        EXPECT_EQ(Passes(m_material), "1:amb_diffuse_perpixel_tex.vsh[mirror]");
        vorlak::PublicRenderTargets::Instance()->Register(&target);
        EXPECT_EQ(m_material.GetPass(1)->GetTexture(0), target.GetTexture());
    }
    EXPECT_EQ(m_material.GetPass(1)->GetTexture(0), nullptr);
}

// The material manager's materials are offered in the order of their
// names, once however often it is connected; a manager of other resources
// is refused before anything changed; disconnected, nothing is offered.
TEST_F(MaterialModifiersTest, TheMaterialManagerModifierOffersEveryMaterialOnce) {
    CKWEntitityFactory<CMaterialManagerModifier> factory;
    auto* modifier = static_cast<CMaterialManagerModifier*>(factory.Create());
    EXPECT_EQ(modifier->GetTypeName(), CKWString("Misc\\Material Manager"));
    EXPECT_TRUE(modifier->IsPulled());
    EXPECT_FALSE(modifier->Update(Kabelwurm::Time::CKWGenTimeValue<int>(0)));
    EXPECT_EQ(modifier->GetInputSlotType(0)->GetName(), CKWString("class CResourceManagerModifierData"));

    vorlak::MaterialManager materials;
    for (const char* name : {"Stone", "brick", "Alpha"}) ASSERT_TRUE(materials.CreateMaterial(name));
    CResourceManagerModifierData data(&materials);
    EXPECT_EQ(data.GetAnimatable(), nullptr);
    const auto offered = [&] {
        std::vector<std::string> names;
        for (unsigned int i = 0; i < modifier->GetOutputSlotAmount(); ++i)
            names.emplace_back(dynamic_cast<Material*>(modifier->GetOutput(i))->GetName().GetText());
        return names;
    };
    for (int connection = 0; connection < 2; ++connection) {
        modifier->SetInput(0, &data);
        EXPECT_EQ(modifier->GetManager(), &materials);
        EXPECT_EQ(offered(), (std::vector<std::string>{"Alpha", "brick", "Stone"}));
    }

    // An offered material connects to a material modifier.
    m_modifier->SetInput(0, modifier->GetOutput(1));
    EXPECT_EQ(Value("Name"), "brick");
    m_modifier->SetInput(0, nullptr);

    CResourceManagerModifierData textures(vorlak::TextureManager::Instance());
    try {
        modifier->SetInput(0, &textures);
        FAIL() << "no exception";
    } catch (const CKWException& e) {
        EXPECT_STREQ(e.GetMessage(), "Connection refused: the resource manager is not managing materials.");
    }
    EXPECT_EQ(modifier->GetInput(0), &data);
    EXPECT_EQ(offered().size(), 3u);

    modifier->SetInput(0, nullptr);
    EXPECT_EQ(modifier->GetOutputSlotAmount(), 0u);
    EXPECT_EQ(modifier->GetManager(), nullptr);
    modifier->Release();
}

}  // namespace
