#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RecordingDeviceTest.h"
#include "d3dx9/D3DXTexture.h"
#include "d3dx9/Dds.h"
#include "d3dx9/ImageDecoders.h"
#include "os/LogSink.h"
#include "texture/ImageFiles.h"

// Texture loading, cube filling and surface conversion on the recording
// device, whose MANAGED textures keep their bytes where a test can read
// them. Every file is written here: stb_image_write for PNG, BMP, TGA and
// JPEG, our own writers for DDS, palettised BMP and colour-mapped TGA, and
// the project's image-file writer for progressive JPEG and the formats the
// loader does not read.

namespace {

using Bytes = std::vector<BYTE>;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
}

enum class Encoding { Png, Bmp, Tga, Jpg };

// pixels: channels bytes per pixel, rows from the top.
Bytes Encode(Encoding encoding, int width, int height, int channels, const Bytes& pixels) {
    Bytes out;
    switch (encoding) {
        case Encoding::Png: stbi_write_png_to_func(Append, &out, width, height, channels, pixels.data(), 0); break;
        case Encoding::Bmp: stbi_write_bmp_to_func(Append, &out, width, height, channels, pixels.data()); break;
        case Encoding::Tga: stbi_write_tga_to_func(Append, &out, width, height, channels, pixels.data()); break;
        case Encoding::Jpg: stbi_write_jpg_to_func(Append, &out, width, height, channels, pixels.data(), 95); break;
    }
    return out;
}

Bytes Uniform(int width, int height, Bytes pixel) {
    Bytes out;
    for (int i = 0; i < width * height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

Bytes First(const Bytes& pixels) { return Bytes(pixels.begin(), pixels.begin() + 4); }

void PutDword(Bytes& out, size_t offset, DWORD value) { std::memcpy(&out[offset], &value, 4); }

// A DDS file: the header for the format, then the given level bytes (face
// by face, largest level first). caps2 0x200 | 0xFC00 for a full cube.
Bytes DdsFile(D3DFORMAT format, UINT width, UINT height, UINT mipCount, DWORD caps2, const std::vector<Bytes>& levels) {
    Bytes out(plat::d3dx9::kDdsHeaderBytes, 0);
    plat::d3dx9::DdsPixelFormat pixel{};
    EXPECT_TRUE(plat::d3dx9::DdsPixelFormatOf(format, pixel)) << format;
    PutDword(out, 0, plat::d3dx9::kDdsMagic);
    PutDword(out, 4, 124);
    PutDword(out, 8, 0x1007 | (mipCount > 1 ? plat::d3dx9::kDdsFlagsMipMapCount : 0));
    PutDword(out, 12, height);
    PutDword(out, 16, width);
    PutDword(out, 28, mipCount);
    PutDword(out, 76, 32);
    PutDword(out, 80, pixel.flags);
    PutDword(out, 84, pixel.fourCC);
    PutDword(out, 88, pixel.bitCount);
    for (int i = 0; i < 4; ++i) PutDword(out, 92 + 4 * i, pixel.masks[i]);
    PutDword(out, 108, 0x1000);
    PutDword(out, 112, caps2);
    for (const Bytes& level : levels) out.insert(out.end(), level.begin(), level.end());
    return out;
}

// An 8-bit palettised BMP: the palette's BGRX entries, then rows bottom-up
// padded to 4 bytes.
Bytes PalettisedBmp(int width, int height, const std::vector<DWORD>& palette, const Bytes& indices) {
    const int rowBytes = (width + 3) / 4 * 4;
    const DWORD offset = 14 + 40 + static_cast<DWORD>(palette.size() * 4);
    Bytes out(offset + static_cast<size_t>(rowBytes) * height, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutDword(out, 2, static_cast<DWORD>(out.size()));
    PutDword(out, 10, offset);
    PutDword(out, 14, 40);
    PutDword(out, 18, static_cast<DWORD>(width));
    PutDword(out, 22, static_cast<DWORD>(height));
    out[26] = 1;
    out[28] = 8;
    PutDword(out, 46, static_cast<DWORD>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) PutDword(out, 54 + 4 * i, palette[i]);
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[offset + static_cast<size_t>(height - 1 - y) * rowBytes],
                    &indices[static_cast<size_t>(y) * width], static_cast<size_t>(width));
    return out;
}

// A TGA of 8-bit indices into a palette of 24-bit BGR entries, rows from
// the top.
Bytes ColourMappedTga(int width, int height, const Bytes& bgrPalette, const Bytes& indices) {
    const auto entries = static_cast<BYTE>(bgrPalette.size() / 3);
    Bytes out = {0, 1, 1, 0, 0, entries, 0, 24, 0, 0, 0, 0, BYTE(width), BYTE(width >> 8), BYTE(height),
                 BYTE(height >> 8), 8, 0x20};
    out.insert(out.end(), bgrPalette.begin(), bgrPalette.end());
    out.insert(out.end(), indices.begin(), indices.end());
    return out;
}

std::string s_logged;
int s_lines = 0;

class TextureLoadTest : public RecordingDeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RecordingDeviceTest::SetUp());
        m_previousSink = plat::os::SetLogSink([](const char* line) {
            s_logged += line;
            ++s_lines;
        });
        s_logged.clear();
        s_lines = 0;
    }
    void TearDown() override {
        plat::os::SetLogSink(m_previousSink);
        RecordingDeviceTest::TearDown();
    }

    HRESULT Load(const Bytes& file, IDirect3DTexture9** texture, UINT mipLevels = D3DX_DEFAULT,
                 D3DFORMAT format = D3DFMT_UNKNOWN) {
        return D3DXCreateTextureFromFileInMemoryEx(m_device, file.data(), static_cast<UINT>(file.size()), 0, 0,
                                                   mipLevels, 0, format, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
                                                   D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    }
    HRESULT LoadCube(const Bytes& file, IDirect3DCubeTexture9** texture) {
        return D3DXCreateCubeTextureFromFileInMemoryEx(m_device, file.data(), static_cast<UINT>(file.size()),
                                                       D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                       D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    }

    // The bytes of a level's texel (x, y) as the format stores it.
    static Bytes Texel(const std::function<HRESULT(D3DLOCKED_RECT*)>& lock, const std::function<void()>& unlock, UINT x,
                       UINT y, UINT bytes) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(lock(&locked), D3D_OK);
        const BYTE* at = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes;
        Bytes out(at, at + bytes);
        unlock();
        return out;
    }
    static Bytes Texel(IDirect3DTexture9* texture, UINT level, UINT x, UINT y, UINT bytes) {
        return Texel([&](D3DLOCKED_RECT* l) { return texture->LockRect(level, l, nullptr, D3DLOCK_READONLY); },
                     [&] { texture->UnlockRect(level); }, x, y, bytes);
    }
    static Bytes Texel(IDirect3DCubeTexture9* texture, UINT face, UINT level, UINT x, UINT y, UINT bytes) {
        const auto cubeFace = static_cast<D3DCUBEMAP_FACES>(face);
        return Texel(
            [&](D3DLOCKED_RECT* l) { return texture->LockRect(cubeFace, level, l, nullptr, D3DLOCK_READONLY); },
            [&] { texture->UnlockRect(cubeFace, level); }, x, y, bytes);
    }
    static Bytes Texel(IDirect3DVolumeTexture9* texture, UINT level, UINT x, UINT y, UINT z, UINT bytes) {
        return Texel(
            [&](D3DLOCKED_RECT* l) {
                D3DLOCKED_BOX box{};
                const HRESULT result = texture->LockBox(level, &box, nullptr, D3DLOCK_READONLY);
                *l = {box.RowPitch, static_cast<BYTE*>(box.pBits) + size_t{z} * box.SlicePitch};
                return result;
            },
            [&] { texture->UnlockBox(level); }, x, y, bytes);
    }

    plat::os::LogSink m_previousSink = nullptr;
};

