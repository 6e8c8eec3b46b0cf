/*
 * Exercises FXMaterial on the recording device that RecordedCoreTest provides. Each test serves an
 * effect source and its include from an in-memory archive through the stream dispatcher, loads the
 * material, and then checks what the loaded effect exposes and what it receives. Techniques,
 * annotations, vertex declarations and semantic flags are read right after Load. User parameters
 * change through FXParameter objects and reach the ID3DXEffect only with ApplyParameters, while
 * ApplyMatrices and ApplyLights write the bound semantics. Values are read back with GetValue or
 * GetMatrix, and TearDown clears the material, managers and dispatcher so that each test starts
 * from the same state.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "Data/CKWException.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "TextureManagerTestSupport.h"
#include "d3dx9/d3dx9effect.h"
#include "fx/FXMaterial.h"
#include "os/TestSupport.h"
#include "resources/ShaderManager.h"
#include "resources/TextureManager.h"

// Effect-file materials on the recording device: loading through the
// stream dispatcher with includes, the semantics bound by handle, the other
// parameters made demo-system parameters, and failures that throw cleanly.

namespace {

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWException;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using ::testing::HasSubstr;
using vorlak::Matrix;
using vorlak::fx::FXMaterial;
using vorlak::fx::FXParameter;
using vorlak::fx::FXParameterList;

// An effect with every kind of parameter; the vertex shader comes from an
// include, so that loading it needs the archive's second member.
const char kInclude[] = R"FX(
float4x4 Wvp : worldviewprojection;
float4 VS(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) : POSITION {
    return mul(p, Wvp) + float4(n, 0) * uv.x;
}
)FX";

// L0, L1 and L2 share the POSITION semantic and C0 has LIGHTCOLOR, so ApplyLights can be checked
// spreading lights over several slots. Gain's minVal and maxVal annotations give its slider range.
// Technique First carries two annotations and Second none, which the first test counts.
const char kEffect[] = R"FX(#include "shared.fxh"
float4x4 Wi : WorldI;
float4x4 UserMatrix;
float4 L0 : POSITION;
float4 L1 : POSITION;
float4 L2 : POSITION;
float4 C0 : LIGHTCOLOR;
float4 Eye : WORLD_CAMERA_POSITION;
float Clock : TIME;
float3 Dir : DIRECTION = {0, 0, 1};
bool Flag = true;
int Count = 7;
float Gain < float minVal = -1; float maxVal = 2; > = 0.5;
float Plain = 3;
float4 Tint = {1, 2, 3, 4};
float3 Axis = {5, 6, 7};
float2 Offset = {8, 9};
float4 Many[4];
texture Tex;
float4 PS() : COLOR { return Tint * Plain + float4(Axis, Gain) + Offset.xyxy + Many[1] + Eye * Clock + L0 + C0; }
technique First < string Note = "lit"; float Order = 1; > { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique Second { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)FX";

// Fixture bound to the core singleton; it holds the served archive bytes and the material under
// test, which lives from LoadFromArchive until TearDown.
class FXMaterialTest : public RecordedCoreTest {
protected:
    FXMaterialTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    // The material is released first, before textures and shaders are removed and before the base
    // tear-down. The dispatcher goes back to plain files so that a following test does not read
    // from this test's archive.
    void TearDown() override {
        m_material.reset();
        RemoveAllTextures();
        vorlak::ShaderManager::Instance()->DestroyAll();
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    // Serves the effect and its include from an archive and loads it.
    void LoadFromArchive(const std::string& effect, const std::string& include = kInclude) {
        // The include member must be named shared.fxh because kEffect includes that name; the
        // failure cases pass a different include text under the same name.
        ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"test.fx", effect}, {"shared.fxh", include}},
                         m_archive);
        // m_material is replaced before Load, so when Load throws it still holds the new, unloaded
        // material named "mat", which the failure test inspects.
        m_material = std::make_unique<FXMaterial>("mat");
        m_material->Load("test.fx");
    }

    // Linear search of the material's parameter list by exact, case-sensitive name. Returns
    // nullptr when no parameter matches, which tests use to show that a name is not exposed.
    FXParameter* Parameter(const char* name) {
        FXParameterList* list = nullptr;
        m_material->GetParameters(&list);
        for (unsigned int i = 0; i < list->Size(); ++i)
            if (std::string((*list)[i]->GetName()) == name) return (*list)[i].Get();
        return nullptr;
    }

    // Reads count floats straight from the effect by name, bypassing FXParameter, so it shows what
    // the shader sees. The buffer is prefilled with -99 so an unwritten value stands out; the byte
    // count is four per float, e.g. 16 bytes for a float4.
    std::vector<float> Read(const char* name, unsigned int count) {
        std::vector<float> values(count, -99.0f);
        ID3DXEffect* effect = m_material->GetEffect();
        EXPECT_EQ(effect->GetValue(effect->GetParameterByName(nullptr, name), values.data(), count * 4), S_OK) << name;
        return values;
    }

    std::vector<uint8_t> m_archive;
    std::unique_ptr<FXMaterial> m_material;
};

TEST_F(FXMaterialTest, LoadsWithAnIncludeFromTheArchiveAndListsTechniquesAndParameters) {
    LoadFromArchive(kEffect);
    ASSERT_TRUE(m_material->IsLoaded());
    EXPECT_EQ(m_material->GetEffectMaterialFlag(), 1);
    EXPECT_EQ(m_material->GetFileName(), "test.fx");
    // The type is also asked for through a base Material pointer, and both answers must be the
    // same object, so the derived type is reported either way.
    EXPECT_EQ(std::string(m_material->GetType()->GetName().GetText()), "class vorlak::fx::FXMaterial");
    EXPECT_EQ(static_cast<vorlak::Material*>(m_material.get())->GetType(), m_material->GetType());

    CKWArray<vorlak::fx::Technique>* techniques = m_material->GetTechniques();
    ASSERT_EQ(techniques->Size(), 2u);
    EXPECT_STREQ((*techniques)[0].GetName(), "First");
    EXPECT_STREQ((*techniques)[1].GetName(), "Second");
    // Techniques answer about their own annotations.
    vorlak::fx::Technique& first = (*techniques)[0];
    // First declares Note and Order, so two annotations; Second declares none.
    EXPECT_EQ(first.GetAnnotationCount(), 2u);
    EXPECT_EQ((*techniques)[1].GetAnnotationCount(), 0u);
    D3DXPARAMETER_DESC note{};
    ASSERT_TRUE(first.GetAnnotationDescByName("Note", note));
    EXPECT_EQ(note.Type, D3DXPT_STRING);
    EXPECT_FALSE(first.GetAnnotationDescByName("Missing", note));
    // Annotation indices follow declaration order, Note at 0 and Order at 1, so the lookups by
    // index and by name return the same handle.
    EXPECT_STREQ(first.GetAnnotationDesc(1).Name, "Order");
    EXPECT_EQ(first.GetAnnotation(1), first.GetAnnotationByName("Order"));
    EXPECT_NE(first.GetAnnotation(1), nullptr);
    ASSERT_NE(m_material->GetVertexDeclaration(), nullptr);
    // False because VS takes position, normal and texture coordinates but no tangent or binormal.
    EXPECT_FALSE(m_material->GetTangents());
    // Only the semantics the engine binds are flagged: the product and the
    // inverse of world.
    EXPECT_EQ(m_material->GetSemanticFlags(), 0x1000u | 0x2u);

    // The user parameters in effect order, each of its kind, with the
    // effect's initial value; matrices are not exposed, DIRECTION is.
    struct Expected {
        const char* name;
        const char* text;
        D3DXPARAMETER_CLASS parameterClass;
    };
    // Ten entries. Wvp, Wi and UserMatrix are absent, and so are the POSITION, LIGHTCOLOR,
    // WORLD_CAMERA_POSITION and TIME parameters that the engine fills. Float text has a trailing
    // dot, e.g. 3 becomes "3.", but 0.5 and the bool and int do not. The array Many shows as four
    // zeros, and the texture shows as an object with empty text.
    const Expected expected[] = {
        {"Dir", "0. 0. 1.", D3DXPC_VECTOR},  {"Flag", "1", D3DXPC_SCALAR},       {"Count", "7", D3DXPC_SCALAR},
        {"Gain", "0.5", D3DXPC_SCALAR},      {"Plain", "3.", D3DXPC_SCALAR},     {"Tint", "1. 2. 3. 4.", D3DXPC_VECTOR},
        {"Axis", "5. 6. 7.", D3DXPC_VECTOR}, {"Offset", "8. 9.", D3DXPC_VECTOR}, {"Many", "0. 0. 0. 0.", D3DXPC_VECTOR},
        {"Tex", "", D3DXPC_OBJECT},
    };
    FXParameterList* list = nullptr;
    m_material->GetParameters(&list);
    // std::size counts the table, so an extra or missing parameter fails here before the loop
    // indexes past either side.
    ASSERT_EQ(list->Size(), std::size(expected));
    for (unsigned int i = 0; i < list->Size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        FXParameter* parameter = (*list)[i].Get();
        EXPECT_STREQ(parameter->GetName(), expected[i].name);
        // The parameter and its value object must carry the same name.
        EXPECT_STREQ(parameter->GetObj()->GetName(), expected[i].name);
        EXPECT_STREQ(parameter->GetObj()->ToString(), expected[i].text);
        EXPECT_EQ(parameter->GetClass(), expected[i].parameterClass);
    }
    // Dir's DIRECTION is the only directional semantic in the effect. The material logs this error
    // for it but, as the table shows, still lists Dir as an ordinary vector.
    EXPECT_THAT(m_log.Errors(),
                HasSubstr("[vorlak][fxmaterial] Tried to set directional light, this is not supported yet!\r\n"));
    // The float slider's range from its annotations; the default range
    // without them.
    EXPECT_STREQ(Parameter("Gain")->GetObj()->GetRange(), "[-1.,2.]");
    // Plain has no annotations, so it falls back to the default range of 0 to 100.
    EXPECT_STREQ(Parameter("Plain")->GetObj()->GetRange(), "[0.,100.]");

    // Unload must undo all that Load built: the effect, the declaration, the technique list and
    // the semantic flags.
    m_material->Unload();
    EXPECT_FALSE(m_material->IsLoaded());
    EXPECT_EQ(m_material->GetEffect(), nullptr);
    EXPECT_EQ(m_material->GetVertexDeclaration(), nullptr);
    EXPECT_EQ(m_material->GetTechniques()->Size(), 0u);
    EXPECT_EQ(m_material->GetSemanticFlags(), 0u);
}

// Values set from text, and as a controller writes them into the value
// object, reach the effect with the next ApplyParameters.
TEST_F(FXMaterialTest, ParametersSetFromTextOrAnimatedReachTheEffect) {
    LoadFromArchive(kEffect);
    // SetFromText parses space-separated components, e.g. "0.5 0.25 -1 2" fills all four of
    // Tint's. Count's "-3" shows that negative integers are accepted.
    Parameter("Plain")->SetFromText("1.25");
    Parameter("Tint")->SetFromText("0.5 0.25 -1 2");
    Parameter("Count")->SetFromText("-3");
    // What a controller does each frame: write the target's value object.
    Kabelwurm::Data::CKWObject<float, float> animated(42.5f);
    Parameter("Gain")->GetObj()->Assign(animated);
    // Nothing reaches the effect before the material applies them.
    EXPECT_EQ(Read("Plain", 1)[0], 3.0f);
    // One call pushes the pending values of Plain, Gain, Tint and Count together; until then the
    // effect still holds Plain's initial 3.
    m_material->ApplyParameters();
    EXPECT_EQ(Read("Plain", 1)[0], 1.25f);
    EXPECT_EQ(Read("Gain", 1)[0], 42.5f);
    EXPECT_EQ(Read("Tint", 4), (std::vector<float>{0.5f, 0.25f, -1.0f, 2.0f}));
    // A value object of the same kind, as the editor's copy hands it over.
    vorlak::Vector copied(-1.0f, 0.5f, 8.0f);
    // SetValue takes a value object of the parameter's own kind. The cast is needed because
    // Parameter returns the base FXParameter.
    static_cast<vorlak::fx::VectorFXParameter*>(Parameter("Axis"))->SetValue(&copied);
    m_material->ApplyParameters();
    EXPECT_EQ(Read("Axis", 3), (std::vector<float>{-1.0f, 0.5f, 8.0f}));
    int count = 0;
    ID3DXEffect* effect = m_material->GetEffect();
    // Count is an int, so it is read as four bytes into an int rather than through Read's floats.
    ASSERT_EQ(effect->GetValue(effect->GetParameterByName(nullptr, "Count"), &count, 4), S_OK);
    EXPECT_EQ(count, -3);
}

// Fills the matrix row by row starting at _11, which relies on the sixteen floats being
// contiguous. The last four values form the translation row, e.g. {…, 1, 2, 3, 1} puts (1, 2, 3)
// in _41 to _43.
Matrix Make(std::initializer_list<float> values) {
    Matrix m;
    float* out = &m._11;
    for (float v : values) *out++ = v;
    return m;
}

// Compares element by element within an absolute tolerance, so inverses computed by the material
// and by the test may differ by rounding. For example, 0.50003 against 0.5 passes at 1e-4.
bool Equal(const D3DXMATRIX& a, const Matrix& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance) return false;
    return true;
}

// Every matrix semantic receives its product, inverse or transposed
// inverse; an inverse of a singular matrix is the matrix itself.
TEST_F(FXMaterialTest, MatrixSemanticsReceiveTheirMatrices) {
    // Fifteen semantics that mix case and short and long spellings, e.g. WorldInverse beside VIEWI
    // and WorldViewProj beside WORLDVIEWPROJI. Every spelling must bind.
    const char* names[] = {"WORLD",      "WorldInverse", "worldit",       "VIEW",           "VIEWI",
                           "VIEWIT",     "PROJECTION",   "PROJECTIONI",   "PROJECTIONIT",   "WORLDVIEW",
                           "WORLDVIEWI", "WORLDVIEWIT",  "WorldViewProj", "WORLDVIEWPROJI", "WORLDVIEWPROJIT"};
    std::string effect;
    // Builds M0 to M14 in the order of names, so Mi is checked against expected[i] below.
    for (int i = 0; i < 15; ++i) effect += "float4x4 M" + std::to_string(i) + " : " + names[i] + ";\n";
    // Unbound has no semantic and must keep its zero initial value; the pixel shader uses only M0.
    effect +=
        "float4x4 Unbound;\nfloat4 PS() : COLOR { return M0[0]; }\n"
        "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
    LoadFromArchive(effect);
    // One flag bit per semantic: fifteen bound semantics give fifteen set bits, 0x7FFF, and
    // Unbound adds none.
    EXPECT_EQ(m_material->GetSemanticFlags(), 0x7FFFu);

    struct Case {
        const char* name;
        Matrix world, view, projection;
    };
    const Matrix world = Make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    const Matrix view = Make({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, -2, 7, 1});
    // Its determinant is 1.5 × 2 × 0.2 = 0.6, so it is invertible; world's is 2 × 3 × 4 = 24.
    const Matrix projection = Make({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.1f, 1, 0, 0, -0.2f, 0});
    // World flattened onto a plane: world x view and its products have no
    // inverse.
    const Matrix flat = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // Both cases reuse the one loaded effect, and each ApplyMatrices call must rewrite all fifteen
    // bound parameters.
    for (const Case& test : {Case{"invertible", world, view, projection}, Case{"singular", flat, view, projection}}) {
        SCOPED_TRACE(test.name);
        m_material->ApplyMatrices(test.world, test.view, test.projection);
        // The lambdas take their matrix by value, so the case's own matrices stay unchanged while
        // inverses and transposes are derived.
        const auto inverse = [](Matrix m) {
            m.Invert();
            return m;
        };
        const auto transposed = [](Matrix m) {
            m.Transpose();
            return m;
        };
        Matrix worldView, all;
        // The expected products are composed world, then view, then projection, the composition
        // that WORLDVIEW and WORLDVIEWPROJECTION must receive.
        vorlak::MatrixMultiply(&worldView, test.world, test.view);
        vorlak::MatrixMultiply(&all, worldView, test.projection);
        // In the singular case, inverse() returns the matrix unchanged, which is what the material
        // must send as well, so one table serves both cases.
        const Matrix expected[15] = {test.world,
                                     inverse(test.world),
                                     transposed(inverse(test.world)),
                                     test.view,
                                     inverse(test.view),
                                     transposed(inverse(test.view)),
                                     test.projection,
                                     inverse(test.projection),
                                     transposed(inverse(test.projection)),
                                     worldView,
                                     inverse(worldView),
                                     transposed(inverse(worldView)),
                                     all,
                                     inverse(all),
                                     transposed(inverse(all))};
        ID3DXEffect* fx = m_material->GetEffect();
        for (int i = 0; i < 15; ++i) {
            SCOPED_TRACE(names[i]);
            D3DXMATRIX sent;
            ASSERT_EQ(fx->GetMatrix(fx->GetParameterByName(nullptr, ("M" + std::to_string(i)).c_str()), &sent), S_OK);
            EXPECT_TRUE(Equal(sent, expected[i]));
        }
        if (std::string(test.name) == "singular") {
            // The undefined inverse is the product itself.
            D3DXMATRIX sent;
            fx->GetMatrix(fx->GetParameterByName(nullptr, "M10"), &sent);
            EXPECT_TRUE(Equal(sent, worldView));
        }
        // Checked in both cases: ApplyMatrices leaves the parameter without a semantic at its
        // initial zeros.
        D3DXMATRIX untouched;
        fx->GetMatrix(fx->GetParameterByName(nullptr, "Unbound"), &untouched);
        EXPECT_TRUE(Equal(untouched, Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    }
}

// Only the semantics an effect has are sent: two of them, written in mixed
// case, leave every other matrix parameter alone.
TEST_F(FXMaterialTest, OnlyTheSemanticsPresentAreSent) {
    LoadFromArchive(kEffect);
    const Matrix world = Make({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1});
    const Matrix view = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
    const Matrix projection = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0});
    // World scales by 2 and view moves z by 5, so the product and the inverse of world both differ
    // from their inputs and a swapped matrix would show.
    m_material->ApplyMatrices(world, view, projection);
    Matrix worldView, all;
    vorlak::MatrixMultiply(&worldView, world, view);
    vorlak::MatrixMultiply(&all, worldView, projection);
    Matrix inverseWorld = world;
    inverseWorld.Invert();
    ID3DXEffect* fx = m_material->GetEffect();
    D3DXMATRIX sent;
    fx->GetMatrix(fx->GetParameterByName(nullptr, "Wvp"), &sent);
    EXPECT_TRUE(Equal(sent, all));
    fx->GetMatrix(fx->GetParameterByName(nullptr, "Wi"), &sent);
    EXPECT_TRUE(Equal(sent, inverseWorld));
    fx->GetMatrix(fx->GetParameterByName(nullptr, "UserMatrix"), &sent);
    // UserMatrix has no semantic, so it keeps its zeros even though ApplyMatrices ran.
    EXPECT_TRUE(Equal(sent, Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
}

// Builds a named light with only its position and diffuse colour set. Alpha is 1, and it becomes
// the fourth component that the colour parameter receives.
vorlak::Light MakeLight(float x, float y, float z, float r, float g, float b) {
    vorlak::Light light("Lamp");
    light.m_CLight.Position = {x, y, z};
    light.m_CLight.Diffuse = {r, g, b, 1.0f};
    return light;
}

TEST_F(FXMaterialTest, LightsCameraAndTimeGoToTheirParameters) {
    LoadFromArchive(kEffect);
    vorlak::Light first = MakeLight(1, 2, 3, 0.5f, 0.25f, 0.125f);
    vorlak::Light second = MakeLight(-4, 5, -6, 1, 0, 1);
    struct Case {
        const char* name;
        std::vector<vorlak::Light*> lights;
        std::vector<float> l0, l1, l2, c0;
    };
    // The marker written before each case, so a parameter still reading -1 was not touched by
    // ApplyLights.
    const std::vector<float> none{-1, -1, -1, -1};
    const Case cases[] = {
        // Three position parameters and one light: all three get it.
        {"one light", {&first}, {1, 2, 3, 1}, {1, 2, 3, 1}, {1, 2, 3, 1}, {0.5f, 0.25f, 0.125f, 1}},
        // Two lights, one colour parameter: only it is set; the last
        // position repeats the last light.
        {"two lights", {&first, &second}, {1, 2, 3, 1}, {-4, 5, -6, 1}, {-4, 5, -6, 1}, {0.5f, 0.25f, 0.125f, 1}},
        // No light: the light parameters keep their values.
        {"no light", {}, none, none, none, none},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ID3DXEffect* fx = m_material->GetEffect();
        const D3DXVECTOR4 marker(-1, -1, -1, -1);
        // The reset before each case keeps the previous case's values from hiding a missing write.
        for (const char* name : {"L0", "L1", "L2", "C0"}) fx->SetVector(fx->GetParameterByName(nullptr, name), &marker);
        CKWArray<vorlak::Light*> lights;
        for (vorlak::Light* light : test.lights) lights.PushBack(light);
        // Whatever the light count, the camera (7, 8, 9) must land in Eye with w set to 1, and the
        // time 2.5 in Clock.
        m_material->ApplyLights(lights, vorlak::Vector(7, 8, 9), 2.5f);
        EXPECT_EQ(Read("L0", 4), test.l0);
        EXPECT_EQ(Read("L1", 4), test.l1);
        EXPECT_EQ(Read("L2", 4), test.l2);
        EXPECT_EQ(Read("C0", 4), test.c0);
        EXPECT_EQ(Read("Eye", 4), (std::vector<float>{7, 8, 9, 1}));
        EXPECT_EQ(Read("Clock", 1)[0], 2.5f);
    }
}

// With two techniques, index 2 is refused and the earlier choice of 1 stays.
TEST_F(FXMaterialTest, TechniqueIndicesOutsideTheEffectAreNotTaken) {
    LoadFromArchive(kEffect);
    m_material->SetTechnique(1);
    EXPECT_EQ(m_material->GetTechnique(), 1u);
    // The handle follows the index, so the effect's Second technique is the active one.
    EXPECT_EQ(m_material->GetTechniqueHandle(), m_material->GetEffect()->GetTechniqueByName("Second"));
    m_material->SetTechnique(2);
    EXPECT_EQ(m_material->GetTechnique(), 1u);
}

// A broken effect never loads: the exception names the file, where the
// bytes came from and the compiler's messages, which are in the debug log
// too and name the file each error is in, the effect's own as it was
// given or the included one; the material stays unloaded and can load a
// good effect afterwards.
TEST_F(FXMaterialTest, AnEffectThatDoesNotCompileThrowsAndLeavesTheMaterialUnloaded) {
    struct Case {
        const char* name;
        std::string effect, include;
        const char* message;
    };
    const Case cases[] = {
        {"syntax error", "float4 Broken = ;\n", kInclude, "Error: test.fx(1): error: "},
        {"missing include", "\n#include \"absent.fxh\"\n", kInclude,
         "Error: test.fx(2): error: cannot open include file 'absent.fxh'\n"},
        {"error in the include", kEffect, "float4x4 Wvp : WORLDVIEWPROJECTION\n???", "Error: shared.fxh(2): error: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string message;
        try {
            LoadFromArchive(test.effect, test.include);
            // Reached only if Load returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const CKWException& exception) {
            message = exception.GetMessage();
        }
        // "from shadermanager: false" marks bytes that came through the dispatcher rather than
        // from the shader manager.
        EXPECT_THAT(message, HasSubstr("An error occurred while loading file 'test.fx' (from shadermanager: "
                                       "false). Error: "));
        EXPECT_THAT(message, HasSubstr(test.message));
        // Everything after the first "Error: ", which is seven characters, is the compiler's own
        // text, and it must appear verbatim in the debug log too.
        const std::string compilerText = message.substr(message.find("Error: ") + 7);
        EXPECT_THAT(m_log.Debug(), HasSubstr(compilerText));
        EXPECT_FALSE(m_material->IsLoaded());
        EXPECT_EQ(m_material->GetEffect(), nullptr);
        // The file name is kept even though loading failed.
        EXPECT_EQ(m_material->GetFileName(), "test.fx");
    }
    // A good effect still loads after the three failures.
    LoadFromArchive(kEffect);
    EXPECT_TRUE(m_material->IsLoaded());

    // A plain file that is not there: the dispatcher's exception, nothing
    // loaded.
    plat::os::testing::TemporaryDirectory folder;
    CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
    // This Load runs on the material just loaded from the archive, and after the throw it reports
    // unloaded.
    EXPECT_THROW(m_material->Load((folder / "absent.fx").c_str()), CKWException);
    EXPECT_FALSE(m_material->IsLoaded());
}

// The built-in standard effect is served by the shader manager: it loads
// with nothing in the archive.
TEST_F(FXMaterialTest, TheStandardEffectLoadsFromTheShaderManagerWithoutAFile) {
    // The manager must create its shaders first so that it holds StdMatFX.fx. The archive has only
    // an unrelated member, so the effect cannot come from it.
    vorlak::ShaderManager::Instance()->CreateAllShaders();
    ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{"other.txt", "x"}}, m_archive);
    m_material = std::make_unique<FXMaterial>("std");
    m_material->Load("StdMatFX.fx");
    ASSERT_TRUE(m_material->IsLoaded());
    ASSERT_EQ(m_material->GetTechniques()->Size(), 2u);
    EXPECT_STREQ((*m_material->GetTechniques())[0].GetName(), "Diffuse");
    EXPECT_STREQ((*m_material->GetTechniques())[1].GetName(), "DiffuseSpecular");
    // shininess takes its range of 1 to 128 from the built-in effect, while lightPos is not
    // exposed.
    EXPECT_NE(Parameter("shininess"), nullptr);
    EXPECT_STREQ(Parameter("shininess")->GetObj()->GetRange(), "[1.,128.]");
    EXPECT_EQ(Parameter("lightPos"), nullptr);
    EXPECT_NE(Parameter("colorTexture"), nullptr);
}

// Each usage maps to a fixed stream and element type, and the function reports the vertex size in
// bytes and whether tangent space is needed.
TEST_F(FXMaterialTest, DeclarationsPutEachUsageInItsStream) {
    struct Case {
        UINT usage;
        WORD stream;
        BYTE type;
        UINT bytes;
        bool tangents;
    };
    const Case cases[] = {
        {D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 12, false},
        {D3DDECLUSAGE_BLENDWEIGHT, 6, D3DDECLTYPE_FLOAT4, 16, false},
        {D3DDECLUSAGE_NORMAL, 1, D3DDECLTYPE_FLOAT3, 12, false},
        {D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1, 4, false},
        {D3DDECLUSAGE_TEXCOORD, 2, D3DDECLTYPE_FLOAT2, 8, false},
        {D3DDECLUSAGE_TANGENT, 4, D3DDECLTYPE_FLOAT3, 12, true},
        {D3DDECLUSAGE_BINORMAL, 5, D3DDECLTYPE_FLOAT3, 12, true},
        {D3DDECLUSAGE_COLOR, 3, D3DDECLTYPE_D3DCOLOR, 4, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.usage);
        const D3DXSEMANTIC semantics[] = {{test.usage, 0}};
        // tangents and size start at values that differ from every expected result, so each check
        // proves the function wrote them.
        bool tangents = !test.tangents;
        UINT size = 99;
        IDirect3DVertexDeclaration9* declaration =
            vorlak::fx::CreateDeclarationFromSemantics(semantics, 1, tangents, size);
        ASSERT_NE(declaration, nullptr);
        D3DVERTEXELEMENT9 elements[4];
        UINT count = 4;
        ASSERT_EQ(declaration->GetDeclaration(elements, &count), S_OK);
        declaration->Release();
        // Two elements: the usage's own and the end-of-declaration terminator that GetDeclaration
        // includes.
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(elements[0].Stream, test.stream);
        EXPECT_EQ(elements[0].Offset, 0);
        EXPECT_EQ(elements[0].Type, test.type);
        EXPECT_EQ(elements[0].Usage, test.usage);
        EXPECT_EQ(elements[0].UsageIndex, 0);
        EXPECT_EQ(size, test.bytes);
        EXPECT_EQ(tangents, test.tangents);
    }
    // A FOG usage makes the whole call throw CKWException, even next to a valid POSITION.
    const D3DXSEMANTIC fog[] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_FOG, 0}};
    bool tangents = false;
    UINT size = 0;
    EXPECT_THROW(vorlak::fx::CreateDeclarationFromSemantics(fog, 2, tangents, size), CKWException);
}

// Every loaded material has a declaration of its own, whatever its first
// technique's pass has: the inputs of the first technique's vertex shader,
// else those of the first technique after it that has one, else positions,
// normals and texture coordinates for passes whose shader is fixed
// function or chosen from an array.
TEST_F(FXMaterialTest, EveryMaterialHasADeclarationOfItsOwn) {
    // Coloured reads POSITION and COLOR0, and Bumped reads POSITION and TANGENT. Shaders holds
    // both so that a pass can pick one through Pick, which is known only when the effect runs.
    const std::string shaders =
        "float4x4 M : WORLDVIEWPROJECTION;\n"
        "float4 Coloured(float4 p : POSITION, float4 c : COLOR0, out float4 o : COLOR0) : POSITION { o = c; return mul(p, M); }\n"
        "float4 Bumped(float4 p : POSITION, float3 t : TANGENT) : POSITION { return mul(p, M) + t.x; }\n"
        "VertexShader Shaders[2] = { compile vs_2_0 Bumped(), compile vs_2_0 Coloured() };\n"
        "int Pick = 1;\n"
        "float4 PS() : COLOR { return 1; }\n";
    const std::string fixed = "technique F { pass P { VertexShader = NULL; PixelShader = NULL; } }\n";
    const std::string picked = "technique A { pass P { VertexShader = (Shaders[Pick]); PixelShader = compile ps_2_0 PS(); } }\n";
    const std::string coloured =
        "technique C { pass P { VertexShader = compile vs_2_0 Coloured(); PixelShader = compile ps_2_0 PS(); } }\n";
    const std::string bumped =
        "technique B { pass P { VertexShader = compile vs_2_0 Bumped(); PixelShader = compile ps_2_0 PS(); } }\n";
    using Usages = std::vector<std::pair<BYTE, WORD>>;
    // Fallback set for passes without a compiled vertex shader, as pairs of usage and stream
    // matching the mapping tested above.
    const Usages standard = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 1}, {D3DDECLUSAGE_TEXCOORD, 2}};
    const Usages colour = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_COLOR, 3}};
    const Usages tangent = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_TANGENT, 4}};
    // Trace of "after fixed function": F has no vertex shader, so C, the next technique with one,
    // gives position and colour, and B is never consulted. In "array only", neither A nor F has a
    // compiled shader, so the standard set is used.
    const struct {
        const char* name;
        std::string techniques;
        Usages usages;
        bool tangents;
    } cases[] = {
        {"first", bumped + coloured, tangent, true},
        {"after fixed function", fixed + coloured + bumped, colour, false},
        {"after an array", picked + bumped, tangent, true},
        {"fixed function only", fixed, standard, false},
        {"array only", picked + fixed, standard, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case loads a fresh material, so the declaration belongs to that case's effect.
        LoadFromArchive(shaders + test.techniques);
        IDirect3DVertexDeclaration9* declaration = m_material->GetVertexDeclaration();
        ASSERT_NE(declaration, nullptr);
        D3DVERTEXELEMENT9 elements[8];
        UINT count = 8;
        ASSERT_EQ(declaration->GetDeclaration(elements, &count), S_OK);
        Usages usages;
        // count includes the end element, so the loop stops one short of it.
        for (UINT i = 0; i + 1 < count; ++i) usages.emplace_back(elements[i].Usage, elements[i].Stream);
        EXPECT_EQ(usages, test.usages);
        EXPECT_EQ(m_material->GetTangents(), test.tangents);
    }
}

}  // namespace
