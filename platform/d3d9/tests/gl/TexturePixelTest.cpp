/*
 * Checks on the GL device that texture data as D3D lays it out in memory is sampled as D3D would
 * sample it. The fixture helpers fill every level or slice with one repeated texel or block, draw
 * a quad whose pixels line up with texels, and read the back buffer back. Each test loops over a
 * table of cases in the same order: bind the texture, set sampler or shader state, draw, then
 * compare one pixel of the read-back image with ColorNear. Later tests extend this to volumes,
 * cube and 2D sampler mismatches, missing vertex streams, and integer and boolean shader
 * constants.
 */
#include <array>
#include <vector>

#include "D3DTest.h"
#include "RefusalCases.h"

// Textures and samplers on llvmpipe: formats as uploaded in D3D memory
// order, mip levels, addressing, and what a sampler reads where nothing fits.

namespace {

// Fixture over GlDeviceTest that adds texture builders and quad draws; all fields it uses
// (m_device, m_d3d, the shader slots) come from the base.
class TexturePixelTest : public GlDeviceTest {
protected:
    // A MANAGED texture whose levels hold the given bytes, repeated over
    // each level (one texel, or one block for compressed formats).
    Com<IDirect3DTexture9> Uniform(UINT size, D3DFORMAT format, const std::vector<std::vector<BYTE>>& levels) {
        // Every call below reports failure with EXPECT, not ASSERT, so a failed create still
        // returns and the caller's draw shows the mismatch.
        Com<IDirect3DTexture9> texture;
        // The level count is the size of the vector, so each inner vector fills one mip level,
        // from the largest down.
        EXPECT_EQ(m_device->CreateTexture(size, size, static_cast<UINT>(levels.size()), 0, format, D3DPOOL_MANAGED,
                                          texture.Out(), nullptr),
                  D3D_OK);
        // Each level is locked on its own, so pitch and height always belong to that level and not
        // to level 0.
        for (UINT level = 0; level < levels.size(); ++level) {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT locked;
            EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // Height comes from GetLevelDesc because the levels shrink: an 8x8 texture has levels
            // of 8, 4, 2 and 1 rows.
            Repeat(static_cast<BYTE*>(locked.pBits), locked.Pitch, Rows(format, desc.Height), levels[level]);
            EXPECT_EQ(texture->UnlockRect(level), D3D_OK);
        }
        return texture;
    }

    // A MANAGED volume of one level whose slices each hold their bytes,
    // repeated over the slice.
    Com<IDirect3DVolumeTexture9> Slices(UINT size, D3DFORMAT format, const std::vector<std::vector<BYTE>>& slices) {
        // Depth equals the number of slices and there is one mip level, so slice i of the vector
        // lands at depth i.
        Com<IDirect3DVolumeTexture9> volume;
        // Width and height are both size; only the depth follows the slice list.
        EXPECT_EQ(m_device->CreateVolumeTexture(size, size, static_cast<UINT>(slices.size()), 1, 0, format,
                                                D3DPOOL_MANAGED, volume.Out(), nullptr),
                  D3D_OK);
        D3DLOCKED_BOX locked;
        // The whole box is locked once; each slice begins SlicePitch bytes after the one before.
        EXPECT_EQ(volume->LockBox(0, &locked, nullptr, 0), D3D_OK);
        // Rows are counted with the format's block height, so a compressed volume slice of size 4
        // gets one row of blocks.
        for (size_t slice = 0; slice < slices.size(); ++slice)
            Repeat(static_cast<BYTE*>(locked.pBits) + slice * locked.SlicePitch, locked.RowPitch, Rows(format, size),
                   slices[slice]);
        EXPECT_EQ(volume->UnlockBox(0), D3D_OK);
        return volume;
    }

    // DXT formats are stored in rows of 4x4 blocks, so height is rounded up to whole blocks: 4
    // gives 1, 2 gives 1, 8 gives 2. Other formats keep one row per texel row.
    static UINT Rows(D3DFORMAT format, UINT height) {
        const bool compressed = format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
        return compressed ? (height + 3) / 4 : height;
    }