// Each image file takes the format its pixels need, sides rounded up to
// powers of two, and the level count asked for.
TEST_F(TextureLoadTest, ImagesTakeTheirOwnFormatAndPowerOfTwoSides) {
    struct Case {
        const char* name;
        Bytes file;
        UINT mipLevels;
        D3DFORMAT format;
        UINT side[2];
        UINT levels;
        Bytes firstTexel;  // in the format's memory order
    };
    const Case cases[] = {
        {"PNG RGB",
         Encode(Encoding::Png, 4, 4, 3, Uniform(4, 4, {10, 20, 30})),
         D3DX_DEFAULT,
         D3DFMT_X8R8G8B8,
         {4, 4},
         3,
         {30, 20, 10, 255}},
        {"PNG RGBA",
         Encode(Encoding::Png, 16, 16, 4, Uniform(16, 16, {10, 20, 30, 40})),
         5,
         D3DFMT_A8R8G8B8,
         {16, 16},
         5,
         {30, 20, 10, 40}},
        {"PNG grey", Encode(Encoding::Png, 8, 2, 1, Uniform(8, 2, {77})), D3DX_DEFAULT, D3DFMT_L8, {8, 2}, 4, {77}},
        {"PNG grey with alpha",
         Encode(Encoding::Png, 2, 2, 2, Uniform(2, 2, {77, 99})),
         1,
         D3DFMT_A8L8,
         {2, 2},
         1,
         {77, 99}},
        {"BMP",
         Encode(Encoding::Bmp, 4, 2, 3, Uniform(4, 2, {200, 100, 50})),
         D3DX_DEFAULT,
         D3DFMT_X8R8G8B8,
         {4, 2},
         3,
         {50, 100, 200, 255}},
        {"TGA with alpha",
         Encode(Encoding::Tga, 2, 4, 4, Uniform(2, 4, {1, 2, 3, 4})),
         D3DX_DEFAULT,
         D3DFMT_A8R8G8B8,
         {2, 4},
         3,
         {3, 2, 1, 4}},
        {"JPEG",
         Encode(Encoding::Jpg, 8, 8, 3, Uniform(8, 8, {128, 64, 32})),
         1,
         D3DFMT_X8R8G8B8,
         {8, 8},
         1,
         {32, 64, 128, 255}},
        {"non-power-of-two PNG",
         Encode(Encoding::Png, 5, 3, 3, Uniform(5, 3, {9, 8, 7})),
         D3DX_DEFAULT,
         D3DFMT_X8R8G8B8,
         {8, 4},
         4,
         {7, 8, 9, 255}},
        {"palettised BMP",
         PalettisedBmp(4, 2, {0x00112233, 0x00445566}, {0, 1, 1, 1, 1, 1, 1, 1}),
         D3DX_DEFAULT,
         D3DFMT_X8R8G8B8,
         {4, 2},
         3,
         {0x33, 0x22, 0x11, 255}},
        {"colour-mapped TGA",
         ColourMappedTga(2, 2, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {1, 0, 0, 0}),
         1,
         D3DFMT_X8R8G8B8,
         {2, 2},
         1,
         {0x44, 0x55, 0x66, 255}},
        // A bit for each of its 64 blocks in the first scan, no more.
        {"progressive JPEG",
         Tools::Texture::ProgressiveJpegFile(64, 64, 8),
         1,
         D3DFMT_L8,
         {64, 64},
         1,
         {128}},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Load(c.file, &texture, c.mipLevels), D3D_OK) << c.name << ": " << s_logged;
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format) << c.name;
        EXPECT_EQ(desc.Width, c.side[0]) << c.name;
        EXPECT_EQ(desc.Height, c.side[1]) << c.name;
        EXPECT_EQ(texture->GetLevelCount(), c.levels) << c.name;
        const Bytes texel = Texel(texture, 0, 0, 0, static_cast<UINT>(c.firstTexel.size()));
        for (size_t i = 0; i < texel.size(); ++i) EXPECT_NEAR(texel[i], c.firstTexel[i], 2) << c.name << " byte " << i;
        texture->Release();
    }
}

