#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "Data/CKWException.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Base/CFXMatHostingModifierStub.h"
#include "TextureManagerTestSupport.h"
#include "fx/FXMaterial.h"
#include "resources/ShaderManager.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "texture/TextureWriter.h"

// The FX-material modifier on the recording device: it lists the effect
// material connected to it as its own parameters, selects its techniques and
// loads the textures named in its texture-file parameters.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using vorlak::fx::FXMaterial;

// Two techniques; a float, a texture read from a file and one named like
// the post processor's input, in another case.
const char kEffect[] = R"FX(
float Gain = 0.5;
texture Pattern;
texture input_texture;
sampler2D Image = sampler_state { Texture = <Pattern>; };
float4 Lit() : COLOR { return tex2D(Image, float2(0, 0)) * Gain; }
float4 Flat() : COLOR { return Gain; }
technique Lit { pass P { PixelShader = compile ps_2_0 Lit(); } }
technique Flat { pass P { PixelShader = compile ps_2_0 Flat(); } }
)FX";

const char kOneTechnique[] = R"FX(
float Level = 2;
float4 Plain() : COLOR { return Level; }
technique Only { pass P { PixelShader = compile ps_2_0 Plain(); } }
)FX";

// The material as the data a scene's output hands on.
Kabelwurm::DemoSys::IModifierData* AsData(FXMaterial* material) {
    return static_cast<Kabelwurm::DemoSys::CKWModifierData<FXMaterial>*>(material);
}

class FXMaterialModifierTest : public RecordedCoreTest {
protected:
    FXMaterialModifierTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        RecordedCoreTest::SetUp();
        const std::vector<uint8_t> png = Tools::Texture::EncodePng(Tools::Texture::Quarters(4, 4, 1, 2, 3, 4));
        ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"effect.fx", kEffect},
                                                                          {"single.fx", kOneTechnique},
                                                                          {"other.png", {png.begin(), png.end()}}},
                         m_archive);
        m_modifier = new CFXMaterialModifier(&m_factory);
    }
    void TearDown() override {
        m_modifier->Release();
        m_materials.clear();
        RemoveAllTextures();
        vorlak::ShaderManager::Instance()->DestroyAll();
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    FXMaterial* Loaded(const char* file) {
        m_materials.push_back(std::make_unique<FXMaterial>(file));
        m_materials.back()->Load(file);
        EXPECT_TRUE(m_materials.back()->IsLoaded()) << file;
        return m_materials.back().get();
    }
    // The names listed in "FX Parameters", in order.
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (CKWParam* entry : m_modifier->GetFXParameters()->GetParams()) names.emplace_back(entry->GetObj()->GetName());
        return names;
    }
    CKWParam* Entry(const std::string& name) {
        for (CKWParam* entry : m_modifier->GetFXParameters()->GetParams())
            if (name == entry->GetObj()->GetName()) return entry;
        ADD_FAILURE() << name << " is not listed";
        return nullptr;
    }
    vorlak::fx::FXParameter* EffectParameter(FXMaterial* material, const std::string& name) {
        vorlak::fx::FXParameterList* parameters = nullptr;
        material->GetParameters(&parameters);
        for (unsigned int i = 0; i < parameters->Size(); ++i)
            if (name == (*parameters)[i]->GetName()) return (*parameters)[i].Get();
        return nullptr;
    }

    std::vector<uint8_t> m_archive;
    CKWEntitityFactory<CFXMaterialModifier> m_factory;
    CFXMaterialModifier* m_modifier = nullptr;
    std::vector<std::unique_ptr<FXMaterial>> m_materials;
};

// A new modifier has "[NOT USED!]" in "General" and an empty "FX
// Parameters", one input that takes effect materials and no outputs; it is
// skipped by its complex, and its update does nothing.
TEST_F(FXMaterialModifierTest, ANewModifierListsNothingAndTakesOneEffectMaterial) {
    EXPECT_EQ(m_modifier->GetTypeName(), CKWString("Scene Part\\FX Material"));
    ASSERT_EQ(m_modifier->GetParamBlock()->GetCount(), 2u);
    EXPECT_STREQ(m_modifier->GetParamBlock()->GetParam(0)->GetObj()->GetName(), "General");
    EXPECT_STREQ(m_modifier->GetParamBlock()->GetParam(1)->GetObj()->GetName(), "FX Parameters");
    EXPECT_TRUE(Listed().empty());
    ASSERT_EQ(m_modifier->GetInputSlotAmount(), 1u);
    EXPECT_EQ(m_modifier->GetInputSlotType(0)->GetName(), CKWString("class vorlak::fx::FXMaterial"));
    EXPECT_EQ(m_modifier->GetOutputSlotAmount(), 0u);
    EXPECT_TRUE(m_modifier->IsPulled());
    EXPECT_FALSE(m_modifier->Update(Kabelwurm::Time::CKWGenTimeValue<int>(1000)));

    CKWParam* unused = m_modifier->GetParamByName("[NOT USED!]");
    unused->SetFromText("effect.fx");
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(m_modifier->GetFXMaterial(), nullptr);
}

