#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GlCoreTestSupport.h"
#include "effects/BillBoard.h"
#include "effects/Plasma.h"
#include "resources/RenderTarget.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// The plasma's grid on the real device (GL on llvmpipe): its layout and
// index order, the bounds of its dimension, each coordinate function against
// a reference computed here in double precision, at the vertices and at
// pixels of a drawn frame whose input target holds a picture in which every
// texel shows its own coordinates.

namespace {

using Kabelwurm::Data::CKWString;
using vorlak::Plasma;

constexpr int kPlasmaWidth = 160;
constexpr int kPlasmaHeight = 100;
constexpr double kPi = 3.14159265358979323846;

struct Settings {
    const char* name;
    int type;
    float amplitude, frequency, phase, radius, time;
};

// Every function once, with values that move the picture well within the
// screen; the twirl twice, near and beyond the centre's radius.
const Settings kCases[] = {
    {"Default", Plasma::kDefault, 5.0f, 0.05f, 0.3f, 0.5f, 7.0f},
    {"Twirl", Plasma::kTwirl, 0.4f, 0.5f, 0.2f, 0.5f, 1.5f},
    {"Twirl, large", Plasma::kTwirl, 1.3f, 0.0f, 1.0f, 0.5f, 0.0f},
    {"Spiral", Plasma::kSpiral, 0.02f, 0.3f, 0.0f, 0.5f, 2.0f},
    {"Lituus Spiral", Plasma::kLituusSpiral, 30.0f, 0.1f, 0.0f, 0.5f, 3.0f},
    {"Sine", Plasma::kSine, 0.05f, 2.0f, 0.0f, 0.5f, 9.0f},
    {"Fish Eye", Plasma::kFishEye, 5.0f, 0.05f, 0.0f, 0.6f, 0.0f},
    {"Water", Plasma::kWater, 0.8f, 0.04f, 0.7f, 0.5f, 0.0f},
};

struct UV {
    double u, v;
};

// The texture coordinates of vertex (i, j) of an n × n grid over a picture
// of the size, the screen unless given.
UV Reference(const Settings& s, int n, int i, int j, int width = kPlasmaWidth, int height = kPlasmaHeight) {
    const int cw = width / (n - 1), ch = height / (n - 1);
    const int hw = width / 2, hh = height / 2;
    const double x0 = j * cw - hw, y0 = i * ch - hh;
    const double r = std::hypot(x0, y0);
    const double theta = std::atan2(x0, y0);
    const double a = s.amplitude, f = s.frequency, p = s.phase, t = s.time;
    // A point at radius rr and angle alpha about the centre; its sine part
    // goes to u about the half height, its cosine part to v about the half
    // width.
    auto polar = [&](double rr, double alpha) {
        return UV{(hh + std::trunc(rr * std::sin(alpha))) / width, (hw + std::trunc(rr * std::cos(alpha))) / height};
    };
    switch (s.type) {
        case Plasma::kDefault:
            return {(j * cw + std::trunc(a * std::cos(i * ch + f * t + p))) / width,
                    (i * ch + std::trunc(a * std::cos(j * cw + f * t + p))) / height};
        case Plasma::kTwirl: {
            double angle = a * std::sin(f * t + p);
            if (r > 0 && r < hw) angle *= hw / r;
            return {(hw + std::trunc(x0 * std::cos(angle) - y0 * std::sin(angle))) / width,
                    (hh + std::trunc(y0 * std::cos(angle) + x0 * std::sin(angle))) / height};
        }
        case Plasma::kSpiral: return polar(r, f * t + theta + a * r);
        case Plasma::kLituusSpiral: return polar(r, f * t + theta + (r > 0 ? a * a / (r * r) : 0.0));
        case Plasma::kSine: {
            const double u = static_cast<double>(j) / n;
            return {u, a * std::sin(u * f * 2 * kPi) + static_cast<double>(i * ch) / width};
        }
        case Plasma::kFishEye: return polar(r * r / (s.radius * width), theta);
        case Plasma::kWater: {
            const double q = r * f;
            return polar((q == 0 ? a : std::cos(p + q) * a / q) * r, theta);
        }
        default: return {-1, -1};
    }
}

// The pixels of a picture of the size, drawn by an n × n grid, whose red
// and green differ by more than 3 from the coordinates the reference gives
// there, interpolated over the pixel's triangle and clamped; the first
// three are reported. The device samples a pixel at its top-left corner
// (whole coordinates), where the grid's vertices lie too.
int WrongPixels(const std::vector<DWORD>& pixels, const Settings& s, int n, int width, int height) {
    const double cellWidth = static_cast<double>(width) / (n - 1), cellHeight = static_cast<double>(height) / (n - 1);
    int wrong = 0;
    for (int py = 3; py < height; py += 7)
        for (int px = 2; px < width; px += 9) {
            const double x = px / cellWidth, y = py / cellHeight;
            const int c = std::min(static_cast<int>(x), n - 2), r = std::min(static_cast<int>(y), n - 2);
            const double fx = x - c, fy = y - r;
            const UV p00 = Reference(s, n, r, c, width, height), p01 = Reference(s, n, r, c + 1, width, height),
                     p10 = Reference(s, n, r + 1, c, width, height), p11 = Reference(s, n, r + 1, c + 1, width, height);
            // The upper-right triangle (k, k + 1, k + n + 1) or the
            // lower-left one (k, k + n + 1, k + n).
            auto blend = [&](double a, double b, double d, double e) {
                return fx >= fy ? a + fx * (b - a) + fy * (e - b) : a + fx * (e - d) + fy * (d - a);
            };
            const double u = blend(p00.u, p01.u, p10.u, p11.u), v = blend(p00.v, p01.v, p10.v, p11.v);
            auto texel = [](double t) { return std::clamp(static_cast<int>(std::floor(t * 256)), 0, 255); };
            const DWORD pixel = pixels[static_cast<size_t>(py * width + px)];
            const int red = static_cast<int>(pixel >> 16 & 0xFF), green = static_cast<int>(pixel >> 8 & 0xFF);
            if (std::abs(red - texel(u)) > 3 || std::abs(green - texel(v)) > 3) {
                if (++wrong <= 3)
                    ADD_FAILURE() << "pixel " << px << "," << py << ": " << red << "," << green << " instead of "
                                  << texel(u) << "," << texel(v);
            }
        }
    return wrong;
}

void Configure(Plasma& plasma, const Settings& s) {
    plasma.SetType(s.type);
    plasma.m_fAmplitude = s.amplitude;
    plasma.m_fFrequency = s.frequency;
    plasma.m_fPhase = s.phase;
    plasma.m_fRadius = s.radius;
}

class PlasmaPixelTest : public GlCoreTest {
protected:
    PlasmaPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}
    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(kPlasmaWidth, kPlasmaHeight);
        m_core->m_fDisplayAspect = 1.6f;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiBackBufferWidth, UINT{kPlasmaWidth});
        ASSERT_EQ(m_core->m_uiBackBufferHeight, UINT{kPlasmaHeight});
    }
    void TearDown() override {
        auto* textures = vorlak::TextureManager::GetInstance()->GetRessources();
        std::vector<CKWString> names;
        for (auto entry = textures->Begin(); entry != textures->End(); ++entry) names.push_back(entry->key);
        for (const CKWString& name : names) vorlak::TextureManager::GetInstance()->Remove(name);
        GlCoreTest::TearDown();
    }

    // A 256 × 256 texture of the texture manager whose texel (x, y) is the
    // function's value there.
    template <class F>
    vorlak::ITexture* FilledTexture(const char* name, F texel) {
        auto* manager = vorlak::TextureManager::GetInstance();
        EXPECT_TRUE(manager->CreateTexture(name, 256, 256));
        auto* texture = dynamic_cast<vorlak::ITexture*>(manager->Get(name));
        if (texture == nullptr) return nullptr;
        auto* d3dTexture = static_cast<IDirect3DTexture9*>(texture->GetD3DTexture());
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(d3dTexture->LockRect(0, &locked, nullptr, 0), S_OK);
        for (DWORD y = 0; y < 256; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (DWORD x = 0; x < 256; ++x) row[x] = texel(x, y);
        }
        d3dTexture->UnlockRect(0);
        texture->SetMinFilter(D3DTEXF_POINT);
        texture->SetMagFilter(D3DTEXF_POINT);
        return texture;
    }

    // Texel (x, y) is red x, green y.
    vorlak::ITexture* CoordinateTexture() {
        return FilledTexture("coordinates", [](DWORD x, DWORD y) { return 0xFF000000 | x << 16 | y << 8; });
    }
};

