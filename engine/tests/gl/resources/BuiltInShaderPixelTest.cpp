#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GlCoreTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "resources/ShaderManager.h"
#include "resources/Texture.h"

// The built-in shader programs on the real device (GL on llvmpipe): each is
// made from its translated program and draws what its callers expect, checked
// against the same computation on the CPU.

namespace {

using vorlak::ShaderManager;
using vorlak::Shader;
using Kabelwurm::Data::CKWString;

constexpr UINT kShaderSize = 32;

struct Float4 {
    float x, y, z, w;
};

// A quad of normal (0, 0, 1) and texture coordinates from (0, 0) at the top
// left to (1, 1), of half size h around the origin, drawn as a strip.
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

std::vector<LitVertex> Quad(float h) {
    return {{-h, h, 0, 0, 0, 1, 0, 0}, {h, h, 0, 0, 0, 1, 1, 0}, {-h, -h, 0, 0, 0, 1, 0, 1}, {h, -h, 0, 0, 0, 1, 1, 1}};
}

// The world the lighting test puts the quad in: a turn that takes the quad's
// normal (0, 0, 1) to (0, 1, 0), then a move to kWorldOrigin.
constexpr float kTurn[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
constexpr Float4 kWorldOrigin = {0.5f, -1.0f, 2.0f, 1.0f};

// Five point lights: position, ambient colour, diffuse colour. The fourth is
// below the quad (it faces away from it) and adds only its ambient colour.
struct TestLight {
    Float4 position, ambient, diffuse;
};
constexpr TestLight kLights[5] = {
    {{0.5f, 3.0f, 2.0f, 1}, {0.05f, 0.02f, 0.01f, 0}, {0.30f, 0.10f, 0.05f, 1}},
    {{2.5f, 1.0f, 2.0f, 1}, {0.01f, 0.04f, 0.02f, 0}, {0.05f, 0.25f, 0.10f, 1}},
    {{0.5f, 0.0f, 5.0f, 1}, {0.02f, 0.01f, 0.05f, 0}, {0.10f, 0.05f, 0.30f, 1}},
    {{0.5f, -4.0f, 2.0f, 1}, {0.03f, 0.03f, 0.03f, 0}, {0.90f, 0.90f, 0.90f, 1}},
    {{-1.5f, 0.0f, 0.0f, 1}, {0.02f, 0.02f, 0.02f, 0}, {0.20f, 0.20f, 0.20f, 1}},
};
constexpr Float4 kMaterialAmbient = {0.8f, 0.6f, 1.0f, 1};
constexpr Float4 kMaterialDiffuse = {0.9f, 0.7f, 0.5f, 0.6f};
constexpr Float4 kMaterialEmissive = {0.10f, 0.05f, 0.15f, 0};

// The colour the lighting programs give the quad with the first n lights.
Float4 LitColour(int n) {
    const float normal[3] = {kTurn[0][2], kTurn[1][2], kTurn[2][2]};
    float colour[3] = {kMaterialEmissive.x, kMaterialEmissive.y, kMaterialEmissive.z};
    const float materialAmbient[3] = {kMaterialAmbient.x, kMaterialAmbient.y, kMaterialAmbient.z};
    const float materialDiffuse[3] = {kMaterialDiffuse.x, kMaterialDiffuse.y, kMaterialDiffuse.z};
    for (int k = 0; k < n; ++k) {
        const TestLight& light = kLights[k];
        float toLight[3] = {light.position.x - kWorldOrigin.x, light.position.y - kWorldOrigin.y,
                            light.position.z - kWorldOrigin.z};
        const float length = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        const float cosine =
            std::max(0.0f, (normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]) / length);
        const float ambient[3] = {light.ambient.x, light.ambient.y, light.ambient.z};
        const float diffuse[3] = {light.diffuse.x, light.diffuse.y, light.diffuse.z};
        for (int c = 0; c < 3; ++c) colour[c] += materialAmbient[c] * ambient[c] + materialDiffuse[c] * cosine * diffuse[c];
    }
    for (float& c : colour) c = std::clamp(c, 0.0f, 1.0f);
    return {colour[0], colour[1], colour[2], kMaterialDiffuse.w};
}

DWORD ToColour(Float4 c) {
    auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.w) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

::testing::AssertionResult Near(DWORD actual, DWORD expected, int tolerance = 2) {
    for (int shift : {0, 8, 16, 24}) {
        const int a = static_cast<int>(actual >> shift & 0xFF);
        const int e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// Small vector arithmetic for the CPU references.
struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalised(Vec3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }
Vec3 Xyz(Float4 a) { return {a.x, a.y, a.z}; }

// The lit surface's colours, componentwise.
Float4 Times(Float4 a, Float4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
Float4 Plus(Float4 a, Float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Float4 Scaled(Float4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w}; }

Float4 FromColour(DWORD c) {
    auto channel = [&](int shift) { return static_cast<float>(c >> shift & 0xFF) / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}
Float4 Mixed(Float4 a, Float4 b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w};
}

// Cosine of the light's angle and the highlight, as the surface programs
// compute them.
float Facing(Vec3 normal, Vec3 toLight) { return std::max(0.0f, Dot(normal, Normalised(toLight))); }
float Highlight(Vec3 normal, Vec3 toLight, Vec3 toEye, float power) {
    const Vec3 half = Normalised(Normalised(toLight) + Normalised(toEye));
    return Dot(normal, toLight) > 0 ? std::pow(std::max(Dot(normal, half), 0.0f), power) : 0.0f;
}

class BuiltInShaderPixelTest : public GlCoreTest {
protected:
    BuiltInShaderPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(kShaderSize, kShaderSize);
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        m_device = m_core->m_pDevice;
        // The bump programs read the normalisation cube that making the
        // shaders makes: one of this device, not one a test before left.
        RemoveAllTextures();
        m_shaders.CreateShaders(ShaderManager::BuildShaderTable(), {});
    }
    void TearDown() override {
        m_shaders.DestroyAll();
        RemoveAllTextures();
        GlCoreTest::TearDown();
    }

    // The world x view x projection that fills the target with the quad of
    // half size h, and the lighting test's world, both transposed.
    void LoadTransforms(float h) {
        const float s = 1.0f / h;
        const float transforms[8][4] = {{s, 0, 0, 0},
                                        {0, s, 0, 0},
                                        {0, 0, 0, 0.5f},
                                        {0, 0, 0, 1},
                                        {kTurn[0][0], kTurn[0][1], kTurn[0][2], kWorldOrigin.x},
                                        {kTurn[1][0], kTurn[1][1], kTurn[1][2], kWorldOrigin.y},
                                        {kTurn[2][0], kTurn[2][1], kTurn[2][2], kWorldOrigin.z},
                                        {0, 0, 0, 1}};
        m_device->SetVertexShaderConstantF(0, &transforms[0][0], 8);
        // The world is a turn and a move: its inverse turns back (rows of
        // the turn) and moves by minus the origin turned back.
        float inverse[4][4] = {};
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) inverse[i][j] = kTurn[i][j];
            inverse[3][j] = -Dot(Xyz(kWorldOrigin), {kTurn[0][j], kTurn[1][j], kTurn[2][j]});
        }
        inverse[3][3] = 1;
        m_device->SetVertexShaderConstantF(8, &inverse[0][0], 4);
    }

    // The material terms and the lights as the render queue loads them.
    void LoadLighting() {
        m_device->SetVertexShaderConstantF(17, &kMaterialAmbient.x, 1);
        m_device->SetVertexShaderConstantF(19, &kMaterialDiffuse.x, 1);
        m_device->SetVertexShaderConstantF(41, &kMaterialEmissive.x, 1);
        Float4 sum = {0, 0, 0, 0};
        for (UINT k = 0; k < 5; ++k) {
            const TestLight& light = kLights[k];
            sum = {sum.x + light.ambient.x, sum.y + light.ambient.y, sum.z + light.ambient.z, 0};
            const Float4 position = {light.position.x, light.position.y, light.position.z, 0};
            m_device->SetVertexShaderConstantF(21 + k, &position.x, 1);
            m_device->SetVertexShaderConstantF(26 + k, &sum.x, 1);
            m_device->SetVertexShaderConstantF(36 + k, &light.diffuse.x, 1);
        }
    }

    // A texture of 2 x 2 texels, row by row.
    IDirect3DTexture9* MakeTexture(const DWORD (&texels)[4], DWORD usage = 0, D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(2, 2, 1, usage, D3DFMT_A8R8G8B8, pool, &texture, nullptr), S_OK);
        if (texture == nullptr) return nullptr;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        for (int y = 0; y < 2; ++y)
            std::copy_n(&texels[y * 2], 2, reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch));
        texture->UnlockRect(0);
        return texture;
    }

    // A cube of 4 x 4 texels a face, each face one colour (faces in the
    // device's order +X, -X, +Y, -Y, +Z, -Z).
    IDirect3DCubeTexture9* MakeCube(const DWORD (&faces)[6]) {
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), S_OK);
        if (cube == nullptr) return nullptr;
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), S_OK);
            for (int y = 0; y < 4; ++y)
                std::fill_n(reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch), 4,
                            faces[face]);
            cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
        return cube;
    }

    // Draws the quad with the shader's device shaders into the current
    // target, cleared to black first.
    void DrawQuad(Shader* shader, float h) {
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(shader->m_pVertexShader, nullptr);
        const std::vector<LitVertex> quad = Quad(h);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetFVF(kLitFvf);
        m_device->SetVertexShader(shader->m_pVertexShader);
        m_device->SetPixelShader(shader->m_pPixelShader);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LitVertex)), S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
    }

    ShaderManager m_shaders;
    IDirect3DDevice9* m_device = nullptr;
};