// Connected, the material's techniques come first, then its parameters in
// effect order: a texture read from a file as a file name of its own, the
// input-like texture (whatever its case) as the material's own parameter. "techniques" selects on the material.
TEST_F(FXMaterialModifierTest, AConnectedMaterialIsListedAndItsTechniqueSelected) {
    FXMaterial* material = Loaded("effect.fx");
    m_modifier->SetInput(0, AsData(material));
    EXPECT_EQ(m_modifier->GetFXMaterial(), material);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"techniques", "Gain", "Pattern", "input_texture"}));
    EXPECT_EQ(std::string(Entry("techniques")->GetObj()->ToString()), "Lit");
    EXPECT_EQ(Entry("Gain"), EffectParameter(material, "Gain"));
    EXPECT_NE(Entry("Pattern"), EffectParameter(material, "Pattern"));
    EXPECT_EQ(std::string(Entry("Pattern")->GetObj()->ToString()), "");
    EXPECT_EQ(Entry("Pattern")->GetObj()->GetType()->GetName(), CKWString("class Kabelwurm::Data::CKWFileName"));
    EXPECT_EQ(std::string(Entry("Pattern")->GetObj()->GetRange()),
              "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp|TGA Files (*.tga)|*.tga|PNG Files (*.png)|*.png|"
              "All Files (*.*)|*.*");
    EXPECT_EQ(Entry("input_texture"), EffectParameter(material, "input_texture"));

    CKWParam* techniques = Entry("techniques");
    techniques->SetFromText("Flat");
    EXPECT_EQ(material->GetTechnique(), 1);
    Entry("Gain")->SetFromText("0.25");
    EXPECT_EQ(std::string(EffectParameter(material, "Gain")->GetObj()->ToString()), "0.25");
}

// Naming another file in the texture-file parameter names it in the effect's
// texture parameter and loads it: the texture manager has it, the effect's
// parameter holds its device texture.
TEST_F(FXMaterialModifierTest, ATextureFileNamedIsLoadedIntoTheEffect) {
    FXMaterial* material = Loaded("effect.fx");
    m_modifier->SetInput(0, AsData(material));
    auto* pattern = dynamic_cast<vorlak::fx::TextureFXParameter*>(EffectParameter(material, "Pattern"));
    ASSERT_NE(pattern, nullptr);
    CKWParam* file = Entry("Pattern");
    file->SetFromText("other.png");
    EXPECT_EQ(std::string(pattern->FileName().GetText()), "other.png");
    vorlak::ITexture* texture =
        dynamic_cast<vorlak::ITexture*>(vorlak::TextureManager::Instance()->Get(CKWString("other.png")));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(pattern->GetTexture(), nullptr);
    EXPECT_EQ(pattern->GetTexture(), texture->GetD3DTexture());
}

// Disconnected, the modifier lists nothing of the material, which may go
// with its scene; a material connected next is listed with its own one
// technique.
TEST_F(FXMaterialModifierTest, ADisconnectedMaterialIsNoLongerListed) {
    m_modifier->SetInput(0, AsData(Loaded("effect.fx")));
    m_modifier->ClearInput(0);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(m_modifier->GetFXMaterial(), nullptr);

    FXMaterial* single = Loaded("single.fx");
    m_modifier->SetInput(0, AsData(single));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"techniques", "Level"}));
    CKWParam* techniques = Entry("techniques");
    EXPECT_EQ(std::string(techniques->GetObj()->ToString()), "Only");
    EXPECT_THROW(techniques->SetFromText("Flat"), Kabelwurm::Data::CKWException);
    EXPECT_EQ(single->GetTechnique(), 0);
}

}  // namespace