    // Copies the unit side by side across the full pitch, padding bytes included, and stops where
    // a whole unit no longer fits; a remainder shorter than the unit is left untouched.
    static void Repeat(BYTE* bits, int pitch, UINT rows, const std::vector<BYTE>& unit) {
        for (UINT row = 0; row < rows; ++row)
            for (UINT offset = 0; offset + unit.size() <= static_cast<UINT>(pitch); offset += unit.size())
                std::memcpy(bits + row * pitch + offset, unit.data(), unit.size());
    }

    // Clears, draws a 4x4 quad of pre-transformed pixels with texture
    // coordinates from (0, 0, w) to (1, 1, w) and reads back.
    Image DrawVolumeQuad(float w) {
        // Each vertex is x, y, z, rhw, u, v, w. Edges at -0.5 and 3.5 put pixel centres 0 to 3
        // inside the quad, so sampled u and v run from 1/8 to 7/8.
        const float quad[4][7] = {{-0.5f, -0.5f, 0, 1, 0, 0, w},
                                  {3.5f, -0.5f, 0, 1, 1, 0, w},
                                  {-0.5f, 3.5f, 0, 1, 0, 1, w},
                                  {3.5f, 3.5f, 0, 1, 1, 1, w}};
        // Clearing to black first means any pixel the draw misses reads black, not whatever the
        // last case left.
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        // The image comes from the back buffer after EndScene.
        return ReadBackBuffer();
    }

    // Clears, draws the pixel-space quad through sampler 0 and reads back.
    Image DrawQuad(float x0, float y0, float x1, float y1, float u = 1.0f, float v = 1.0f) {
        // The same clear, scene and read-back steps as DrawVolumeQuad, but the 2D quad comes from
        // the base helper with u and v scaled by the last two arguments.
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        // u and v give the texture coordinate at the far corner; values above 1 take the address
        // modes past the texture's edge.
        DrawScreenQuad(x0, y0, x1, y1, u, v);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer();
    }
};

// Copies the value's bytes in host order, so a DWORD texel lands in memory just as a program would
// write it through a DWORD pointer.
template <class T>
std::vector<BYTE> Bytes(T value) {
    std::vector<BYTE> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// One format row: a label for the failure message, the format, one texel or block of raw bytes,
// and the colour expected from sampling it.
struct FormatCase {
    const char* name;
    D3DFORMAT format;
    std::vector<BYTE> texel;
    D3DCOLOR expected;
};

// Each format's texel (or block) as D3D keeps it in memory, and the colour
// D3D reads from it.
std::vector<FormatCase> FormatCases() {
    // The same table feeds both the 2D test and the volume test, so a format added here is checked
    // in both.
    return {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, Bytes<DWORD>(0x80112233), 0x80112233},
        {"X8R8G8B8 reads alpha 1", D3DFMT_X8R8G8B8, Bytes<DWORD>(0x00112233), 0xFF112233},
        {"R5G6B5", D3DFMT_R5G6B5, Bytes<WORD>(0xF81F), 0xFFFF00FF},
        {"X1R5G5B5 reads alpha 1", D3DFMT_X1R5G5B5, Bytes<WORD>(0x03E0), 0xFF00FF00},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, Bytes<WORD>(0x801F), 0xFF0000FF},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, Bytes<WORD>(0x8F40), 0x88FF4400},
        {"A8", D3DFMT_A8, {0x40}, 0x40000000},
        {"L8", D3DFMT_L8, {0x40}, 0xFF404040},
        {"A8L8", D3DFMT_A8L8, {0x40, 0x80}, 0x80404040},
        // Colour 0 of each block, all texels on it; DXT3 alpha 8 of 15, DXT5
        // alpha 0 of the block.
        {"DXT1", D3DFMT_DXT1, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, 0xFFFF0000},
        {"DXT3", D3DFMT_DXT3,
         {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0},
         0x8800FF00},
        {"DXT5", D3DFMT_DXT5, {0x40, 0x20, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 0x400000FF},
    };
}

// Each format's texel, laid out as D3D keeps it in memory, reads as D3D
// reads it.
TEST_F(TexturePixelTest, FormatsReadAsDirect3DReadsThem) {
    // Makes the screen-quad draw sample texture 0 through shaders.
    UseTexturedScreenShaders();
    for (const FormatCase& c : FormatCases()) {
        // Size 4 holds exactly one DXT block per level, and 4 texels per row for the uncompressed
        // formats.
        Com<IDirect3DTexture9> texture = Uniform(4, c.format, {c.texel});
        ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
        // Pixel (1, 2) lies inside the quad, away from any edge; 3 is the tolerance passed to
        // ColorNear, room for rounding in the narrower formats.
        EXPECT_TRUE(ColorNear(DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f).At(1, 2), c.expected, 3)) << c.name;
    }
}