// Every entry of the table holds its programs, of the entry's shader models,
// and the device makes shaders of them; the pixel tests below draw each
// pair.
TEST_F(BuiltInShaderPixelTest, EveryTableEntryHasItsDeviceShaders) {
    const auto table = ShaderManager::BuildShaderTable();
    ASSERT_EQ(table.Size(), ShaderManager::kShaderTableSize);
    for (unsigned int index = 0; index < table.Size(); ++index) {
        const vorlak::_sShaderInfo& entry = table.At(index);
        const std::string name = entry.m_CVertexShaderName.CStr();
        SCOPED_TRACE(name);
        Shader* shader = m_shaders.GetShader(entry.m_CVertexShaderName);
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(entry.m_pVertexShader, nullptr);
        EXPECT_EQ(entry.m_pVertexShader[0], entry.m_dwVertexShaderModel);
        EXPECT_NE(shader->m_pVertexShader, nullptr);
        const bool paired = !entry.m_CPixelShaderName.IsEmpty();
        EXPECT_EQ(shader->m_bHasPixelShader, paired);
        EXPECT_EQ(shader->m_pPixelShader != nullptr, paired);
        if (paired) {
            ASSERT_NE(entry.m_pPixelShader, nullptr);
            EXPECT_EQ(entry.m_pPixelShader[0], entry.m_dwPixelShaderModel);
        }
    }
}

