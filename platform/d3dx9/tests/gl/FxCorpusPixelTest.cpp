#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "D3DTest.h"
#include "FxTestInclude.h"
#include "ReferenceNoise.h"
#include "d3dx9/D3DXTexture.h"
#include "d3dx9/d3dx9effect.h"

// Our corpus of effect files in the styles of the samples and authoring
// tools that D3D9 demo makers worked from (platform/d3dx9/tests/effects):
// each file is created on the GL device with its shared headers, given the
// player's inputs, and every technique is drawn over the whole target; the
// picture is probed at the centres of its quarters (and where a case says).
//
// The inputs: matrices with a semantic are the identity; the picture
// (every 2D texture without a texture function) is 16 × 16 texels in
// quarters of red, green, blue and white, with the player's size and texel
// offsets; cube textures have one colour per face (+X red, −X cyan, +Y
// green, −Y magenta, +Z blue, −Z yellow); textures with a texture function
// are filled by it, 3D textures as volumes, the others as the FX material
// fills them ("2D" a texture, "3D" a cube).
// The quad lies at depth 0.5 in clip space, faces the viewer (normal
// (0, 0, −1), tangent +x, binormal +y), is white and runs from texture
// coordinates (0, 0) at the top left to (1, 1).

namespace {

constexpr UINT kPictureSize = 16;
const DWORD kQuarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
const DWORD kFaces[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00, 0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};

struct Probe {
    UINT x, y;
    DWORD colour;
};

// A technique's picture: the colours at the quarters' centres (top left,
// top right, bottom left, bottom right) and further probes, or probes
// alone.
struct Picture {
    Picture(const char* name, DWORD topLeft, DWORD topRight, DWORD bottomLeft, DWORD bottomRight,
            std::vector<Probe> more = {})
        : technique(name),
          probes{{16, 16, topLeft}, {48, 16, topRight}, {16, 48, bottomLeft}, {48, 48, bottomRight}} {
        probes.insert(probes.end(), more.begin(), more.end());
    }
    Picture(const char* name, std::vector<Probe> computed) : technique(name), probes(std::move(computed)) {}