// Dimension 11 over 160 × 100: cells of 16 × 10 pixels, 121 vertices from
// the top-left corner to the bottom-right one, two triangles a cell.
TEST_F(PlasmaPixelTest, TheGridCoversTheScreenInCellsOfTwoTriangles) {
    Plasma plasma;
    EXPECT_EQ(plasma.GetDimension(), 11);
    EXPECT_EQ(plasma.GetCellWidth(), 16);
    EXPECT_EQ(plasma.GetCellHeight(), 10);
    EXPECT_EQ(plasma.GetVertexCount(), 121u);
    EXPECT_EQ(plasma.GetIndexCount(), 600);
    ASSERT_NE(plasma.GetVertexBuffer(), nullptr);
    ASSERT_NE(plasma.GetIndexBuffer(), nullptr);
    const std::vector<Plasma::Vertex>& vertices = plasma.GetVertices();
    ASSERT_EQ(vertices.size(), 121u);
    for (int i : {0, 4, 10})
        for (int j : {0, 7, 10}) {
            const Plasma::Vertex& vertex = vertices[static_cast<size_t>(i * 11 + j)];
            EXPECT_FLOAT_EQ(vertex.x, 16.0f * static_cast<float>(j));
            EXPECT_FLOAT_EQ(vertex.y, 10.0f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(vertex.rhw, 1.0f);
            EXPECT_EQ(vertex.colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(vertex.u, static_cast<float>(j) / 11.0f);
            EXPECT_FLOAT_EQ(vertex.v, static_cast<float>(i) / 11.0f);
        }
    const std::vector<uint16_t>& indices = plasma.GetIndices();
    ASSERT_EQ(indices.size(), 600u);
    // The first cell, and the cell of row 3, column 5 (top-left vertex 38).
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6), (std::vector<uint16_t>{0, 1, 12, 0, 12, 11}));
    const size_t cell = (3 * 10 + 5) * 6;
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + cell, indices.begin() + cell + 6),
              (std::vector<uint16_t>{38, 39, 50, 38, 50, 49}));
}

