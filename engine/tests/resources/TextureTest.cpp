/*
 * Exercises the texture manager end to end on the recording device. Each test writes image files
 * into a temporary folder or an in-memory archive and loads them by name through the Core's stream
 * dispatcher. It then checks the resulting Texture or CubeTexture fields, the device calls the
 * recorder captured, the texels read back by locking level 0, and the text of the engine log. The
 * fixture switches the working directory and resets the dispatcher to plain files around each
 * test, and empties the singleton manager before and after, so each test starts with no
 * registrations. CreateAlphaMap unloads its source textures, so the alpha-map tests reload them
 * before reusing them.
 */
#include <gmock/gmock.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "TextureManagerTestSupport.h"
#include "ThrownMessage.h"
#include "core/EngineLog.h"
#include "d3dx9/Dds.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "texture/ImageFiles.h"

// Textures and cube textures loaded by name through the stream dispatcher
// into the texture manager, empty textures, the preload draw, alpha maps and
// the normalisation cube, on the recording device. Every image is written
// here: PNG and JPEG by stb_image_write, DDS files byte by byte.

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Exceptions::CKWFileNotFoundException;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vorlak::CubeTexture;
using vorlak::ITexture;
using vorlak::Texture;
using vorlak::TextureManager;

using Bytes = std::vector<BYTE>;

// stb_image_write callback: appends each chunk the encoder hands over to the Bytes vector passed
// as context, so a whole encoded file accumulates in memory instead of on disk.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
}

// pixels: channels bytes per pixel (grey, grey alpha, RGB or RGBA), rows
// from the top.
Bytes Png(int width, int height, int channels, const Bytes& pixels) {
    // Stride 0 lets stb_image_write take the row length as width times channels, so pixels must
    // hold exactly width × height × channels bytes.
    Bytes out;
    stbi_write_png_to_func(Append, &out, width, height, channels, pixels.data(), 0);
    return out;
}

Bytes Jpg(int width, int height, const Bytes& rgb) {
    Bytes out;
    // Quality 95 keeps the JPEG loss small; the load test still allows ±3 on a channel.
    stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), 95);
    return out;
}