// The lighting programs by light count, with and without texture: the
// textured ones modulate a texture through the fixed texture stage.
TEST_F(BuiltInShaderPixelTest, LightingProgramsMatchTheirLightCount) {
    // i0.x is the light count the queue loads; the programs of a fixed
    // count ignore it, amb_diffuse lights by it (five at most).
    const struct {
        const char* name;
        int lights;
        bool textured;
        int counted;
    } cases[] = {
        {"amb_diffuse_1_light.vsh", 1, true, 3},          {"amb_diffuse_2_lights.vsh", 2, true, 3},
        {"amb_diffuse_3_lights.vsh", 3, true, 1},         {"amb_diffuse_4_lights.vsh", 4, true, 1},
        {"amb_diffuse_5_lights.vsh", 5, true, 1},         {"amb_diffuse_1_light_no_tex.vsh", 1, false, 3},
        {"amb_diffuse_2_lights_no_tex.vsh", 2, false, 3}, {"amb_diffuse_3_lights_no_tex.vsh", 3, false, 1},
        {"amb_diffuse_4_lights_no_tex.vsh", 4, false, 1}, {"amb_diffuse_5_lights_no_tex.vsh", 5, false, 1},
        {"amb_diffuse.vsh", 0, true, 0},                  {"amb_diffuse.vsh", 2, true, 2},
        {"amb_diffuse.vsh", 4, true, 4},                  {"amb_diffuse.vsh", 5, true, 7},
    };
    // Half size small enough that every point of the quad sees the lights
    // from its centre's direction.
    constexpr float kHalf = 0.0005f;
    const DWORD grey[4] = {0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF};
    IDirect3DTexture9* texture = MakeTexture(grey);
    ASSERT_NE(texture, nullptr);
    LoadTransforms(kHalf);
    LoadLighting();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " counting " + std::to_string(c.counted));
        const int count[4] = {c.counted, 0, 1, 0};
        m_device->SetVertexShaderConstantI(0, count, 1);
        m_device->SetTexture(0, c.textured ? texture : nullptr);
        DrawQuad(m_shaders.GetShader(CKWString(c.name)), kHalf);
        Float4 expected = LitColour(c.lights);
        if (c.textured)
            expected = {expected.x * (128.0f / 255.0f), expected.y * (192.0f / 255.0f), expected.z, expected.w};
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        // Across the middle row (the Core's letterbox leaves bars at the top
        // and the bottom).
        const UINT middle = kShaderSize / 2 * kShaderSize;
        for (UINT at : {middle + 1, middle + kShaderSize / 2, middle + kShaderSize - 2})
            EXPECT_TRUE(Near(pixels[at] & 0x00FFFFFF, ToColour(expected) & 0x00FFFFFF)) << "pixel " << at;
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// The ambient, per-vertex, per-pixel and specular programs of one light, on
// the turned quad, against their colours computed on the CPU from the
// registers the render queue loads. The fixed pixel stage behind the
// vertex-only program modulates the texture and adds the specular colour.
TEST_F(BuiltInShaderPixelTest, SurfaceProgramsLightByTheFirstLight) {
    constexpr float kHalf = 0.0005f;
    const Float4 ambient = {0.3f, 0.2f, 0.4f, 1}, diffuse = {0.6f, 0.4f, 0.8f, 0.7f}, specular = {0.5f, 0.6f, 0.3f, 1},
                 pixelAmbient = {0.1f, 0.15f, 0.05f, 0};
    const Float4 light = {2.5f, 1.0f, 2.0f, 1}, camera = {-1.5f, 3.0f, 2.0f, 1};
    // The vertex programs take the power of c15, the pixel programs that of
    // pixel c5.
    const float vertexPower = 12.0f, pixelPower = 20.0f;
    const Float4 vertexPowers = {vertexPower, vertexPower, vertexPower, vertexPower};
    const Float4 pixelPowers = {pixelPower, pixelPower, pixelPower, pixelPower};
    const DWORD grey[4] = {0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF};
    const Float4 texel = {128.0f / 255.0f, 192.0f / 255.0f, 1, 1};
    IDirect3DTexture9* texture = MakeTexture(grey);
    ASSERT_NE(texture, nullptr);
    LoadTransforms(kHalf);
    m_device->SetVertexShaderConstantF(15, &vertexPowers.x, 1);
    m_device->SetVertexShaderConstantF(16, &camera.x, 1);
    m_device->SetVertexShaderConstantF(17, &ambient.x, 1);
    m_device->SetVertexShaderConstantF(19, &diffuse.x, 1);
    m_device->SetVertexShaderConstantF(20, &specular.x, 1);
    m_device->SetVertexShaderConstantF(21, &light.x, 1);
    m_device->SetPixelShaderConstantF(0, &diffuse.x, 1);
    m_device->SetPixelShaderConstantF(1, &specular.x, 1);
    m_device->SetPixelShaderConstantF(4, &pixelAmbient.x, 1);
    m_device->SetPixelShaderConstantF(5, &pixelPowers.x, 1);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    m_device->SetTexture(0, texture);

    const Vec3 normal = {kTurn[0][2], kTurn[1][2], kTurn[2][2]};
    const Vec3 toLight = Xyz(light) - Xyz(kWorldOrigin), toEye = Xyz(camera) - Xyz(kWorldOrigin);
    const float facing = Facing(normal, toLight);
    const float vertexHighlight = Highlight(normal, toLight, toEye, vertexPower);
    const float pixelHighlight = Highlight(normal, toLight, toEye, pixelPower);
    ASSERT_GT(facing, 0.5f);
    ASSERT_GT(pixelHighlight, 0.2f);
    ASSERT_LT(vertexHighlight, 0.9f);
    const Float4 lit = Scaled(diffuse, facing);
    const struct {
        const char* name;
        Float4 expected;
    } cases[] = {
        {"ambient.vsh", ambient},
        {"diffuse.vsh", Times(texel, lit)},
        {"diffuse_specular.vsh", Plus(Times(texel, lit), Scaled(specular, vertexHighlight))},
        {"specular.vsh", Scaled(specular, pixelHighlight)},
        {"amb_diffuse_perpixel.vsh", Plus(pixelAmbient, lit)},
        {"amb_diffuse_perpixel_tex.vsh", Times(texel, Plus(pixelAmbient, lit))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawQuad(m_shaders.GetShader(CKWString(c.name)), kHalf);
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        const UINT middle = kShaderSize / 2 * kShaderSize;
        for (UINT at : {middle + 1, middle + kShaderSize / 2, middle + kShaderSize - 2})
            EXPECT_TRUE(Near(pixels[at] & 0x00FFFFFF, ToColour(c.expected) & 0x00FFFFFF, 3)) << "pixel " << at;
    }
    m_device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// The environment programs against a cube of six colours: cameras placed so
// that the view ray reflected at the turned quad (normal +y) points at the
// +y, the +x and the -z face; each program mixes the face's colour as it
// should. The vertex-only program leaves the mixing to the fixed stages,
// set here to texture x diffuse, then x the reflection, plus specular.
TEST_F(BuiltInShaderPixelTest, EnvironmentProgramsReflectIntoTheCube) {
    constexpr float kHalf = 0.0005f;
    const DWORD faces[6] = {0xFFC83228, 0xFF28C832, 0xFF3228C8, 0xFF808080, 0xFFC8C828, 0xFF28C8C8};
    const Float4 diffuse = {0.6f, 0.4f, 0.8f, 0.7f}, specular = {0.5f, 0.6f, 0.3f, 1};
    const Float4 light = {2.5f, 1.0f, 2.0f, 1};
    const float blend = 0.35f, vertexPower = 12.0f, pixelPower = 20.0f;
    const Float4 blends = {blend, blend, blend, blend};
    const Float4 vertexPowers = {vertexPower, vertexPower, vertexPower, vertexPower};
    const Float4 pixelPowers = {pixelPower, pixelPower, pixelPower, pixelPower};
    const DWORD grey[4] = {0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF};
    const Float4 texel = {128.0f / 255.0f, 192.0f / 255.0f, 1, 1};
    IDirect3DTexture9* texture = MakeTexture(grey);
    IDirect3DCubeTexture9* cube = MakeCube(faces);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(cube, nullptr);
    LoadTransforms(kHalf);
    m_device->SetVertexShaderConstantF(15, &vertexPowers.x, 1);
    m_device->SetVertexShaderConstantF(19, &diffuse.x, 1);
    m_device->SetVertexShaderConstantF(20, &specular.x, 1);
    m_device->SetVertexShaderConstantF(21, &light.x, 1);
    m_device->SetPixelShaderConstantF(1, &specular.x, 1);
    m_device->SetPixelShaderConstantF(5, &pixelPowers.x, 1);
    m_device->SetPixelShaderConstantF(6, &blends.x, 1);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);

    const Vec3 normal = {kTurn[0][2], kTurn[1][2], kTurn[2][2]};
    const Vec3 toLight = Xyz(light) - Xyz(kWorldOrigin);
    const Float4 lit = Scaled(diffuse, Facing(normal, toLight));
    const struct {
        Vec3 eye;  // from the quad
        int face;
    } cameras[] = {{{0, 5, 0}, 2}, {{-5, 2, 0}, 0}, {{0, 2, 5}, 5}};
    for (const auto& camera : cameras) {
        const Float4 eye = {kWorldOrigin.x + camera.eye.x, kWorldOrigin.y + camera.eye.y,
                            kWorldOrigin.z + camera.eye.z, 1};
        m_device->SetVertexShaderConstantF(16, &eye.x, 1);
        const Float4 reflected = FromColour(faces[camera.face]);
        const float vertexHighlight = Highlight(normal, toLight, camera.eye, vertexPower);
        const float pixelHighlight = Highlight(normal, toLight, camera.eye, pixelPower);
        const struct {
            const char* name;
            bool cubeFirst;  // the cube on stage 0, else the texture on 0 and the cube on 1
            Float4 expected;
        } cases[] = {
            {"envmap.vsh", true, Scaled(reflected, blend)},
            {"envmap_diffuse.vsh", false, Mixed(Times(texel, lit), reflected, blend)},
            {"envmap_specular.vsh", true, Plus(Scaled(reflected, blend), Scaled(specular, pixelHighlight))},
            {"envmap_diffuse_specular.vsh", false,
             Plus(Times(Times(texel, lit), reflected), Scaled(specular, vertexHighlight))},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " face " + std::to_string(camera.face));
            m_device->SetTexture(0, c.cubeFirst ? static_cast<IDirect3DBaseTexture9*>(cube) : texture);
            m_device->SetTexture(1, c.cubeFirst ? nullptr : cube);
            DrawQuad(m_shaders.GetShader(CKWString(c.name)), kHalf);
            const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
            ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
            for (UINT at : {kShaderSize / 2 * kShaderSize + 1, kShaderSize / 2 * kShaderSize + kShaderSize - 2})
                EXPECT_TRUE(Near(pixels[at] & 0x00FFFFFF, ToColour(c.expected) & 0x00FFFFFF, 3)) << "pixel " << at;
        }
    }
    m_device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    cube->Release();
    texture->Release();
}