// The formats offered for volumes read as in 2D textures, through the
// fixed-function stages (compressed ones too, which GL keeps decoded); the
// others are refused.
TEST_F(TexturePixelTest, VolumeFormatsReadAsDirect3DReadsThem) {
    // Three texture coordinates per vertex, so the fixed-function stages read u, v and w from
    // DrawVolumeQuad's vertices.
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), D3D_OK);
    for (const FormatCase& c : FormatCases()) {
        // A format is drawn only if the adapter reports it for volume textures on an X8R8G8B8
        // display.
        const HRESULT offered =
            m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_VOLUMETEXTURE, c.format);
        if (FAILED(offered)) {
            // A format the device does not offer must also be refused when a volume is made with
            // it.
            EXPECT_EQ(MakeVolume(m_device.Get(), 4, 4, 2, 1, 0, c.format), D3DERR_INVALIDCALL) << c.name;
            continue;
        }
        // The texel in the second slice, zeros in the first.
        Com<IDirect3DVolumeTexture9> volume = Slices(4, c.format, {std::vector<BYTE>(c.texel.size()), c.texel});
        ASSERT_EQ(m_device->SetTexture(0, volume.Get()), D3D_OK);
        EXPECT_TRUE(ColorNear(DrawVolumeQuad(0.75f).At(1, 2), c.expected, 3)) << c.name;
    }
}

// An 8x8 texture drawn at 4x4 reads level 1 with mip filtering, level 0
// without, and no level more detailed than MAXMIPLEVEL.
TEST_F(TexturePixelTest, MipFilterAndMaxMipLevelChooseTheLevel) {
    // Four levels for an 8x8 texture: 8, 4, 2 and 1 texels, each one uniform colour so the colour
    // read shows which level was used.
    const std::vector<std::vector<BYTE>> levels = {Bytes<DWORD>(0xFFFF0000), Bytes<DWORD>(0xFF00FF00),
                                                   Bytes<DWORD>(0xFF0000FF), Bytes<DWORD>(0xFFFFFFFF)};
    Com<IDirect3DTexture9> texture = Uniform(8, D3DFMT_A8R8G8B8, levels);
    UseTexturedScreenShaders();
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    struct Case {
        DWORD mipFilter;
        DWORD maxMipLevel;
        D3DCOLOR expected;
    };
    // A 4x4 quad over an 8x8 texture samples two texels per pixel. Point mip filtering therefore
    // picks level 1, green. NONE stays on level 0, red. MAXMIPLEVEL 2 limits the most detailed
    // level to 2, blue.
    for (const Case& c : {Case{D3DTEXF_POINT, 0, 0xFF00FF00}, Case{D3DTEXF_NONE, 0, 0xFFFF0000},
                          Case{D3DTEXF_POINT, 2, 0xFF0000FF}}) {
        // Both states are set again for every case so no case depends on what the previous one
        // left.
        ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter), D3D_OK);
        ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxMipLevel), D3D_OK);
        // Pixel (1, 1) is an inner pixel of the 4x4 quad.
        EXPECT_TRUE(ColorNear(DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f).At(1, 1), c.expected))
            << "mip filter " << c.mipFilter << ", most detailed level " << c.maxMipLevel;
    }
}