    const char* technique;
    std::vector<Probe> probes;
};

// The texel (x, y, z) of a volume of side³ texels of 8 bits as a texture
// function fills it with noise(position × frequency) × 0.5 + 0.5.
double NoiseTexel(int side, double frequency, int x, int y, int z) {
    const auto at = [&](int i) { return (i + 0.5) / side * frequency; };
    return Channel(ReferenceNoise(at(x), at(y), at(z)) * 0.5 + 0.5) / 255.0;
}

// VolumeMarble.fx on the CPU, on the 64 × 64 target: its volume as MakeNoise
// fills it (16³ texels of 8 bits) or any other, read as NoiseSampler reads
// it (trilinear, wrapped), the ramp as MakeRamp fills it (16 texels of 8
// bits) and RampSampler reads it (by point), and the pixel shader between.
namespace marble {

constexpr UINT kTarget = 64;
constexpr int kSide = 16;
constexpr int kRampTexels = 16;
constexpr double kNoiseScale = 2.0, kVeinFrequency = 1.0, kNoiseFrequency = 4.0;
constexpr double kStone[3] = {0.9, 0.85, 0.8}, kVein[3] = {0.2, 0.1, 0.05};

using Volume = std::function<double(int x, int y, int z)>;

// The volume's texel (x, y, z) as MakeNoise fills it.
double NoiseTexel(int x, int y, int z) { return ::NoiseTexel(kSide, kNoiseFrequency, x, y, z); }

// Trilinear filtering between texel centres, wrapping on every axis.
double Sample(const Volume& volume, double u, double v, double w) {
    const double at[3] = {u, v, w};
    int index[3][2];
    double weight[3][2];
    for (int axis = 0; axis < 3; ++axis) {
        const double texel = at[axis] * kSide - 0.5;
        const double first = std::floor(texel);
        const auto wrap = [](double i) { return static_cast<int>(i - std::floor(i / kSide) * kSide); };
        index[axis][0] = wrap(first);
        index[axis][1] = wrap(first + 1);
        weight[axis][1] = texel - first;
        weight[axis][0] = 1 - weight[axis][1];
    }
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const int i = corner & 1, j = corner >> 1 & 1, k = corner >> 2;
        sum += weight[0][i] * weight[1][j] * weight[2][k] * volume(index[0][i], index[1][j], index[2][k]);
    }
    return sum;
}

// The colour at a pixel, and how far the ramp coordinate lies from the
// nearest edge between ramp texels, in texels.
struct Pixel {
    DWORD colour;
    double margin;
};

Pixel At(UINT x, UINT y, const Volume& volume) {
    // Pixel centres lie on whole pixels: the quad's object space is its
    // clip space.
    const double objectX = (2.0 * x / kTarget - 1) * kNoiseScale, objectY = (1 - 2.0 * y / kTarget) * kNoiseScale;
    const double noise = Sample(volume, objectX, objectY, 0.5 * kNoiseScale);
    const double vein = std::abs(std::sin((objectX + noise) * kVeinFrequency * 3.14159265));
    const double ramp = std::clamp(noise * 4, 0.0, 1.0) * vein * kRampTexels;
    const int texel = std::clamp(static_cast<int>(ramp), 0, kRampTexels - 1);
    const double along = (texel + 0.5) / kRampTexels;
    BYTE rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = Channel(kStone[c] + (kVein[c] - kStone[c]) * along);
    return {0xFF000000 | DWORD{rgb[0]} << 16 | DWORD{rgb[1]} << 8 | rgb[2], std::abs(ramp - std::round(ramp))};
}

// The pixels of a grid over the target whose ramp coordinate lies at least
// a third of a texel from an edge, where a small difference of filtering
// cannot change the ramp texel.
std::vector<Probe> Probes() {
    std::vector<Probe> probes;
    for (UINT y = 2; y < kTarget; y += 5)
        for (UINT x = 2; x < kTarget; x += 5) {
            const Pixel pixel = At(x, y, NoiseTexel);
            if (pixel.margin >= 1.0 / 3) probes.push_back({x, y, pixel.colour});
        }
    return probes;
}

}  // namespace marble

// NoiseClouds.fx on the CPU, on the 64 × 64 target: its volume as noise_3d
// fills it (16³ texels), read by point at the centre of the middle slice,
// each texel between the sky's and the cloud's colour; probed at the
// centre of every texel the target shows (4 × 4 pixels each).
namespace clouds {

constexpr UINT kTarget = 64;
constexpr int kSide = 16;
constexpr double kNoiseFrequency = 4.0, kSky[3] = {0.25, 0.5, 1.0};

std::vector<Probe> Probes() {
    constexpr UINT kPixels = kTarget / kSide;
    std::vector<Probe> probes;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double cloud = NoiseTexel(kSide, kNoiseFrequency, x, y, kSide / 2);
            DWORD colour = 0xFF000000;
            for (int c = 0; c < 3; ++c) colour |= DWORD{Channel(kSky[c] + (1 - kSky[c]) * cloud)} << (16 - 8 * c);
            probes.push_back({x * kPixels + kPixels / 2, y * kPixels + kPixels / 2, colour});
        }
    return probes;
}

}  // namespace clouds

struct CorpusCase {
    const char* file;
    std::vector<Picture> pictures;
    // The warnings the effect is made with.
    const char* warnings = "";
};