// Each decoder reads the header of its own format's files and of no
// other's, those of the formats no decoder is for among them: a file
// reaches no decoder but its format's.
TEST(ImageDecoderTest, EachDecoderReadsItsOwnFormatAlone) {
    using namespace Tools::Texture;
    const Bytes rgb = Uniform(8, 8, {1, 2, 3});
    struct File {
        const char* name;
        Bytes bytes;
        const plat::d3dx9::ImageDecoder* decoder;  // of the file's format
    };
    const File files[] = {
        {"PNG", Encode(Encoding::Png, 8, 8, 3, rgb), &plat::d3dx9::kPngDecoder},
        {"JPEG", Encode(Encoding::Jpg, 8, 8, 3, rgb), &plat::d3dx9::kJpegDecoder},
        {"BMP", Encode(Encoding::Bmp, 8, 8, 3, rgb), &plat::d3dx9::kBmpDecoder},
        {"TGA", Encode(Encoding::Tga, 8, 8, 3, rgb), &plat::d3dx9::kTgaDecoder},
        {"GIF", GifFile(8, 8), nullptr},
        {"Photoshop", PhotoshopFile(8, 8, 8 * 8 * 3), nullptr},
        {"Softimage PIC", SoftimagePicFile(8, 8, 8 * 8 * 3), nullptr},
        {"Radiance HDR", RadianceFile(8, 8, 8 * 8 * 4), nullptr},
        {"PPM", PpmFile(8, 8, 8 * 8 * 3), nullptr},
    };
    for (const File& own : files) {
        if (own.decoder == nullptr) continue;
        for (const File& file : files) {
            int width = 0, height = 0, channels = 0;
            const bool read = own.decoder->info(file.bytes.data(), static_cast<int>(file.bytes.size()), &width,
                                                &height, &channels) != 0;
            EXPECT_EQ(read, file.decoder == own.decoder) << file.name << " by the " << own.name << " decoder";
            if (read) {
                EXPECT_EQ(width, 8) << file.name;
                EXPECT_EQ(height, 8) << file.name;
            }
        }
    }
}

// Lower levels are box-filtered from the one above; the palette's second
// colour, and a point-free bilinear resize, keep their values.
TEST_F(TextureLoadTest, MipLevelsAverageTheLevelAbove) {
    const Bytes pixels = {0, 0, 0, 255, 102, 0, 0, 255, 0, 200, 0, 255, 0, 0, 40, 255};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(Encode(Encoding::Png, 2, 2, 4, pixels), &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(Texel(texture, 0, 1, 0, 4), (Bytes{0, 0, 102, 255}));
    EXPECT_EQ(Texel(texture, 1, 0, 0, 4), (Bytes{10, 50, 26, 255})) << "red 25.5 rounds up";
    texture->Release();

    ASSERT_EQ(Load(PalettisedBmp(4, 2, {0x00112233, 0x00445566}, {0, 1, 1, 1, 1, 1, 1, 1}), &texture, 1), D3D_OK);
    EXPECT_EQ(Texel(texture, 0, 3, 1, 4), (Bytes{0x66, 0x55, 0x44, 255}));
    texture->Release();

    ASSERT_EQ(Load(Encode(Encoding::Png, 4, 4, 3, Uniform(4, 4, {9, 8, 7})), &texture, 1, D3DFMT_A8R8G8B8), D3D_OK)
        << "converted on request";
    EXPECT_EQ(Texel(texture, 0, 3, 3, 4), (Bytes{7, 8, 9, 255}));
    texture->Release();
}

// DDS files keep their format and the levels they carry; one-level
// uncompressed cubes get their chain made; a 2D image fills every face.
// The process's resident memory in bytes: now, and at its peak since the
// peak was last reset (as /proc/self/status tells them).
size_t ResidentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size())) * 1024;
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

void ResetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Loading a 4096 x 4096 image with its full chain of levels holds at most
// one more copy of the texture at any time: the peak of resident memory
// over the load stays within twice the bytes of the finished texture. The
// device here records no calls, so that its texture is the one copy it
// keeps. Every block of 64 KiB or more is mapped on its own, so memory given
// back leaves the resident set at once. (The sanitizers' allocator keeps
// freed memory in quarantine: there the measure says nothing.)
TEST_F(TextureLoadTest, ALargeImageLoadsWithinTwiceTheMemoryOfItsTexture) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "resident memory is not measured under the sanitizers";
#endif
    constexpr int kSide = 4096;
    // Gradients, which compress as a painted texture does: the file is small
    // beside the image.
    Bytes pixels(size_t{kSide} * kSide * 4);
    for (size_t y = 0; y < kSide; ++y)
        for (size_t x = 0; x < kSide; ++x) {
            BYTE* texel = &pixels[(y * kSide + x) * 4];
            texel[0] = static_cast<BYTE>(x / 16);
            texel[1] = static_cast<BYTE>(y / 16);
            texel[2] = static_cast<BYTE>((x + y) / 32);
            texel[3] = 0xFF;
        }
    const Bytes file = Encode(Encoding::Png, kSide, kSide, 4, pixels);
    Bytes().swap(pixels);
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 64 * 1024), 1);
    size_t textureBytes = 0;
    for (UINT side = kSide; side >= 1; side /= 2) textureBytes += size_t{side} * side * 4;

    ASSERT_NO_FATAL_FAILURE(MakeDevice(nullptr));

    const size_t before = ResidentBytes("VmRSS");
    ResetResidentPeak();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(file, &texture), D3D_OK);
    const size_t peak = ResidentBytes("VmHWM");
    EXPECT_EQ(texture->GetLevelCount(), 13u);
    texture->Release();
    const double ratio = static_cast<double>(peak - before) / static_cast<double>(textureBytes);
    std::printf("peak over the load: %.2f times the texture's %zu bytes\n", ratio, textureBytes);
    EXPECT_LE(ratio, 2.0);
}