// A red|green texture of 2x1 over 8 pixels with u from 0 to 2.
TEST_F(TexturePixelTest, AddressModesRepeatClampMirrorAndBorder) {
    // A 2x1 texture with a single level, so address modes alone decide what lies past u = 1.
    Com<IDirect3DTexture9> texture;
    ASSERT_EQ(m_device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Texel 0 is red and texel 1 is green.
    static_cast<DWORD*>(locked.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(locked.pBits)[1] = 0xFF00FF00;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    UseTexturedScreenShaders();
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    // The border colour only matters in the BORDER case, but it is set once for all of them.
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, kBlue), D3D_OK);
    const D3DCOLOR r = 0xFFFF0000, g = 0xFF00FF00, b = kBlue;
    struct Case {
        DWORD mode;
        std::array<D3DCOLOR, 4> pairs;  // every second pixel
    };
    // Pixel i has u = (i + 0.5) / 4, which is (i + 0.5) / 2 in texels. Pixel 4 is at texel 2.25:
    // WRAP gives red, CLAMP green, MIRROR green (texel 1.75) and BORDER blue. Pixel 6 is at texel
    // 3.25: WRAP gives green, MIRROR red (texel 0.75).
    for (const Case& c : {Case{D3DTADDRESS_WRAP, {r, g, r, g}}, Case{D3DTADDRESS_CLAMP, {r, g, g, g}},
                          Case{D3DTADDRESS_MIRROR, {r, g, g, r}}, Case{D3DTADDRESS_BORDER, {r, g, b, b}}}) {
        ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode), D3D_OK);
        // A quad 8 pixels wide and 1 high, with u running to 2 so the texture repeats once beyond
        // its edge.
        const Image image = DrawQuad(-0.5f, -0.5f, 7.5f, 0.5f, 2.0f, 1.0f);
        // Only even pixels are checked; each sits near the middle of a texel, well away from the
        // edges where filtering blends.
        for (UINT i = 0; i < 4; ++i)
            EXPECT_TRUE(ColorNear(image.At(2 * i, 0), c.pairs[i])) << "address mode " << c.mode << ", pixel " << 2 * i;
    }
}

// A 2D sampler over a cube reads its +X face; a cube sampler over a 2D
// texture, and an element whose stream has no buffer, read (0, 0, 0, 1).
TEST_F(TexturePixelTest, ReadsWithoutAFittingSourceGiveDefinedValues) {
    // A 4x4 cube with one level, so each face holds 16 DWORDs at a pitch the loop below assumes.
    Com<IDirect3DCubeTexture9> cube;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.Out(), nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    for (DWORD face = 0; face < 6; ++face) {
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
        // Face 0 is D3DCUBEMAP_FACE_POSITIVE_X and gets a colour of its own; the other five are
        // white, so reading the wrong face shows as white.
        for (int i = 0; i < 16; ++i) static_cast<DWORD*>(locked.pBits)[i] = face == 0 ? 0xFF102030 : 0xFFFFFFFF;
        ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
    }
    UseTexturedScreenShaders();
    ASSERT_EQ(m_device->SetTexture(0, cube.Get()), D3D_OK);
    // The screen-quad shaders sample sampler 0 as 2D while a cube is bound to it.
    EXPECT_TRUE(ColorNear(DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f).At(2, 2), 0xFF102030));

    // White everywhere, so a read from it that worked would give white, not the black the test
    // expects.
    Com<IDirect3DTexture9> flat = Uniform(4, D3DFMT_A8R8G8B8, {Bytes<DWORD>(0xFFFFFFFF)});
    // The vertex shader passes position and COLOR0 through unchanged.
    const auto vertex = ShaderBlob(kVs30, {kPosition, kColor0}, {kPosition, kColor0}, {},
                                   "void _entry() { out_POSITION0 = in_POSITION0; out_COLOR0 = in_COLOR0; }");
    // With COLOR0 x above 0.5 the pixel shader returns the cube read. Otherwise it returns the
    // colour plus 0.25 blue, which makes a default colour of (0, 0, 0, 1) visible as 0xFF000040.
    const auto pixel = ShaderBlob(kPs20, {kColor0}, {kColor0}, {},
                                  "layout(binding = 0) uniform samplerCube s0;\n"
                                  "void _entry() { out_COLOR0 = in_COLOR0.x > 0.5 ? texture(s0, vec3(1, 0, 0))"
                                  " : in_COLOR0 + vec4(0.0, 0.0, 0.25, 0.0); }\n",
                                  {{0, plat::d3d9::kSamplerCube}});
    ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), m_vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    // A 2D texture goes into a sampler the shader declares as a cube.
    ASSERT_EQ(m_device->SetTexture(0, flat.Get()), D3D_OK);

    // Positions in stream 0; colours from stream 1 where they are bound.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    Com<IDirect3DVertexDeclaration9> declaration;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration.Get()), D3D_OK);
    // Two triangles that cover all of clip space.
    const float positions[6][3] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    // White colours take the sampler branch of the pixel shader whenever stream 1 is bound.
    const DWORD colors[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    Com<IDirect3DVertexBuffer9> positionBuffer, colorBuffer;
    void* data = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(positions), 0, 0, D3DPOOL_MANAGED, positionBuffer.Out(), nullptr),
              D3D_OK);
    ASSERT_EQ(positionBuffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, positions, sizeof(positions));
    ASSERT_EQ(positionBuffer->Unlock(), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(colors), 0, 0, D3DPOOL_MANAGED, colorBuffer.Out(), nullptr), D3D_OK);
    ASSERT_EQ(colorBuffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, colors, sizeof(colors));
    ASSERT_EQ(colorBuffer->Unlock(), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, positionBuffer.Get(), 0, sizeof(positions[0])), D3D_OK);

    // The grey clear tells black from the sampler apart from pixels the draw did not reach.
    const auto draw = [&] {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer().At(32, 32);
    };
    // With stream 1 bound the colour is white, so the drawn pixel is the cube read of a 2D
    // texture.
    ASSERT_EQ(m_device->SetStreamSource(1, colorBuffer.Get(), 0, sizeof(DWORD)), D3D_OK);
    // That read must come back black.
    EXPECT_TRUE(ColorNear(draw(), kBlack)) << "the cube sampler over a 2D texture";
    // Unbinding stream 1 leaves the COLOR0 element with no buffer.
    ASSERT_EQ(m_device->SetStreamSource(1, nullptr, 0, 0), D3D_OK);
    // The missing colour must read (0, 0, 0, 1): x is 0, so the shader adds 0.25 blue, and 0.25 ×
    // 255 rounds to 0x40.
    EXPECT_TRUE(ColorNear(draw(), 0xFF000040)) << "colour (0, 0, 0, 1) from the missing stream";
}