const CorpusCase kCorpus[] = {
    {"PostInvert.fx",
     {{"Invert", 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, kBlack}, {"Grey", 0xFF4C4C4C, 0xFF969696, 0xFF1D1D1D, 0xFFFFFFFF}}},
    {"PostBlur.fx",
     {{"Blur", kQuarters[0], kQuarters[1], kQuarters[2], kQuarters[3]},
      {"Glow", kQuarters[0], kQuarters[1], kQuarters[2], kQuarters[3]}}},
    {"PostBloom.fx",
     {{"BrightPass", 0xFFCC0000, 0xFF00CC00, 0xFF0000CC, 0xFFCCCCCC},
      {"Luminance", 0xFF363636, 0xFFB6B6B6, 0xFF121212, 0xFFFFFFFF},
      {"Bloom", 0xFFE60000, 0xFF00E600, 0xFF0000E6, 0xFFE6E6E6}}},
    {"PostGrade.fx",
     {{"Sepia", 0xFF645945, 0xFFC4AF88, 0xFF302B21, 0xFFFFFFEF},
      {"Desaturate", 0xFFA62626, 0xFF4BCB4B, 0xFF0E0E8D, 0xFFFFFFFF},
      {"Contrast", 0xFFBF4040, 0xFF40BF40, 0xFF4040BF, 0xFFBFBFBF}}},
    {"PostVignette.fx",
     {{"Vignette", 0xFF500000, 0xFF004B00, 0xFF00004B, 0xFF454545},
      {"Ring", 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080, {{32, 32, 0xFFFFFFFF}}}}},
    {"PostTonemap.fx",
     {{"Reinhard", 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080},
      {"Split", 0xFF804040, 0xFF408040, 0xFF404080, 0xFF808080}}},
    {"PostPixelate.fx",
     {{"Pixelate", 0xFFFF0000, 0xFF008000, 0xFF0000FF, 0xFFFF80FF}, {"Stripes", 0xFFFF0000, kBlack, 0xFF0000FF, kBlack}}},
    {"PostEdges.fx",
     {{"Edges", kBlack, kBlack, kBlack, kBlack, {{32, 16, 0xFFFFFFFF}, {16, 32, 0xFFFFFFFF}}},
      {"Overlay", 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080, {{32, 16, 0xFFFFFF00}}}}},
    {"PostRipple.fx", {{"Ripple", 0xFF800000, 0xFF00BF00, 0xFF0000FF, 0xFF80BFFF}}},
    {"BasicLit.fx",
     {{"OneLightTextured", 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080},
      {"TwoLightsTextured", kQuarters[0], kQuarters[1], kQuarters[2], kQuarters[3]},
      {"OneLightPlain", 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080}}},
    {"Phong.fx",
     {{"Phong", 0xFFC73B3B, 0xFF3BC73B, 0xFF3B3BC7, 0xFFC8C8C8}, {"Blinn", 0xFFCB3F3F, 0xFF3FCB3F, 0xFF3F3FCB, 0xFFCBCBCB}}},
    {"NormalMapped.fx",
     {{"Bump", 0xFFFF8040, 0xFFC76432, 0xFFFF8040, 0xFFC76432},
      {"ShowNormals", 0xFF8080FF, 0xFFCF80E3, 0xFF8080FF, 0xFFCF80E3}}},
    {"CubeReflect.fx",
     {{"Reflect", 0xFFCCCC0D, 0xFFCCCC0D, 0xFFCCCC0D, 0xFFCCCC0D}, {"Refract", 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}}},
    {"ProceduralSky.fx",
     {{"Mirror", 0xFF0000FF, 0xFF0000FF, 0xFF000080, 0xFF000080}, {"Horizon", 0xFFFFBF80, 0xFFFFBF80, 0xFFFFBF80, 0xFFFFBF80}}},
    {"VolumeMarble.fx", {{"Marble", marble::Probes()}}},
    {"Toon.fx",
     {{"Cel", 0xFFFF8040, 0xFFFF8040, 0xFFFF8040, 0xFFFF8040}, {"OnPaper", 0xFFFF4020, 0xFF80BF20, 0xFF8040A0, 0xFFFFBFA0}}},
    {"FixedFunction.fx",
     {{"Modulated", 0xFF7F0000, 0xFF007F00, 0xFF00007F, 0xFF7F7F7F}, {"VertexColour", 0xFF4080BF, 0xFF4080BF, 0xFF4080BF, 0xFF4080BF}},
     "effect.fx(38): warning: unknown state 'ExporterRevision' skipped\n"
     "effect.fx(53): warning: unknown state 'EditorLayer' skipped\n"},
    {"ShaderArrays.fx",
     {{"Scene_ps_3_0", 0xFF808040, 0xFF808040, 0xFF808040, 0xFF808040},
      {"Scene_ps_2_0", 0xFF804040, 0xFF804040, 0xFF804040, 0xFF804040},
      {"Scene_ps_1_4", 0xFFFF8080, 0xFFFF8080, 0xFFFF8080, 0xFFFF8080},
      {"Scene_ps_1_1", 0xFF404040, 0xFF404040, 0xFF404040, 0xFF404040}}},
    {"ToolMaterial.fx", {{"Main", 0xFF0000BF, 0xFFBFBFBF, 0xFFBF0000, 0xFF00BF00}}},
    {"VertexColours.fx",
     {{"WithExtra", 0xFFBF8040, 0xFFBF8040, 0xFFBF8040, 0xFFBF8040}, {"Plain", 0xFF804000, 0xFF804000, 0xFF804000, 0xFF804000}}},
    {"PostQuad.fx",
     {{"Turn", kQuarters[1], kQuarters[2], kQuarters[0], kQuarters[3]},
      {"TurnDimmed", 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808080}}},
    {"NoiseClouds.fx", {{"Clouds", clouds::Probes()}}},
    {"Checker.fx",
     {{"Once", 0xFFBF8040, kBlack, kBlack, 0xFFBF8040},
      {"OneAndAHalf", 0xFFBF8040, 0xFFBF8040, 0xFFBF8040, 0xFFBF8040}}},
};