TEST_F(TextureLoadTest, DdsFilesKeepTheirFormatAndLevels) {
    const std::vector<Bytes> levels = {Uniform(8, 8, {1, 2, 3, 4}), Uniform(4, 4, {5, 6, 7, 8}),
                                       Uniform(2, 2, {9, 10, 11, 12}), Uniform(1, 1, {13, 14, 15, 16})};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(DdsFile(D3DFMT_A8R8G8B8, 8, 8, 4, 0, levels), &texture), D3D_OK) << s_logged;
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    for (UINT level = 0; level < 4; ++level) EXPECT_EQ(Texel(texture, level, 0, 0, 4), First(levels[level])) << level;
    texture->Release();

    // DXT1: two levels of 8×8 and 4×4, blocks kept as they are.
    Bytes blocks(4 * 8 + 8);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(Load(DdsFile(D3DFMT_DXT1, 8, 8, 2, 0, {blocks}), &texture), D3D_OK) << s_logged;
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(Texel(texture, 0, 0, 1, 16), Bytes(blocks.begin() + 16, blocks.begin() + 32)) << "second block row";
    EXPECT_EQ(Texel(texture, 1, 0, 0, 8), Bytes(blocks.begin() + 32, blocks.end()));
    texture->Release();

    // 24-bit RGB widens to X8R8G8B8.
    ASSERT_EQ(Load(DdsFile(static_cast<D3DFORMAT>(20), 2, 2, 1, 0, {Uniform(2, 2, {1, 2, 3})}), &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(Texel(texture, 0, 1, 1, 4), (Bytes{1, 2, 3, 255}));
    texture->Release();

    // A cube with six faces of two levels each; the third level is made.
    std::vector<Bytes> faces;
    for (BYTE face = 0; face < 6; ++face) {
        faces.push_back(Uniform(4, 4, {face, 0, 0, 255}));
        faces.push_back(Uniform(2, 2, {face, 1, 0, 255}));
    }
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(LoadCube(DdsFile(D3DFMT_A8R8G8B8, 4, 4, 2, 0xFE00, faces), &cube), D3D_OK) << s_logged;
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    for (UINT face = 0; face < 6; ++face) {
        EXPECT_EQ(Texel(cube, face, 0, 3, 3, 4), First(faces[face * 2])) << face;
        EXPECT_EQ(Texel(cube, face, 1, 1, 1, 4), First(faces[face * 2 + 1])) << face;
        EXPECT_EQ(Texel(cube, face, 2, 0, 0, 4), First(faces[face * 2 + 1])) << face;
    }
    cube->Release();

    // One level per face: the chain is made.
    faces.clear();
    for (BYTE face = 0; face < 6; ++face) faces.push_back(Uniform(4, 4, {0, face, 0, 255}));
    ASSERT_EQ(LoadCube(DdsFile(D3DFMT_X8R8G8B8, 4, 4, 1, 0xFE00, faces), &cube), D3D_OK) << s_logged;
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    EXPECT_EQ(Texel(cube, 5, 2, 0, 0, 4), First(faces[5]));
    cube->Release();

    // A 2D image in every face.
    ASSERT_EQ(LoadCube(Encode(Encoding::Png, 4, 4, 3, Uniform(4, 4, {50, 60, 70})), &cube), D3D_OK) << s_logged;
    for (UINT face = 0; face < 6; ++face) EXPECT_EQ(Texel(cube, face, 0, 2, 1, 4), (Bytes{70, 60, 50, 255})) << face;
    cube->Release();
}

// Bad data fails with D3DXERR_INVALIDDATA and one log line, whose reason
// the caller can ask for, and makes no texture.
TEST_F(TextureLoadTest, BadDataIsRefusedWithOneLogLine) {
    const Bytes png = Encode(Encoding::Png, 8, 8, 3, Uniform(8, 8, {1, 2, 3}));
    const Bytes bmp = Encode(Encoding::Bmp, 8, 8, 3, Uniform(8, 8, {1, 2, 3}));
    const Bytes tga = Encode(Encoding::Tga, 8, 8, 3, Uniform(8, 8, {1, 2, 3}));
    const Bytes dds = DdsFile(D3DFMT_A8R8G8B8, 8, 8, 2, 0, {Uniform(8, 8, {1, 2, 3, 4}), Uniform(4, 4, {1, 2, 3, 4})});
    // The first Huffman table claims 300 symbols, more than a table holds.
    const auto oversizedHuffmanTable = [](Bytes jpeg) {
        for (size_t at = 2; at + 21 < jpeg.size(); ++at)
            if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4) {
                jpeg[at + 5 + 14] = 100;
                jpeg[at + 5 + 15] = 200;
                break;
            }
        return jpeg;
    };
    // The first scan names Huffman tables 3, which no segment defines.
    const auto undefinedScanTables = [](Bytes jpeg) {
        for (size_t at = 2; at + 8 < jpeg.size(); ++at)
            if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
                for (size_t i = 0; i < jpeg[at + 4] && at + 7 + 2 * i < jpeg.size(); ++i) jpeg[at + 6 + 2 * i] = 0x33;
                break;
            }
        return jpeg;
    };
    // An image-data chunk of length 0 in front of the first one.
    const auto emptyFirstImageData = [](Bytes png) {
        for (size_t at = 8; at + 8 <= png.size(); ++at)
            if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
                const Bytes empty{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
                png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), empty.begin(), empty.end());
                break;
            }
        return png;
    };
    // The first image-data chunk claims almost 2 GB, far past the file's end.
    const auto hugeImageData = [](Bytes png) {
        for (size_t at = 8; at + 8 <= png.size(); ++at)
            if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
                const BYTE length[4] = {0x7F, 0xFF, 0xFF, 0x00};
                std::memcpy(&png[at], length, 4);
                break;
            }
        return png;
    };
    const auto cut = [](Bytes file, size_t size) {
        file.resize(size);
        return file;
    };
    const auto patched = [](Bytes file, size_t offset, DWORD value) {
        PutDword(file, offset, value);
        return file;
    };
    // The file with 8192 written over its big-endian sides at the offsets
    // (a PNG's in the low half of 32 bits), its pixel data kept.
    const auto claiming8192 = [](Bytes file, std::initializer_list<size_t> offsets) {
        for (const size_t at : offsets) {
            file[at] = 0x20;
            file[at + 1] = 0;
        }
        return file;
    };
    const Bytes baseline = Encode(Encoding::Jpg, 8, 8, 3, Uniform(8, 8, {1, 2, 3}));
    const Bytes frameMarker = {0xFF, 0xC0};
    const size_t frame = static_cast<size_t>(
        std::search(baseline.begin(), baseline.end(), frameMarker.begin(), frameMarker.end()) - baseline.begin());
    using namespace Tools::Texture;
    const char* const notRead = "the file is not an image format the player reads (DDS, PNG, JPEG, BMP or TGA)";
    const char* const shortScan = "less than a bit for each block";
    struct Case {
        const char* name;
        Bytes file;
        bool cube;
        // A part of the log line, where the refusal must come before the
        // decoder sees the file.
        const char* reason = "";
    };
    const Case cases[] = {
        {"empty", {}, false, notRead},
        {"wrong magic", Bytes(64, 0x5A), false, notRead},
        // Formats the loader does not read, whatever their sides.
        {"Softimage PIC of 8 x 8 cut short", SoftimagePicFile(8, 8, 64), false, notRead},
        {"Softimage PIC of 4096 x 4096 cut short", SoftimagePicFile(4096, 4096, 64), false, notRead},
        {"Photoshop", PhotoshopFile(8192, 8192, 64), false, notRead},
        {"GIF", GifFile(8, 8), false, notRead},
        {"PPM", PpmFile(8192, 8192, 64), false, notRead},
        {"Radiance HDR", RadianceFile(8192, 8192, 64), false, notRead},
        // Files of a few bytes claiming 8192 x 8192, refused before the
        // decoder allocates the image.
        {"baseline JPEG", claiming8192(baseline, {frame + 5, frame + 7}), false, shortScan},
        {"progressive JPEG", ProgressiveJpegFile(8192, 8192, 4), false, shortScan},
        {"progressive JPEG a byte short of a bit a block", ProgressiveJpegFile(64, 64, 7), false, shortScan},
        {"progressive JPEG whose first scan is of AC coefficients", ProgressiveJpegFile(8, 8, 64, false), false,
         "no DC coefficients"},
        // Cut after the Huffman tables: start, quantisation, frame, tables.
        {"JPEG frame without a scan", cut(ProgressiveJpegFile(8192, 8192, 0), 2 + 69 + 13 + 40), false, "no scan"},
        {"PNG", claiming8192(png, {18, 22}), false, "cannot inflate to the rows"},
        {"BMP of 0 bits a pixel", patched(patched(patched(bmp, 18, 8192), 22, 8192), 28, 0), false, "0 bits per pixel"},
        {"truncated PNG", cut(png, png.size() / 2), false},
        {"BMP shorter than its header says", cut(bmp, bmp.size() - 10), false},
        {"TGA shorter than its header says", cut(tga, tga.size() - 10), false},
        {"JPEG Huffman table of 300 symbols",
         oversizedHuffmanTable(Encode(Encoding::Jpg, 8, 8, 3, Uniform(8, 8, {1, 2, 3}))), false, "Huffman"},
        {"JPEG scan with undefined Huffman tables",
         undefinedScanTables(Encode(Encoding::Jpg, 8, 8, 3, Uniform(8, 8, {1, 2, 3}))), false, "never defined"},
        {"PNG with an empty first image data chunk", emptyFirstImageData(png), false, "image data chunk is empty"},
        {"PNG image data chunk longer than the file", hugeImageData(png), false, "runs past the end"},
        {"DDS header cut short", cut(dds, 100), false},
        {"DDS mips past the file", cut(dds, dds.size() - 1), false},
        {"DDS of absurd width", patched(dds, 16, 1u << 30), false},
        {"DDS of absurd mip count", patched(dds, 28, 0xFFFFFFFF), false},
        {"DDS with a DX10 header", patched(patched(dds, 80, 0x4), 84, 0x30315844), false},
        {"DDS volume", patched(dds, 112, 0x200000), false},
        {"DDS partial cube", patched(dds, 112, 0x200 | 0x400), true},
        {"DDS unknown pixel format", patched(dds, 88, 12), false},
        {"cube DDS where a 2D texture is made",
         DdsFile(D3DFMT_A8R8G8B8, 1, 1, 1, 0xFE00, std::vector<Bytes>(6, Bytes{1, 2, 3, 4})), false},
    };
    for (const Case& c : cases) {
        s_lines = 0;
        s_logged.clear();
        HRESULT result;
        if (c.cube) {
            IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
            result = LoadCube(c.file, &cube);
            EXPECT_EQ(cube, nullptr) << c.name;
        } else {
            IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
            result = Load(c.file, &texture);
            EXPECT_EQ(texture, nullptr) << c.name;
        }
        EXPECT_EQ(result, D3DXERR_INVALIDDATA) << c.name;
        EXPECT_EQ(s_lines, 1) << c.name << ": " << s_logged;
        EXPECT_NE(s_logged.find(c.reason), std::string::npos) << c.name << ": " << s_logged;
        // The reason stays at hand for the caller, who knows the file's name.
        const std::string function =
            c.cube ? "D3DXCreateCubeTextureFromFileInMemoryEx" : "D3DXCreateTextureFromFileInMemoryEx";
        EXPECT_EQ(s_logged, "d3dx9: " + function + ": " + plat::d3dx9::LastFailure()) << c.name;
    }
    // Missing data is a wrong call, not bad data.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_device, nullptr, 10, 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
}