// width × height pixels, each given by the function of (x, y).
template <class F>
Bytes Image(int width, int height, F pixel) {
    // Row-major, top row first. Each call's bytes are appended in turn, so every call must return
    // the same number of bytes for rows to line up with the channel count given to Png or Jpg.
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bytes p = pixel(x, y);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// Copies the four bytes of value at offset in host order; out must already extend past offset + 4.
void PutDword(Bytes& out, size_t offset, DWORD value) { std::memcpy(&out[offset], &value, 4); }

// A DDS file of one level (per face): the header for the format, then the
// bytes. caps2 0x200 | 0xFC00 makes a cube of six faces.
Bytes Dds(D3DFORMAT format, UINT width, UINT height, const Bytes& bytes, DWORD caps2 = 0) {
    // Starts from a zeroed header of the library's header size, so every field not written below
    // stays zero.
    Bytes out(plat::d3dx9::kDdsHeaderBytes, 0);
    plat::d3dx9::DdsPixelFormat pixel{};
    // DdsPixelFormatOf fills the flags, four-character code, bit count and masks for the format.
    EXPECT_TRUE(plat::d3dx9::DdsPixelFormatOf(format, pixel)) << format;
    // The fields follow the DDS header layout: magic, header size 124, flags, then height before
    // width. The mip count of 1 sits at offset 28, the 32-byte pixel-format block starts at 76,
    // and the caps words sit at 108 and 112.
    PutDword(out, 0, plat::d3dx9::kDdsMagic);
    PutDword(out, 4, 124);
    PutDword(out, 8, 0x1007);
    PutDword(out, 12, height);
    PutDword(out, 16, width);
    PutDword(out, 28, 1);
    PutDword(out, 76, 32);
    PutDword(out, 80, pixel.flags);
    PutDword(out, 84, pixel.fourCC);
    PutDword(out, 88, pixel.bitCount);
    for (int i = 0; i < 4; ++i) PutDword(out, 92 + 4 * i, pixel.masks[i]);
    PutDword(out, 108, 0x1000);
    PutDword(out, 112, caps2);
    // Any non-zero caps2 is taken as a cube, so the face bytes are repeated six times. The
    // caller's bytes must already be one level of one face.
    const int faces = caps2 != 0 ? 6 : 1;
    for (int face = 0; face < faces; ++face) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A cube of 4×4 faces in A8R8G8B8, each face one colour.
Bytes CubeDds() {
    // Sixteen texels of four bytes stored B, G, R, A in memory, so every texel reads back as
    // 0xFF102030.
    Bytes face;
    for (int i = 0; i < 16; ++i) face.insert(face.end(), {0x30, 0x20, 0x10, 0xFF});
    return Dds(D3DFMT_A8R8G8B8, 4, 4, face, plat::d3dx9::kDdsCaps2Cubemap | plat::d3dx9::kDdsCaps2AllFaces);
}

// Level 0 of a texture as 0xAARRGGBB values, row 0 first.
std::vector<DWORD> Texels(IDirect3DTexture9* texture) {
    std::vector<DWORD> texels;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // Returns an empty vector when there is no texture or level 0 cannot be described or locked.
    if (texture == nullptr || FAILED(texture->GetLevelDesc(0, &desc)) ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return texels;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are Pitch bytes apart, which can exceed Width × 4, so each row is addressed from
        // pBits by pitch and only its first Width DWORDs are copied. This reading assumes a 32-bit
        // format.
        const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
        texels.insert(texels.end(), row, row + desc.Width);
    }
    texture->UnlockRect(0);
    return texels;
}

// Tests run in a folder of their own, on the engine's Core singleton (which
// the textures reach), with an empty texture manager.
class TextureTest : public RecordedCoreTest {
protected:
    // The previous directory is captured in the initialiser list before the switch into the
    // temporary folder, so TearDown can restore it. Resetting the dispatcher to plain files makes
    // relative names resolve inside that folder.
    TextureTest() : RecordedCoreTest(vorlak::Core::Instance()), m_previousFolder(plat::os::CurrentDirectory()) {
        plat::os::SetCurrentDirectory(m_folder.Path());
        Dispatcher().Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        Empty(Manager());
    }
    // Registrations are removed first, and the dispatcher is reset in case a test switched it to
    // an archive. The directory is restored last, after the base fixture has torn down.
    void TearDown() override {
        Empty(Manager());
        Dispatcher().Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
        plat::os::SetCurrentDirectory(m_previousFolder);
    }

    static CKWStreamDispatcher& Dispatcher() { return *CKWStreamDispatcher::Instance(); }
    static TextureManager& Manager() { return *TextureManager::Instance(); }
    // Removes every registration from the given manager, whether the singleton or a local one.
    static void Empty(TextureManager& manager) { RemoveEveryRessource(manager); }

    void AddFile(const std::string& name, const Bytes& content) {
        m_folder.AddFile(name, std::string(content.begin(), content.end()));
    }
    // Serves the assets from an archive in memory instead of the folder.
    void UseArchive(const std::vector<std::pair<std::string, Bytes>>& members) {
        // The archive bytes are kept in the fixture's m_archive, so they outlive this call.
        ServeFromArchive(members, m_archive);
    }

    Texture* Loaded(const char* name) {
        // A failed Load is recorded as a test failure, but the lookup still runs and its result is
        // cast to a 2D Texture.
        EXPECT_TRUE(Manager().Load(name)) << name;
        return dynamic_cast<Texture*>(Manager().Get(name));
    }

    plat::os::testing::TemporaryDirectory m_folder;
    std::string m_previousFolder;
    std::vector<uint8_t> m_archive;
};

Bytes Grey256x128() {
    // Each column's grey equals its x, 0 to 255, in a single-channel PNG, which the manager loads
    // as L8.
    return Png(256, 128, 1, Image(256, 128, [](int x, int) { return Bytes{BYTE(x)}; }));
}

TEST_F(TextureTest, LoadsTexturesAndCubeTexturesByNameFromFilesAndArchiveMembers) {
    // A flat JPEG of (200, 100, 50). The same bytes are served from disk and from an archive
    // member, whose stored names differ in case and use backslashes.
    const Bytes photo = Jpg(256, 128, Image(256, 128, [](int, int) { return Bytes{200, 100, 50}; }));
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive member" : "plain file");
        if (archive)
            UseArchive({{"TEX\\PHOTO.JPG", photo}, {"tex\\grey.png", Grey256x128()}, {"sky.dds", CubeDds()}});
        else {
            AddFile("tex/photo.jpg", photo);
            AddFile("tex/grey.png", Grey256x128());
            AddFile("sky.dds", CubeDds());
        }
        // Clearing the recorder here makes the later count of CreateTexture calls cover only this
        // pass.
        m_recorder->Clear();

        // The requested name differs from the stored file in case and separator, so lookup ignores
        // both.
        Texture* texture = Loaded("Tex\\Photo.jpg");
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->IsLoaded());
        EXPECT_EQ(texture->m_uiWidth, 256u);
        EXPECT_EQ(texture->m_uiHeight, 128u);
        EXPECT_EQ(texture->m_eFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(texture->m_ePool, D3DPOOL_MANAGED);
        EXPECT_EQ(texture->m_iOrigin, 0);
        EXPECT_EQ(texture->m_iReflectionCoordinates, 0);
        ASSERT_NE(texture->GetD3DTexture(), nullptr);
        EXPECT_EQ(texture->GetD3DTexture()->GetLevelCount(), 5u);
        const DWORD texel = Texels(texture->GetD3DTexture())[0];
        // Only red and blue are checked, within 3, because JPEG coding shifts channels a little.
        // The texel is 0xXXRRGGBB.
        EXPECT_NEAR(int(texel >> 16 & 0xFF), 200, 3);
        EXPECT_NEAR(int(texel & 0xFF), 50, 3);

        Texture* grey = Loaded("tex/grey.png");
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey->m_eFormat, D3DFMT_L8);

        ASSERT_TRUE(Manager().Load("sky.dds"));
        // A lower-case .dds name makes a cube texture, and Get finds it under the upper-case name.
        auto* cube = dynamic_cast<CubeTexture*>(Manager().Get("SKY.DDS"));
        ASSERT_NE(cube, nullptr);
        EXPECT_TRUE(cube->IsLoaded());
        EXPECT_EQ(cube->m_uiWidth, 4u);
        EXPECT_EQ(cube->m_eFormat, D3DFMT_A8R8G8B8);
        EXPECT_EQ(cube->m_iReflectionCoordinates, 1);
        ASSERT_NE(cube->GetD3DTexture(), nullptr);
        // A 4×4 face with a full mip chain has 3 levels: 4, 2 and 1.
        EXPECT_EQ(cube->GetD3DTexture()->GetLevelCount(), 3u);

        // The same name again, in any case: the one texture, nothing made.
        const size_t made = m_recorder->CallsOf("CreateTexture").size();
        EXPECT_TRUE(Manager().Load("TEX\\PHOTO.JPG"));
        EXPECT_EQ(Manager().Get("tex\\photo.jpg"), texture);
        EXPECT_EQ(m_recorder->CallsOf("CreateTexture").size(), made);
        // Three registrations: the photo, the grey PNG and the cube. Emptying at the end of the
        // pass lets the archive pass start from zero.
        EXPECT_EQ(Manager().GetRessources()->Size(), 3u);
        EXPECT_EQ(m_log.Errors(), "");
        Empty(Manager());
    }
}