std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every file of the corpus folder, served by name to #include.
void ServeCorpus(FxTestInclude& include) {
    for (const auto& entry : std::filesystem::directory_iterator(GROPFEL_EFFECT_CORPUS))
        include.files[entry.path().filename().string()] = Read(entry.path());
}

class FxCorpusPixelTest : public GlDeviceTest, public ::testing::WithParamInterface<CorpusCase> {
protected:
    static_assert(marble::kTarget == kSize && clouds::kTarget == kSize, "the pictures are computed on the target's pixels");

    void SetUp() override {
        GlDeviceTest::SetUp();
        ServeCorpus(m_include);
        m_source = m_include.files.at(GetParam().file);
    }
    void TearDown() override {
        m_effect.Reset();
        m_textures.clear();
        GlDeviceTest::TearDown();
    }

    ::testing::AssertionResult Create() {
        ID3DXBuffer* messages = nullptr;
        const HRESULT result = D3DXCreateEffect(m_device.Get(), m_source.data(), static_cast<UINT>(m_source.size()), nullptr,
                                                &m_include, 0, nullptr, m_effect.Out(), &messages);
        m_messages = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
        if (messages) messages->Release();
        if (result != D3D_OK) return ::testing::AssertionFailure() << m_messages;
        return ::testing::AssertionSuccess();
    }

    // The string annotation of a parameter, or empty.
    std::string Annotation(D3DXHANDLE parameter, const char* name) {
        LPCSTR value = nullptr;
        if (m_effect->GetString(m_effect->GetAnnotationByName(parameter, name), &value) != D3D_OK || !value) return "";
        return value;
    }

    IDirect3DBaseTexture9* Keep(IDirect3DBaseTexture9* texture) {
        m_textures.emplace_back(texture);
        return texture;
    }

    IDirect3DBaseTexture9* Quarters() {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(kPictureSize, kPictureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < kPictureSize; ++y)
            for (UINT x = 0; x < kPictureSize; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                    kQuarters[(y >= kPictureSize / 2 ? 2 : 0) + (x >= kPictureSize / 2 ? 1 : 0)];
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return Keep(texture);
    }

    IDirect3DBaseTexture9* Faces() {
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(m_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
            for (UINT y = 0; y < 8; ++y)
                std::fill_n(reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch), 8, kFaces[face]);
            EXPECT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
        }
        return Keep(cube);
    }