// The bump programs on the turned quad, whose tangent (1, 0, 0) and binormal
// (0, 1, 0) the world takes to (1, 0, 0) and (0, 0, -1), with a flat bump
// map and one tilted towards the tangent, at bump scales 1 and 0.5: each
// program lights (and reflects) with the bumped normal as the CPU does. The
// light comes from the side the tilt turns away from, so a tilted normal is
// darker, and less so at the smaller scale.
TEST_F(BuiltInShaderPixelTest, BumpProgramsLightTheBumpedNormal) {
    constexpr float kHalf = 0.0005f;
    struct BumpVertex {
        float x, y, z, nx, ny, nz, u, v, tx, ty, tz, bx, by, bz;
    };
    std::vector<BumpVertex> quad;
    for (const LitVertex& v : Quad(kHalf)) quad.push_back({v.x, v.y, v.z, 0, 0, 1, v.u, v.v, 1, 0, 0, 0, 1, 0});
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), S_OK);

    auto* normaliser = dynamic_cast<vorlak::ITexture*>(
        vorlak::TextureManager::Instance()->Get(CKWString("VorLakNormalizationCuBemap")));
    ASSERT_NE(normaliser, nullptr);
    IDirect3DBaseTexture9* cubeN = normaliser->GetD3DTexture();
    ASSERT_NE(cubeN, nullptr);
    const DWORD faces[6] = {0xFFC83228, 0xFF28C832, 0xFF3228C8, 0xFF808080, 0xFFC8C828, 0xFF28C8C8};
    IDirect3DCubeTexture9* environment = MakeCube(faces);
    const DWORD grey[4] = {0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF, 0xFF80C0FF};
    IDirect3DTexture9* diffuseMap = MakeTexture(grey);
    ASSERT_NE(environment, nullptr);
    ASSERT_NE(diffuseMap, nullptr);
    const Float4 texel = FromColour(grey[0]);

    // The tangent frame in the world, and the light and eye seen from the
    // quad's centre.
    const Vec3 tangent = {1, 0, 0}, binormal = {0, 0, -1}, normal = {0, 1, 0};
    const Vec3 toLight = {-3, 4, 0}, toEye = {0, 5, 2};
    const Float4 light = {kWorldOrigin.x + toLight.x, kWorldOrigin.y + toLight.y, kWorldOrigin.z + toLight.z, 1};
    const Float4 camera = {kWorldOrigin.x + toEye.x, kWorldOrigin.y + toEye.y, kWorldOrigin.z + toEye.z, 1};
    const Float4 diffuse = {0.6f, 0.4f, 0.8f, 0.7f}, specular = {0.5f, 0.6f, 0.3f, 1};
    const float blend = 0.35f, power = 8.0f;
    const Float4 blends = {blend, blend, blend, blend}, powers = {power, power, power, power};
    LoadTransforms(kHalf);
    m_device->SetVertexShaderConstantF(16, &camera.x, 1);
    m_device->SetVertexShaderConstantF(21, &light.x, 1);
    m_device->SetPixelShaderConstantF(0, &diffuse.x, 1);
    m_device->SetPixelShaderConstantF(1, &specular.x, 1);
    m_device->SetPixelShaderConstantF(5, &powers.x, 1);
    m_device->SetPixelShaderConstantF(6, &blends.x, 1);

    auto inFrame = [&](Vec3 v) { return Vec3{Dot(v, tangent), Dot(v, binormal), Dot(v, normal)}; };
    // The colour of the environment face the direction points at.
    auto face = [&](Vec3 d) {
        const float a[3] = {std::abs(d.x), std::abs(d.y), std::abs(d.z)};
        const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
        const float along = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
        return FromColour(faces[2 * axis + (along < 0 ? 1 : 0)]);
    };
    const struct {
        const char* label;
        DWORD texel;
        float scale;
    } bumps[] = {{"flat", 0xFF8080FF, 1.0f}, {"tilted", 0xFFCC80E6, 1.0f}, {"tilted", 0xFFCC80E6, 0.5f}};
    for (const auto& bump : bumps) {
        IDirect3DTexture9* bumpMap = MakeTexture({bump.texel, bump.texel, bump.texel, bump.texel});
        ASSERT_NE(bumpMap, nullptr);
        const Float4 scales = {bump.scale, bump.scale, bump.scale, bump.scale};
        m_device->SetVertexShaderConstantF(42, &scales.x, 1);
        const Float4 packed = FromColour(bump.texel);
        const Vec3 n = Normalised(
            {(2 * packed.x - 1) * bump.scale, (2 * packed.y - 1) * bump.scale, 2 * packed.z - 1});
        const Vec3 l = Normalised(inFrame(toLight));
        const Vec3 h = Normalised(inFrame(Normalised(toLight) + Normalised(toEye)));
        const Float4 lit = Scaled(diffuse, std::max(Dot(n, l), 0.0f));
        const Float4 highlight = Scaled(specular, Dot(n, l) > 0 ? std::pow(std::max(Dot(n, h), 0.0f), power) : 0.0f);
        const Vec3 worldNormal = tangent * n.x + binormal * n.y + normal * n.z;
        const Vec3 eye = Normalised(toEye);
        const Vec3 reflection = worldNormal * (2 * Dot(eye, worldNormal)) - eye;
        const Float4 reflected = face(reflection);
        IDirect3DBaseTexture9* const tex = diffuseMap;
        const struct {
            const char* name;
            IDirect3DBaseTexture9* stages[4];
            Float4 expected;
        } cases[] = {
            {"bump.vsh", {bumpMap, cubeN}, lit},
            {"bump_diffuse.vsh", {tex, bumpMap, cubeN}, Times(texel, lit)},
            {"bump_diffuse_specular.vsh", {tex, bumpMap, cubeN, cubeN}, Plus(Times(texel, lit), highlight)},
            {"bump_specular.vsh", {bumpMap, cubeN}, highlight},
            {"bump_env.vsh", {bumpMap, cubeN, cubeN, environment}, Mixed(lit, reflected, blend)},
            {"fake_bump_env_diffuse.vsh", {environment, bumpMap, cubeN, tex}, Mixed(Times(texel, lit), reflected, blend)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + bump.label + " scale " +
                         std::to_string(bump.scale));
            for (DWORD stage = 0; stage < 4; ++stage) m_device->SetTexture(stage, c.stages[stage]);
            Shader* shader = m_shaders.GetShader(CKWString(c.name));
            ASSERT_NE(shader, nullptr);
            ASSERT_NE(shader->m_pVertexShader, nullptr);
            ASSERT_NE(shader->m_pPixelShader, nullptr);
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
            ASSERT_EQ(m_device->BeginScene(), S_OK);
            m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            m_device->SetVertexDeclaration(declaration);
            m_device->SetVertexShader(shader->m_pVertexShader);
            m_device->SetPixelShader(shader->m_pPixelShader);
            EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(BumpVertex)), S_OK);
            ASSERT_EQ(m_device->EndScene(), S_OK);
            const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
            ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
            for (UINT at : {kShaderSize / 2 * kShaderSize + 1, kShaderSize / 2 * kShaderSize + kShaderSize - 2})
                EXPECT_TRUE(Near(pixels[at] & 0x00FFFFFF, ToColour(c.expected) & 0x00FFFFFF, 3)) << "pixel " << at;
        }
        for (DWORD stage = 0; stage < 4; ++stage) m_device->SetTexture(stage, nullptr);
        bumpMap->Release();
    }
    diffuseMap->Release();
    environment->Release();
    declaration->Release();
}