// A volume of four uniform slices (blue, green, red, white) read at depths
// between and on the slices' centres (1/8, 3/8, 5/8, 7/8): linear filtering
// blends the two nearest slices, point sampling picks the nearest, and
// ADDRESSW wraps or clamps past the back. The fixed-function stages and a
// pixel shader with a 3D sampler read alike.
TEST_F(TexturePixelTest, VolumesBlendTheirSlicesAndAddressTheirDepth) {
    // A 2x2 volume of depth 4; slice centres lie at w = 1/8, 3/8, 5/8 and 7/8.
    Com<IDirect3DVolumeTexture9> volume = Slices(2, D3DFMT_A8R8G8B8,
                                                 {Bytes<DWORD>(0xFF0000FF), Bytes<DWORD>(0xFF00FF00),
                                                  Bytes<DWORD>(0xFFFF0000), Bytes<DWORD>(0xFFFFFFFF)});
    // The same 3D lookup as the fixed-function stages perform, so both paths must give the same
    // colours.
    const auto pixel = ShaderBlob(kPs20, {kTexCoord0}, {kColor0}, {},
                                  "layout(binding = 0) uniform sampler3D s0;\n"
                                  "void _entry() { out_COLOR0 = texture(s0, in_TEXCOORD0.xyz); }\n",
                                  {{0, plat::d3d9::kSamplerVolume}});
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, volume.Get()), D3D_OK);
    // The FVF carries three texture coordinates for the fixed-function path; DrawVolumeQuad
    // supplies w.
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), D3D_OK);
    struct Case {
        DWORD filter;
        DWORD addressW;
        float w;
        D3DCOLOR expected;
    };
    // Depth in slices is w × 4 − 0.5. At 0.3 that is 0.7 between slice 0 (blue) and slice 1
    // (green): blue 0.3 × 255 ≈ 0x4D, green 0.7 × 255 ≈ 0xB3. At 0.5 it is 1.5, half green and
    // half red. At 1.0 it is 3.5: WRAP blends white with blue, CLAMP stays white. At 1.2, point
    // WRAP becomes 0.2, which is slice 0.
    const Case cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.125f, 0xFF0000FF},
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.3f, 0xFF00FF00},
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.9f, 0xFFFFFFFF},
        // 0.3 lies 0.7 of the way from slice 0's centre to slice 1's.
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.3f, 0xFF00B34D},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.5f, 0xFF808000},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.625f, 0xFFFF0000},
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 1.2f, 0xFF0000FF},
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 1.2f, 0xFFFFFFFF},
        // Half a slice past the back, wrapped: between slice 3 and slice 0.
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 1.0f, 0xFF8080FF},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 1.0f, 0xFFFFFFFF},
    };
    // The first pass uses the fixed-function stages with no pixel shader; the second uses the
    // 3D-sampler shader.
    for (const bool shader : {false, true}) {
        ASSERT_EQ(m_device->SetPixelShader(shader ? m_pixelShader.Get() : nullptr), D3D_OK);
        for (const Case& c : cases) {
            // Min and mag filters are set together because which one applies depends on the scale
            // the sampler computes.
            ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter), D3D_OK);
            ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter), D3D_OK);
            ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_ADDRESSW, c.addressW), D3D_OK);
            // Pixel (2, 1) is inside the quad; the volume's texels are uniform within each slice,
            // so u and v do not change the result.
            EXPECT_TRUE(ColorNear(DrawVolumeQuad(c.w).At(2, 1), c.expected))
                << (shader ? "shader" : "fixed function") << ", filter " << c.filter << ", address " << c.addressW
                << ", w " << c.w;
        }
    }
}