// The dimension stays within 3 to 91 whatever it is given; the grid is
// rebuilt with it.
TEST_F(PlasmaPixelTest, TheDimensionIsKeptWithinItsBounds) {
    struct Case {
        int requested, kept;
    };
    const Case cases[] = {{3, 3}, {21, 21}, {91, 91}, {2, 3}, {1, 3}, {0, 3}, {-7, 3}, {92, 91}, {100000, 91}};
    Plasma plasma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        plasma.SetDimension(c.requested);
        EXPECT_EQ(plasma.GetDimension(), c.kept);
        EXPECT_EQ(plasma.GetVertexCount(), static_cast<uint32_t>(c.kept * c.kept));
        EXPECT_EQ(plasma.GetVertices().size(), static_cast<size_t>(c.kept * c.kept));
        EXPECT_EQ(plasma.GetIndexCount(), 6 * (c.kept - 1) * (c.kept - 1));
        EXPECT_EQ(plasma.GetCellWidth(), kPlasmaWidth / (c.kept - 1));
        EXPECT_NE(plasma.GetVertexBuffer(), nullptr);
        EXPECT_NE(plasma.GetIndexBuffer(), nullptr);
        const uint16_t highest = *std::max_element(plasma.GetIndices().begin(), plasma.GetIndices().end());
        EXPECT_EQ(highest, c.kept * c.kept - 1);
    }
}

