#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3DTest.h"
#include "d3dx9/D3DXTexture.h"
#include "d3dx9/d3dx9effect.h"

// Texture shaders compiled from effect source and rendered over textures on
// the GL device: every texel of every level (and face) against the same
// function evaluated on the CPU, the noise function against a reference
// implementation, and the refusals of bad functions, profiles and formats.

namespace {

// Ken Perlin's improved noise as he published it (permutation, fade curve,
// twelve gradient directions), in double precision.
double ReferenceNoise(double x, double y, double z) {
    static const int kPermutation[256] = {
        151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
        8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
        117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
        71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
        55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
        18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
        124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
        28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
        129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
        242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
        181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
        67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
    auto p = [](int i) { return kPermutation[i & 255]; };
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    auto grad = [](int hash, double gx, double gy, double gz) {
        const int h = hash & 15;
        const double u = h < 8 ? gx : gy;
        const double v = h < 4 ? gy : (h == 12 || h == 14 ? gx : gz);
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    };
    const int X = static_cast<int>(std::floor(x)) & 255, Y = static_cast<int>(std::floor(y)) & 255,
              Z = static_cast<int>(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = fade(x), v = fade(y), w = fade(z);
    const int A = p(X) + Y, AA = p(A) + Z, AB = p(A + 1) + Z, B = p(X + 1) + Y, BA = p(B) + Z, BB = p(B + 1) + Z;
    return lerp(w,
                lerp(v, lerp(u, grad(p(AA), x, y, z), grad(p(BA), x - 1, y, z)),
                     lerp(u, grad(p(AB), x, y - 1, z), grad(p(BB), x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p(AA + 1), x, y, z - 1), grad(p(BA + 1), x - 1, y, z - 1)),
                     lerp(u, grad(p(AB + 1), x, y - 1, z - 1), grad(p(BB + 1), x - 1, y - 1, z - 1))));
}

BYTE Channel(double value) { return static_cast<BYTE>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }
DWORD Argb(double r, double g, double b, double a) {
    return DWORD{Channel(a)} << 24 | DWORD{Channel(r)} << 16 | DWORD{Channel(g)} << 8 | Channel(b);
}

const char* const kSource = R"(
float4 Gradient(float2 pos : POSITION, float2 size : PSIZE) : COLOR {
    return float4(pos.x, pos.y, size.x * 4, size.y * 2);
}
float4 Direction(float3 dir : POSITION, float3 size : PSIZE) : COLOR {
    return float4(normalize(dir) * 0.5 + 0.5, size.x * 4);
}
float4 Noisy(float2 pos : POSITION) : COLOR {
    float n = noise(float3(pos * 6.0, pos.x * 2.5 + 0.3));
    return float4(n * 0.5 + 0.5, noise(pos * 11.0) * 0.5 + 0.5, 0, 1);
}
float4 Tint = {0.25, 0.5, 0.75, 1};
float Gain = 1;
int Bands : register(i2);
bool Flip;
float4x4 Mix = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1};
float4 Tinted(float2 pos : POSITION) : COLOR {
    float4 c = Tint * Gain;
    for (int i = 0; i < Bands; i++) c.r += 0.125;
    c = mul(c, Mix);
    return Flip ? float4(1 - c.rgb, c.a) : c;
}
float4 Coloured(float4 c : COLOR0) : COLOR { return c; }
float4 Plain(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0, 1); }
)";

class TextureShaderPixelTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(D3DXCreateEffectCompiler(kSource, static_cast<UINT>(std::strlen(kSource)), nullptr, nullptr, 0,
                                           m_compiler.Out(), nullptr),
                  D3D_OK);
    }

    // Compiles a function of the source; the messages in m_messages.
    HRESULT Compile(const char* function, const char* profile, Com<ID3DXBuffer>& shader) {
        m_messages.clear();
        Com<ID3DXBuffer> errors;
        const HRESULT result = m_compiler->CompileShader(m_compiler->GetFunctionByName(function), profile, 0,
                                                         shader.Out(), errors.Out(), nullptr);
        if (errors.Get() != nullptr) m_messages = static_cast<const char*>(errors->GetBufferPointer());
        return result;
    }

    Com<ID3DXTextureShader> TextureShader(const char* function) {
        Com<ID3DXBuffer> shader;
        EXPECT_EQ(Compile(function, "tx_1_0", shader), D3D_OK) << m_messages;
        Com<ID3DXTextureShader> textureShader;
        if (shader.Get() != nullptr) {
            EXPECT_EQ(D3DXCreateTextureShader(static_cast<const DWORD*>(shader->GetBufferPointer()),
                                              textureShader.Out()),
                      D3D_OK);
        }
        return textureShader;
    }

    Com<IDirect3DTexture9> Texture(UINT width, UINT height, UINT levels, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        Com<IDirect3DTexture9> texture;
        EXPECT_EQ(m_device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, texture.Out(), nullptr),
                  D3D_OK);
        return texture;
    }

    // Every texel of a level, row by row.
    template <class Lock, class Unlock>
    static std::vector<DWORD> Texels(UINT width, UINT height, Lock lock, Unlock unlock) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(lock(&locked), D3D_OK);
        std::vector<DWORD> texels(size_t{width} * height);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&texels[size_t{y} * width], static_cast<const BYTE*>(locked.pBits) + size_t{y} * locked.Pitch,
                        width * 4);
        unlock();
        return texels;
    }
    static std::vector<DWORD> Texels(IDirect3DTexture9* texture, UINT level) {
        D3DSURFACE_DESC desc;
        EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        return Texels(
            desc.Width, desc.Height, [&](D3DLOCKED_RECT* locked) { return texture->LockRect(level, locked, nullptr, 0); },
            [&] { texture->UnlockRect(level); });
    }

    Com<ID3DXEffectCompiler> m_compiler;
    std::string m_messages;
};

// Every level of a 2D texture gets the function of its texel centres and
// texel size; the device's state is as it was.
TEST_F(TextureShaderPixelTest, FillsEveryLevelOfATexture) {
    Com<ID3DXTextureShader> shader = TextureShader("Gradient");
    ASSERT_NE(shader.Get(), nullptr);
    Com<IDirect3DTexture9> texture = Texture(16, 8, 0);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    Com<IDirect3DSurface9> targetBefore;
    ASSERT_EQ(m_device->GetRenderTarget(0, targetBefore.Out()), D3D_OK);

    ASSERT_EQ(D3DXFillTextureTX(texture.Get(), shader.Get()), D3D_OK);

    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        const UINT width = std::max(16u >> level, 1u), height = std::max(8u >> level, 1u);
        const std::vector<DWORD> texels = Texels(texture.Get(), level);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                const DWORD expected = Argb((x + 0.5) / width, (y + 0.5) / height, 4.0 / width, 2.0 / height);
                ASSERT_TRUE(ColorNear(texels[size_t{y} * width + x], expected, 1))
                    << "level " << level << " texel " << x << "," << y;
            }
    }
    Com<IDirect3DSurface9> targetAfter;
    ASSERT_EQ(m_device->GetRenderTarget(0, targetAfter.Out()), D3D_OK);
    EXPECT_EQ(targetAfter.Get(), targetBefore.Get());
    Com<IDirect3DPixelShader9> pixelShader;
    ASSERT_EQ(m_device->GetPixelShader(pixelShader.Out()), D3D_OK);
    EXPECT_EQ(pixelShader.Get(), nullptr);
    Com<IDirect3DSurface9> depth;
    ASSERT_EQ(m_device->GetDepthStencilSurface(depth.Out()), D3D_OK);
    EXPECT_NE(depth.Get(), nullptr) << "the depth surface is bound again";
}