// The alpha-map pairs, lit by the two lights i0 counts, blended over the
// cleared target by their alpha: the map's alpha times the material's. The
// alpha map of a diffuse map takes the map's colour, the one made of one
// texture only its alpha.
TEST_F(BuiltInShaderPixelTest, AlphaMapsBlendTheLitColourByTheMapsAlpha) {
    constexpr float kHalf = 0.0005f;
    constexpr DWORD kBackground = 0x204060;
    const DWORD map[4] = {0x6040C0A0, 0x6040C0A0, 0x6040C0A0, 0x6040C0A0};
    IDirect3DTexture9* texture = MakeTexture(map);
    ASSERT_NE(texture, nullptr);
    LoadTransforms(kHalf);
    LoadLighting();
    const int count[4] = {2, 0, 1, 0};
    m_device->SetVertexShaderConstantI(0, count, 1);
    const float alpha = 0.8f;
    const Float4 alphas = {alpha, alpha, alpha, alpha};
    m_device->SetPixelShaderConstantF(9, &alphas.x, 1);
    m_device->SetTexture(0, texture);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const Float4 texel = FromColour(map[0]), background = FromColour(kBackground);
    const Float4 lit = LitColour(2);
    const struct {
        const char* name;
        Float4 colour;
    } cases[] = {{"alphamap.vsh", Times(lit, texel)}, {"alphamap_notex.vsh", lit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shader* shader = m_shaders.GetShader(CKWString(c.name));
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(shader->m_pPixelShader, nullptr);
        const std::vector<LitVertex> quad = Quad(kHalf);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetFVF(kLitFvf);
        m_device->SetVertexShader(shader->m_pVertexShader);
        m_device->SetPixelShader(shader->m_pPixelShader);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LitVertex)), S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
        const float a = texel.w * alpha;
        const Float4 expected = Plus(Scaled(c.colour, a), Scaled(background, 1 - a));
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        for (UINT at : {kShaderSize / 2 * kShaderSize + 1, kShaderSize / 2 * kShaderSize + kShaderSize - 2})
            EXPECT_TRUE(Near(pixels[at] & 0x00FFFFFF, ToColour(expected) & 0x00FFFFFF, 3)) << "pixel " << at;
    }
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// The skinned program with two bones, of indices 0 and 3 (registers 64 and
// 76; the registers of bones 1 and 2 between hold a bone that would throw the
// quad off the target). Moving bones: every vertex weighted 1/4 on a bone
// moving it right by the quad's half size and 3/4 on one moving it left by
// as much lands half a half size to the left, uncovering a quarter of the
// target on the right. Turning bones: the normals (1, 0, 0) of a quad
// weighted the same way on an unturned bone and on one turning x to -z are
// lit as their weighted sum; the quad itself is squeezed, its centre still
// covered.
TEST_F(BuiltInShaderPixelTest, SkinnedProgramBlendsTwoBones) {
    constexpr float h = 0.5f;
    struct SkinnedVertex {
        float x, y, z, nx, ny, nz, u, v, weights[4], indices[4];
    };
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 48, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), S_OK);
    Shader* shader = m_shaders.GetShader(CKWString("amb_diffuse_skinned.vsh"));
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->m_pVertexShader, nullptr);

    // The bones carry the whole transform: world identity, the view and
    // projection filling the target with the quad.
    LoadTransforms(h);
    const float identity[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                  {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    m_device->SetVertexShaderConstantF(4, &identity[0][0], 4);
    m_device->SetVertexShaderConstantF(8, &identity[0][0], 4);
    LoadLighting();
    const int count[4] = {2, 0, 1, 0};
    m_device->SetVertexShaderConstantI(0, count, 1);
    // Bones as the skeleton loads them: each matrix transposed, so a row
    // holds what one coordinate of the result takes from the vertex.
    auto loadBone = [&](UINT index, const float (&transposed)[4][4]) {
        m_device->SetVertexShaderConstantF(64 + 4 * index, &transposed[0][0], 4);
    };
    const float offTarget[4][4] = {{1, 0, 0, 10}, {0, 1, 0, 10}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    loadBone(1, offTarget);
    loadBone(2, offTarget);

    const struct {
        const char* label;
        float bone0[4][4], bone3[4][4];
        float nx;  // the vertices' normal is (nx, 0, 1 - nx)
    } cases[] = {
        {"moving", {{1, 0, 0, h}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
         {{1, 0, 0, -h}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0},
        // x -> -z, z -> x
        {"turning", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
         {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadBone(0, c.bone0);
        loadBone(3, c.bone3);
        std::vector<SkinnedVertex> quad;
        for (const LitVertex& v : Quad(h))
            quad.push_back({v.x, v.y, v.z, c.nx, 0, 1 - c.nx, v.u, v.v, {0.25f, 0.75f, 0, 0}, {0, 3, 0, 0}});
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetVertexDeclaration(declaration);
        m_device->SetVertexShader(shader->m_pVertexShader);
        m_device->SetPixelShader(nullptr);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(SkinnedVertex)), S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        const UINT row = kShaderSize / 2 * kShaderSize;
        // The lighting of the skinned normal at the skinned centre.
        const Vec3 normal = Normalised(Vec3{0.25f * c.nx, 0, 0.25f * (1 - c.nx)} +
                                       (c.nx > 0 ? Vec3{0, 0, -0.75f} : Vec3{0, 0, 0.75f}));
        float colour[3] = {kMaterialEmissive.x, kMaterialEmissive.y, kMaterialEmissive.z};
        const Float4 sum = Plus(kLights[0].ambient, kLights[1].ambient);
        const float ambient[3] = {sum.x, sum.y, sum.z};
        const float materialAmbient[3] = {kMaterialAmbient.x, kMaterialAmbient.y, kMaterialAmbient.z};
        const float materialDiffuse[3] = {kMaterialDiffuse.x, kMaterialDiffuse.y, kMaterialDiffuse.z};
        const Vec3 centre = {c.nx > 0 ? 0.0f : -0.5f * h, 0, 0};
        for (int k = 0; k < 2; ++k) {
            const float facing = Facing(normal, Xyz(kLights[k].position) - centre);
            const float diffuse[3] = {kLights[k].diffuse.x, kLights[k].diffuse.y, kLights[k].diffuse.z};
            for (int channel = 0; channel < 3; ++channel) colour[channel] += materialDiffuse[channel] * facing * diffuse[channel];
        }
        for (int channel = 0; channel < 3; ++channel) colour[channel] += materialAmbient[channel] * ambient[channel];
        const DWORD lit = ToColour({colour[0], colour[1], colour[2], 1}) & 0x00FFFFFF;
        if (c.nx > 0) {
            EXPECT_TRUE(Near(pixels[row + kShaderSize / 2] & 0x00FFFFFF, lit, 3));
        } else {
            for (UINT x : {1u, kShaderSize / 2, kShaderSize * 3 / 4 - 2})
                EXPECT_NE(pixels[row + x] & 0x00FFFFFF, 0u) << x;
            for (UINT x : {kShaderSize * 3 / 4 + 1, kShaderSize - 2}) EXPECT_EQ(pixels[row + x] & 0x00FFFFFF, 0u) << x;
            EXPECT_TRUE(Near(pixels[row + kShaderSize / 4] & 0x00FFFFFF, lit, 3));
        }
    }
    declaration->Release();
}

// A textured quad lit by one light is drawn into a render texture with a
// built-in pair; the texture is then shown on the back buffer, where each
// quarter holds its texel times the light's colour.
TEST_F(BuiltInShaderPixelTest, LitTexturedQuadDrawnIntoATargetIsShownOnScreen) {
    constexpr float kHalf = 0.0005f;
    const DWORD texels[4] = {0xFFFF8040, 0xFF40FF80, 0xFF8040FF, 0xFFFFFFFF};
    IDirect3DTexture9* texture = MakeTexture(texels);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(kShaderSize, kShaderSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &target, nullptr),
              S_OK);
    IDirect3DSurface9* targetSurface = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), S_OK);
    ASSERT_EQ(m_device->GetRenderTarget(0, &backBuffer), S_OK);

    ASSERT_EQ(m_device->SetRenderTarget(0, targetSurface), S_OK);
    m_device->SetTexture(0, texture);
    LoadTransforms(kHalf);
    LoadLighting();
    DrawQuad(m_shaders.GetShader(CKWString("amb_diffuse_1_light.vsh")), kHalf);

    // The target on the whole back buffer through the fixed pipeline.
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), S_OK);
    struct ScreenVertex {
        float x, y, z, rhw, u, v;
    };
    const float edge = static_cast<float>(kShaderSize) - 0.5f;
    const ScreenVertex screen[4] = {
        {-0.5f, -0.5f, 0, 1, 0, 0}, {edge, -0.5f, 0, 1, 1, 0}, {-0.5f, edge, 0, 1, 0, 1}, {edge, edge, 0, 1, 1, 1}};
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    ASSERT_EQ(m_device->BeginScene(), S_OK);
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    m_device->SetTexture(0, target);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(ScreenVertex)), S_OK);
    ASSERT_EQ(m_device->EndScene(), S_OK);
    const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    const Float4 lit = LitColour(1);
    ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const DWORD texel = texels[quarter];
        auto channel = [&](int shift) { return static_cast<float>(texel >> shift & 0xFF) / 255.0f; };
        const Float4 expected = {lit.x * channel(16), lit.y * channel(8), lit.z * channel(0), 1};
        const UINT x = quarter % 2 ? kShaderSize * 3 / 4 : kShaderSize / 4;
        const UINT y = quarter / 2 ? kShaderSize * 3 / 4 : kShaderSize / 4;
        EXPECT_TRUE(Near(pixels[y * kShaderSize + x] & 0x00FFFFFF, ToColour(expected) & 0x00FFFFFF, 3))
            << "quarter " << quarter;
    }
    m_device->SetTexture(0, nullptr);
    backBuffer->Release();
    targetSurface->Release();
    target->Release();
    texture->Release();
}