// Each function at every vertex of grids of two sizes, within the pixel
// that the truncation may round differently in float.
TEST_F(PlasmaPixelTest, EachFunctionMovesTheVerticesAsTheReference) {
    for (int n : {11, 21})
        for (const Settings& s : kCases) {
            SCOPED_TRACE(std::string(s.name) + ", n = " + std::to_string(n));
            Plasma plasma;
            plasma.SetDimension(n);
            Configure(plasma, s);
            plasma.UpdateTexCoords(s.time);
            const std::vector<Plasma::Vertex>& vertices = plasma.GetVertices();
            ASSERT_EQ(vertices.size(), static_cast<size_t>(n * n));
            int wrong = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const UV want = Reference(s, n, i, j);
                    const Plasma::Vertex& got = vertices[static_cast<size_t>(i * n + j)];
                    if (std::abs(got.u - want.u) > 1.01 / kPlasmaWidth ||
                        std::abs(got.v - want.v) > 1.01 / kPlasmaHeight) {
                        if (++wrong <= 3)
                            ADD_FAILURE() << "vertex " << i << "," << j << ": " << got.u << "," << got.v
                                          << " instead of " << want.u << "," << want.v;
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
}

// A type outside the list leaves the coordinates as they were.
TEST_F(PlasmaPixelTest, AnUnknownTypeLeavesTheCoordinates) {
    for (int type : {-1, 7, 1000}) {
        SCOPED_TRACE(type);
        Plasma plasma;
        Configure(plasma, kCases[1]);
        plasma.UpdateTexCoords(2.0f);
        const std::vector<Plasma::Vertex> before = plasma.GetVertices();
        plasma.SetType(type);
        plasma.UpdateTexCoords(5.0f);
        ASSERT_EQ(plasma.GetVertices().size(), before.size());
        EXPECT_EQ(std::memcmp(plasma.GetVertices().data(), before.data(), before.size() * sizeof(Plasma::Vertex)), 0);
    }
}

// The drawn frame: the input target holds the coordinate picture, so each
// pixel's red and green show the texture coordinates the grid gave it; they
// match the reference interpolated over the pixel's triangle, clamped.
// Without an input, nothing is drawn.
TEST_F(PlasmaPixelTest, EachFunctionDrawsTheInputWhereTheReferenceSamplesIt) {
    vorlak::ITexture* coordinates = CoordinateTexture();
    ASSERT_NE(coordinates, nullptr);
    vorlak::RenderTarget target("plasma input", 256, 256, false, false);
    ASSERT_GE(target.GetSlot(), 0);
    vorlak::Overlay source;
    source.SetTexture(coordinates);
    source.m_bAlphaBlend = false;
    static_cast<vorlak::IAbstractRenderable&>(source).SetRenderTarget(&target);

    {
        Plasma idle;
        const std::vector<DWORD> pixels = Frame([&] { idle.Render(1.0f); });
        ASSERT_EQ(pixels.size(), size_t{kPlasmaWidth} * kPlasmaHeight);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF000000u), kPlasmaWidth * kPlasmaHeight);
    }

    for (const Settings& s : kCases) {
        SCOPED_TRACE(s.name);
        Plasma plasma;
        Configure(plasma, s);
        plasma.SetInput(&target);
        const std::vector<DWORD> pixels = Frame([&] {
            source.Render(0.0f);
            plasma.Render(s.time);
        });
        ASSERT_EQ(pixels.size(), size_t{kPlasmaWidth} * kPlasmaHeight);
        EXPECT_EQ(WrongPixels(pixels, s, 11, kPlasmaWidth, kPlasmaHeight), 0);
    }
}

// Drawn into a render target of another size and shape than the back
// buffer, the grid covers the target and each function maps the target's
// pixels as it maps a screen of the target's size; back on the screen, the
// grid covers the screen again.
TEST_F(PlasmaPixelTest, IntoARenderTargetTheGridAndItsFunctionsFollowTheTarget) {
    vorlak::ITexture* coordinates = CoordinateTexture();
    ASSERT_NE(coordinates, nullptr);
    vorlak::RenderTarget target("plasma input", 256, 256, false, false);
    vorlak::Overlay source;
    source.SetTexture(coordinates);
    source.m_bAlphaBlend = false;
    static_cast<vorlak::IAbstractRenderable&>(source).SetRenderTarget(&target);
    constexpr int kTargetWidth = 96, kTargetHeight = 128;
    vorlak::RenderTarget output("plasma output", kTargetWidth, kTargetHeight, false, false);
    ASSERT_GE(output.GetSlot(), 0);
    for (const Settings& s : {kCases[0], kCases[3], kCases[6]}) {
        SCOPED_TRACE(s.name);
        Plasma plasma;
        Configure(plasma, s);
        plasma.SetInput(&target);
        static_cast<vorlak::IAbstractRenderable&>(plasma).SetRenderTarget(&output);
        EXPECT_EQ(plasma.GetCellWidth(), kTargetWidth / 10);
        EXPECT_EQ(plasma.GetCellHeight(), kTargetHeight / 10);
        Frame([&] {
            source.Render(0.0f);
            plasma.Render(s.time);
        });
        auto* texture = dynamic_cast<IDirect3DTexture9*>(output.GetTexture()->GetD3DTexture());
        ASSERT_NE(texture, nullptr);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), S_OK);
        const std::vector<DWORD> pixels = ReadSurface(m_core->m_pDevice, level);
        level->Release();
        ASSERT_EQ(pixels.size(), size_t{kTargetWidth} * kTargetHeight);
        EXPECT_EQ(WrongPixels(pixels, s, 11, kTargetWidth, kTargetHeight), 0);

        static_cast<vorlak::IAbstractRenderable&>(plasma).SetRenderTarget(nullptr);
        EXPECT_EQ(plasma.GetCellWidth(), kPlasmaWidth / 10);
        const std::vector<DWORD> screen = Frame([&] {
            source.Render(0.0f);
            plasma.Render(s.time);
        });
        ASSERT_EQ(screen.size(), size_t{kPlasmaWidth} * kPlasmaHeight);
        EXPECT_EQ(WrongPixels(screen, s, 11, kPlasmaWidth, kPlasmaHeight), 0);
    }
}