// A file the decoder refuses without a reason, on a thread where it never
// gave one (a progressive JPEG whose second scan names a component its
// frame does not have), is refused as undecodable all the same. The device
// is made on that thread, as a device is used on its own.
TEST_F(TextureLoadTest, AFailureTheDecoderGivesNoReasonForIsRefused) {
    Bytes jpeg = Tools::Texture::ProgressiveJpegFile(8, 8, 1);
    const Bytes secondScan = {0xFF, 0xDA, 0, 8, 1, 9, 0x00, 0, 0, 0x10, 0};
    jpeg.insert(jpeg.end() - 2, secondScan.begin(), secondScan.end());
    ReleaseDevice();
    HRESULT result = D3D_OK;
    std::thread([&] {
        MakeDevice(nullptr);
        IDirect3DTexture9* texture = nullptr;
        result = Load(jpeg, &texture);
        ReleaseDevice();
    }).join();
    EXPECT_EQ(result, D3DXERR_INVALIDDATA);
    EXPECT_EQ(s_logged, "d3dx9: D3DXCreateTextureFromFileInMemoryEx: undecodable image (no reason given)");
}

struct Fill {
    static void Centre(D3DXVECTOR4* out, const D3DXVECTOR3* centre, const D3DXVECTOR3*, void* data) {
        *out = D3DXVECTOR4(centre->x, centre->y, centre->z, 1);
        ++*static_cast<int*>(data);
    }
    static void Size(D3DXVECTOR4* out, const D3DXVECTOR3*, const D3DXVECTOR3* texelSize, void*) {
        *out = D3DXVECTOR4(texelSize->x, texelSize->y, texelSize->z, 2);
    }
    static void Direction(D3DXVECTOR4* out, const D3DXVECTOR3* direction, const D3DXVECTOR3* texelSize, void* data) {
        // The math header's types are four and three floats.
        auto* value = reinterpret_cast<float*>(out);
        const auto* d = reinterpret_cast<const float*>(direction);
        const auto* size = reinterpret_cast<const float*>(texelSize);
        for (int i = 0; i < 3; ++i) value[i] = d[i] * 0.5f + 0.5f;
        value[3] = size[0];
        ++*static_cast<int*>(data);
    }
};