// Every face of every level of a cube gets the direction through its texel
// centres, as the CPU fill of the same function computes it; the centre of
// each face points along its own axis.
TEST_F(TextureShaderPixelTest, FillsEveryFaceOfACubeWithItsDirections) {
    Com<ID3DXTextureShader> shader = TextureShader("Direction");
    ASSERT_NE(shader.Get(), nullptr);
    Com<IDirect3DCubeTexture9> drawn, computed;
    for (auto* cube : {&drawn, &computed})
        ASSERT_EQ(m_device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube->Out(), nullptr), D3D_OK);
    ASSERT_EQ(drawn->GetLevelCount(), 4u);
    ASSERT_EQ(D3DXFillCubeTextureTX(drawn.Get(), shader.Get()), D3D_OK);
    ASSERT_EQ(D3DXFillCubeTexture(
                  computed.Get(),
                  [](D3DXVECTOR4* out, const D3DXVECTOR3* d, const D3DXVECTOR3* size, void*) {
                      const float length = std::sqrt(d->x * d->x + d->y * d->y + d->z * d->z);
                      *out = D3DXVECTOR4(d->x / length * 0.5f + 0.5f, d->y / length * 0.5f + 0.5f,
                                         d->z / length * 0.5f + 0.5f, size->x * 4);
                  },
                  nullptr),
              D3D_OK);

    // The axis each face's centre points along: +X, -X, +Y, -Y, +Z, -Z.
    const DWORD kCentres[6] = {Argb(1, 0.5, 0.5, 0), Argb(0, 0.5, 0.5, 0), Argb(0.5, 1, 0.5, 0),
                               Argb(0.5, 0, 0.5, 0), Argb(0.5, 0.5, 1, 0), Argb(0.5, 0.5, 0, 0)};
    for (UINT level = 0; level < drawn->GetLevelCount(); ++level)
        for (UINT face = 0; face < 6; ++face) {
            const UINT edge = 8u >> level;
            const auto cubeFace = static_cast<D3DCUBEMAP_FACES>(face);
            auto texels = [&](IDirect3DCubeTexture9* cube) {
                return Texels(
                    edge, edge, [&](D3DLOCKED_RECT* locked) { return cube->LockRect(cubeFace, level, locked, nullptr, 0); },
                    [&] { cube->UnlockRect(cubeFace, level); });
            };
            const std::vector<DWORD> fromDevice = texels(drawn.Get()), fromCpu = texels(computed.Get());
            for (size_t i = 0; i < fromDevice.size(); ++i)
                ASSERT_TRUE(ColorNear(fromDevice[i], fromCpu[i], 1)) << "level " << level << " face " << face << " texel " << i;
            if (edge == 1) {
                // One texel: its centre is the face's centre.
                EXPECT_TRUE(ColorNear(fromDevice[0] & 0x00FFFFFF, kCentres[face] & 0x00FFFFFF, 1)) << "face " << face;
            }
        }
}

// noise() is the same Perlin noise as the reference and gives the same
// texels every time.
TEST_F(TextureShaderPixelTest, NoiseMatchesTheReferenceAndRepeats) {
    Com<ID3DXTextureShader> shader = TextureShader("Noisy");
    ASSERT_NE(shader.Get(), nullptr);
    constexpr UINT kSide = 32;
    Com<IDirect3DTexture9> first = Texture(kSide, kSide, 1), second = Texture(kSide, kSide, 1);
    ASSERT_EQ(D3DXFillTextureTX(first.Get(), shader.Get()), D3D_OK);
    ASSERT_EQ(D3DXFillTextureTX(second.Get(), shader.Get()), D3D_OK);
    const std::vector<DWORD> texels = Texels(first.Get(), 0);
    EXPECT_EQ(texels, Texels(second.Get(), 0));

    BYTE lowest = 255, highest = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x) {
            const float px = (x + 0.5f) / kSide, py = (y + 0.5f) / kSide;
            const double n3 = ReferenceNoise(px * 6.0f, py * 6.0f, px * 2.5f + 0.3f);
            const double n2 = ReferenceNoise(px * 11.0f, py * 11.0f, 0.0);
            const DWORD texel = texels[size_t{y} * kSide + x];
            ASSERT_TRUE(ColorNear(texel, Argb(n3 * 0.5 + 0.5, n2 * 0.5 + 0.5, 0, 1), 2)) << x << "," << y;
            lowest = std::min(lowest, static_cast<BYTE>(texel >> 16));
            highest = std::max(highest, static_cast<BYTE>(texel >> 16));
        }
    EXPECT_GT(highest - lowest, 80) << "the noise varies over the texture";
}

