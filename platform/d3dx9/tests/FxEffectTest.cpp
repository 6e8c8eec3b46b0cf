/*
 * Tests the D3DX9 effect runtime on the recording device. Each test compiles an effect source with
 * Create, then checks its descriptions, parameter values, state application and compiler messages.
 * Where a test installs LoggingStates as the state manager, every call the effect makes is kept as
 * a text line, and whole lists of expected lines are compared in order. The other tests read state
 * back from the device itself. Passes follow the order Begin, BeginPass, any number of
 * CommitChanges, EndPass, End, and the tests also check calls made out of that order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RecordingDeviceTest.h"
#include "d3dx9/D3DXTexture.h"
#include "d3dx9/d3dx9effect.h"
#include "ui/RefCounted.h"

// The effect runtime on the recording device: descriptions, handles,
// annotations and values; passes applied through the state manager, and
// only what changed resent by CommitChanges; compiler messages.

namespace {

// Writes every call it gets as a line of text.
class LoggingStates final : public plat::ui::RefCounted<ID3DXEffectStateManager> {
public:
    // Every call received, in arrival order, formatted by the overrides below; tests clear it
    // before each step they check.
    std::vector<std::string> calls;

    // A count of registers becomes count*4 comma-separated floats in %g form, so 0.5 prints as
    // "0.5" and 1.0 as "1"; SetTransform passes 4 to print all 16 matrix values row by row.
    static std::string Floats(const float* data, UINT count) {
        std::string text;
        for (UINT i = 0; i < count * 4; ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%g", i ? "," : "", data[i]);
            text += number;
        }
        return text;
    }
    // Prints exactly count values, so callers pass count*4 for integer registers (four ints each)
    // and count for boolean registers (one BOOL each).
    static std::string Ints(const int* data, UINT count) {
        std::string text;
        for (UINT i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(data[i]);
        return text;
    }
    // Always reports success, so the effect carries on with the pass as if the device had taken
    // every call.
    HRESULT Log(std::string call) {
        calls.push_back(std::move(call));
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
        return Log("SetTransform(" + std::to_string(s) + ":" + Floats(&m->m[0][0], 4) + ")");
    }
    // Material and N-patch calls are logged by name only; tests check the material's values on the
    // device instead.
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return Log("SetMaterial"); }
    HRESULT SetLight(DWORD i, const D3DLIGHT9*) override { return Log("SetLight(" + std::to_string(i) + ")"); }
    HRESULT LightEnable(DWORD i, BOOL e) override { return Log("LightEnable(" + std::to_string(i) + "," + std::to_string(e) + ")"); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        return Log("SetRenderState(" + std::to_string(s) + "," + std::to_string(v) + ")");
    }
    HRESULT SetTexture(DWORD s, IDirect3DBaseTexture9* t) override {
        return Log("SetTexture(" + std::to_string(s) + "," + (t ? "texture" : "null") + ")");
    }
    HRESULT SetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        return Log("SetTextureStageState(" + std::to_string(s) + "," + std::to_string(t) + "," + std::to_string(v) + ")");
    }
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override {
        return Log("SetSamplerState(" + std::to_string(s) + "," + std::to_string(t) + "," + std::to_string(v) + ")");
    }
    HRESULT SetNPatchMode(float) override { return Log("SetNPatchMode"); }
    HRESULT SetFVF(DWORD f) override { return Log("SetFVF(" + std::to_string(f) + ")"); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override { return Log(std::string("SetVertexShader(") + (s ? "shader" : "null") + ")"); }
    // The line shows the start register, the register count and the data, so a test can tell which
    // registers a CommitChanges resent.
    HRESULT SetVertexShaderConstantF(UINT r, const float* d, UINT c) override {
        return Log("SetVertexShaderConstantF(" + std::to_string(r) + "," + std::to_string(c) + ":" + Floats(d, c) + ")");
    }
    HRESULT SetVertexShaderConstantI(UINT r, const int* d, UINT c) override {
        return Log("SetVertexShaderConstantI(" + std::to_string(r) + "," + std::to_string(c) + ":" + Ints(d, c * 4) + ")");
    }
    HRESULT SetVertexShaderConstantB(UINT r, const BOOL* d, UINT c) override {
        return Log("SetVertexShaderConstantB(" + std::to_string(r) + "," + std::to_string(c) + ":" + Ints(d, c) + ")");
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override { return Log(std::string("SetPixelShader(") + (s ? "shader" : "null") + ")"); }
    HRESULT SetPixelShaderConstantF(UINT r, const float* d, UINT c) override {
        return Log("SetPixelShaderConstantF(" + std::to_string(r) + "," + std::to_string(c) + ":" + Floats(d, c) + ")");
    }
    HRESULT SetPixelShaderConstantI(UINT r, const int* d, UINT c) override {
        return Log("SetPixelShaderConstantI(" + std::to_string(r) + "," + std::to_string(c) + ":" + Ints(d, c * 4) + ")");
    }
    HRESULT SetPixelShaderConstantB(UINT r, const BOOL* d, UINT c) override {
        return Log("SetPixelShaderConstantB(" + std::to_string(r) + "," + std::to_string(c) + ":" + Ints(d, c) + ")");
    }
};

// Shared effect: nine top-level parameters (the sampler Smp is the ninth), two shader functions,
// and two techniques. Main's first pass reads Cull into a render state and samples Map through
// Smp.
const char* const kTwoPasses = R"(
float Weights[3] : WEIGHTS < string UIName = "w; x"; float UIMax = 2.5; >;
half Alpha = 0.5;
float4x4 M;
float4 Tint : TINT = {0.25, 0.5, 0.75, 1};
int Cull = 3;
bool Flag = true;
string Label = "glow";
texture Map;
sampler Smp = sampler_state { Texture = <Map>; MinFilter = Linear; };
struct VOut { float4 p : POSITION; float2 uv : TEXCOORD0; };
VOut VS(float4 p : POSITION, float2 uv : TEXCOORD0) { VOut o; o.p = mul(p, M); o.uv = uv; return o; }
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Smp, uv) * Tint * Alpha; }
technique Main < int Order = 7; > {
    pass First < string Mode = "solid"; > {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
        ZEnable = true;
        CullMode = (Cull);
    }
    pass Second { VertexShader = NULL; PixelShader = NULL; AlphaBlendEnable = true; }
}
technique Other { pass { FVF = XYZ | DIFFUSE; } }
)";

// Fixture owning one effect per test, created from source text and released after each test.
class FxEffectTest : public RecordingDeviceTest {
protected:
    // The effect is released before the device fixture tears down; tests that release it earlier
    // set m_effect to null so it is not released twice.
    void TearDown() override {
        if (m_effect) m_effect->Release();
        RecordingDeviceTest::TearDown();
    }

    // Compiles with no defines, include handler, flags or pool. When compilation produces an error
    // buffer, its text is copied into messages if the caller asked, and the buffer is released
    // either way.
    HRESULT Create(const std::string& source, std::string* messages = nullptr) {
        ID3DXBuffer* errors = nullptr;
        const HRESULT result = D3DXCreateEffect(m_device, source.data(), static_cast<UINT>(source.size()), nullptr,
                                                nullptr, 0, nullptr, &m_effect, &errors);
        if (errors) {
            if (messages) *messages = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        return result;
    }

    ID3DXEffect* m_effect = nullptr;
};

TEST_F(FxEffectTest, DescribesParametersTechniquesAndAnnotations) {
    ASSERT_EQ(Create(kTwoPasses), D3D_OK);
    D3DXEFFECT_DESC effect;
    ASSERT_EQ(m_effect->GetDesc(&effect), D3D_OK);
    // Nine parameters are the eight in the table below plus the sampler; the two functions are VS
    // and PS.
    EXPECT_EQ(effect.Parameters, 9u);
    EXPECT_EQ(effect.Techniques, 2u);
    EXPECT_EQ(effect.Functions, 2u);

    struct Expected {
        const char* name;
        const char* semantic;
        D3DXPARAMETER_CLASS cls;
        D3DXPARAMETER_TYPE type;
        UINT columns, elements, annotations, bytes;
    };
    // Bytes follow the element count and type: Weights is 3 floats × 4 = 12 and M is 16 × 4 = 64.
    // Alpha, declared half, is described as a 4-byte float. The string and texture report 4 bytes.
    const Expected expected[] = {
        {"Weights", "WEIGHTS", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 3, 2, 12},
        {"Alpha", nullptr, D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 0, 0, 4},
        {"M", nullptr, D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 0, 0, 64},
        {"Tint", "TINT", D3DXPC_VECTOR, D3DXPT_FLOAT, 4, 0, 0, 16},
        {"Cull", nullptr, D3DXPC_SCALAR, D3DXPT_INT, 1, 0, 0, 4},
        {"Flag", nullptr, D3DXPC_SCALAR, D3DXPT_BOOL, 1, 0, 0, 4},
        {"Label", nullptr, D3DXPC_OBJECT, D3DXPT_STRING, 0, 0, 0, 4},
        {"Map", nullptr, D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0, 4},
    };
    // Parameter indices follow declaration order, and the handle fetched by index must equal the
    // one fetched by name.
    for (UINT i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        D3DXHANDLE handle = m_effect->GetParameter(nullptr, i);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(m_effect->GetParameterByName(nullptr, expected[i].name), handle);
        D3DXPARAMETER_DESC desc;
        ASSERT_EQ(m_effect->GetParameterDesc(handle, &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, expected[i].name);
        if (expected[i].semantic)
            EXPECT_STREQ(desc.Semantic, expected[i].semantic);
        else
            EXPECT_EQ(desc.Semantic, nullptr);
        EXPECT_EQ(desc.Class, expected[i].cls);
        EXPECT_EQ(desc.Type, expected[i].type);
        EXPECT_EQ(desc.Columns, expected[i].columns);
        EXPECT_EQ(desc.Elements, expected[i].elements);
        EXPECT_EQ(desc.Annotations, expected[i].annotations);
        EXPECT_EQ(desc.Bytes, expected[i].bytes);
    }
    // Indices run 0 to 8, so 9 is past the end and gives a null handle.
    EXPECT_EQ(m_effect->GetParameter(nullptr, 9), nullptr);

    D3DXHANDLE weights = m_effect->GetParameterByName(nullptr, "Weights");
    LPCSTR text = nullptr;
    ASSERT_EQ(m_effect->GetString(m_effect->GetAnnotationByName(weights, "UIName"), &text), D3D_OK);
    // The semicolon and space inside the annotation string are kept as written.
    EXPECT_STREQ(text, "w; x");
    float value = 0;
    // Annotation 1 is UIMax, the second annotation on Weights; index 2 is past its two
    // annotations.
    ASSERT_EQ(m_effect->GetFloat(m_effect->GetAnnotation(weights, 1), &value), D3D_OK);
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(m_effect->GetAnnotation(weights, 2), nullptr);

    D3DXHANDLE main = m_effect->GetTechnique(0);
    D3DXTECHNIQUE_DESC technique;
    ASSERT_EQ(m_effect->GetTechniqueDesc(main, &technique), D3D_OK);
    EXPECT_STREQ(technique.Name, "Main");
    EXPECT_EQ(technique.Passes, 2u);
    EXPECT_EQ(technique.Annotations, 1u);
    // Order is an int annotation; GetFloat converts it and returns 7.0.
    ASSERT_EQ(m_effect->GetFloat(m_effect->GetAnnotationByName(main, "Order"), &value), D3D_OK);
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(m_effect->GetTechnique(2), nullptr);
    // A null technique handle is refused rather than treated as "none".
    EXPECT_EQ(m_effect->SetTechnique(nullptr), D3DERR_INVALIDCALL);
    // A name stands for the handle.
    EXPECT_EQ(m_effect->SetTechnique("Other"), D3D_OK);
    EXPECT_EQ(m_effect->GetCurrentTechnique(), m_effect->GetTechnique(1));

    D3DXPASS_DESC pass;
    ASSERT_EQ(m_effect->GetPassDesc(m_effect->GetPass(main, 0), &pass), D3D_OK);
    EXPECT_STREQ(pass.Name, "First");
    EXPECT_EQ(pass.Annotations, 1u);
    ASSERT_NE(pass.pVertexShaderFunction, nullptr);
    D3DXSEMANTIC semantics[6] = {};
    UINT count = 0;
    // The vertex shader of pass First takes POSITION and TEXCOORD0, in that order.
    ASSERT_EQ(D3DXGetShaderInputSemantics(pass.pVertexShaderFunction, semantics, &count), D3D_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(semantics[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(semantics[1].Usage, D3DDECLUSAGE_TEXCOORD);
    ASSERT_EQ(m_effect->GetPassDesc(m_effect->GetPass(main, 1), &pass), D3D_OK);
    // Pass Second sets VertexShader to NULL, so its description carries no function.
    EXPECT_EQ(pass.pVertexShaderFunction, nullptr);
    EXPECT_EQ(m_effect->GetPass(main, 2), nullptr);
}

TEST_F(FxEffectTest, ValuesRoundTripInTheirTypes) {
    ASSERT_EQ(Create(kTwoPasses), D3D_OK);
    float f = 0;
    ASSERT_EQ(m_effect->GetFloat("Alpha", &f), D3D_OK);
    EXPECT_EQ(f, 0.5f);
    D3DXVECTOR4 v;
    ASSERT_EQ(m_effect->GetVector("Tint", &v), D3D_OK);
    EXPECT_EQ(v, D3DXVECTOR4(0.25f, 0.5f, 0.75f, 1.0f));

    // A float stored into the int Cull is truncated: 2.75 reads back as 2.
    ASSERT_EQ(m_effect->SetFloat("Cull", 2.75f), D3D_OK);
    int asInt = 0;
    ASSERT_EQ(m_effect->GetValue("Cull", &asInt, 4), D3D_OK);
    EXPECT_EQ(asInt, 2);
    // FALSE stored into the bool Flag reads back as the integer 0.
    ASSERT_EQ(m_effect->SetBool("Flag", FALSE), D3D_OK);
    ASSERT_EQ(m_effect->GetValue("Flag", &asInt, 4), D3D_OK);
    EXPECT_EQ(asInt, 0);

    const float weights[3] = {1, 2, 3};
    ASSERT_EQ(m_effect->SetValue("Weights", weights, sizeof weights), D3D_OK);
    float back[3] = {};
    ASSERT_EQ(m_effect->GetValue("Weights", back, sizeof back), D3D_OK);
    EXPECT_EQ(std::memcmp(back, weights, sizeof back), 0);
    const float tooMany[4] = {};
    // Sixteen bytes are more than the 12 of Weights, so the value is refused.
    EXPECT_EQ(m_effect->SetValue("Weights", tooMany, sizeof tooMany), D3DERR_INVALIDCALL);

    D3DXMATRIX m;
    // Fills the matrix row by row with 0..15, so any transposition on the round trip would make
    // the comparison fail.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
    ASSERT_EQ(m_effect->SetMatrix("M", &m), D3D_OK);
    D3DXMATRIX out;
    ASSERT_EQ(m_effect->GetMatrix("M", &out), D3D_OK);
    EXPECT_EQ(std::memcmp(out.m, m.m, sizeof m.m), 0);

    LPCSTR label = nullptr;
    ASSERT_EQ(m_effect->GetString("Label", &label), D3D_OK);
    EXPECT_STREQ(label, "glow");
    // A float setter on a string parameter and on an unknown name both fail with
    // D3DERR_INVALIDCALL.
    EXPECT_EQ(m_effect->SetFloat("Label", 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->SetFloat("Nothing", 1), D3DERR_INVALIDCALL);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(m_effect->SetTexture("Map", texture), D3D_OK);
    IDirect3DBaseTexture9* got = nullptr;
    ASSERT_EQ(m_effect->GetTexture("Map", &got), D3D_OK);
    EXPECT_EQ(got, texture);
    // The effect holds one reference; GetTexture adds none.
    texture->AddRef();
    // Counts are: 1 from creation, 1 held by the effect and 1 from this AddRef, so the Release
    // returns 2.
    EXPECT_EQ(texture->Release(), 2u);
    // Releasing the effect drops its reference, so the texture's last Release reaches 0. m_effect
    // is nulled so TearDown does not release it again.
    m_effect->Release();
    m_effect = nullptr;
    EXPECT_EQ(texture->Release(), 0u);
}

// BeginPass sends the shaders, the pass's states, the samplers the shaders
// read and every constant; CommitChanges sends only what changed since.
TEST_F(FxEffectTest, PassesGoThroughTheStateManagerAndCommitOnlyChanges) {
    ASSERT_EQ(Create(kTwoPasses), D3D_OK);
    // The test drops its own reference right after SetStateManager and relies on the effect's to
    // keep the logger alive while it reads calls.
    LoggingStates* states = new LoggingStates;
    ASSERT_EQ(m_effect->SetStateManager(states), D3D_OK);
    states->Release();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(m_effect->SetTexture("Map", texture), D3D_OK);
    // The effect keeps the texture alive after the test's reference is released.
    texture->Release();

    UINT passes = 0;
    // With every save flag off, Begin records nothing to restore, so the log shows only what the
    // passes send.
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE), D3D_OK);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    // M is uninitialised and sends four zero registers. Alpha fills one register padded with
    // zeros, and Tint follows at c1. Sampler state 6, value 2, is the minification filter set to
    // linear. Render states 7 and 22 are ZEnable and CullMode, the latter with Cull's initial 3.
    const std::vector<std::string> first = {
        "SetVertexShader(shader)",
        "SetVertexShaderConstantF(0,4:0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)",
        "SetPixelShader(shader)",
        "SetPixelShaderConstantF(0,1:0.5,0,0,0)",
        "SetPixelShaderConstantF(1,1:0.25,0.5,0.75,1)",
        "SetTexture(0,texture)",
        "SetSamplerState(0,6,2)",
        "SetRenderState(7,1)",
        "SetRenderState(22,3)",
    };
    EXPECT_EQ(states->calls, first);

    // One changed matrix: its registers again, by column, nothing else.
    states->calls.clear();
    D3DXMATRIX m{};
    // Sent by column, the first register holds m[0][0], m[1][0], m[2][0], m[3][0] = 1,0,0,5, so
    // the translation lands in the fourth component.
    m.m[3][0] = 5;  // translation in row 3
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
    ASSERT_EQ(m_effect->SetMatrix("M", &m), D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    EXPECT_EQ(states->calls, std::vector<std::string>{"SetVertexShaderConstantF(0,4:1,0,0,5,0,1,0,0,0,0,1,0,0,0,0,1)"});

    states->calls.clear();
    // Nothing has changed since the last commit, so nothing is sent.
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    EXPECT_TRUE(states->calls.empty());

    // A state read from a parameter follows it.
    ASSERT_EQ(m_effect->SetInt("Cull", 1), D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    EXPECT_EQ(states->calls, std::vector<std::string>{"SetRenderState(22,1)"});

    // So does the texture of a sampler the shaders read.
    states->calls.clear();
    // Clearing Map sends a null texture to sampler 0 and nothing else.
    ASSERT_EQ(m_effect->SetTexture("Map", nullptr), D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    EXPECT_EQ(states->calls, std::vector<std::string>{"SetTexture(0,null)"});
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);

    states->calls.clear();
    ASSERT_EQ(m_effect->BeginPass(1), D3D_OK);
    // Pass Second sets no shaders and no constants; 27 is AlphaBlendEnable.
    EXPECT_EQ(states->calls, (std::vector<std::string>{"SetVertexShader(null)", "SetPixelShader(null)", "SetRenderState(27,1)"}));
    // A pass cannot begin while another is active.
    EXPECT_EQ(m_effect->BeginPass(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
    // After End there is no active pass, so CommitChanges is refused.
    EXPECT_EQ(m_effect->CommitChanges(), D3DERR_INVALIDCALL);
}

// Lights and the material of a pass: the effect keeps its own copy of each
// light it sets (D3D9's default light where a pass sets only some
// properties) and of the material; each is sent once per BeginPass and
// CommitChanges, after the pass's other states, with the values of the
// parameters the properties read.
const char* const kLights = R"(
float4 LampColour = {1, 0.5, 0.25, 1};
float LampRange = 10;
technique T {
    pass Lamp {
        LightEnable[1] = true;
        LightType[1] = Point;
        LightDiffuse[1] = <LampColour>;
        LightPosition[1] = {1, 2, 3};
        LightRange[1] = (LampRange);
        LightAttenuation1[1] = 0.5;
        MaterialDiffuse = {0.5, 0.5, 0.5, 1};
        MaterialPower = 8;
        ClipPlaneEnable = 1;
    }
    pass Green { LightDiffuse[1] = {0, 1, 0, 1}; LightSpecular[0] = {1, 1, 1, 1}; }
}
)";

TEST_F(FxEffectTest, LightsAndMaterialReachTheDevice) {
    ASSERT_EQ(Create(kLights), D3D_OK);
    UINT passes = 0;
    // No state manager is installed here, so the pass writes straight to the recording device and
    // the test reads the results back from it.
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    D3DLIGHT9 light{};
    ASSERT_EQ(m_device->GetLight(1, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_EQ(light.Diffuse.g, 0.5f);
    EXPECT_EQ(light.Diffuse.b, 0.25f);
    EXPECT_EQ(light.Position.z, 3.0f);
    // Range comes from LampRange (10) through the parenthesised expression, and the diffuse colour
    // from LampColour.
    EXPECT_EQ(light.Range, 10.0f);
    EXPECT_EQ(light.Attenuation1, 0.5f);
    BOOL enabled = FALSE;
    ASSERT_EQ(m_device->GetLightEnable(1, &enabled), D3D_OK);
    EXPECT_TRUE(enabled);
    D3DMATERIAL9 material{};
    ASSERT_EQ(m_device->GetMaterial(&material), D3D_OK);
    EXPECT_EQ(material.Diffuse.g, 0.5f);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Power, 8.0f);
    DWORD clipPlanes = 0;
    ASSERT_EQ(m_device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes), D3D_OK);
    // The render state set alongside the lights and material is applied too.
    EXPECT_EQ(clipPlanes, 1u);

    // A property read from a parameter follows it at CommitChanges.
    const D3DXVECTOR4 red(1, 0, 0, 1);
    ASSERT_EQ(m_effect->SetVector("LampColour", &red), D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    // Red has green 0, so the light's diffuse g drops from 0.5 to 0 after the commit.
    ASSERT_EQ(m_device->GetLight(1, &light), D3D_OK);
    EXPECT_EQ(light.Diffuse.g, 0.0f);
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);

    // The next pass changes one property of light 1 and keeps the others;
    // light 0, never set before, starts as the default light.
    ASSERT_EQ(m_effect->BeginPass(1), D3D_OK);
    // Type and Range set by pass Lamp survive, because pass Green changes only the diffuse colour
    // of light 1.
    ASSERT_EQ(m_device->GetLight(1, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.Range, 10.0f);
    EXPECT_EQ(light.Diffuse.r, 0.0f);
    EXPECT_EQ(light.Diffuse.g, 1.0f);
    ASSERT_EQ(m_device->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_EQ(light.Direction.z, 1.0f);
    // Specular comes from pass Green; the type, diffuse and direction are those of the default
    // light.
    EXPECT_EQ(light.Specular.b, 1.0f);
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
}

TEST_F(FxEffectTest, EachLightAndTheMaterialAreSentOncePerApply) {
    ASSERT_EQ(Create(kLights), D3D_OK);
    LoggingStates* states = new LoggingStates;
    ASSERT_EQ(m_effect->SetStateManager(states), D3D_OK);
    states->Release();
    UINT passes = 0;
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(states->calls,
              (std::vector<std::string>{"LightEnable(1,1)", "SetRenderState(152,1)", "SetLight(1)", "SetMaterial"}));
    states->calls.clear();
    ASSERT_EQ(m_effect->SetFloat("LampRange", 4), D3D_OK);
    const D3DXVECTOR4 red(1, 0, 0, 1);
    ASSERT_EQ(m_effect->SetVector("LampColour", &red), D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    // Two parameters read by two properties of light 1 changed, yet the light is sent once.
    EXPECT_EQ(states->calls, std::vector<std::string>{"SetLight(1)"});
    states->calls.clear();
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    EXPECT_TRUE(states->calls.empty());
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    states->calls.clear();
    ASSERT_EQ(m_effect->BeginPass(1), D3D_OK);
    // Pass Green touches lights 0 and 1 but no material and no LightEnable, so only the two lights
    // are sent, in index order.
    EXPECT_EQ(states->calls, (std::vector<std::string>{"SetLight(0)", "SetLight(1)"}));
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
}

// Members of structure parameters by handle: descriptions, values in
// their own types, the whole structure as its members lie; and the
// registers the shader reads, one or more per member.
const char* const kStructs = R"(
struct Inner { float2 uv; bool on; };
struct Tint { float4 colour; float scale; int count; Inner inner; };
Tint Paint = { 1, 0, 0, 1,  0.5,  3,  0.25, 0.75, true };
Tint Many[2];
float4 PS() : COLOR { return Paint.colour * Paint.scale * Paint.count + Paint.inner.uv.xyxy * Paint.inner.on; }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";

TEST_F(FxEffectTest, StructureMembersByHandle) {
    ASSERT_EQ(Create(kStructs), D3D_OK);
    const D3DXHANDLE paint = m_effect->GetParameterByName(nullptr, "Paint");
    ASSERT_NE(paint, nullptr);
    D3DXPARAMETER_DESC desc{};
    ASSERT_EQ(m_effect->GetParameterDesc(paint, &desc), D3D_OK);
    EXPECT_EQ(desc.Class, D3DXPC_STRUCT);
    EXPECT_EQ(desc.StructMembers, 4u);
    // 36 bytes = colour 16 + scale 4 + count 4 + inner 12, where inner is uv 8 + on 4.
    EXPECT_EQ(desc.Bytes, 36u);

    const struct {
        UINT index;
        const char* name;
        D3DXPARAMETER_CLASS type;
        D3DXPARAMETER_TYPE base;
        UINT bytes;
    } members[] = {{0, "colour", D3DXPC_VECTOR, D3DXPT_FLOAT, 16}, {1, "scale", D3DXPC_SCALAR, D3DXPT_FLOAT, 4},
                   {2, "count", D3DXPC_SCALAR, D3DXPT_INT, 4}, {3, "inner", D3DXPC_STRUCT, D3DXPT_VOID, 12}};
    for (const auto& m : members) {
        const D3DXHANDLE member = m_effect->GetParameter(paint, m.index);
        ASSERT_NE(member, nullptr) << m.name;
        // Handles are stable and the same by index and by name.
        EXPECT_EQ(member, m_effect->GetParameterByName(paint, m.name));
        ASSERT_EQ(m_effect->GetParameterDesc(member, &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, m.name);
        EXPECT_EQ(desc.Class, m.type);
        EXPECT_EQ(desc.Type, m.base);
        EXPECT_EQ(desc.Bytes, m.bytes);
    }
    // Paint has four members, so index 4 and an unknown name both give null.
    EXPECT_EQ(m_effect->GetParameter(paint, 4), nullptr);
    EXPECT_EQ(m_effect->GetParameterByName(paint, "missing"), nullptr);
    // Members of an array of structures are not handed out one element at
    // a time, and plain values have none.
    EXPECT_EQ(m_effect->GetParameter(m_effect->GetParameterByName(nullptr, "Many"), 0), nullptr);
    // Member 0, colour, is a vector and has no members of its own.
    EXPECT_EQ(m_effect->GetParameter(m_effect->GetParameter(paint, 0), 0), nullptr);

    // The initialiser, each member in its own type.
    const D3DXHANDLE count = m_effect->GetParameterByName(paint, "count");
    int asInt = 0;
    ASSERT_EQ(m_effect->GetValue(count, &asInt, 4), D3D_OK);
    EXPECT_EQ(asInt, 3);
    // The int member truncates like a top-level int: 7.75 is stored as 7.
    ASSERT_EQ(m_effect->SetFloat(count, 7.75f), D3D_OK);
    ASSERT_EQ(m_effect->GetValue(count, &asInt, 4), D3D_OK);
    EXPECT_EQ(asInt, 7);
    // A nested member through its own handle.
    const D3DXHANDLE on = m_effect->GetParameterByName(m_effect->GetParameterByName(paint, "inner"), "on");
    // The initialiser's last value, true, reaches the nested bool as 1.
    ASSERT_EQ(m_effect->GetValue(on, &asInt, 4), D3D_OK);
    EXPECT_EQ(asInt, 1);
    D3DXVECTOR4 v;
    ASSERT_EQ(m_effect->GetVector(m_effect->GetParameter(paint, 0), &v), D3D_OK);
    EXPECT_EQ(v, D3DXVECTOR4(1, 0, 0, 1));
    // The whole structure: nine components; more is refused, and so are
    // the setters of single values.
    DWORD raw[9] = {};
    // Member words in order: colour 0-3, scale 4, count 5, uv 6-7, on 8. Each word is stored in
    // its member's type, so word 5 is the integer 7 and word 4 holds the float bits of 0.5.
    ASSERT_EQ(m_effect->GetValue(paint, raw, sizeof raw), D3D_OK);
    EXPECT_EQ(raw[5], 7u);
    float scale;
    std::memcpy(&scale, &raw[4], 4);
    EXPECT_EQ(scale, 0.5f);
    DWORD tooMany[10] = {};
    // Ten words exceed the structure's nine, so the value is refused. A whole structure also
    // rejects single-value accessors.
    EXPECT_EQ(m_effect->SetValue(paint, tooMany, sizeof tooMany), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->SetFloat(paint, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_effect->GetFloat(paint, &scale), D3DERR_INVALIDCALL);
    // A member's value is bounded by the member.
    const float four[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Four floats are refused for scale, which holds one.
    EXPECT_EQ(m_effect->SetValue(m_effect->GetParameter(paint, 1), four, sizeof four), D3DERR_INVALIDCALL);
}

TEST_F(FxEffectTest, StructureRegistersOnePerMember) {
    ASSERT_EQ(Create(kStructs), D3D_OK);
    LoggingStates* states = new LoggingStates;
    ASSERT_EQ(m_effect->SetStateManager(states), D3D_OK);
    states->Release();
    UINT passes = 0;
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    // Five registers: colour; scale padded; count converted to the float 3; uv; on as 1. The
    // nested structure takes two of them.
    EXPECT_EQ(states->calls,
              (std::vector<std::string>{"SetPixelShader(shader)", "SetPixelShaderConstantF(0,5:1,0,0,1,0.5,0,0,0,3,0,0,0,0.25,0.75,0,0,1,0,0,0)"}));
    // A member set by handle resends the structure.
    states->calls.clear();
    ASSERT_EQ(m_effect->SetBool(m_effect->GetParameterByName(m_effect->GetParameterByName("Paint", "inner"), "on"), FALSE),
              D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    // Clearing on re-sends all five registers; only the last one changes, from 1 to 0.
    EXPECT_EQ(states->calls,
              std::vector<std::string>{"SetPixelShaderConstantF(0,5:1,0,0,1,0.5,0,0,0,3,0,0,0,0.25,0.75,0,0,0,0,0,0)"});
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
}

// A shader chosen from an array by a parameter: CommitChanges sets the
// shader the index now chooses and sends its constants; the replaced
// shader's constants are no longer sent, as they would overwrite the
// registers of the new one.
TEST_F(FxEffectTest, CommitChangesSwitchesShadersOfAnArray) {
    // Which*2 - Which always equals Which, so the pass reads Shaders[Which] through an expression
    // rather than a plain index.
    ASSERT_EQ(Create(R"(
float4 A = {1, 1, 1, 1};
float4 B = {2, 2, 2, 2};
int Which = 0;
float4 PA() : COLOR { return A; }
float4 PB() : COLOR { return B; }
PixelShader Shaders[2] = { compile ps_2_0 PA(), compile ps_2_0 PB() };
technique T { pass P0 { PixelShader = (Shaders[Which * 2 - Which]); } }
)"),
              D3D_OK);
    LoggingStates* states = new LoggingStates;
    ASSERT_EQ(m_effect->SetStateManager(states), D3D_OK);
    states->Release();
    UINT passes = 0;
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(states->calls, (std::vector<std::string>{"SetPixelShader(shader)", "SetPixelShaderConstantF(0,1:1,1,1,1)"}));
    const D3DXVECTOR4 three(3, 3, 3, 3), four(4, 4, 4, 4);
    const struct {
        const char* change;
        int which;
        std::vector<std::string> calls;
    } steps[] = {
        {"index", 1, {"SetPixelShader(shader)", "SetPixelShaderConstantF(0,1:2,2,2,2)"}},
        {"A, read by the replaced shader", -1, {}},
        {"B", -2, {"SetPixelShaderConstantF(0,1:4,4,4,4)"}},
        {"index to the same", 1, {}},
        {"index back", 0, {"SetPixelShader(shader)", "SetPixelShaderConstantF(0,1:3,3,3,3)"}},
        {"index past the end", 5, {"SetPixelShader(null)"}},
    };
    for (const auto& step : steps) {
        states->calls.clear();
        // The sentinels -1 and -2 mean "change A" and "change B"; any other value is stored in
        // Which.
        if (step.which == -1)
            ASSERT_EQ(m_effect->SetVector("A", &three), D3D_OK);
        else if (step.which == -2)
            ASSERT_EQ(m_effect->SetVector("B", &four), D3D_OK);
        else
            ASSERT_EQ(m_effect->SetInt("Which", step.which), D3D_OK);
        ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
        // Traced: index 1 switches to PB and sends B=2. A is now read only by the replaced shader,
        // so its change sends nothing. B's change sends 4. The same index sends nothing. Index 0
        // returns to PA with A's current 3. Index 5 is past the two shaders and sets a null shader
        // with no constants.
        EXPECT_EQ(states->calls, step.calls) << step.change;
    }
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
}

// Transforms and shader constants of a pass, written as numbers or read
// from parameters (followed at CommitChanges): every register file, and a
// matrix parameter's registers as shaders read it.
TEST_F(FxEffectTest, TransformsAndShaderConstantsOfAPass) {
    ASSERT_EQ(Create(R"(
float4x4 World = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  5, 6, 7, 1};
float4 Colour = {0.5, 0.25, 1, 1};
int4 Counts = {3, 1, 4, 1};
bool Flags[2] = {true, false};
technique T {
    pass P0 {
        WorldTransform[0] = <World>;
        ViewTransform = {2, 0, 0, 0,  0, 2, 0, 0,  0, 0, 2, 0,  0, 0, 0, 1};
        VertexShaderConstant4[4] = <World>;
        VertexShaderConstantF[8] = {1, 2, 3, 4, 5};
        PixelShaderConstant1[2] = <Colour>;
        VertexShaderConstantI[1] = <Counts>;
        PixelShaderConstantB[3] = {true, false, true};
        VertexShaderConstantB[0] = (Flags);
    }
}
)"),
              D3D_OK);
    LoggingStates* states = new LoggingStates;
    ASSERT_EQ(m_effect->SetStateManager(states), D3D_OK);
    states->Release();
    UINT passes = 0;
    ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
    // World goes to transform 256 and View to 2. The four registers from c4 hold World by column,
    // so the first is 1,0,0,5. Five floats at c8 fill two registers padded with zeros. Integer
    // registers print four values each, and boolean registers one value each.
    EXPECT_EQ(states->calls, (std::vector<std::string>{
                                 "SetTransform(256:1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1)",
                                 "SetTransform(2:2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1)",
                                 "SetVertexShaderConstantF(4,4:1,0,0,5,0,1,0,6,0,0,1,7,0,0,0,1)",
                                 "SetVertexShaderConstantF(8,2:1,2,3,4,5,0,0,0)",
                                 "SetPixelShaderConstantF(2,1:0.5,0.25,1,1)",
                                 "SetVertexShaderConstantI(1,1:3,1,4,1)",
                                 "SetPixelShaderConstantB(3,3:1,0,1)",
                                 "SetVertexShaderConstantB(0,2:1,0)",
                             }));
    states->calls.clear();
    const D3DXVECTOR4 counts(2, 0, 0, 0);
    ASSERT_EQ(m_effect->SetVector("Counts", &counts), D3D_OK);
    ASSERT_EQ(m_effect->CommitChanges(), D3D_OK);
    // A vector set into the int4 Counts is converted component by component and re-sends only its
    // integer register.
    EXPECT_EQ(states->calls, std::vector<std::string>{"SetVertexShaderConstantI(1,1:2,0,0,0)"});
    ASSERT_EQ(m_effect->EndPass(), D3D_OK);
    ASSERT_EQ(m_effect->End(), D3D_OK);
}

// Techniques and parameters have names of their own: a technique named
// like a parameter is chosen by its name, and the parameter stays found by
// its name too.
TEST_F(FxEffectTest, ATechniqueNamedLikeAParameterIsChosenByName) {
    ASSERT_EQ(Create("float Glow = 0.5;\ntechnique Plain { pass { } }\ntechnique Glow { pass First { } pass Second { } }\n"),
              D3D_OK);
    // SetTechnique, GetTechniqueDesc and GetPass look the name up among techniques, while GetFloat
    // finds the parameter of the same name.
    ASSERT_EQ(m_effect->SetTechnique("Glow"), D3D_OK);
    EXPECT_EQ(m_effect->GetCurrentTechnique(), m_effect->GetTechniqueByName("Glow"));
    D3DXTECHNIQUE_DESC desc{};
    ASSERT_EQ(m_effect->GetTechniqueDesc("Glow", &desc), D3D_OK);
    EXPECT_EQ(desc.Passes, 2u);
    EXPECT_NE(m_effect->GetPass("Glow", 1), nullptr);
    float glow = 0;
    ASSERT_EQ(m_effect->GetFloat("Glow", &glow), D3D_OK);
    EXPECT_EQ(glow, 0.5f);
}

// One compile-failure case: name becomes the test's suffix, and message must be the start of the
// compiler's messages.
struct MessageCase {
    const char* name;
    const char* source;
    const char* message;
};

const MessageCase kMessages[] = {
    {"SyntaxError", "float4 A;\nfloat B\ntechnique T { pass { } }\n", "effect.fx(3): error:"},
    {"AssemblyPass", "technique T {\n pass Old {\n  PixelShader = asm { ps.1.1 mov r0, v0 };\n } }\n",
     "effect.fx(3): error: pass 'Old': assembly shaders are not supported"},
    {"ClipPlaneHasNoSetter", "technique T {\n pass Clip {\n  ClipPlane[0] = {0, 1, 0, 0};\n } }\n",
     "effect.fx(3): error: pass 'Clip': the state 'ClipPlane' is not supported"},
    {"ShaderError", "float4 PS() : COLOR {\n return undefined_name;\n}\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
     "effect.fx(2): error: pass 'P', entry 'PS':"},
};

class FxEffectMessages : public FxEffectTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(FxEffectMessages, FailWithFileAndLine) {
    std::string messages;
    // A failed compile returns E_FAIL and leaves no effect behind.
    EXPECT_EQ(Create(GetParam().source, &messages), E_FAIL);
    EXPECT_EQ(m_effect, nullptr);
    // rfind with a start of 0 matches only at the beginning, so this is a prefix test that prints
    // all messages when it fails.
    EXPECT_EQ(messages.rfind(GetParam().message, 0), 0u) << messages;
}

// Names each instance after its case, for example Cases/FxEffectMessages.SyntaxError/… in the test
// output.
INSTANTIATE_TEST_SUITE_P(Cases, FxEffectMessages, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// Compiling costs milliseconds per shader: an effect of more shaders than
// any real one is refused before the first is compiled.
TEST_F(FxEffectTest, RefusesTooManyShaders) {
    std::string source = "float4 PS() : COLOR { return 1; }\ntechnique T {\n";
    for (int i = 0; i < 257; ++i) source += "pass { PixelShader = compile ps_2_0 PS(); }\n";
    source += "}\n";
    std::string messages;
    EXPECT_EQ(Create(source, &messages), E_FAIL);
    // The error names the line of the first shader over the limit of 256.
    EXPECT_EQ(messages.rfind("effect.fx(259): error: more than 256 shaders in one effect", 0), 0u) << messages;
}

TEST_F(FxEffectTest, RefusesCompiledBinaries) {
    const DWORD binary[4] = {0xFEFF0901, 0, 0, 0};
    // A four-word buffer given where source text is expected is refused with D3DXERR_INVALIDDATA;
    // no error buffer is requested, and the out pointer stays null.
    EXPECT_EQ(D3DXCreateEffect(m_device, binary, sizeof binary, nullptr, nullptr, 0, nullptr, &m_effect, nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(m_effect, nullptr);
}

}  // namespace