// The shadow-volume program: a quad whose face normal points to the light
// stays where it is; one that faces away is pushed away from the light, here
// off the screen.
TEST_F(BuiltInShaderPixelTest, ShadowVolumeExtrudesFacesAwayFromTheLight) {
    constexpr float kHalf = 0.5f;
    const struct {
        float normalX;
        DWORD centre;
    } cases[] = {{-1.0f, 0xFFFFFF}, {1.0f, 0x000000}};
    const float one[4] = {1, 1, 1, 1};
    m_device->SetVertexShaderConstantF(12, one, 1);
    // World: the identity; the light to the left of the quad; the view and
    // projection fill the target with the quad.
    const float world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    m_device->SetVertexShaderConstantF(4, &world[0][0], 4);
    const float light[4] = {-5.0f, 0.0f, 0.0f, 1.0f};
    m_device->SetVertexShaderConstantF(21, light, 1);
    const float viewProj[4][4] = {{1 / kHalf, 0, 0, 0}, {0, 1 / kHalf, 0, 0}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}};
    m_device->SetVertexShaderConstantF(56, &viewProj[0][0], 4);
    Shader* shader = m_shaders.GetShader(CKWString("shadowvolume.vsh"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normalX);
        std::vector<LitVertex> quad = Quad(kHalf);
        for (LitVertex& v : quad) {
            v.nx = c.normalX;
            v.nz = 0;
        }
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(shader->m_pVertexShader, nullptr);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(m_device->BeginScene(), S_OK);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetFVF(kLitFvf);
        m_device->SetVertexShader(shader->m_pVertexShader);
        m_device->SetPixelShader(nullptr);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LitVertex)), S_OK);
        ASSERT_EQ(m_device->EndScene(), S_OK);
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        EXPECT_TRUE(Near(pixels[kShaderSize / 2 * kShaderSize + kShaderSize / 2] & 0x00FFFFFF, c.centre));
    }
}