// Only a name holding ".dds" exactly so makes a cube texture.
TEST_F(TextureTest, OnlyALowerCaseDdsNameMakesACubeTexture) {
    // FLAT.DDS is a 2D 4×4 A8R8G8B8 file, and its 64 bytes of 0x7F are exactly one level.
    AddFile("sky.dds", CubeDds());
    AddFile("FLAT.DDS", Dds(D3DFMT_A8R8G8B8, 4, 4, Bytes(64, 0x7F)));
    // A local manager, not the singleton, and it is emptied by hand at the end.
    TextureManager manager;
    ASSERT_TRUE(manager.Load("sky.dds"));
    ASSERT_TRUE(manager.Load("FLAT.DDS"));
    EXPECT_NE(dynamic_cast<CubeTexture*>(manager.Get("sky.dds")), nullptr);
    // Lookup ignores case, so the upper-case file is found under the lower-case name.
    auto* flat = dynamic_cast<Texture*>(manager.Get("flat.dds"));
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(flat->IsLoaded());
    Empty(manager);
}

// A missing file throws the dispatcher's exception and registers nothing; a
// 2D file that does not decode leaves a registered texture without device
// data, which binds as no texture; a cube that does not decode is logged and
// not registered.
TEST_F(TextureTest, AMissingOrCorruptTextureIsReportedAndLeavesAUsableDefault) {
    // Starts like a PNG signature and continues with junk, so the file exists but does not decode.
    AddFile("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6});
    Bytes truncated = CubeDds();
    // Cutting 10 bytes leaves the sixth face short, which the loader reports as face 5 level 0.
    truncated.resize(truncated.size() - 10);
    AddFile("broken.dds", truncated);

    // A missing file throws and registers nothing, yet its name still reaches the error log.
    EXPECT_THROW(Manager().Load("missing.jpg"), CKWFileNotFoundException);
    EXPECT_FALSE(Manager().Contains("missing.jpg"));
    EXPECT_THAT(m_log.Errors(), HasSubstr("missing.jpg"));
    EXPECT_THROW(Manager().Load("missing.dds"), CKWFileNotFoundException);
    EXPECT_FALSE(Manager().Contains("missing.dds"));

    UseArchive({{"present.png", Grey256x128()}});
    EXPECT_THROW(Manager().Load("absent.png"), CKWFileNotFoundException);
    EXPECT_FALSE(Manager().Contains("absent.png"));
    // Back to plain files, so broken.dds and broken.png are read from the folder.
    Dispatcher().Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);

    // Only the log text added after this point is compared.
    const std::string before = m_log.Errors();
    EXPECT_FALSE(Manager().Load("broken.dds"));
    EXPECT_FALSE(Manager().Contains("broken.dds"));
    EXPECT_EQ(m_log.Errors().substr(before.size()),
              "Failed to create cube texture from file broken.dds: face 5 level 0 runs past the file.\r\n");

    m_recorder->Clear();
    // A corrupt 2D file still registers, and Load returns true, but the texture has no device
    // data. The preload draw still happens, with stage 0 bound to no texture.
    EXPECT_TRUE(Manager().Load("broken.png"));
    auto* broken = dynamic_cast<Texture*>(Manager().Get("broken.png"));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsLoaded());
    EXPECT_EQ(broken->GetD3DTexture(), nullptr);
    const auto draws = m_recorder->CallsOf("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_TRUE(draws[0].draw.has_value());
    EXPECT_EQ(draws[0].draw->textures.count(0), 0u);
    // Empty files and members decode as nothing, likewise.
    AddFile("empty.jpg", {});
    EXPECT_TRUE(Manager().Load("empty.jpg"));
    EXPECT_FALSE(Manager().Get("empty.jpg")->IsLoaded());
    UseArchive({{"hollow.png", {}}, {"hollow.dds", {}}});
    EXPECT_TRUE(Manager().Load("hollow.png"));
    EXPECT_FALSE(Manager().Get("hollow.png")->IsLoaded());
    // Unlike the 2D names, an empty cube member makes Load return false.
    EXPECT_FALSE(Manager().Load("hollow.dds"));
    Dispatcher().Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
    // The next Load tries the file again.
    EXPECT_FALSE(broken->Load());
    AddFile("broken.png", Grey256x128());
    EXPECT_TRUE(broken->Load());
    EXPECT_NE(broken->GetD3DTexture(), nullptr);
}