// The reference itself: zero on the lattice, within its range, and
// continuous across a lattice plane.
TEST(ReferenceNoise, IsZeroOnTheLatticeAndContinuous) {
    for (const auto& point : std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 2, 3}, {255, 7, 40}, {-3, 5, 1}})
        EXPECT_EQ(ReferenceNoise(point[0], point[1], point[2]), 0.0);
    for (double x = 0.05; x < 4; x += 0.37) {
        EXPECT_LE(std::abs(ReferenceNoise(x, x * 0.7, 1.3)), 1.1);
        EXPECT_NEAR(ReferenceNoise(2 - 1e-9, x, 0.4), ReferenceNoise(2 + 1e-9, x, 0.4), 1e-6);
    }
    EXPECT_NE(ReferenceNoise(0.5, 0.25, 0.75), 0.0);
}

// Functions that are no texture shaders, profiles and functions that do not
// exist, and textures the device cannot draw into fail with a reason.
TEST_F(TextureShaderPixelTest, RefusesWhatCannotBeATextureShaderOrBeFilled) {
    Com<ID3DXBuffer> shader;
    EXPECT_EQ(m_compiler->GetFunctionByName("Missing"), nullptr);
    EXPECT_EQ(Compile("Missing", "tx_1_0", shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader.Get(), nullptr);

    struct ProfileCase {
        const char* function;
        const char* profile;
        const char* message;
    };
    for (const ProfileCase& c : {ProfileCase{"Noisy", "ps_2_0", "noise() is available to texture shaders only"},
                                 ProfileCase{"Gradient", "tx_9_9", "unknown profile 'tx_9_9'"},
                                 ProfileCase{"Gradient", "", "unknown profile ''"}}) {
        EXPECT_EQ(Compile(c.function, c.profile, shader), E_FAIL) << c.profile;
        EXPECT_NE(m_messages.find(c.message), std::string::npos) << m_messages;
        EXPECT_EQ(shader.Get(), nullptr);
    }

    // Compiled, but for a pixel profile, or reading what a texture shader is
    // not given.
    for (const auto& [function, profile] : {std::pair{"Coloured", "ps_2_0"}, std::pair{"Plain", "ps_2_0"}, std::pair{"Plain", "ps_3_0"}}) {
        ASSERT_EQ(Compile(function, profile, shader), D3D_OK) << m_messages;
        Com<ID3DXTextureShader> textureShader;
        EXPECT_EQ(D3DXCreateTextureShader(static_cast<const DWORD*>(shader->GetBufferPointer()), textureShader.Out()),
                  D3DERR_INVALIDCALL)
            << function;
        EXPECT_EQ(textureShader.Get(), nullptr);
    }
    const DWORD garbage[16] = {0xFFFF0300, 1, 2, 3};
    Com<ID3DXTextureShader> textureShader;
    EXPECT_EQ(D3DXCreateTextureShader(garbage, textureShader.Out()), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureShader(nullptr, textureShader.Out()), D3DERR_INVALIDCALL);

    Com<ID3DXTextureShader> gradient = TextureShader("Gradient");
    ASSERT_NE(gradient.Get(), nullptr);
    Com<IDirect3DTexture9> compressed = Texture(8, 8, 1, D3DFMT_DXT1);
    ASSERT_NE(compressed.Get(), nullptr);
    EXPECT_EQ(D3DXFillTextureTX(compressed.Get(), gradient.Get()), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3DXFillTextureTX(nullptr, gradient.Get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFillTextureTX(compressed.Get(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFillCubeTextureTX(nullptr, gradient.Get()), D3DERR_INVALIDCALL);

    // A source the front end rejects.
    const char broken[] = "float4 F( : COLOR {";
    Com<ID3DXEffectCompiler> compiler;
    Com<ID3DXBuffer> errors;
    EXPECT_EQ(D3DXCreateEffectCompiler(broken, sizeof broken - 1, nullptr, nullptr, 0, compiler.Out(), errors.Out()),
              E_FAIL);
    EXPECT_EQ(compiler.Get(), nullptr);
    ASSERT_NE(errors.Get(), nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("effect.fx(1)"), std::string::npos);
}

// The constants a texture shader reads start at their initial values and
// are set by name or handle, in every register file, before each fill.
TEST_F(TextureShaderPixelTest, ConstantsSetByNameOrHandleReachTheFill) {
    Com<ID3DXTextureShader> shader = TextureShader("Tinted");
    ASSERT_NE(shader.Get(), nullptr);
    ID3DXTextureShader* tx = shader.Get();
    std::vector<std::string> names;
    for (UINT i = 0; tx->GetConstant(nullptr, i) != nullptr; ++i) names.push_back(tx->GetConstant(nullptr, i));
    EXPECT_EQ(names.size(), 5u);
    const D3DXHANDLE bands = tx->GetConstantByName(nullptr, "Bands");
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(tx->GetConstantByName(nullptr, "Missing"), nullptr);
    EXPECT_EQ(tx->SetFloat("Missing", 1), D3DERR_INVALIDCALL);
    const float tooMany[5] = {};
    EXPECT_EQ(tx->SetValue("Tint", tooMany, sizeof tooMany), D3DERR_INVALIDCALL);

    Com<IDirect3DTexture9> texture = Texture(4, 4, 1);
    const D3DXVECTOR4 green(0, 1, 0, 1);
    D3DXMATRIX swap{};  // red and blue change places; rows are inputs
    swap.m[0][2] = swap.m[1][1] = swap.m[2][0] = swap.m[3][3] = 1;
    const struct {
        const char* step;
        std::function<HRESULT()> change;
        DWORD expected;
    } steps[] = {
        {"initial values", [] { return D3D_OK; }, Argb(0.25, 0.5, 0.75, 1)},
        {"float by name", [&] { return tx->SetFloat("Gain", 0.5f); }, Argb(0.125, 0.25, 0.375, 0.5)},
        {"int loop count by handle", [&] { return tx->SetInt(bands, 2); }, Argb(0.375, 0.25, 0.375, 0.5)},
        {"bool branch", [&] { return tx->SetBool("Flip", TRUE); }, Argb(0.625, 0.75, 0.625, 0.5)},
        {"vector", [&] { return tx->SetVector("Tint", &green); }, Argb(0.75, 0.5, 1, 0.5)},
        {"matrix", [&] { return tx->SetMatrix("Mix", &swap); }, Argb(1, 0.5, 0.75, 0.5)},
        {"raw value", [&] {
             const float gain = 2;
             return tx->SetValue("Gain", &gain, sizeof gain);
         }, Argb(1, 0, 0.75, 1)},
        {"defaults", [&] { return tx->SetDefaults(); }, Argb(0.25, 0.5, 0.75, 1)},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(step.change(), D3D_OK) << step.step;
        ASSERT_EQ(D3DXFillTextureTX(texture.Get(), tx), D3D_OK) << step.step;
        EXPECT_TRUE(ColorNear(Texels(texture.Get(), 0)[5], step.expected, 1)) << step.step;
    }
}

}  // namespace
