/*
 * Compiles one shared effect source for each test and turns its functions into texture shaders on
 * the GL device. Compile wraps CompileShader and keeps the compiler's messages, TextureShader
 * builds on it for tx_1_0, and Texels reads back any locked 2D plane. The D3DXFill*TX fills are
 * checked texel by texel against either the CPU D3DXFill* of the same function or values worked
 * out by hand, and the refusal paths are checked for their HRESULTs and messages. The fixture's
 * compiler must exist before any Compile call, which SetUp ensures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3DTest.h"
#include "ReferenceNoise.h"
#include "d3dx9/D3DXTexture.h"
#include "d3dx9/d3dx9effect.h"

// Texture shaders compiled from effect source and rendered over textures on
// the GL device: every texel of every level (and face) against the same
// function evaluated on the CPU, the noise function against a reference
// implementation, and the refusals of bad functions, profiles and formats.

namespace {

// Packs four channels into A8R8G8B8 order, with alpha in the top byte; each channel goes through
// Channel first.
DWORD Argb(double r, double g, double b, double a) {
    return DWORD{Channel(a)} << 24 | DWORD{Channel(r)} << 16 | DWORD{Channel(g)} << 8 | Channel(b);
}

// POSITION and PSIZE inputs carry the texel centre and the texel size. Tinted reads all three
// register files: floats, the int Bands fixed to i2, and the bool Flip. Coloured and Plain read
// COLOR0 and TEXCOORD0, which the refusal test expects a texture shader to be denied.
const char* const kSource = R"(
float4 Gradient(float2 pos : POSITION, float2 size : PSIZE) : COLOR {
    return float4(pos.x, pos.y, size.x * 4, size.y * 2);
}
float4 Direction(float3 dir : POSITION, float3 size : PSIZE) : COLOR {
    return float4(normalize(dir) * 0.5 + 0.5, size.x * 4);
}
float4 Solid(float3 pos : POSITION, float3 size : PSIZE) : COLOR {
    return float4(pos, size.z * 2);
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

// Fixture over the GL device that holds the effect compiler for kSource and the messages of the
// last compile.
class TextureShaderPixelTest : public GlDeviceTest {
protected:
    // An ASSERT inside the base SetUp only returns from it, so a fatal failure there has to be
    // checked here before going on.
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // The length is passed without the terminator.
        ASSERT_EQ(D3DXCreateEffectCompiler(kSource, static_cast<UINT>(std::strlen(kSource)), nullptr, nullptr, 0,
                                           m_compiler.Out(), nullptr),
                  D3D_OK);
    }

    // Compiles a function of the source; the messages in m_messages.
    HRESULT Compile(const char* function, const char* profile, Com<ID3DXBuffer>& shader) {
        // Cleared first so that a compile which reports nothing does not show the previous call's
        // text.
        m_messages.clear();
        Com<ID3DXBuffer> errors;
        // GetFunctionByName gives null for an unknown function, and the refusal test expects
        // D3DERR_INVALIDCALL in that case.
        const HRESULT result = m_compiler->CompileShader(m_compiler->GetFunctionByName(function), profile, 0,
                                                         shader.Out(), errors.Out(), nullptr);
        // The error buffer is read as NUL-terminated text.
        if (errors.Get() != nullptr) m_messages = static_cast<const char*>(errors->GetBufferPointer());
        return result;
    }

    // Uses EXPECT rather than ASSERT because it returns a value; on failure the result is empty,
    // and callers ASSERT_NE it against null.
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

    // A levels count of 0 asks D3D9 for the full mip chain.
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
    // Takes the level's size from its description, so callers need not work out mip sizes.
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
    // 16x8 with a full chain gives 16x8, 8x4, 4x2, 2x1 and 1x1, which is five levels.
    Com<IDirect3DTexture9> texture = Texture(16, 8, 0);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    Com<IDirect3DSurface9> targetBefore;
    ASSERT_EQ(m_device->GetRenderTarget(0, targetBefore.Out()), D3D_OK);

    ASSERT_EQ(D3DXFillTextureTX(texture.Get(), shader.Get()), D3D_OK);

    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        // The clamp matters at the last level: 8 >> 4 is 0 but the level is one texel high.
        const UINT width = std::max(16u >> level, 1u), height = std::max(8u >> level, 1u);
        const std::vector<DWORD> texels = Texels(texture.Get(), level);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                // Gradient returns the centre and four and two times the texel size. At level 0,
                // texel (0,0) gives r = 0.5/16, g = 0.5/8, b = 4/16 = 0.25 and a = 2/8 = 0.25.
                const DWORD expected = Argb((x + 0.5) / width, (y + 0.5) / height, 4.0 / width, 2.0 / height);
                ASSERT_TRUE(ColorNear(texels[size_t{y} * width + x], expected, 1))
                    << "level " << level << " texel " << x << "," << y;
            }
    }
    // The fill must put back the render target, leave no pixel shader bound and rebind the depth
    // surface.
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
    // An edge of 8 gives levels 8, 4, 2 and 1.
    ASSERT_EQ(drawn->GetLevelCount(), 4u);
    ASSERT_EQ(D3DXFillCubeTextureTX(drawn.Get(), shader.Get()), D3D_OK);
    // The CPU fill receives the same centre direction and texel size, so the device result is held
    // to it with a tolerance of one step per channel.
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
            // Locks one face of one level so that Texels can read it as a plane.
            auto texels = [&](IDirect3DCubeTexture9* cube) {
                return Texels(
                    edge, edge, [&](D3DLOCKED_RECT* locked) { return cube->LockRect(cubeFace, level, locked, nullptr, 0); },
                    [&] { cube->UnlockRect(cubeFace, level); });
            };
            const std::vector<DWORD> fromDevice = texels(drawn.Get()), fromCpu = texels(computed.Get());
            for (size_t i = 0; i < fromDevice.size(); ++i)
                ASSERT_TRUE(ColorNear(fromDevice[i], fromCpu[i], 1)) << "level " << level << " face " << face << " texel " << i;
            // Alpha is masked off because kCentres fixes only the direction; alpha is compared
            // against the CPU fill above.
            if (edge == 1) {
                // One texel: its centre is the face's centre.
                EXPECT_TRUE(ColorNear(fromDevice[0] & 0x00FFFFFF, kCentres[face] & 0x00FFFFFF, 1)) << "face " << face;
            }
        }
}

// Every slice of every level of a volume gets its texel centres and texel
// size, as the CPU fill of the same function computes them.
TEST_F(TextureShaderPixelTest, FillsEverySliceOfAVolume) {
    Com<ID3DXTextureShader> shader = TextureShader("Solid");
    ASSERT_NE(shader.Get(), nullptr);
    Com<IDirect3DVolumeTexture9> drawn, computed;
    for (auto* volume : {&drawn, &computed}) {
        ASSERT_EQ(
            m_device->CreateVolumeTexture(8, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, volume->Out(), nullptr),
            D3D_OK);
    }
    // 8x4x4 halves to 4x2x2, 2x1x1 and 1x1x1, which is four levels.
    ASSERT_EQ(drawn->GetLevelCount(), 4u);
    ASSERT_EQ(D3DXFillVolumeTextureTX(drawn.Get(), shader.Get()), D3D_OK);
    ASSERT_EQ(D3DXFillVolumeTexture(
                  computed.Get(),
                  [](D3DXVECTOR4* out, const D3DXVECTOR3* pos, const D3DXVECTOR3* size, void*) {
                      *out = D3DXVECTOR4(pos->x, pos->y, pos->z, size->z * 2);
                  },
                  nullptr),
              D3D_OK);
    BYTE firstSlice = 0, lastSlice = 0;
    for (UINT level = 0; level < drawn->GetLevelCount(); ++level) {
        D3DVOLUME_DESC desc;
        ASSERT_EQ(drawn->GetLevelDesc(level, &desc), D3D_OK);
        for (UINT slice = 0; slice < desc.Depth; ++slice) {
            auto texels = [&](IDirect3DVolumeTexture9* volume) {
                // The box spans one slice, so the locked bits form a single 2D plane and the slice
                // pitch is not needed.
                const D3DBOX box = {0, 0, desc.Width, desc.Height, slice, slice + 1};
                return Texels(
                    desc.Width, desc.Height,
                    [&](D3DLOCKED_RECT* locked) {
                        D3DLOCKED_BOX lockedBox{};
                        const HRESULT result = volume->LockBox(level, &lockedBox, &box, D3DLOCK_READONLY);
                        *locked = {lockedBox.RowPitch, lockedBox.pBits};
                        return result;
                    },
                    [&] { volume->UnlockBox(level); });
            };
            const std::vector<DWORD> fromDevice = texels(drawn.Get()), fromCpu = texels(computed.Get());
            for (size_t i = 0; i < fromDevice.size(); ++i)
                ASSERT_TRUE(ColorNear(fromDevice[i], fromCpu[i], 1))
                    << "level " << level << " slice " << slice << " texel " << i;
            // The low byte is blue, which is pos.z. With a depth of 4, slice 0 has its centre at
            // 0.5/4 = 0.125, and 0.125 * 255 = 31.875 rounds to 32; slice 3 gives 0.875 * 255 =
            // 223.125, which is 223.
            if (level == 0 && slice == 0) firstSlice = static_cast<BYTE>(fromDevice[0]);
            if (level == 0 && slice == desc.Depth - 1) lastSlice = static_cast<BYTE>(fromDevice[0]);
        }
    }
    EXPECT_EQ(firstSlice, 32) << "the first slice's centre is at 1/8";
    EXPECT_EQ(lastSlice, 223) << "the last slice's centre is at 7/8";
}

// noise() is the same Perlin noise as the reference and gives the same
// texels every time.
TEST_F(TextureShaderPixelTest, NoiseMatchesTheReferenceAndRepeats) {
    Com<ID3DXTextureShader> shader = TextureShader("Noisy");
    ASSERT_NE(shader.Get(), nullptr);
    constexpr UINT kSide = 32;
    // Two separate fills compared byte for byte show that noise() gives the same result every
    // time.
    Com<IDirect3DTexture9> first = Texture(kSide, kSide, 1), second = Texture(kSide, kSide, 1);
    ASSERT_EQ(D3DXFillTextureTX(first.Get(), shader.Get()), D3D_OK);
    ASSERT_EQ(D3DXFillTextureTX(second.Get(), shader.Get()), D3D_OK);
    const std::vector<DWORD> texels = Texels(first.Get(), 0);
    EXPECT_EQ(texels, Texels(second.Get(), 0));

    BYTE lowest = 255, highest = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x) {
            // The centre is computed in float, and scaled in float below, to follow the shader's
            // own arithmetic before the reference works in double.
            const float px = (x + 0.5f) / kSide, py = (y + 0.5f) / kSide;
            const double n3 = ReferenceNoise(px * 6.0f, py * 6.0f, px * 2.5f + 0.3f);
            // The shader's two-argument noise(pos * 11) is held to the reference with z = 0.
            const double n2 = ReferenceNoise(px * 11.0f, py * 11.0f, 0.0);
            const DWORD texel = texels[size_t{y} * kSide + x];
            ASSERT_TRUE(ColorNear(texel, Argb(n3 * 0.5 + 0.5, n2 * 0.5 + 0.5, 0, 1), 2)) << x << "," << y;
            // The red byte carries the 3D noise; its spread is tracked so that a constant output
            // fails.
            lowest = std::min(lowest, static_cast<BYTE>(texel >> 16));
            highest = std::max(highest, static_cast<BYTE>(texel >> 16));
        }
    EXPECT_GT(highest - lowest, 80) << "the noise varies over the texture";
}

// The reference itself: zero on the lattice, within its range, and
// continuous across a lattice plane.
TEST(ReferenceNoise, IsZeroOnTheLatticeAndContinuous) {
    // Integer points, including a negative one and one at the edge of the wrap, must give exactly
    // zero.
    for (const auto& point : std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 2, 3}, {255, 7, 40}, {-3, 5, 1}})
        EXPECT_EQ(ReferenceNoise(point[0], point[1], point[2]), 0.0);
    for (double x = 0.05; x < 4; x += 0.37) {
        // The bound checks the range the reference stays within along a sampled line.
        EXPECT_LE(std::abs(ReferenceNoise(x, x * 0.7, 1.3)), 1.1);
        // Points 2e-9 apart on either side of the lattice plane x = 2 must agree, which tests
        // continuity across cells.
        EXPECT_NEAR(ReferenceNoise(2 - 1e-9, x, 0.4), ReferenceNoise(2 + 1e-9, x, 0.4), 1e-6);
    }
    EXPECT_NE(ReferenceNoise(0.5, 0.25, 0.75), 0.0);
}

// Functions that are no texture shaders, profiles and functions that do not
// exist, and textures the device cannot draw into fail with a reason.
TEST_F(TextureShaderPixelTest, RefusesWhatCannotBeATextureShaderOrBeFilled) {
    Com<ID3DXBuffer> shader;
    // Compile then passes a null handle to CompileShader.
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
        // Each case must fail with E_FAIL, leave no shader behind and give a message containing
        // the expected text.
        EXPECT_EQ(Compile(c.function, c.profile, shader), E_FAIL) << c.profile;
        EXPECT_NE(m_messages.find(c.message), std::string::npos) << m_messages;
        EXPECT_EQ(shader.Get(), nullptr);
    }

    // Compiled, but for a pixel profile, or reading what a texture shader is
    // not given.
    for (const auto& [function, profile] : {std::pair{"Coloured", "ps_2_0"}, std::pair{"Plain", "ps_2_0"}, std::pair{"Plain", "ps_3_0"}}) {
        // These compile as pixel shaders, so only D3DXCreateTextureShader can refuse them.
        ASSERT_EQ(Compile(function, profile, shader), D3D_OK) << m_messages;
        Com<ID3DXTextureShader> textureShader;
        EXPECT_EQ(D3DXCreateTextureShader(static_cast<const DWORD*>(shader->GetBufferPointer()), textureShader.Out()),
                  D3DERR_INVALIDCALL)
            << function;
        EXPECT_EQ(textureShader.Get(), nullptr);
    }
    // An arbitrary token array that is not a shader the texture-shader path accepts.
    const DWORD garbage[16] = {0xFFFF0300, 1, 2, 3};
    Com<ID3DXTextureShader> textureShader;
    EXPECT_EQ(D3DXCreateTextureShader(garbage, textureShader.Out()), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureShader(nullptr, textureShader.Out()), D3DERR_INVALIDCALL);

    Com<ID3DXTextureShader> gradient = TextureShader("Gradient");
    ASSERT_NE(gradient.Get(), nullptr);
    // DXT1 can be created as a texture but cannot be drawn into, so the fill reports
    // D3DERR_NOTAVAILABLE rather than an invalid call.
    Com<IDirect3DTexture9> compressed = Texture(8, 8, 1, D3DFMT_DXT1);
    ASSERT_NE(compressed.Get(), nullptr);
    EXPECT_EQ(D3DXFillTextureTX(compressed.Get(), gradient.Get()), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3DXFillTextureTX(nullptr, gradient.Get()), D3DERR_INVALIDCALL);
    // Each null argument is refused on its own, even when the other argument is also unusable.
    EXPECT_EQ(D3DXFillTextureTX(compressed.Get(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFillCubeTextureTX(nullptr, gradient.Get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFillVolumeTextureTX(nullptr, gradient.Get()), D3DERR_INVALIDCALL);
    Com<IDirect3DVolumeTexture9> greyVolume;
    ASSERT_EQ(m_device->CreateVolumeTexture(4, 4, 2, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, greyVolume.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(D3DXFillVolumeTextureTX(greyVolume.Get(), gradient.Get()), D3DERR_NOTAVAILABLE)
        << "the device draws into no L8 target";

    // A source the front end rejects.
    const char broken[] = "float4 F( : COLOR {";
    Com<ID3DXEffectCompiler> compiler;
    Com<ID3DXBuffer> errors;
    // The front end reports E_FAIL, creates no compiler and still fills the error buffer.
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
    // Indices are enumerated until a null handle comes back; Tint, Gain, Bands, Flip and Mix make
    // five.
    for (UINT i = 0; tx->GetConstant(nullptr, i) != nullptr; ++i) names.push_back(tx->GetConstant(nullptr, i));
    EXPECT_EQ(names.size(), 5u);
    const D3DXHANDLE bands = tx->GetConstantByName(nullptr, "Bands");
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(tx->GetConstantByName(nullptr, "Missing"), nullptr);
    EXPECT_EQ(tx->SetFloat("Missing", 1), D3DERR_INVALIDCALL);
    // Five floats do not fit a float4, so the size check refuses them.
    const float tooMany[5] = {};
    EXPECT_EQ(tx->SetValue("Tint", tooMany, sizeof tooMany), D3DERR_INVALIDCALL);

    Com<IDirect3DTexture9> texture = Texture(4, 4, 1);
    const D3DXVECTOR4 green(0, 1, 0, 1);
    // With a row vector times the matrix, out[j] = sum of c[i] * m[i][j], so m[0][2] sends red to
    // blue and m[2][0] sends blue to red.
    D3DXMATRIX swap{};  // red and blue change places; rows are inputs
    swap.m[0][2] = swap.m[1][1] = swap.m[2][0] = swap.m[3][3] = 1;
    // The steps build on each other. After Gain 0.5 the colour is (0.125, 0.25, 0.375, 0.5); two
    // bands add 0.25 to red; Flip inverts rgb, giving (0.625, 0.75, 0.625, 0.5).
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
             // Green times 2 is (0, 2, 0, 2). The bands make red 0.25, the swap gives (0, 2, 0.25,
             // 2) and the flip gives (1, -1, 0.75, 2), which the 8-bit target stores as (1, 0,
             // 0.75, 1).
             const float gain = 2;
             return tx->SetValue("Gain", &gain, sizeof gain);
         }, Argb(1, 0, 0.75, 1)},
        {"defaults", [&] { return tx->SetDefaults(); }, Argb(0.25, 0.5, 0.75, 1)},
    };
    // Each change must reach the next fill; SetDefaults brings back every initial value, including
    // Bands 0, no flip and the identity Mix.
    for (const auto& step : steps) {
        ASSERT_EQ(step.change(), D3D_OK) << step.step;
        ASSERT_EQ(D3DXFillTextureTX(texture.Get(), tx), D3D_OK) << step.step;
        // Index 5 is texel (1,1) of the 4x4 level; Tinted ignores its position, so any texel would
        // do.
        EXPECT_TRUE(ColorNear(Texels(texture.Get(), 0)[5], step.expected, 1)) << step.step;
    }
}

}  // namespace