// A texture whose file does not decode is named in the error log with what
// was to be made of it and why: PNG, JPEG, BMP and TGA
// files cut short, a 2D DDS file cut short under a name that makes a
// texture and under one that makes a cube texture, files of formats the
// player does not read, and a JPEG of a few bytes claiming 8192 x 8192.
TEST_F(TextureTest, ATextureThatDoesNotLoadIsLoggedByNameWithTheReason) {
    // Red grows with x and green with y in steps of 16, so every pixel of the 16×16 image differs.
    const Bytes rgb = Image(16, 16, [](int x, int y) { return Bytes{BYTE(16 * x), BYTE(16 * y), 0x80}; });
    const auto cut = [](Bytes bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Encodes rgb in memory with one of stb_image_write's _to_func writers, here the BMP and TGA
    // ones.
    const auto written = [&](int (*write)(stbi_write_func*, void*, int, int, int, const void*)) {
        Bytes out;
        write(Append, &out, 16, 16, 3, rgb.data());
        return out;
    };
    // One level of 16×16 A8R8G8B8 is 1024 bytes, so cutting the file to 200 bytes leaves far less
    // than the pixels after the header.
    const Bytes dds = Dds(D3DFMT_A8R8G8B8, 16, 16, Bytes(16 * 16 * 4, 0x7F));
    struct Case {
        const char* file;
        Bytes bytes;
        const char* made;
        const char* reason;
    };
    const char* const shorter = "the file is shorter than its header says";
    const char* const pastTheFile = "face 0 level 0 runs past the file";
    const char* const notRead = "the file is not an image format the player reads (DDS, PNG, JPEG, BMP or TGA)";
    // The names decide what is made: FLAT.DDS makes a texture, while the lower-case cube.dds and
    // radiance.dds make cube textures. Each reason is the exact text expected after the file name.
    const Case cases[] = {
        {"cut.png", cut(Png(16, 16, 3, rgb), 60), "texture", "a PNG chunk runs past the end of the file"},
        {"cut.jpg", cut(Jpg(16, 16, rgb), 100), "texture", "undecodable image (unknown image type)"},
        {"cut.bmp", cut(written(stbi_write_bmp_to_func), 100), "texture", shorter},
        {"cut.tga", cut(written(stbi_write_tga_to_func), 100), "texture", shorter},
        {"FLAT.DDS", cut(dds, 200), "texture", pastTheFile},
        {"cube.dds", cut(dds, 200), "cube texture", pastTheFile},
        {"cut.pic", Tools::Texture::SoftimagePicFile(8, 8, 64), "texture", notRead},
        {"layers.psd", Tools::Texture::PhotoshopFile(8192, 8192, 64), "texture", notRead},
        {"anim.gif", Tools::Texture::GifFile(16, 16), "texture", notRead},
        {"radiance.dds", Tools::Texture::RadianceFile(8192, 8192, 64), "cube texture", notRead},
        {"huge.jpg", Tools::Texture::ProgressiveJpegFile(8192, 8192, 4), "texture",
         "a JPEG's first scan holds less than a bit for each block of the image its frame claims"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        AddFile(test.file, test.bytes);
        const std::string before = m_log.Errors();
        // Load's result is ignored, so a case passes whether the file ends up unregistered or
        // registered but not loaded.
        Manager().Load(test.file);
        EXPECT_FALSE(Manager().Contains(test.file) && Manager().Get(test.file)->IsLoaded());
        EXPECT_EQ(m_log.Errors().substr(before.size()), std::string("Failed to create ") + test.made + " from file " +
                                                             test.file + ": " + test.reason + ".\r\n");
    }
}

TEST_F(TextureTest, CreateTextureMakesAnEmptyTextureOnlyWhenTheDeviceDoes) {
    // Makes a 64×32 A8R8G8B8 texture with one level and origin 1. A second create under the same
    // name in another case fails and keeps the first texture.
    ASSERT_TRUE(Manager().CreateTexture("scratch", 64, 32));
    auto* scratch = dynamic_cast<Texture*>(Manager().Get("scratch"));
    ASSERT_NE(scratch, nullptr);
    EXPECT_TRUE(scratch->IsLoaded());
    EXPECT_EQ(scratch->m_iOrigin, 1);
    EXPECT_EQ(scratch->m_eFormat, D3DFMT_A8R8G8B8);
    ASSERT_NE(scratch->GetD3DTexture(), nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(scratch->GetD3DTexture()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(scratch->GetD3DTexture()->GetLevelCount(), 1u);
    EXPECT_FALSE(Manager().CreateTexture("SCRATCH", 8, 8));
    EXPECT_EQ(Manager().Get("scratch"), scratch);

    m_recorder->Clear();
    // The recorder makes the first CreateTexture after Clear fail, so the manager logs the failure
    // and registers nothing.
    m_recorder->FailCall("CreateTexture", 1, E_OUTOFMEMORY);
    EXPECT_FALSE(Manager().CreateTexture("refused", 64, 32));
    EXPECT_FALSE(Manager().Contains("refused"));
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Texture creation failed...\r\n");

    // Call 1 was taken by the refused create above, so call 2 is the one this hand-made Texture's
    // constructor makes. The object exists but reports that it is not loaded.
    m_recorder->FailCall("CreateTexture", 2, E_OUTOFMEMORY);
    const Texture refused("made by hand", D3DFMT_A8R8G8B8, 16, 16, 1, 0);
    EXPECT_FALSE(refused.IsLoaded());
}

// Layout of one vertex of the preload draw as copied out of the recorded call: position, colour,
// then texture coordinates, 24 bytes in all.
struct Corner {
    float x, y, z;
    DWORD colour;
    float u, v;
};

std::vector<Corner> CornersOf(const plat::d3d9::recording::Call& draw) {
    // Trailing bytes short of a whole Corner are dropped by the integer division.
    std::vector<Corner> corners(draw.data.size() / sizeof(Corner));
    std::memcpy(corners.data(), draw.data.data(), corners.size() * sizeof(Corner));
    return corners;
}

// The upload draw covers no pixel and brackets itself in a frame only when
// none is open.
TEST_F(TextureTest, PreloadDrawsNothingVisibleAndOpensAFrameOnlyWhenNoneIsOpen) {
    AddFile("a.png", Grey256x128());
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A 48-byte vertex buffer bound as stream 0 with stride 12 lets the test see whether the
    // preload draw clears the Core's record of it; ownBuffer releases it at the end.
    ASSERT_EQ(m_core->m_pDevice->CreateVertexBuffer(48, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    const vorlak::ComHolder<IDirect3DVertexBuffer9> ownBuffer(buffer);
    for (const bool inFrame : {false, true}) {
        SCOPED_TRACE(inFrame ? "inside a frame" : "outside a frame");
        Empty(Manager());
        // In the second pass the frame is opened before loading, so the upload must not add its
        // own BeginScene and EndScene.
        if (inFrame) m_core->KWBeginRender(true);
        m_core->SetStreamSource(0, buffer, 12);
        // Commits the binding so the Core holds the buffer before the load and the check below
        // shows it being cleared.
        m_core->CommitStates();
        m_recorder->Clear();

        Texture* texture = Loaded("a.png");
        ASSERT_NE(texture, nullptr);
        const std::string id = Id(texture->GetD3DTexture());
        const std::vector<std::string> frame =
            Calls({"BeginScene", "SetVertexShader", "SetPixelShader", "SetTexture", "SetFVF", "EndScene", "Present"});
        if (inFrame)
            EXPECT_THAT(frame, ElementsAre("SetVertexShader(null)", "SetPixelShader(null)", "SetTexture(0," + id + ")",
                                           "SetFVF(322)"));
        else
            EXPECT_THAT(frame, ElementsAre("BeginScene()", "SetVertexShader(null)", "SetPixelShader(null)",
                                           "SetTexture(0," + id + ")", "SetFVF(322)", "EndScene()"));
        EXPECT_EQ(m_core->m_bInScene, inFrame);

        const auto draws = m_recorder->CallsOf("DrawPrimitiveUP");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].Text().rfind("DrawPrimitiveUP(5,1,", 0), 0u) << draws[0].Text();
        const std::vector<Corner> corners = CornersOf(draws[0]);
        ASSERT_EQ(corners.size(), 3u);
        // All three corners share one position, so the triangle has no area and covers no pixel,
        // and the colour is 0 at every corner.
        for (const Corner& corner : corners) {
            EXPECT_EQ(corner.x, corners[0].x);
            EXPECT_EQ(corner.y, corners[0].y);
            EXPECT_EQ(corner.z, corners[0].z);
            EXPECT_EQ(corner.colour, 0u);
        }
        // The texture coordinates still span the texture: u is 1 at the second corner and v is 1
        // at the third.
        EXPECT_EQ(corners[1].u, 1.0f);
        EXPECT_EQ(corners[2].v, 1.0f);
        // The draw from memory unbound the stream the Core had recorded.
        EXPECT_EQ(m_core->m_pAppliedVertexBuffers[0], nullptr);
        EXPECT_EQ(m_core->m_pCurrentVertexBuffers[0], nullptr);
        // Closes the frame the test opened, so the next pass and TearDown start outside a scene.
        if (inFrame) m_core->EndRender(nullptr, false);
    }
    EXPECT_EQ(m_log.Errors(), "");
}

// Alpha maps. The alpha textures are 8×4: white in the left half, black in
// the right; diffuse textures are 4×2, so every second alpha pixel is read.
constexpr int kAlphaWidth = 8, kAlphaHeight = 4;

// Columns 0 to 3 are white and columns 4 to 7 black.
bool LeftHalf(int x) { return x < kAlphaWidth / 2; }

template <class F>
Bytes Halves(int bytesPerPixel, F white) {
    // Row-major 8×4 pixels, each made of the first bytesPerPixel bytes of what white returns for
    // that column's half.
    Bytes out;
    for (int y = 0; y < kAlphaHeight; ++y)
        for (int x = 0; x < kAlphaWidth; ++x) {
            const Bytes pixel = white(LeftHalf(x));
            out.insert(out.end(), pixel.begin(), pixel.begin() + bytesPerPixel);
        }
    return out;
}

// DXT blocks of 4×4 texels: colour end points white and black, every index
// 0 (white) or 1 (black); DXT3 and DXT5 have an opaque alpha block first.
Bytes DxtHalves(D3DFORMAT format) {
    Bytes out;
    for (const bool white : {true, false}) {
        // For DXT3 and DXT5, each colour block is preceded by an alpha block. The two passes make
        // the left 4×4 block white and the right one black.
        if (format == D3DFMT_DXT3) out.insert(out.end(), 8, 0xFF);
        if (format == D3DFMT_DXT5) out.insert(out.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
        out.insert(out.end(), {0xFF, 0xFF, 0, 0});
        out.insert(out.end(), 4, BYTE(white ? 0x00 : 0x55));
    }
    return out;
}

struct AlphaSource {
    const char* name;
    Bytes file;
};

std::vector<AlphaSource> AlphaSources() {
    // A little-endian 16-bit texel: on for white, off for black. Black keeps any alpha bits set
    // (0xFF00, 0xF000), so only the colour part differs.
    const auto word = [](bool white, WORD on, WORD off) {
        const WORD w = white ? on : off;
        return Bytes{BYTE(w & 0xFF), BYTE(w >> 8)};
    };
    return {
        {"png grey (L8)",
         Png(kAlphaWidth, kAlphaHeight, 1, Halves(1, [](bool w) { return Bytes{BYTE(w ? 255 : 0)}; }))},
        {"png colour (X8R8G8B8)",
         Png(kAlphaWidth, kAlphaHeight, 3, Halves(3, [](bool w) { return Bytes(3, BYTE(w ? 255 : 0)); }))},
        {"png colour with alpha (A8R8G8B8)",
         Png(kAlphaWidth, kAlphaHeight, 4,
             Halves(4,
                    [](bool w) {
                        return Bytes{BYTE(w ? 255 : 0), BYTE(w ? 255 : 0), BYTE(w ? 255 : 0), 0x80};
                    }))},
        {"dds A8L8",
         Dds(D3DFMT_A8L8, kAlphaWidth, kAlphaHeight, Halves(2, [&](bool w) { return word(w, 0xFFFF, 0xFF00); }))},
        {"dds R5G6B5",
         Dds(D3DFMT_R5G6B5, kAlphaWidth, kAlphaHeight, Halves(2, [&](bool w) { return word(w, 0xFFFF, 0); }))},
        {"dds A4R4G4B4",
         Dds(D3DFMT_A4R4G4B4, kAlphaWidth, kAlphaHeight, Halves(2, [&](bool w) { return word(w, 0xFFFF, 0xF000); }))},
        {"dds X1R5G5B5",
         Dds(D3DFMT_X1R5G5B5, kAlphaWidth, kAlphaHeight, Halves(2, [&](bool w) { return word(w, 0x7FFF, 0); }))},
        {"dds A8",
         Dds(D3DFMT_A8, kAlphaWidth, kAlphaHeight, Halves(1, [](bool w) { return Bytes{BYTE(w ? 255 : 0)}; }))},
        {"dds DXT1", Dds(D3DFMT_DXT1, kAlphaWidth, kAlphaHeight, DxtHalves(D3DFMT_DXT1))},
        {"dds DXT3", Dds(D3DFMT_DXT3, kAlphaWidth, kAlphaHeight, DxtHalves(D3DFMT_DXT3))},
        {"dds DXT5", Dds(D3DFMT_DXT5, kAlphaWidth, kAlphaHeight, DxtHalves(D3DFMT_DXT5))},
    };
}

// An all-zero colour, passed wherever the diffuse or alpha texture is expected to supply the
// colour.
const vorlak::Color kNoColour(0, 0, 0, 0);

// Whatever the alpha texture's format: white gives alpha 255 with a
// diffuse texture and 0 without, black the opposite; the colour is the
// diffuse texture's.
TEST_F(TextureTest, AlphaMapReadsTheGreyOfAlphaTexturesOfEveryFormat) {
    AddFile("diffuse.png", Png(4, 2, 3, Image(4, 2, [](int, int) { return Bytes{10, 20, 30}; })));
    for (const AlphaSource& source : AlphaSources()) {
        SCOPED_TRACE(source.name);
        // DDS sources are stored as alpha.DDS in upper case, so they load as 2D textures rather
        // than cube textures.
        const std::string file = std::string(source.name).find("dds") == 0 ? "alpha.DDS" : "alpha.png";
        AddFile(file, source.file);
        Texture* alpha = Loaded(file.c_str());
        Texture* diffuse = Loaded("diffuse.png");
        ASSERT_NE(alpha, nullptr);
        ASSERT_TRUE(alpha->IsLoaded());

        // With the 4×2 diffuse, alpha is sampled at columns 0, 2, 4 and 6. Columns 0 and 2 are
        // white (alpha 0xFF) and 4 and 6 black (0x00), and the colour 10, 20, 30 reads as
        // 0x0A141E.
        ITexture* map = vorlak::CreateAlphaMap(diffuse, alpha, kNoColour);
        ASSERT_NE(map, nullptr);
        auto* withDiffuse = dynamic_cast<Texture*>(map);
        ASSERT_NE(withDiffuse, nullptr);
        EXPECT_EQ(withDiffuse->m_uiWidth, 4u);
        EXPECT_THAT(Texels(withDiffuse->GetD3DTexture()), ElementsAre(0xFF0A141E, 0xFF0A141E, 0x000A141E, 0x000A141E,
                                                                      0xFF0A141E, 0xFF0A141E, 0x000A141E, 0x000A141E));

        // Making the first map unloaded the alpha texture, so it is loaded again before being used
        // alone.
        ASSERT_TRUE(alpha->Load());
        auto* alone = dynamic_cast<Texture*>(vorlak::CreateAlphaMap(nullptr, alpha, kNoColour));
        ASSERT_NE(alone, nullptr);
        const std::vector<DWORD> texels = Texels(alone->GetD3DTexture());
        ASSERT_EQ(texels.size(), size_t{kAlphaWidth * kAlphaHeight});
        // Without a diffuse texture the alpha inverts: white columns 0 to 3 give 0 and black
        // columns give 255.
        for (int i = 0; i < kAlphaWidth * kAlphaHeight; ++i)
            EXPECT_EQ(texels[i] >> 24, LeftHalf(i % kAlphaWidth) ? 0u : 255u) << i;
        Empty(Manager());
    }
    EXPECT_EQ(m_log.Errors(), "");
}

// The colour of a map without diffuse texture: the first alpha pixel's for
// 32-bit alpha textures, else black; with one texture as both, the given
// colour. The grey of a colour is the mean of its channels.
TEST_F(TextureTest, AlphaMapColourComesFromTheDiffuseTheAlphaOrTheGivenColour) {
    const Bytes rgb = Image(kAlphaWidth, kAlphaHeight, [](int x, int) {
        return x == 0 ? Bytes{30, 60, 90} : Bytes{255, 255, 255};
    });
    AddFile("colour.png", Png(kAlphaWidth, kAlphaHeight, 3, rgb));
    AddFile("grey.png", Png(kAlphaWidth, kAlphaHeight, 1, Bytes(kAlphaWidth * kAlphaHeight, 60)));
    Texture* colour = Loaded("colour.png");
    Texture* grey = Loaded("grey.png");

    // Texel 1 lies in a white column, so its alpha is 0. colour.png loads in a 32-bit format, so
    // the colour comes from the first pixel: 30, 60, 90 = 0x1E3C5A.
    EXPECT_EQ(Texels(dynamic_cast<Texture*>(vorlak::CreateAlphaMap(nullptr, colour, kNoColour))->GetD3DTexture())[1],
              0x001E3C5Au);
    // grey.png is L8, not 32-bit, so the colour is black. Grey 60 with no diffuse gives alpha 255
    // − 60 = 195 = 0xC3.
    EXPECT_EQ(Texels(dynamic_cast<Texture*>(vorlak::CreateAlphaMap(nullptr, grey, kNoColour))->GetD3DTexture())[0],
              0xC3000000u);
    const std::vector<DWORD> shared = Texels(
        dynamic_cast<Texture*>(vorlak::CreateAlphaMap(colour, colour, vorlak::Color(1, 0, 0, 1)))->GetD3DTexture());
    ASSERT_EQ(shared.size(), size_t{kAlphaWidth * kAlphaHeight});
    EXPECT_EQ(shared[0], 0x3CFF0000u);
    EXPECT_EQ(shared[1], 0xFFFF0000u);
    // Channels beyond [0, 1] are held to the byte's range.
    Empty(Manager());
    // Reloaded after emptying, since the earlier maps unloaded colour.png.
    colour = Loaded("colour.png");
    // 2.5 is held at 0xFF, −1 at 0x00, and 0.5 becomes 0x7F.
    EXPECT_EQ(Texels(dynamic_cast<Texture*>(vorlak::CreateAlphaMap(colour, colour, vorlak::Color(2.5f, -1, 0.5f, 1)))
                         ->GetD3DTexture())[1],
              0xFFFF007Fu);
}

TEST_F(TextureTest, AlphaMapIsNamedAfterBothTexturesAndFetchedAgain) {
    AddFile("a.jpg", Jpg(4, 2, Bytes(4 * 2 * 3, 128)));
    AddFile("b.png", Png(kAlphaWidth, kAlphaHeight, 1, Bytes(kAlphaWidth * kAlphaHeight, 255)));
    Texture* diffuse = Loaded("a.jpg");
    Texture* alpha = Loaded("b.png");
    ITexture* map = vorlak::CreateAlphaMap(diffuse, alpha, kNoColour);
    ASSERT_NE(map, nullptr);
    // The map's name is the alpha name followed by the diffuse name and _AUTOGENALPHA, and lookup
    // by it ignores case.
    EXPECT_EQ(map->GetName(), CKWString("b.pnga.jpg_AUTOGENALPHA"));
    EXPECT_EQ(Manager().Get("B.PNGA.JPG_AUTOGENALPHA"), map);
    // The sources are unloaded and reload on demand.
    EXPECT_FALSE(alpha->IsLoaded());
    EXPECT_FALSE(diffuse->IsLoaded());
    // Sampling steps: the 8×4 alpha read over the 4×2 diffuse gives 2 in each direction.
    EXPECT_THAT(m_log.Debug(), HasSubstr("[vorlak][texture]: stepw=2., steph=2.\r\n"));

    const std::string before = m_log.Debug();
    // A second request with the same pair finds the registered map by name and returns it, logging
    // a debug line instead of building again.
    EXPECT_EQ(vorlak::CreateAlphaMap(diffuse, alpha, kNoColour), map);
    EXPECT_EQ(m_log.Debug().substr(before.size()),
              "[vorlak][texture]: Alphamap with diffuse a.jpg and alpha b.png has already been created. Fetching tex "
              "again.\r\n");
    // Without a diffuse texture the name is the alpha's name plus _AUTOGENALPHA.
    EXPECT_EQ(vorlak::CreateAlphaMap(nullptr, alpha, kNoColour)->GetName(), CKWString("b.png_AUTOGENALPHA"));
}

// A texture already registered under a map's name that was made with an
// origin value is replaced by a DXT5 copy of itself.
TEST_F(TextureTest, AlphaMapMadeWithAnOriginValueIsReplacedByACompressedCopy) {
    AddFile("b.png", Png(kAlphaWidth, kAlphaHeight, 1, Bytes(kAlphaWidth * kAlphaHeight, 255)));
    // CreateTexture registers the map's name first, with origin 1.
    ASSERT_TRUE(Manager().CreateTexture("b.png_AUTOGENALPHA", kAlphaWidth, kAlphaHeight));
    ITexture* made = dynamic_cast<ITexture*>(Manager().Get("b.png_AUTOGENALPHA"));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->m_iOrigin, 1);

    ITexture* map = vorlak::CreateAlphaMap(nullptr, Loaded("b.png"), kNoColour);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Manager().Get("B.PNG_AUTOGENALPHA"), map);
    // The replacement carries origin 3 and DXT5 and is still 8 texels wide. Only two registrations
    // remain, the map and b.png, so the old texture is not kept beside it.
    EXPECT_EQ(map->m_iOrigin, 3);
    EXPECT_EQ(map->m_eFormat, D3DFMT_DXT5);
    auto* compressed = dynamic_cast<Texture*>(map);
    ASSERT_NE(compressed, nullptr);
    ASSERT_NE(compressed->GetD3DTexture(), nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(compressed->GetD3DTexture()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    EXPECT_EQ(desc.Width, unsigned(kAlphaWidth));
    EXPECT_EQ(Manager().GetRessources()->Size(), 2u);
}

// A diffuse texture that cannot be loaded is logged and left out; an alpha
// texture without pixels, or a result the device refuses, throws and
// registers nothing.
TEST_F(TextureTest, AlphaMapFailuresAreReportedWithoutAHalfMadeMap) {
    AddFile("alpha.png", Png(kAlphaWidth, kAlphaHeight, 1, Bytes(kAlphaWidth * kAlphaHeight, 255)));
    AddFile("broken.png", Bytes{1, 2, 3});
    Texture* alpha = Loaded("alpha.png");
    Texture* broken = Loaded("broken.png");
    // A Texture built on the stack, not registered and with no file in the folder, so loading it
    // as the diffuse fails.
    Texture gone("gone.png");

    ITexture* map = vorlak::CreateAlphaMap(&gone, alpha, kNoColour);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetName(), CKWString("alpha.pnggone.png_AUTOGENALPHA"));
    EXPECT_EQ(dynamic_cast<Texture*>(map)->m_uiWidth, unsigned(kAlphaWidth));
    EXPECT_THAT(m_log.Errors(), HasSubstr("gone.png"));
    // Without a usable diffuse the map still takes the alpha's 8-texel width, and texel 0 is 0 in
    // every channel.
    EXPECT_EQ(Texels(dynamic_cast<Texture*>(map)->GetD3DTexture())[0], 0x00000000u);

    const size_t registered = Manager().GetRessources()->Size();
    // broken.png was registered without pixels, so using it as the alpha, or as the diffuse beside
    // a good alpha, throws.
    EXPECT_EQ(ThrownMessage([&] { vorlak::CreateAlphaMap(nullptr, broken, kNoColour); }),
              "[vorlak][texture]: Failed to retrieve surface level from texture...");
    EXPECT_EQ(ThrownMessage([&] { vorlak::CreateAlphaMap(broken, alpha, kNoColour); }),
              "[vorlak][texture]: Failed to retrieve surface level from texture...");
    // The device refuses the result, then the copy the alpha texture is
    // read through.
    ASSERT_TRUE(alpha->Load());
    // Making a map unloaded alpha, so it was loaded again above. FailCall counts run from this
    // Clear: the first map's result is call 1. In the second attempt the result is call 2 and
    // succeeds, and the copy the alpha is read through is call 3.
    m_recorder->Clear();
    m_recorder->FailCall("CreateTexture", 1, E_OUTOFMEMORY);
    m_recorder->FailCall("CreateTexture", 3, E_OUTOFMEMORY);
    EXPECT_EQ(ThrownMessage([&] { vorlak::CreateAlphaMap(nullptr, alpha, kNoColour); }),
              "[vorlak][texture]: Failed to retrieve surface level from texture...");
    EXPECT_EQ(ThrownMessage([&] { vorlak::CreateAlphaMap(nullptr, alpha, kNoColour); }),
              "[vorlak][texture]: Failed to lock src rect of alpha texture...");
    // Neither failure leaves a registration behind.
    EXPECT_EQ(Manager().GetRessources()->Size(), registered);
}

TEST_F(TextureTest, NormalizationCubeMapHoldsTheUnitDirectionOfEveryTexel) {
    // A CubeTexture on the stack, filled directly rather than through the manager.
    CubeTexture cube("normals");
    vorlak::MakeNormalizationCubeMap(&cube);
    ASSERT_TRUE(cube.IsLoaded());
    IDirect3DCubeTexture9* texture = cube.GetD3DTexture();
    ASSERT_NE(texture, nullptr);
    // Nine levels is a full mip chain from 256 down to 1, so row 128, column 128 is the centre of
    // the +X face.
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    DWORD centre = 0;
    std::memcpy(&centre, static_cast<const BYTE*>(locked.pBits) + 128 * locked.Pitch + 128 * 4, 4);
    texture->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
    // At the centre of +X the direction is (1, 0, 0): x maps to red 255, and the zero y and z map
    // to about 128 in green and blue, with alpha 255.
    EXPECT_EQ(centre >> 24, 255u);
    EXPECT_EQ(centre >> 16 & 0xFF, 255u);
    EXPECT_NEAR(int(centre >> 8 & 0xFF), 128, 1);
    EXPECT_NEAR(int(centre & 0xFF), 128, 1);

    m_recorder->Clear();
    // The first CreateCubeTexture after Clear fails, and the cube stays unloaded after the throw.
    m_recorder->FailCall("CreateCubeTexture", 1, E_OUTOFMEMORY);
    CubeTexture refused("refused");
    EXPECT_EQ(ThrownMessage([&] { vorlak::MakeNormalizationCubeMap(&refused); }),
              "[vorlak][texture]: Cubemap creation failed (MakeNormalizationCubeMap(..)).");
    EXPECT_FALSE(refused.IsLoaded());
    // Call 1 was the refused map above, so call 2 is the one made by the constructor with size 32,
    // which then throws.
    m_recorder->FailCall("CreateCubeTexture", 2, E_OUTOFMEMORY);
    EXPECT_EQ(ThrownMessage([&] { CubeTexture custom("custom", 32); }),
              "[vorlak][cubetexture]: Error while creating custom cube map.");
}

TEST_F(TextureTest, ATextureTravelsAsModifierDataOfItsOwnType) {
    Texture flat("a.png");
    CubeTexture cube("b.dds");
    // Texture and CubeTexture report the same type object, named after ITexture. A texture has no
    // animatable and an empty description.
    EXPECT_EQ(flat.GetType(), cube.GetType());
    EXPECT_EQ(flat.GetType()->GetName(), CKWString("class vorlak::ITexture"));
    EXPECT_EQ(flat.GetAnimatable(), nullptr);
    EXPECT_EQ(flat.GetDescription(), CKWString(""));
}

}  // namespace