// A texture whose red rises by 6 a texel to the right and whose green by 6
// a texel down, on the first four stages with clamped addressing.
IDirect3DTexture9* BindRamp(IDirect3DDevice9* device) {
    IDirect3DTexture9* ramp = nullptr;
    EXPECT_EQ(device->CreateTexture(kShaderSize, kShaderSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ramp, nullptr),
              S_OK);
    if (ramp == nullptr) return nullptr;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(ramp->LockRect(0, &locked, nullptr, 0), S_OK);
    for (UINT y = 0; y < kShaderSize; ++y)
        for (UINT x = 0; x < kShaderSize; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                0xFF000000 | (6 * x) << 16 | (6 * y) << 8;
    ramp->UnlockRect(0);
    for (DWORD stage = 0; stage < 4; ++stage) {
        device->SetTexture(stage, ramp);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    return ramp;
}

// The ramp's red and green at a texel position (clamped as the sampler
// clamps), in [0, 1].
float RampAt(float texel) { return 6.0f * std::clamp(texel, 0.0f, static_cast<float>(kShaderSize - 1)) / 255.0f; }

// Draws the quad from (0, 0) to (2, 2) with the given device shaders and the
// blur shader's constants for a direction; the projection moves it onto the
// target only when the vertex program applies it the way round the device
// keeps it.
void DrawBlurQuad(vorlak::Core* core, IDirect3DDevice9* device, vorlak::BlurShader* constants, Shader* shaders,
                  int direction) {
    D3DMATRIX projection{};
    projection._11 = projection._22 = projection._33 = projection._44 = 1.0f;
    projection._41 = projection._42 = -1.0f;
    projection._43 = -0.5f;
    ASSERT_EQ(core->SetProjectionTransform(projection), S_OK);
    struct BlurVertex {
        float x, y, z, u, v;
    };
    const BlurVertex quad[4] = {{0, 2, 1, 0, 0}, {2, 2, 1, 1, 0}, {0, 0, 1, 0, 1}, {2, 0, 1, 1, 1}};
    constants->m_iDirection = direction;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    ASSERT_EQ(device->BeginScene(), S_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetVertexShader(shaders->m_pVertexShader);
    device->SetPixelShader(shaders->m_pPixelShader);
    constants->SetConstants();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BlurVertex)), S_OK);
    ASSERT_EQ(device->EndScene(), S_OK);
}