// With "Alpha Enable" on, the picture blends over what was drawn before:
// its source factor (source alpha) weighs the input's colour, whose alpha
// is the input's, and its destination factor (the inverse) the colour
// beneath.
TEST_F(PlasmaPixelTest, WithAlphaOnThePictureBlendsOverWhatIsDrawn) {
    constexpr D3DCOLOR kPicture = 0xC0FF8040, kBeneath = 0xFF0040FF;
    vorlak::ITexture* picture = FilledTexture("picture", [](DWORD, DWORD) { return kPicture; });
    vorlak::ITexture* beneath = FilledTexture("beneath", [](DWORD, DWORD) { return kBeneath; });
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(beneath, nullptr);
    vorlak::RenderTarget target("plasma input", 256, 256, false, false);
    vorlak::Overlay source, backdrop;
    source.SetTexture(picture);
    source.m_bAlphaBlend = false;
    static_cast<vorlak::IAbstractRenderable&>(source).SetRenderTarget(&target);
    backdrop.SetTexture(beneath);
    backdrop.m_bAlphaBlend = false;
    Plasma plasma;
    plasma.SetInput(&target);
    plasma.SetAlphaEnable(true);
    const std::vector<DWORD> pixels = Frame([&] {
        source.Render(0.0f);
        backdrop.Render(0.0f);
        plasma.Render(1.0f);
    });
    ASSERT_EQ(pixels.size(), size_t{kPlasmaWidth} * kPlasmaHeight);
    const double alpha = (kPicture >> 24) / 255.0;
    int wrong = 0;
    for (const DWORD pixel : pixels)
        for (int shift : {16, 8, 0}) {
            const double expected = alpha * (kPicture >> shift & 0xFF) + (1 - alpha) * (kBeneath >> shift & 0xFF);
            if (std::abs(static_cast<double>(pixel >> shift & 0xFF) - expected) > 2 && ++wrong <= 3)
                ADD_FAILURE() << std::hex << pixel << " instead of a blend of " << kPicture << " over " << kBeneath;
        }
    EXPECT_EQ(wrong, 0);
}

// Drawn, the grid's buffers are what the Core has bound; rebuilt, the Core
// holds neither of the released buffers (a new buffer at a released address
// would otherwise be taken as bound already), and the next frame draws with
// the new grid.
TEST_F(PlasmaPixelTest, RebuildingTheGridLetsTheCoreForgetItsBuffers) {
    vorlak::ITexture* coordinates = CoordinateTexture();
    ASSERT_NE(coordinates, nullptr);
    vorlak::RenderTarget target("plasma input", 256, 256, false, false);
    vorlak::Overlay source;
    source.SetTexture(coordinates);
    static_cast<vorlak::IAbstractRenderable&>(source).SetRenderTarget(&target);
    Plasma plasma;
    plasma.SetInput(&target);
    Configure(plasma, kCases[0]);
    Frame([&] {
        source.Render(0.0f);
        plasma.Render(1.0f);
    });
    EXPECT_EQ(m_core->m_pAppliedIndices, plasma.GetIndexBuffer());
    EXPECT_EQ(m_core->m_pAppliedVertexBuffers[0], plasma.GetVertexBuffer());
    plasma.SetDimension(5);
    EXPECT_EQ(m_core->m_pAppliedIndices, nullptr);
    EXPECT_EQ(m_core->m_pCurrentIndices, nullptr);
    EXPECT_EQ(m_core->m_pAppliedVertexBuffers[0], nullptr);
    EXPECT_EQ(m_core->m_pCurrentVertexBuffers[0], nullptr);

    const std::vector<DWORD> pixels = Frame([&] {
        source.Render(0.0f);
        plasma.Render(1.0f);
    });
    ASSERT_EQ(pixels.size(), size_t{kPlasmaWidth} * kPlasmaHeight);
    EXPECT_EQ(m_core->m_pAppliedIndices, plasma.GetIndexBuffer());
    // The grid covers the frame to its bottom-right pixel.
    EXPECT_NE(pixels[static_cast<size_t>(kPlasmaWidth * kPlasmaHeight - 1)] & 0xFFFFFF, 0u);
}

}  // namespace