    // A texture filled by the effect's texture function, as the FX
    // material makes it.
    IDirect3DBaseTexture9* Procedural(D3DXHANDLE parameter, D3DXPARAMETER_TYPE type, const std::string& function) {
        D3DXVECTOR4 extent(0, 0, 0, 0);
        EXPECT_EQ(m_effect->GetVector(m_effect->GetAnnotationByName(parameter, "Dimensions"), &extent), D3D_OK) << function;
        Com<ID3DXEffectCompiler> compiler;
        EXPECT_EQ(D3DXCreateEffectCompiler(m_source.data(), static_cast<UINT>(m_source.size()), nullptr, &m_include, 0,
                                           compiler.Out(), nullptr),
                  D3D_OK);
        Com<ID3DXBuffer> shader, messages;
        const HRESULT compiled =
            compiler->CompileShader(compiler->GetFunctionByName(function.c_str()), "tx_1_0", 0, shader.Out(), messages.Out(), nullptr);
        EXPECT_EQ(compiled, D3D_OK) << (messages.Get() ? static_cast<const char*>(messages->GetBufferPointer()) : "");
        Com<ID3DXTextureShader> textureShader;
        EXPECT_EQ(D3DXCreateTextureShader(static_cast<const DWORD*>(shader->GetBufferPointer()), textureShader.Out()), D3D_OK);
        const UINT width = static_cast<UINT>(extent.x), height = static_cast<UINT>(extent.y);
        if (type == D3DXPT_TEXTURE3D) {
            IDirect3DVolumeTexture9* volume = nullptr;
            EXPECT_EQ(m_device->CreateVolumeTexture(width, height, static_cast<UINT>(extent.z), 1, 0, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_MANAGED, &volume, nullptr),
                      D3D_OK);
            EXPECT_EQ(D3DXFillVolumeTextureTX(volume, textureShader.Get()), D3D_OK);
            return Keep(volume);
        }
        if (Annotation(parameter, "ResourceType") == "3D") {
            IDirect3DCubeTexture9* cube = nullptr;
            EXPECT_EQ(m_device->CreateCubeTexture(width, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
            EXPECT_EQ(D3DXFillCubeTextureTX(cube, textureShader.Get()), D3D_OK);
            return Keep(cube);
        }
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        EXPECT_EQ(D3DXFillTextureTX(texture, textureShader.Get()), D3D_OK);
        return Keep(texture);
    }

    void GiveInputs() {
        D3DXEFFECT_DESC desc{};
        ASSERT_EQ(m_effect->GetDesc(&desc), D3D_OK);
        D3DXMATRIX identity{};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1;
        const std::pair<const char*, float> playerValues[] = {
            {"INPUT_TEXTURE_SIZE_X", static_cast<float>(kPictureSize)}, {"INPUT_TEXTURE_SIZE_Y", static_cast<float>(kPictureSize)},
            {"INPUT_TEXTURE_TEXEL_OFFSET_X", 1.0f / kPictureSize},      {"INPUT_TEXTURE_TEXEL_OFFSET_Y", 1.0f / kPictureSize},
            {"VIEWPORT_OFFSET_X", 1.0f / kSize},                        {"VIEWPORT_OFFSET_Y", 1.0f / kSize}};
        for (const auto& [name, value] : playerValues)
            if (m_effect->GetParameterByName(nullptr, name)) {
                ASSERT_EQ(m_effect->SetFloat(name, value), D3D_OK);
            }
        for (UINT i = 0; i < desc.Parameters; ++i) {
            const D3DXHANDLE parameter = m_effect->GetParameter(nullptr, i);
            D3DXPARAMETER_DESC p{};
            ASSERT_EQ(m_effect->GetParameterDesc(parameter, &p), D3D_OK);
            if ((p.Class == D3DXPC_MATRIX_ROWS || p.Class == D3DXPC_MATRIX_COLUMNS) && p.Semantic && *p.Semantic) {
                ASSERT_EQ(m_effect->SetMatrix(parameter, &identity), D3D_OK);
            }
            if (p.Type < D3DXPT_TEXTURE || p.Type > D3DXPT_TEXTURECUBE) continue;
            const std::string function = Annotation(parameter, "function");
            IDirect3DBaseTexture9* texture = nullptr;
            if (!function.empty())
                texture = Procedural(parameter, p.Type, function);
            else if (p.Type == D3DXPT_TEXTURECUBE || Annotation(parameter, "ResourceType") == "Cube")
                texture = Faces();
            else
                texture = Quarters();
            ASSERT_EQ(m_effect->SetTexture(parameter, texture), D3D_OK) << p.Name;
        }
    }

    Image Draw(const char* technique) {
        struct Vertex {
            float x, y, z;
            float nx, ny, nz;
            D3DCOLOR colour;
            float u, v;
            float tx, ty, tz;
            float bx, by, bz;
        };
        const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 1, 0, 0, 0, 1, 0},
                                {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 0, 1, 0, 0, 0, 1, 0},
                                {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1, 1, 0, 0, 0, 1, 0},
                                {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 1, 1, 0, 0, 0, 1, 0}};
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
            {0, 48, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
            D3DDECL_END(),
        };
        Com<IDirect3DVertexDeclaration9> declaration;
        EXPECT_EQ(m_device->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
        EXPECT_EQ(m_effect->SetTechnique(technique), D3D_OK) << technique;
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        EXPECT_EQ(m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE), D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        UINT passes = 0;
        EXPECT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
        for (UINT pass = 0; pass < passes; ++pass) {
            EXPECT_EQ(m_effect->BeginPass(pass), D3D_OK);
            EXPECT_EQ(m_device->SetVertexDeclaration(declaration.Get()), D3D_OK);
            EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
            EXPECT_EQ(m_effect->EndPass(), D3D_OK);
        }
        EXPECT_EQ(m_effect->End(), D3D_OK);
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBackBuffer();
    }

    FxTestInclude m_include;
    std::string m_source;
    std::string m_messages;
    Com<ID3DXEffect> m_effect;
    std::vector<Com<IDirect3DBaseTexture9>> m_textures;
};

TEST_P(FxCorpusPixelTest, EveryTechniqueDrawsItsPicture) {
    const CorpusCase& c = GetParam();
    ASSERT_TRUE(Create());
    EXPECT_EQ(m_messages, c.warnings);
    GiveInputs();
    D3DXEFFECT_DESC desc{};
    ASSERT_EQ(m_effect->GetDesc(&desc), D3D_OK);
    ASSERT_EQ(desc.Techniques, c.pictures.size()) << "every technique has its picture";
    for (const Picture& picture : c.pictures) {
        SCOPED_TRACE(picture.technique);
        const Image image = Draw(picture.technique);
        for (const Probe& probe : picture.probes)
            EXPECT_TRUE(ColorNear(image.At(probe.x, probe.y), probe.colour, 3)) << "at " << probe.x << ", " << probe.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FxCorpusPixelTest, ::testing::ValuesIn(kCorpus), [](const auto& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
});

// The marble's probes tell its volume of noise apart from a volume read
// that gives one value everywhere: for every value a texel can hold, some
// probe expects another colour.
TEST(FxCorpus, MarbleProbesCatchAVolumeOfOneValue) {
    const std::vector<Probe> probes = marble::Probes();
    EXPECT_GE(probes.size(), 40u);
    for (int value = 0; value <= 255; ++value) {
        const marble::Volume constant = [value](int, int, int) { return value / 255.0; };
        const bool caught = std::any_of(probes.begin(), probes.end(), [&](const Probe& probe) {
            return !ColorNear(marble::At(probe.x, probe.y, constant).colour, probe.colour, 3);
        });
        EXPECT_TRUE(caught) << "a volume of " << value;
    }
}

// The table and the folder stay in step: every effect file of the corpus
// has its case, and there are at least twenty.
TEST(FxCorpus, EveryFileOfTheFolderHasItsCase) {
    std::vector<std::string> files, cases;
    for (const auto& entry : std::filesystem::directory_iterator(GROPFEL_EFFECT_CORPUS))
        if (entry.path().extension() == ".fx") files.push_back(entry.path().filename().string());
    for (const CorpusCase& c : kCorpus) cases.push_back(c.file);
    std::sort(files.begin(), files.end());
    std::sort(cases.begin(), cases.end());
    EXPECT_EQ(files, cases);
    EXPECT_GE(files.size(), 20u);
}

}  // namespace