// Each texel gets the direction through its centre in Direct3D's face order
// and orientation: u to the right, v downwards on each face.
TEST_F(TextureLoadTest, FillCubeTextureFollowsDirect3DsFaces) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    int calls = 0;
    ASSERT_EQ(D3DXFillCubeTexture(cube, Fill::Direction, &calls), D3D_OK);
    EXPECT_EQ(calls, 6 * (4 + 1));
    // Texel (0, 0) of a 2×2 face is at u = v = −0.5; (1, 0) at u = 0.5.
    struct Case {
        UINT face, x, y;
        float direction[3];
    };
    const Case cases[] = {
        {D3DCUBEMAP_FACE_POSITIVE_X, 0, 0, {1, 0.5f, 0.5f}},   {D3DCUBEMAP_FACE_POSITIVE_X, 1, 0, {1, 0.5f, -0.5f}},
        {D3DCUBEMAP_FACE_NEGATIVE_X, 0, 0, {-1, 0.5f, -0.5f}}, {D3DCUBEMAP_FACE_POSITIVE_Y, 0, 0, {-0.5f, 1, -0.5f}},
        {D3DCUBEMAP_FACE_POSITIVE_Y, 0, 1, {-0.5f, 1, 0.5f}},  {D3DCUBEMAP_FACE_NEGATIVE_Y, 0, 0, {-0.5f, -1, 0.5f}},
        {D3DCUBEMAP_FACE_POSITIVE_Z, 1, 1, {0.5f, -0.5f, 1}},  {D3DCUBEMAP_FACE_NEGATIVE_Z, 0, 0, {0.5f, 0.5f, -1}},
    };
    const auto byte = [](float v) { return static_cast<BYTE>(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
    for (const Case& c : cases) {
        const Bytes texel = Texel(cube, c.face, 0, c.x, c.y, 4);
        EXPECT_EQ(texel, (Bytes{byte(c.direction[2]), byte(c.direction[1]), byte(c.direction[0]), 255}))
            << "face " << c.face << " texel " << c.x << "," << c.y;
    }
    // Level 1 is one texel looking straight along the axis; its texel size
    // is the whole face (2), saturated to 1 in the alpha channel.
    EXPECT_EQ(Texel(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 1, 0, 0, 4), (Bytes{128, 0, 128, 255}));
    cube->Release();
}

// Each texel of every level gets its centre in (0, 1) on each axis, row 0
// and slice 0 nearest 0, and the level's texel size; values saturate.
TEST_F(TextureLoadTest, FillVolumeTextureGivesTexelCentresAndSizes) {
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(m_device->CreateVolumeTexture(4, 2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    int calls = 0;
    ASSERT_EQ(D3DXFillVolumeTexture(volume, Fill::Centre, &calls), D3D_OK);
    EXPECT_EQ(calls, 4 * 2 * 2 + 2 + 1);
    const auto byte = [](float v) { return static_cast<BYTE>(std::lround(v * 255.0f)); };
    struct Case {
        UINT level, x, y, z;
        float centre[3];
    };
    for (const Case& c : {Case{0, 0, 0, 0, {0.125f, 0.25f, 0.25f}}, Case{0, 3, 1, 0, {0.875f, 0.75f, 0.25f}},
                          Case{0, 1, 0, 1, {0.375f, 0.25f, 0.75f}}, Case{1, 1, 0, 0, {0.75f, 0.5f, 0.5f}},
                          Case{2, 0, 0, 0, {0.5f, 0.5f, 0.5f}}})
        EXPECT_EQ(Texel(volume, c.level, c.x, c.y, c.z, 4),
                  (Bytes{byte(c.centre[2]), byte(c.centre[1]), byte(c.centre[0]), 255}))
            << "level " << c.level << " texel " << c.x << "," << c.y << "," << c.z;

    ASSERT_EQ(D3DXFillVolumeTexture(volume, Fill::Size, nullptr), D3D_OK);
    EXPECT_EQ(Texel(volume, 0, 2, 1, 1, 4), (Bytes{128, 128, 64, 255})) << "a quarter, a half and a half";
    EXPECT_EQ(Texel(volume, 1, 1, 0, 0, 4), (Bytes{255, 255, 128, 255}));
    volume->Release();

    IDirect3DVolumeTexture9 *grey = nullptr, *unlockable = nullptr;
    ASSERT_EQ(m_device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &grey, nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &unlockable, nullptr),
              D3D_OK);
    EXPECT_EQ(D3DXFillVolumeTexture(grey, Fill::Size, nullptr), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3DXFillVolumeTexture(unlockable, Fill::Size, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFillVolumeTexture(grey, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFillVolumeTexture(nullptr, Fill::Size, nullptr), D3DERR_INVALIDCALL);
    grey->Release();
    unlockable->Release();
}

// D3DX's adjustments of the asked-for volume; sides beyond the device's
// largest are refused before anything is made, as is what the device
// refuses.
TEST_F(TextureLoadTest, CreateVolumeTextureAdjustsWhatD3DXAdjustsAndRefusesTheRest) {
    struct Case {
        const char* name;
        UINT width, height, depth, mipLevels;
        D3DFORMAT format;
        D3DVOLUME_DESC made;  // Width 0: refused
        UINT levels;
    };
    const auto made = [](D3DFORMAT format, UINT width, UINT height, UINT depth) {
        return D3DVOLUME_DESC{format, D3DRTYPE_VOLUME, 0, D3DPOOL_MANAGED, width, height, depth};
    };
    const Case cases[] = {
        {"side of 0, unknown format, full chain", 0, 4, 4, 0, D3DFMT_UNKNOWN, made(D3DFMT_A8R8G8B8, 1, 4, 4), 3},
        {"DXT1 in whole blocks", 6, 5, 3, D3DX_DEFAULT, D3DFMT_DXT1, made(D3DFMT_DXT1, 8, 8, 3), 4},
        {"levels beyond the chain", 8, 8, 8, 9, D3DFMT_L8, made(D3DFMT_L8, 8, 8, 8), 4},
        {"two levels asked", 16, 2, 4, 2, D3DFMT_A8, made(D3DFMT_A8, 16, 2, 4), 2},
        {"deeper than the device's largest", 4, 4, 257, 1, D3DFMT_A8R8G8B8, {}, 0},
        {"4096 cubed", 4096, 4096, 4096, 1, D3DFMT_A8R8G8B8, {}, 0},
        {"a format the device has no volumes of", 4, 4, 4, 1, D3DFMT_A1R5G5B5, {}, 0},
    };
    for (const Case& c : cases) {
        IDirect3DVolumeTexture9* volume = reinterpret_cast<IDirect3DVolumeTexture9*>(0x1);
        const HRESULT result = D3DXCreateVolumeTexture(m_device, c.width, c.height, c.depth, c.mipLevels, 0, c.format,
                                                       D3DPOOL_MANAGED, &volume);
        if (c.made.Width == 0) {
            EXPECT_EQ(result, D3DERR_INVALIDCALL) << c.name;
            EXPECT_EQ(volume, nullptr) << c.name;
            continue;
        }
        ASSERT_EQ(result, D3D_OK) << c.name;
        D3DVOLUME_DESC desc{};
        ASSERT_EQ(volume->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(std::memcmp(&desc, &c.made, sizeof(desc)), 0)
            << c.name << ": " << desc.Width << "x" << desc.Height << "x" << desc.Depth << " format " << desc.Format;
        EXPECT_EQ(volume->GetLevelCount(), c.levels) << c.name;
        volume->Release();
    }
    EXPECT_EQ(D3DXCreateVolumeTexture(m_device, 4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr),
              D3DERR_INVALIDCALL);
}

// A8R8G8B8 copies resize; DXT1 and DXT5 destinations are compressed; other
// pairs are not available.
TEST_F(TextureLoadTest, LoadSurfaceFromSurfaceResizesAndCompresses) {
    IDirect3DTexture9 *source = nullptr, *half = nullptr, *compressed = nullptr, *grey = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &source, nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &half, nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &compressed, nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &grey, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                x < 2 ? 0xFFFF0000 : 0xFF0000FF;
    ASSERT_EQ(source->UnlockRect(0), D3D_OK);
    IDirect3DSurface9 *from = nullptr, *toHalf = nullptr, *toCompressed = nullptr, *toGrey = nullptr;
    ASSERT_EQ(source->GetSurfaceLevel(0, &from), D3D_OK);
    ASSERT_EQ(half->GetSurfaceLevel(0, &toHalf), D3D_OK);
    ASSERT_EQ(compressed->GetSurfaceLevel(0, &toCompressed), D3D_OK);
    ASSERT_EQ(grey->GetSurfaceLevel(0, &toGrey), D3D_OK);

    ASSERT_EQ(D3DXLoadSurfaceFromSurface(toHalf, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_LINEAR, 0),
              D3D_OK);
    EXPECT_EQ(Texel(half, 0, 0, 1, 4), (Bytes{0, 0, 255, 255}));
    EXPECT_EQ(Texel(half, 0, 1, 0, 4), (Bytes{255, 0, 0, 255}));

    const RECT rightHalf = {2, 0, 4, 4};
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(toCompressed, nullptr, nullptr, from, nullptr, &rightHalf, D3DX_FILTER_POINT, 0),
        D3D_OK);
    const Bytes block = Texel(compressed, 0, 0, 0, 8);
    // A block of one colour: both end points pure blue in RGB 5:6:5.
    EXPECT_EQ(block[0] | block[1] << 8, 0x001F);

    EXPECT_EQ(D3DXLoadSurfaceFromSurface(toGrey, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_LINEAR, 0),
              D3DERR_NOTAVAILABLE);
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{from, toHalf, toCompressed, toGrey, source, half, compressed, grey})
        object->Release();
}

}  // namespace

namespace {

// The first texels of a copy into A8R8G8B8 from a source of each format a
// texture can have: channels widened, missing alpha opaque, DXT blocks
// decoded (DXT1's three-colour mode with its transparent black, DXT3's
// 4-bit and DXT5's interpolated alpha), and a rectangle cut from a
// compressed source.
TEST_F(TextureLoadTest, LoadSurfaceFromSurfaceExpandsEverySourceFormat) {
    const auto words = [](std::initializer_list<WORD> values) {
        Bytes out;
        for (WORD w : values) out.insert(out.end(), {BYTE(w & 0xFF), BYTE(w >> 8)});
        return out;
    };
    // Colour block: end points c0, c1, then the first row's four 2-bit
    // indices (the other rows index 0).
    const auto colourBlock = [](WORD c0, WORD c1, BYTE firstRow) {
        return Bytes{BYTE(c0 & 0xFF), BYTE(c0 >> 8), BYTE(c1 & 0xFF), BYTE(c1 >> 8), firstRow, 0, 0, 0};
    };
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        D3DFORMAT format;
        UINT width, height;
        Bytes level;
        RECT rect;
        std::vector<DWORD> expected;
    };
    const Case cases[] = {
        {"X8R8G8B8", D3DFMT_X8R8G8B8, 1, 1, {0x11, 0x22, 0x33, 0x00}, {0, 0, 1, 1}, {0xFF332211}},
        {"R5G6B5", D3DFMT_R5G6B5, 2, 1, words({0xF800, 0x07E0}), {0, 0, 2, 1}, {0xFFFF0000, 0xFF00FF00}},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, 2, 1, words({0x7C00, 0x801F}), {0, 0, 2, 1}, {0x00FF0000, 0xFF0000FF}},
        {"X1R5G5B5", D3DFMT_X1R5G5B5, 1, 1, words({0x7C00}), {0, 0, 1, 1}, {0xFFFF0000}},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, 1, 1, words({0x8F00}), {0, 0, 1, 1}, {0x88FF0000}},
        {"A8", D3DFMT_A8, 1, 1, {0x40}, {0, 0, 1, 1}, {0x40000000}},
        {"L8", D3DFMT_L8, 1, 1, {0x40}, {0, 0, 1, 1}, {0xFF404040}},
        {"A8L8", D3DFMT_A8L8, 1, 1, {0x40, 0x80}, {0, 0, 1, 1}, {0x80404040}},
        {"DXT1 four colours", D3DFMT_DXT1, 4, 4, colourBlock(0xF800, 0x001F, 0xE4), {0, 0, 4, 4},
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA, 0xFFFF0000}},
        {"DXT1 three colours", D3DFMT_DXT1, 4, 4, colourBlock(0x001F, 0xF800, 0xE4), {0, 0, 4, 4},
         {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000}},
        {"DXT3", D3DFMT_DXT3, 4, 4, join(Bytes{0x8F, 0, 0, 0, 0, 0, 0, 0}, colourBlock(0xFFFF, 0, 0)), {0, 0, 4, 4},
         {0xFFFFFFFF, 0x88FFFFFF, 0x00FFFFFF}},
        {"DXT5", D3DFMT_DXT5, 4, 4, join(Bytes{0xFF, 0x00, 0x88, 0x0E, 0, 0, 0, 0}, colourBlock(0xFFFF, 0, 0)),
         {0, 0, 4, 4}, {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0x24FFFFFF, 0xFFFFFFFF}},
        {"DXT5 four steps, 0 and 255", D3DFMT_DXT5, 4, 4,
         join(Bytes{0x00, 0xFF, 0xF2, 0x03, 0, 0, 0, 0}, colourBlock(0xFFFF, 0, 0)), {0, 0, 4, 4},
         {0x33FFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"DXT1 right block", D3DFMT_DXT1, 8, 4, join(colourBlock(0xF800, 0, 0), colourBlock(0x001F, 0, 0)),
         {4, 0, 8, 4}, {0xFF0000FF, 0xFF0000FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9 *source = nullptr, *copy = nullptr;
        ASSERT_EQ(m_device->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &source, nullptr),
                  D3D_OK);
        const UINT width = UINT(c.rect.right - c.rect.left), height = UINT(c.rect.bottom - c.rect.top);
        ASSERT_EQ(m_device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &copy, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const size_t rowBytes = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5
                                    ? c.level.size()
                                    : c.level.size() / c.height;
        for (size_t row = 0; row * rowBytes < c.level.size(); ++row)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, &c.level[row * rowBytes], rowBytes);
        ASSERT_EQ(source->UnlockRect(0), D3D_OK);
        IDirect3DSurface9 *from = nullptr, *to = nullptr;
        ASSERT_EQ(source->GetSurfaceLevel(0, &from), D3D_OK);
        ASSERT_EQ(copy->GetSurfaceLevel(0, &to), D3D_OK);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, &c.rect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Bytes texel = Texel(copy, 0, UINT(i % width), UINT(i / width), 4);
            EXPECT_EQ(DWORD(texel[0] | texel[1] << 8 | texel[2] << 16 | DWORD(texel[3]) << 24), c.expected[i]) << i;
        }
        for (IUnknown* object : std::initializer_list<IUnknown*>{from, to, source, copy}) object->Release();
    }
}

}  // namespace
