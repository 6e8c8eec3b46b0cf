/*
 * Renders on the real device through effect materials, the post processor, the mixer and the ps
 * 2.0 blur, then reads the drawn target back and compares each pixel with the same result computed
 * on the CPU. The fixture creates the device in SetUp and owns every target and material in
 * vectors, so the pointers the tests use stay valid until those vectors are cleared. Each test
 * paints its inputs with one-pixel or rectangle clears, renders between KWBeginRender and
 * EndRender, and only afterwards reads level 0 of the output through Pixels. Loops over cases
 * clear the targets after each case, so every case starts from fresh ones, and TearDown releases
 * whatever is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../TextureManagerTestSupport.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "GlCoreTestSupport.h"
#include "effects/HWBlur.h"
#include "effects/Mixer.h"
#include "effects/PostProcessingFX.h"
#include "fx/FXMaterial.h"
#include "os/TestSupport.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderManager.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// Effect materials and the effect-file post processor drawing on the real
// device (GL on llvmpipe): a copy of a render target exact to the texel, its
// inverse, textures filled by texture functions, and the standard material
// effect's two techniques against the same lighting computed on the CPU.

namespace {

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using vorlak::EffectFilePostProcessor;
using vorlak::RenderTarget;
using vorlak::TextureManager;
using vorlak::fx::FXMaterial;
using vorlak::fx::FXParameterList;
using vorlak::fx::TextureFXParameter;

// Passed to ChooseSettings and used as the size of every target; Pattern relies on it being at
// most 32, so that its channels fit in a byte.
constexpr UINT kEffectSize = 32;

// A colour of its own for every pixel, stripes of single pixels among them,
// so that any blend of neighbours shows.
DWORD Pattern(UINT x, UINT y) {
    // Red rises by 8 per column and green by 8 per row, so below 32 they stay under 256 (31 * 8 +
    // 5 = 253) and never carry into the next channel; blue alternates 0xF0 and 0x10 like a
    // checkerboard. Example: Pattern(1, 2) has red 11, green 21 and, since 1 + 2 is odd, blue
    // 0xF0.
    return 0xFF000000u | (x * 8 + 3) << 16 | (y * 8 + 5) << 8 | (((x + y) & 1) != 0 ? 0xF0u : 0x10u);
}

// Every channel within 2 of the expected one: interpolated texture
// coordinates land within a small fraction of a texel of its centre,
// whereas sampling between two texels of the stripes is off by about 110.
bool Near(DWORD actual, DWORD expected) {
    // Alpha is compared too, so an output that loses the opaque alpha fails.
    for (int shift : {0, 8, 16, 24})
        if (std::abs(static_cast<int>(actual >> shift & 0xFF) - static_cast<int>(expected >> shift & 0xFF)) > 2)
            return false;
    return true;
}

// Technique 0 copies and technique 1 inverts the colour while keeping alpha; the vertex shader
// passes position and texture coordinates through unchanged, so the processor's quad alone decides
// where each texel lands. The blur test loads it again as an effect with too few techniques.
const char kPostEffect[] = R"FX(
texture INPUT_TEXTURE;
float INPUT_TEXTURE_TEXEL_OFFSET_X;
float INPUT_TEXTURE_TEXEL_OFFSET_Y;
sampler2D Input = sampler_state {
    Texture = <INPUT_TEXTURE>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 op : POSITION, out float2 ouv : TEXCOORD0) {
    op = p;
    ouv = uv;
}
// The quad's texture coordinates meet the pixels' corners; half a texel
// more samples the texel centres.
float4 Sample(float2 uv) {
    return tex2D(Input, uv + 0.5 * float2(INPUT_TEXTURE_TEXEL_OFFSET_X, INPUT_TEXTURE_TEXEL_OFFSET_Y));
}
float4 Copy(float2 uv : TEXCOORD0) : COLOR { return Sample(uv); }
float4 Invert(float2 uv : TEXCOORD0) : COLOR {
    float4 c = Sample(uv);
    return float4(1 - c.rgb, c.a);
}
technique CopyInput {
    pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
             VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Copy(); }
}
technique InvertInput {
    pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
             VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Invert(); }
}
)FX";

// Holds the device and everything the tests build on it; TearDown drops the processor, the
// materials and the targets, then all shaders and textures, before the base class tears down.
class FXPixelTest : public GlCoreTest {
protected:
    FXPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(kEffectSize, kEffectSize);
        // The device is created at kEffectSize square before anything draws; a failure stops the
        // test here.
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        m_device = m_core->m_pDevice;
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
    }
    void TearDown() override {
        m_processor.reset();
        m_materials.clear();
        m_targets.clear();
        vorlak::ShaderManager::Instance()->DestroyAll();
        RemoveAllTextures();
        GlCoreTest::TearDown();
    }

    // Writes the content into the fixture's temporary folder and returns the path the loaders
    // receive; the file lasts for the whole test.
    std::string File(const std::string& name, const std::string& content) { return m_folder.AddFile(name, content); }

    // The returned pointer is valid until m_targets is cleared, which the loops do after every
    // case.
    RenderTarget* Target(const char* name, UINT width, UINT height) {
        m_targets.push_back(std::make_unique<RenderTarget>(name, width, height, false, false));
        return m_targets.back().get();
    }

    // Paints the pattern into the target, pixel by pixel.
    void Paint(RenderTarget* target) {
        // Makes the target current, so each Clear below writes into it; one-pixel clears give
        // exact colours without any shader.
        target->Set(false);
        for (UINT y = 0; y < target->GetHeight(); ++y)
            for (UINT x = 0; x < target->GetWidth(); ++x) {
                const D3DRECT pixel = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + 1),
                                       static_cast<LONG>(y + 1)};
                // In a void helper ASSERT only returns from Paint; the test goes on, and its pixel
                // checks report the damage.
                ASSERT_EQ(m_device->Clear(1, &pixel, D3DCLEAR_TARGET, Pattern(x, y), 1.0f, 0), S_OK);
            }
    }

    // Reads level 0 of the target's texture; on failure the empty vector makes the callers' size
    // assertions fail instead of reading out of range.
    std::vector<DWORD> Pixels(RenderTarget* target) {
        IDirect3DSurface9* level = nullptr;
        auto* texture = static_cast<IDirect3DTexture9*>(target->GetTexture()->GetD3DTexture());
        if (FAILED(texture->GetSurfaceLevel(0, &level))) return {};
        std::vector<DWORD> pixels = ReadSurface(m_device, level);
        // GetSurfaceLevel added a reference, released once the pixels are copied.
        level->Release();
        return pixels;
    }

    // Returns the material even when Load fails; the tests that need it loaded assert IsLoaded
    // themselves.
    FXMaterial* LoadMaterial(const std::string& path) {
        m_materials.push_back(std::make_unique<FXMaterial>("m"));
        m_materials.back()->Load(path.c_str());
        return m_materials.back().get();
    }

    // Linear search by name: the first parameter with that name cast to a texture parameter, or
    // nullptr when no parameter has that name or it is not a texture parameter.
    static TextureFXParameter* TextureParameter(FXMaterial* material, const char* name) {
        FXParameterList* list = nullptr;
        material->GetParameters(&list);
        for (unsigned int i = 0; i < list->Size(); ++i)
            if (std::string((*list)[i]->GetName()) == name) return dynamic_cast<TextureFXParameter*>((*list)[i].Get());
        return nullptr;
    }

    IDirect3DDevice9* m_device = nullptr;
    plat::os::testing::TemporaryDirectory m_folder;
    std::vector<std::unique_ptr<RenderTarget>> m_targets;
    std::vector<std::unique_ptr<FXMaterial>> m_materials;
    std::unique_ptr<EffectFilePostProcessor> m_processor;
};

// A render target drawn through the effect: copied exactly texel for
// texel, and inverted; from a given input, and from what has been drawn
// into the current target when there is none.
TEST_F(FXPixelTest, ThePostProcessorCopiesExactlyAndInverts) {
    const std::string path = File("post.fx", kPostEffect);
    struct Case {
        const char* name;
        unsigned int technique;
        bool input;
    };
    // Technique indices follow the order of kPostEffect: 0 is CopyInput, 1 is InvertInput.
    for (const Case& test : {Case{"copy of an input", 0, true}, Case{"inverse of an input", 1, true},
                             Case{"copy of the current target", 0, false}}) {
        SCOPED_TRACE(test.name);
        // A new processor per case, so one case's technique and input never carry into the next.
        m_processor = std::make_unique<EffectFilePostProcessor>(kEffectSize, kEffectSize);
        m_processor->LoadEffect(path.c_str());
        m_processor->SetTechnique(test.technique);
        RenderTarget* source = Target("source", kEffectSize, kEffectSize);
        RenderTarget* output = Target("output", kEffectSize, kEffectSize);
        m_core->KWBeginRender(false);
        Paint(source);
        // Without SetInput the source painted just before is still the current target, and the
        // third case expects its pattern copied from there.
        if (test.input) m_processor->SetInput(source);
        m_processor->SetRenderTarget(output);
        m_processor->Render(0.0f);
        m_core->EndRender(nullptr, false);
        const std::vector<DWORD> pixels = Pixels(output);
        ASSERT_EQ(pixels.size(), kEffectSize * kEffectSize);
        int wrong = 0;
        for (UINT y = 0; y < kEffectSize; ++y)
            for (UINT x = 0; x < kEffectSize; ++x) {
                // Only RGB is inverted and alpha stays opaque: Pattern(0, 0) = 0xFF030510 becomes
                // 0xFF000000 | 0xFCFAEF = 0xFFFCFAEF.
                const DWORD expected =
                    test.technique == 0 ? Pattern(x, y) : (0xFF000000u | (~Pattern(x, y) & 0x00FFFFFFu));
                // wrong counts every mismatch but only the first five are reported, so a broken
                // case cannot flood the log; the EXPECT below still fails on the total.
                if (!Near(pixels[y * kEffectSize + x], expected) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels[y * kEffectSize + x]
                                  << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
        // Dropped before the next case, so each case renders with its own processor and targets.
        m_processor.reset();
        m_targets.clear();
    }
}

// Textures filled from the annotations by a texture function: a 2D texture
// of the given size under the function's name (numbered when taken), and a
// cube whose faces get the direction through each texel. Two effects with
// such textures each get their own.
TEST_F(FXPixelTest, ProceduralTexturesAreFilledByTheirFunction) {
    // MakeNoise writes the texel position into red and green and the texel size, scaled, into blue
    // and alpha: for 16 by 8 the size is (1/16, 1/8), so blue and alpha both come to 0.5.
    // Direction maps each component from -1..1 into 0..1.
    const std::string path = File("noise.fx", R"FX(
texture Noise < string function = "MakeNoise"; string ResourceType = "2D"; float2 Dimensions = {16, 8}; >;
texture Sky < string function = "Direction"; string ResourceType = "3D"; float2 Dimensions = {8, 8}; >;
float4 MakeNoise(float2 p : POSITION, float2 s : PSIZE) : COLOR { return float4(p.x, p.y, s.x * 8, s.y * 4); }
float4 Direction(float3 p : POSITION, float2 s : PSIZE) : COLOR { return float4(p * 0.5 + 0.5, 1); }
float4 PS() : COLOR { return 0; }
technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
)FX");
    // The same file loaded twice gives two materials, and the texture manager then holds a
    // procedural texture set for each, the second under numbered names.
    FXMaterial* first = LoadMaterial(path);
    FXMaterial* second = LoadMaterial(path);
    TextureManager* textures = TextureManager::Instance();
    struct Case {
        FXMaterial* material;
        const char* name;
    };
    for (const Case& test : {Case{first, "MakeNoise"}, Case{second, "MakeNoise2"}}) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(textures->Contains(test.name));
        auto* texture = dynamic_cast<vorlak::Texture*>(textures->Get(test.name));
        ASSERT_NE(texture, nullptr);
        TextureFXParameter* parameter = TextureParameter(test.material, "Noise");
        ASSERT_NE(parameter, nullptr);
        EXPECT_TRUE(parameter->IsProcedural());
        // The parameter, the texture manager's entry and the effect's own binding must all refer
        // to one device texture.
        EXPECT_EQ(parameter->GetTexture(), texture->GetD3DTexture());
        IDirect3DBaseTexture9* bound = nullptr;
        ID3DXEffect* effect = test.material->GetEffect();
        effect->GetTexture(effect->GetParameterByName(nullptr, "Noise"), &bound);
        EXPECT_EQ(bound, texture->GetD3DTexture());
        // A procedural texture keeps its texture whatever file name comes.
        CKWString other("other.png");
        EXPECT_FALSE(parameter->SetValue(&other));
        EXPECT_EQ(parameter->GetTexture(), texture->GetD3DTexture());

        D3DSURFACE_DESC desc{};
        texture->GetD3DTexture()->GetLevelDesc(0, &desc);
        // The size comes from the Dimensions annotation, {16, 8}.
        ASSERT_EQ(desc.Width, 16u);
        ASSERT_EQ(desc.Height, 8u);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->GetD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
        // Texel (0, 0) expects red 0.5 / 16 * 255 ≈ 8 and green 0.5 / 8 * 255 ≈ 16, and blue and
        // alpha are about 127.5 everywhere; a tolerance of 1 absorbs the rounding to a byte.
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 16; ++x) {
                const DWORD texel =
                    reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
                const auto channel = [texel](int shift) { return static_cast<int>(texel >> shift & 0xFF); };
                EXPECT_NEAR(channel(16), (x + 0.5) / 16 * 255, 1.0) << x << "," << y;
                EXPECT_NEAR(channel(8), (y + 0.5) / 8 * 255, 1.0) << x << "," << y;
                EXPECT_NEAR(channel(0), 0.5 * 255, 1.0);
                EXPECT_NEAR(channel(24), 0.5 * 255, 1.0);
            }
        texture->GetD3DTexture()->UnlockRect(0);
    }

    // The cube: edge 8; the +X face points along x, the -X face against it.
    for (const Case& test : {Case{first, "Direction"}, Case{second, "Direction2"}}) {
        SCOPED_TRACE(test.name);
        TextureFXParameter* sky = TextureParameter(test.material, "Sky");
        ASSERT_NE(sky, nullptr);
        EXPECT_TRUE(sky->IsProcedural());
        auto* texture = dynamic_cast<vorlak::CubeTexture*>(textures->Get(test.name));
        ASSERT_NE(texture, nullptr);
        // The parameter hands out the base texture; for the cube it must be the very object the
        // registered CubeTexture holds.
        auto* cube = static_cast<IDirect3DCubeTexture9*>(sky->GetTexture());
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube, texture->GetD3DTexture());
        D3DSURFACE_DESC desc{};
        cube->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, 8u);
        for (D3DCUBEMAP_FACES face : {D3DCUBEMAP_FACE_POSITIVE_X, D3DCUBEMAP_FACE_NEGATIVE_X}) {
            SCOPED_TRACE(face);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
            // Red is p.x * 0.5 + 0.5, near 255 where the direction points along +x and near 0
            // against it; texel (4, 4) of an 8 by 8 face lies half a texel off the face centre,
            // and the thresholds 230 and 25 leave room for that.
            const DWORD centre =
                reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + 4 * locked.Pitch)[4];
            cube->UnlockRect(face, 0);
            const int red = static_cast<int>(centre >> 16 & 0xFF);
            if (face == D3DCUBEMAP_FACE_POSITIVE_X)
                EXPECT_GT(red, 230);
            else
                EXPECT_LT(red, 25);
        }
    }
}

// The standard material effect draws a lit, textured quad; both techniques
// match the same shading computed on the CPU, the second with highlights.
struct Float3 {
    float x, y, z;
};
Float3 operator-(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 operator+(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length; here it only gets vectors from points on the quad's plane to the light or
// the eye, and their sum, none of which is zero.
Float3 Normalize(Float3 a) {
    const float length = std::sqrt(Dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

TEST_F(FXPixelTest, TheStandardEffectDrawsBothTechniquesAsComputed) {
    // All shaders are built before the standard effect loads; that effect is named by its file
    // name alone, not through the temporary folder.
    vorlak::ShaderManager::Instance()->CreateAllShaders();
    FXMaterial* material = LoadMaterial("StdMatFX.fx");
    ASSERT_TRUE(material->IsLoaded());

    // White textures, a shininess that varies the highlight across the quad
    // and a specular light colour.
    TextureManager* textures = TextureManager::Instance();
    // A 2 by 2 white texture filled by hand: multiplied into the shading it changes nothing, so
    // the CPU model below has no texture term.
    ASSERT_TRUE(textures->CreateTexture("white", 2, 2));
    auto* white = dynamic_cast<vorlak::Texture*>(textures->Get("white"));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(white->GetD3DTexture()->LockRect(0, &locked, nullptr, 0), S_OK);
    for (int y = 0; y < 2; ++y)
        std::fill_n(reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch), 2, 0xFFFFFFFFu);
    white->GetD3DTexture()->UnlockRect(0);
    CKWString whiteName("white");
    for (const char* name : {"colorTexture", "specTexture", "alphaTexture"})
        TextureParameter(material, name)->SetValue(&whiteName);
    FXParameterList* parameters = nullptr;
    material->GetParameters(&parameters);
    for (unsigned int i = 0; i < parameters->Size(); ++i) {
        const std::string name = (*parameters)[i]->GetName();
        // Shininess 8 is the exponent of the highlight in the CPU check, and lightColorSpec equals
        // specularColour there; change them together.
        if (name == "shininess") (*parameters)[i]->SetFromText("8");
        if (name == "lightColorSpec") (*parameters)[i]->SetFromText("0.2 0.4 0.6 1");
    }
    vorlak::Light light("Lamp");
    // Position and diffuse colour are repeated as lightPosition and lightColour for the CPU check
    // and must stay equal to them.
    light.m_CLight.Position = {0.3f, -0.2f, -3.0f};
    light.m_CLight.Diffuse = {0.5f, 0.3f, 0.2f, 1.0f};
    CKWArray<vorlak::Light*> lights;
    lights.PushBack(&light);
    // Passed to ApplyLights and used again for the view direction on the CPU.
    const Float3 eye = {0.0f, 0.0f, -4.0f};

    // The quad over the whole target at depth 0.5, facing -z, in one
    // stream per attribute.
    const float positions[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const float normals[4][3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    // Texture row 0 sits at the top of the target, where the CPU check maps pixel row 0 to quad y
    // near 1.
    const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // One buffer per attribute for the three streams set below; strides 12, 12 and 8 are three,
    // three and two floats.
    IDirect3DVertexBuffer9* buffers[3] = {};
    const std::pair<const void*, UINT> data[3] = {
        {positions, sizeof positions}, {normals, sizeof normals}, {uvs, sizeof uvs}};
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(
            m_device->CreateVertexBuffer(data[s].second, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffers[s], nullptr),
            S_OK);
        void* bytes = nullptr;
        // A size of 0 locks the whole buffer.
        ASSERT_EQ(buffers[s]->Lock(0, 0, &bytes, 0), S_OK);
        std::memcpy(bytes, data[s].first, data[s].second);
        buffers[s]->Unlock();
    }

    RenderTarget* output = Target("output", kEffectSize, kEffectSize);
    // drawn[t] keeps technique t's picture, read back before the next technique draws over the
    // same target.
    std::vector<DWORD> drawn[2];
    for (unsigned int technique = 0; technique < 2; ++technique) {
        // The render queue's order.
        m_core->KWBeginRender(false);
        output->Set(true);
        m_core->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        material->SetTechnique(technique);
        material->ApplyParameters();
        ID3DXEffect* effect = material->GetEffect();
        effect->SetTechnique(material->GetTechniqueHandle());
        m_core->SetVertexDeclaration(material->GetVertexDeclaration());
        UINT passes = 0;
        // passes receives the technique's pass count, and the loop draws the quad once in each
        // pass.
        ASSERT_EQ(effect->Begin(&passes, 7), S_OK);
        material->ApplyLights(lights, vorlak::Vector(eye.x, eye.y, eye.z), 0.0f);
        for (UINT pass = 0; pass < passes; ++pass) {
            effect->BeginPass(pass);
            // Identity matrices: positions reach clip space as given, so the quad covers the whole
            // target.
            material->ApplyMatrices(vorlak::Matrix(), vorlak::Matrix(), vorlak::Matrix());
            // Parameters changed inside a pass reach the device only through CommitChanges, so it
            // must come before the draw.
            effect->CommitChanges();
            m_core->SetStreamSource(0, buffers[0], 12);
            m_core->SetStreamSource(1, buffers[1], 12);
            m_core->SetStreamSource(2, buffers[2], 8);
            m_core->CommitStates();
            // Four vertices as a triangle strip: two triangles covering the quad.
            EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
            effect->EndPass();
        }
        effect->End();
        m_core->EndRender(nullptr, false);
        drawn[technique] = Pixels(output);
        ASSERT_EQ(drawn[technique].size(), kEffectSize * kEffectSize);
    }
    // Released once both techniques have drawn; nothing draws from them after this.
    for (IDirect3DVertexBuffer9* buffer : buffers) buffer->Release();

    const Float3 lightPosition = {0.3f, -0.2f, -3.0f};
    const Float3 lightColour = {0.5f, 0.3f, 0.2f};
    const Float3 specularColour = {0.2f, 0.4f, 0.6f};
    const Float3 normal = {0, 0, -1};
    int wrong = 0;
    // Every third pixel each way, 11 by 11 samples from 0 to 30, is enough to see the shading vary
    // across the quad.
    for (UINT y = 0; y < kEffectSize; y += 3)
        for (UINT x = 0; x < kEffectSize; x += 3) {
            // Pixel centre to quad position, with y flipped because row 0 is the top: x = 0 gives
            // 0.5 / 32 * 2 - 1 = -0.96875.
            const Float3 world = {(x + 0.5f) / kEffectSize * 2 - 1, 1 - (y + 0.5f) / kEffectSize * 2, 0.5f};
            const Float3 toLight = Normalize(lightPosition - world);
            const Float3 toEye = Normalize(eye - world);
            // With the normal (0, 0, -1) the Lambert term is minus the z of toLight; at pixel (15,
            // 15) that is about 3.5 / 3.523 ≈ 0.993.
            const float lambert = std::clamp(Dot(normal, toLight), 0.0f, 1.0f);
            const float highlight =
                std::pow(std::clamp(Dot(normal, Normalize(toLight + toEye)), 0.0f, 1.0f), 8.0f) * (lambert > 0 ? 1 : 0);
            for (unsigned int technique = 0; technique < 2; ++technique) {
                const float specular = technique == 1 ? highlight : 0.0f;
                // 0.1 is added to every channel of both techniques, and technique 0 gets no
                // highlight. Example: at (15, 15) technique 0 expects red 0.1 + 0.993 * 0.5 ≈
                // 0.597, which is 152.
                const float channels[3] = {0.1f + lambert * lightColour.x + specular * specularColour.x,
                                           0.1f + lambert * lightColour.y + specular * specularColour.y,
                                           0.1f + lambert * lightColour.z + specular * specularColour.z};
                const DWORD pixel = drawn[technique][y * kEffectSize + x];
                for (int c = 0; c < 3; ++c) {
                    const int expected = static_cast<int>(std::lround(std::clamp(channels[c], 0.0f, 1.0f) * 255));
                    // c = 0, 1, 2 read red, green and blue at shifts 16, 8 and 0, the order of
                    // channels.
                    const int actual = static_cast<int>(pixel >> (16 - 8 * c) & 0xFF);
                    // A tolerance of 3 per channel covers the device's precision and the rounding
                    // to a byte.
                    if (std::abs(actual - expected) > 3 && wrong++ < 5)
                        ADD_FAILURE() << "technique " << technique << " pixel " << x << "," << y << " channel " << c
                                      << ": " << actual << " instead of " << expected;
                }
                // Both techniques must write opaque alpha.
                if ((pixel >> 24) != 0xFF && wrong++ < 5) ADD_FAILURE() << "alpha of " << x << "," << y;
            }
        }
    EXPECT_EQ(wrong, 0);
}

// Blend interpolates the inputs by Weight, 0 giving the first. ThreeQuarters draws a quarter of
// the first input in each of three passes; passes B and C set no render states, so the additive
// One/One blending set by pass A stays on and the passes add up to three quarters over the black
// output.
const char kMixEffect[] = R"FX(
texture INPUT_TEXTURE1;
texture INPUT_TEXTURE2;
float Weight = 0.5;
sampler2D First = sampler_state { Texture = <INPUT_TEXTURE1>; MinFilter = Point; MagFilter = Point; MipFilter = None; };
sampler2D Second = sampler_state { Texture = <INPUT_TEXTURE2>; MinFilter = Point; MagFilter = Point; MipFilter = None; };
void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 op : POSITION, out float2 ouv : TEXCOORD0) {
    op = p;
    ouv = uv;
}
float4 Mix(float2 uv : TEXCOORD0) : COLOR { return lerp(tex2D(First, uv), tex2D(Second, uv), Weight); }
float4 Quarter(float2 uv : TEXCOORD0) : COLOR { return tex2D(First, uv) * 0.25; }
technique Blend {
    pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
             VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Mix(); }
}
technique ThreeQuarters {
    pass A { CullMode = None; ZEnable = false; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
             VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Quarter(); }
    pass B { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Quarter(); }
    pass C { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Quarter(); }
}
)FX";

// Two colours that differ in every channel but alpha.
constexpr DWORD kFirstColour = 0xFF2060A0u;
constexpr DWORD kSecondColour = 0xFFE0A010u;
// Painted over the odd rows of the first input.
constexpr DWORD kStripeColour = 0xFF40C040u;

// Per channel, alpha included: (1 - weight) * a + weight * b, times scale, capped at 255 and
// rounded. Example: a = 32 and b = 224 at weight 0.25 give 0.75 * 32 + 0.25 * 224 = 80; alpha 255
// at scale 0.75 gives 191.
DWORD Blend(DWORD a, DWORD b, float weight, float scale) {
    DWORD result = 0;
    for (int shift : {0, 8, 16, 24}) {
        const float mixed = (1.0f - weight) * static_cast<float>(a >> shift & 0xFF) +
                            weight * static_cast<float>(b >> shift & 0xFF);
        result |= static_cast<DWORD>(std::lround(std::min(255.0f, mixed * scale))) << shift;
    }
    return result;
}

// The mixer draws both inputs through its effect at the weight set, texel
// for texel, against the same blend computed on the CPU; every pass of the
// current technique draws the quad once, and a technique chosen on its
// material is the one drawn.
TEST_F(FXPixelTest, TheMixerBlendsTwoTargetsAtTheWeightSet) {
    const std::string path = File("mix.fx", kMixEffect);
    struct Case {
        const char* weight;
        unsigned int technique;
        float expectedWeight;
        float scale;
    };
    // The first input has a stripe on every odd row: a picture drawn a row
    // off shows them on the even ones.
    std::vector<D3DRECT> stripes;
    for (LONG y = 1; y < static_cast<LONG>(kEffectSize); y += 2)
        stripes.push_back({0, y, static_cast<LONG>(kEffectSize), y + 1});
    // The last case uses ThreeQuarters, which ignores Weight, so it expects the first input alone
    // at weight 0, scaled by 0.75.
    for (const Case& test : {Case{"0", 0, 0.0f, 1.0f}, Case{"0.25", 0, 0.25f, 1.0f}, Case{"1", 0, 1.0f, 1.0f},
                             Case{"0.5", 1, 0.0f, 0.75f}}) {
        SCOPED_TRACE(std::string("weight ") + test.weight + " technique " + std::to_string(test.technique));
        vorlak::Mixer mixer;
        mixer.LoadEffect(path.c_str());
        FXMaterial* material = mixer.GetFXMaterial();
        ASSERT_TRUE(material->IsLoaded());
        FXParameterList* parameters = nullptr;
        material->GetParameters(&parameters);
        bool found = false;
        // Weight is set from text through the parameter's object; found makes the test stop here
        // if the effect has no such parameter.
        for (unsigned int i = 0; i < parameters->Size(); ++i)
            if (std::string((*parameters)[i]->GetName()) == "Weight") {
                (*parameters)[i]->GetObj()->FromString(test.weight);
                found = true;
            }
        ASSERT_TRUE(found);
        // Chosen on the mixer's material, which is the technique the mixer must draw.
        material->SetTechnique(test.technique);
        RenderTarget* first = Target("first", kEffectSize, kEffectSize);
        RenderTarget* second = Target("second", kEffectSize, kEffectSize);
        RenderTarget* output = Target("output", kEffectSize, kEffectSize);
        m_core->KWBeginRender(false);
        first->Set(false);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kFirstColour, 1.0f, 0), S_OK);
        // One Clear with a list of rectangles paints all 16 odd rows.
        ASSERT_EQ(m_device->Clear(static_cast<DWORD>(stripes.size()), stripes.data(), D3DCLEAR_TARGET, kStripeColour,
                                  1.0f, 0),
                  S_OK);
        second->Set(false);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kSecondColour, 1.0f, 0), S_OK);
        output->Set(false);
        // Cleared to 0 so that the additive passes of ThreeQuarters start from black.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), S_OK);
        // A viewport the size of the target, which sets the half-pixel shift of the mixer's quad
        // tested next.
        mixer.SetViewport(static_cast<float>(kEffectSize), static_cast<float>(kEffectSize));
        mixer.SetInputs(first, second);
        mixer.SetRenderTarget(output);
        mixer.Render(0.0f);
        m_core->EndRender(nullptr, false);
        const std::vector<DWORD> pixels = Pixels(output);
        ASSERT_EQ(pixels.size(), kEffectSize * kEffectSize);
        int wrong = 0;
        for (UINT y = 0; y < kEffectSize; ++y)
            for (UINT x = 0; x < kEffectSize; ++x) {
                // Odd rows expect the stripe blended; a picture drawn a row off would swap odd and
                // even rows and fail on every row.
                const DWORD expected =
                    Blend(y % 2 ? kStripeColour : kFirstColour, kSecondColour, test.expectedWeight, test.scale);
                if (!Near(pixels[y * kEffectSize + x], expected) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels[y * kEffectSize + x]
                                  << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
        m_targets.clear();
    }
}

// The quad covers clip space shifted by half a pixel of the viewport left
// and up, towards the first pixel, and a mixer without an effect draws
// nothing.
TEST_F(FXPixelTest, TheMixerQuadIsShiftedByHalfAPixel) {
    vorlak::Mixer mixer;
    // At 800 by 600 a pixel spans 2 / 800 = 0.0025 of clip space across and 2 / 600 ≈ 0.00333
    // down, so half a pixel is 0.00125 and about 0.0016667.
    mixer.SetViewport(800.0f, 600.0f);
    void* data = nullptr;
    ASSERT_EQ(mixer.GetQuad()->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
    vorlak::Mixer::QuadVertex quad[4];
    std::memcpy(quad, data, sizeof quad);
    mixer.GetQuad()->Unlock();
    // Corners in strip order top left, top right, bottom left, bottom right: x moved by -0.00125
    // and y by +0.0016667, while texture coordinates stay exactly 0 and 1.
    const float expected[4][4] = {{-1.00125f, 1.0016667f, 0, 0}, {0.99875f, 1.0016667f, 1, 0},
                                  {-1.00125f, -0.9983333f, 0, 1}, {0.99875f, -0.9983333f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, expected[i][0], 1e-6f) << i;
        EXPECT_NEAR(quad[i].y, expected[i][1], 1e-6f) << i;
        EXPECT_EQ(quad[i].u, expected[i][2]) << i;
        EXPECT_EQ(quad[i].v, expected[i][3]) << i;
        // Every vertex carries opaque white.
        EXPECT_EQ(quad[i].colour, 0xFFFFFFFFu) << i;
    }
    RenderTarget* output = Target("output", kEffectSize, kEffectSize);
    m_core->KWBeginRender(false);
    output->Set(false);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), S_OK);
    mixer.SetRenderTarget(output);
    mixer.Render(0.0f);
    m_core->EndRender(nullptr, false);
    const std::vector<DWORD> pixels = Pixels(output);
    ASSERT_EQ(pixels.size(), kEffectSize * kEffectSize);
    // All 32 * 32 = 1024 pixels must still hold the clear colour.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF102030u), static_cast<long>(kEffectSize * kEffectSize));
}


// A blur of three techniques: the horizontal and the vertical pass weigh a
// texel 2 and its two neighbours 1 each (quarters), the final pass copies.
const char kBlurEffect[] = R"FX(
texture INPUT_TEXTURE;
float INPUT_TEXTURE_TEXEL_OFFSET_X;
float INPUT_TEXTURE_TEXEL_OFFSET_Y;
sampler2D Input = sampler_state {
    Texture = <INPUT_TEXTURE>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 op : POSITION, out float2 ouv : TEXCOORD0) {
    op = p;
    ouv = uv + 0.5 * float2(INPUT_TEXTURE_TEXEL_OFFSET_X, INPUT_TEXTURE_TEXEL_OFFSET_Y);
}
float4 Along(float2 uv, float2 step) {
    return 0.25 * tex2D(Input, uv - step) + 0.5 * tex2D(Input, uv) + 0.25 * tex2D(Input, uv + step);
}
float4 Horizontal(float2 uv : TEXCOORD0) : COLOR { return Along(uv, float2(INPUT_TEXTURE_TEXEL_OFFSET_X, 0)); }
float4 Vertical(float2 uv : TEXCOORD0) : COLOR { return Along(uv, float2(0, INPUT_TEXTURE_TEXEL_OFFSET_Y)); }
float4 Copy(float2 uv : TEXCOORD0) : COLOR { return tex2D(Input, uv); }
technique H { pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
                       VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Horizontal(); } }
technique V { pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
                       VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Vertical(); } }
technique F { pass P { CullMode = None; ZEnable = false;
                       VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Copy(); } }
)FX";

// The ps 2.0 blur runs the horizontal technique for mode bit 2, the vertical
// one for bit 1, each pass count times, then the final one; against the
// same passes computed here. Without passes, or with an effect of fewer
// than three techniques, nothing is drawn.
TEST_F(FXPixelTest, ThePs20BlurRunsThePhasesOfItsMode) {
    const std::string path = File("blur.fx", kBlurEffect);
    struct Case {
        const char* name;
        int mode, passes;
    };
    // Mode 3 sets both bits; mode 0 runs only the final copy, so its output must equal the source.
    const Case cases[] = {{"full, one pass", 3, 1},       {"horizontal, two passes", 2, 2},
                          {"vertical, one pass", 1, 1},   {"final only", 0, 1},
                          {"full, three passes", 3, 3}};
    using Image = std::vector<std::array<double, 3>>;
    // One blur pass on the CPU: clamped neighbours match the sampler's Clamp addressing, and the
    // sum is rounded as the 8-bit target stores it between passes. Example: red rises by 8 per
    // column, so inside the picture 0.25 * (r - 8) + 0.5 * r + 0.25 * (r + 8) = r, while at x = 0
    // the clamp gives 0.75 * 3 + 0.25 * 11 = 5; the blue checkerboard becomes 0.25 * 16 + 0.5 *
    // 240 + 0.25 * 16 = 128 inside.
    const auto pass = [](const Image& in, bool vertical) {
        Image out(in.size());
        for (int y = 0; y < static_cast<int>(kEffectSize); ++y)
            for (int x = 0; x < static_cast<int>(kEffectSize); ++x)
                for (size_t c = 0; c < 3; ++c) {
                    const auto at = [&](int dx, int dy) {
                        const int cx = std::clamp(x + dx, 0, static_cast<int>(kEffectSize) - 1);
                        const int cy = std::clamp(y + dy, 0, static_cast<int>(kEffectSize) - 1);
                        return in[static_cast<size_t>(cy) * kEffectSize + static_cast<size_t>(cx)][c];
                    };
                    const double sum = vertical ? 0.25 * at(0, -1) + 0.5 * at(0, 0) + 0.25 * at(0, 1)
                                                : 0.25 * at(-1, 0) + 0.5 * at(0, 0) + 0.25 * at(1, 0);
                    out[static_cast<size_t>(y) * kEffectSize + static_cast<size_t>(x)][c] = std::round(sum);
                }
        return out;
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        vorlak::HWBlur20 blur(kEffectSize, kEffectSize);
        blur.LoadEffect(path.c_str());
        blur.SetPassCount(test.passes);
        // The mode is written straight into the member; bit 2 selects the horizontal phase and bit
        // 1 the vertical one.
        blur.m_iBlurMode = test.mode;
        // Turned off so that the expectation can be the result of the passes alone.
        blur.SetAlphaBlendWithLastPass(false);
        RenderTarget* source = Target("source", kEffectSize, kEffectSize);
        RenderTarget* output = Target("output", kEffectSize, kEffectSize);
        m_core->KWBeginRender(false);
        Paint(source);
        blur.SetInput(source);
        blur.SetRenderTarget(output);
        blur.Render(0.0f);
        m_core->EndRender(nullptr, false);
        const std::vector<DWORD> pixels = Pixels(output);
        ASSERT_EQ(pixels.size(), kEffectSize * kEffectSize);
        Image expected(kEffectSize * kEffectSize);
        // The expectation starts as the painted pattern, with c = 0 as red at shift 16.
        for (UINT y = 0; y < kEffectSize; ++y)
            for (UINT x = 0; x < kEffectSize; ++x)
                for (size_t c = 0; c < 3; ++c)
                    expected[y * kEffectSize + x][c] = static_cast<double>(Pattern(x, y) >> (16 - 8 * c) & 0xFF);
        // Horizontal passes come before vertical ones, each repeated test.passes times; the order
        // matters because every pass rounds, and the final copy changes nothing.
        for (const bool vertical : {false, true})
            if ((test.mode & (vertical ? 1 : 2)) != 0)
                for (int n = 0; n < test.passes; ++n) expected = pass(expected, vertical);
        int wrong = 0;
        for (UINT at = 0; at < kEffectSize * kEffectSize; ++at)
            for (size_t c = 0; c < 3; ++c) {
                const int got = static_cast<int>(pixels[at] >> (16 - 8 * c) & 0xFF);
                // A tolerance of 2 per channel, as in Near.
                if (std::abs(got - expected[at][c]) > 2 && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << at % kEffectSize << "," << at / kEffectSize << " channel " << c << ": "
                                  << got << " instead of " << expected[at][c];
            }
        EXPECT_EQ(wrong, 0);
        m_targets.clear();
    }

    // No passes, or an effect of one technique: the output keeps its colour.
    const std::string single = File("single.fx", kPostEffect);
    for (const bool fewTechniques : {false, true}) {
        SCOPED_TRACE(fewTechniques ? "two techniques" : "no passes");
        vorlak::HWBlur20 blur(kEffectSize, kEffectSize);
        blur.LoadEffect((fewTechniques ? single : path).c_str());
        // The two-technique effect gets one pass, so only its technique count keeps it from
        // drawing; the three-technique effect gets zero passes.
        blur.SetPassCount(fewTechniques ? 1 : 0);
        RenderTarget* source = Target("source", kEffectSize, kEffectSize);
        RenderTarget* output = Target("output", kEffectSize, kEffectSize);
        m_core->KWBeginRender(false);
        Paint(source);
        output->Set(false);
        // Cleared first, so any drawing by the blur would change the count below.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), S_OK);
        blur.SetInput(source);
        blur.SetRenderTarget(output);
        blur.Render(0.0f);
        m_core->EndRender(nullptr, false);
        const std::vector<DWORD> pixels = Pixels(output);
        ASSERT_EQ(pixels.size(), kEffectSize * kEffectSize);
        // Every one of the 1024 pixels must keep the clear colour.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF102030u), static_cast<long>(kEffectSize * kEffectSize));
        m_targets.clear();
    }
}

}  // namespace