// The blur along each axis: the ramp is sampled at the four taps; each
// pixel is the taps' texels times their weights, less the subtract colour.
TEST_F(BuiltInShaderPixelTest, BlurAddsItsFourWeightedTaps) {
    IDirect3DTexture9* ramp = BindRamp(m_device);
    ASSERT_NE(ramp, nullptr);
    auto* blur = dynamic_cast<vorlak::BlurShader*>(m_shaders.GetShader(CKWString("blur.vsh")));
    ASSERT_NE(blur, nullptr);
    ASSERT_TRUE(blur->m_bHasPixelShader);
    const float weights[4] = {0.1f, 0.2f, 0.3f, 0.15f};
    std::copy_n(weights, 4, blur->m_fWeights);
    blur->m_CColor = vorlak::Color(0.02f, 0.04f, 0.0f, 0.0f);
    const struct {
        int direction;
        float spread;
    } cases[] = {{0, 1.0f}, {1, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        blur->m_fHorizontalSpread = blur->m_fVerticalSpread = c.spread;
        DrawBlurQuad(m_core, m_device, blur, blur, c.direction);
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        // The taps in texels from the pixel, along the blurred axis.
        const float taps[4] = {-(1 + c.spread), -(2 + c.spread), 1 + c.spread, 2 + c.spread};
        for (UINT x : {10u, 15u, 21u}) {
            const UINT y = 16;
            float red = 0, green = 0;
            for (int k = 0; k < 4; ++k) {
                red += weights[k] * 6.0f * (static_cast<float>(x) + (c.direction == 0 ? taps[k] : 0)) / 255.0f;
                green += weights[k] * 6.0f * (static_cast<float>(y) + (c.direction == 0 ? 0 : taps[k])) / 255.0f;
            }
            const Float4 expected = {red - 0.02f, green - 0.04f, 0, 1};
            EXPECT_TRUE(Near(pixels[y * kShaderSize + x] & 0x00FFFFFF, ToColour(expected) & 0x00FFFFFF)) << x;
        }
    }
    for (DWORD stage = 0; stage < 4; ++stage) m_device->SetTexture(stage, nullptr);
    ramp->Release();
}

// The eight-tap blur and the glare, loaded through the four-tap blur's
// constants as the blur post effect does: the eight-tap blur adds four
// further taps beyond the outer ones with the weights of c5; the glare takes
// the subtract colour off each tap before weighting it (a bright pass), so
// taps darker than it add nothing.
TEST_F(BuiltInShaderPixelTest, EightTapBlurAndGlareWeighTheirTaps) {
    IDirect3DTexture9* ramp = BindRamp(m_device);
    ASSERT_NE(ramp, nullptr);
    auto* constants = dynamic_cast<vorlak::BlurShader*>(m_shaders.GetShader(CKWString("blur.vsh")));
    ASSERT_NE(constants, nullptr);
    constexpr float kSubtract = 70.0f / 255.0f;
    // Cases weighting single far taps show each of them in its place.
    const struct {
        const char* name;
        bool glare;
        int direction;
        float spread;
        float near[4], far[4];
    } cases[] = {
        {"blur20.vsh", false, 0, 1.0f, {0.1f, 0.2f, 0.15f, 0.05f}, {0.08f, 0.12f, 0.06f, 0.1f}},
        {"blur20.vsh", false, 0, 1.0f, {0, 0, 0, 0}, {0, 0.6f, 0, 0.4f}},
        {"blur20.vsh", false, 1, 0.0f, {0, 0, 0, 0}, {0.7f, 0, 0.3f, 0}},
        {"glare.vsh", true, 0, 1.0f, {0.1f, 0.4f, 0.15f, 0.3f}, {}},
        {"glare.vsh", true, 1, 2.0f, {0.4f, 0.1f, 0.3f, 0.15f}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " direction " + std::to_string(c.direction));
        Shader* shader = m_shaders.GetShader(CKWString(c.name));
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(shader->m_bHasPixelShader);
        ASSERT_NE(shader->m_pPixelShader, nullptr);
        std::copy_n(c.near, 4, constants->m_fWeights);
        m_device->SetPixelShaderConstantF(5, c.far, 1);
        constants->m_fHorizontalSpread = constants->m_fVerticalSpread = c.spread;
        const float subtract = c.glare ? kSubtract : 0.01f;
        constants->m_CColor = vorlak::Color(subtract, subtract, 0.0f, 0.0f);
        DrawBlurQuad(m_core, m_device, constants, shader, c.direction);
        const std::vector<DWORD> pixels = ReadBackBuffer(m_device);
        ASSERT_EQ(pixels.size(), size_t{kShaderSize} * kShaderSize);
        const float s = c.spread;
        const float taps[8] = {-(1 + s), -(2 + s), 1 + s, 2 + s, -(3 + s), -(4 + s), 3 + s, 4 + s};
        const float weights[8] = {c.near[0], c.near[1], c.near[2], c.near[3], c.far[0], c.far[1], c.far[2], c.far[3]};
        for (UINT x : {9u, 13u, 16u}) {
            const UINT y = kShaderSize / 2;  // the middle row: the letterbox bars scale the rows around it
            float sum[2] = {0, 0};
            for (int k = 0; k < (c.glare ? 4 : 8); ++k) {
                const float tapX = static_cast<float>(x) + (c.direction == 0 ? taps[k] : 0);
                const float tapY = static_cast<float>(y) + (c.direction == 0 ? 0 : taps[k]);
                const float texel[2] = {RampAt(tapX), RampAt(tapY)};
                for (int channel = 0; channel < 2; ++channel)
                    sum[channel] += weights[k] * (c.glare ? std::max(texel[channel] - subtract, 0.0f) : texel[channel]);
            }
            if (!c.glare) sum[0] -= subtract, sum[1] -= subtract;
            const Float4 expected = {sum[0], sum[1], 0, 1};
            EXPECT_TRUE(Near(pixels[y * kShaderSize + x] & 0x00FFFFFF, ToColour(expected) & 0x00FFFFFF)) << x;
        }
    }
    for (DWORD stage = 0; stage < 4; ++stage) m_device->SetTexture(stage, nullptr);
    ramp->Release();
}

}  // namespace