// Integer and boolean registers of both stages reach the shaders.
TEST_F(TexturePixelTest, IntAndBoolConstantsReachTheShaders) {
    // Built from a ShaderDesc rather than ShaderBlob, so int and bool registers can be declared.
    plat::d3d9::ShaderDesc vertex;
    vertex.version = kVs30;
    vertex.inputs = {kPosition};
    vertex.outputs = {kPosition, kColor0};
    vertex.intRegisters = {{2, 1}};
    vertex.boolRegisters = {{1, 1}};
    vertex.source =
        "void _entry() {\n"
        "    out_POSITION0 = in_POSITION0;\n"
        "    out_COLOR0 = vs_b[1] ? vec4(float(vs_i[2].x) / 255.0, 0.0, 0.0, 0.0) : vec4(0.0);\n"
        "}\n";
    plat::d3d9::ShaderDesc pixel;
    pixel.version = kPs20;
    pixel.inputs = {kColor0};
    pixel.outputs = {kColor0};
    pixel.intRegisters = {{1, 1}};
    pixel.boolRegisters = {{3, 1}};
    pixel.source =
        "void _entry() {\n"
        "    out_COLOR0 = in_COLOR0 + (ps_b[3] ? vec4(0.0, float(ps_i[1].y) / 255.0, 0.0, 1.0) : vec4(0, 0, 1, 1));\n"
        "}\n";
    ASSERT_EQ(m_device->CreateVertexShader(plat::d3d9::BuildShaderBlob(vertex).data(), m_vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(plat::d3d9::BuildShaderBlob(pixel).data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    // Vertex int register 2 gets x = 64 and pixel int register 1 gets y = 128; these stay the same
    // for every case.
    const int vertexInts[4] = {64, 0, 0, 0}, pixelInts[4] = {0, 128, 0, 0};
    const BOOL on = TRUE, off = FALSE;
    ASSERT_EQ(m_device->SetVertexShaderConstantI(2, vertexInts, 1), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShaderConstantI(1, pixelInts, 1), D3D_OK);
    struct Case {
        BOOL vertexFlag, pixelFlag;
        D3DCOLOR expected;
    };
    // Both flags on: red 64/255 = 0x40 from the vertex stage plus green 128/255 = 0x80 from the
    // pixel stage. Vertex flag off: COLOR0 is zero, leaving green only. Pixel flag off: blue 1 is
    // added to the red.
    for (const Case& c : {Case{on, on, 0xFF408000}, Case{off, on, 0xFF008000}, Case{on, off, 0xFF4000FF}}) {
        // The bool registers change on every case while the int registers stay set, so each case
        // shows whether a bool change alone reaches the shader.
        ASSERT_EQ(m_device->SetVertexShaderConstantB(1, c.vertexFlag ? &on : &off, 1), D3D_OK);
        ASSERT_EQ(m_device->SetPixelShaderConstantB(3, c.pixelFlag ? &on : &off, 1), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        // DrawTriangles takes the same two full-screen triangles as the earlier test, given as a
        // flat list of positions.
        DrawTriangles({-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, -1, -1, 0}, 0);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        // The pixel at (32, 32) lies inside the triangles; alpha comes out 1 in every case because
        // both branches of the pixel shader add 1 to it.
        EXPECT_TRUE(ColorNear(ReadBackBuffer().At(32, 32), c.expected)) << c.vertexFlag << " " << c.pixelFlag;
    }
}

}  // namespace
