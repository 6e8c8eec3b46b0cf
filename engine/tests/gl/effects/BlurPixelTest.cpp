#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GlCoreTestSupport.h"
#include "effects/BillBoard.h"
#include "effects/Blur.h"
#include "effects/Feedback.h"
#include "effects/HWBlur.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderManager.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// The feedback trail, the directional blur and the convolution blur on the
// real device (GL on llvmpipe), each against a reference computed here: the
// trail's fading over frames, the directional blur's copies along their
// direction, and the separable blur's taps at every pixel.

namespace {

using Kabelwurm::Data::CKWString;

int Channel(DWORD pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }

// A picture of floats per channel (red, green, blue), row 0 on top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<double, 3>> texels;
    std::array<double, 3>& At(int x, int y) { return texels[static_cast<size_t>(y * width + x)]; }
    const std::array<double, 3>& At(int x, int y) const { return texels[static_cast<size_t>(y * width + x)]; }
};

class BlurPixelTest : public GlCoreTest {
protected:
    BlurPixelTest() : GlCoreTest(vorlak::Core::Instance()) {}
    void Start(UINT width, UINT height) {
        ChooseSettings(width, height);
        m_core->m_fDisplayAspect = static_cast<float>(width) / static_cast<float>(height);
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiBackBufferWidth, width);
        ASSERT_EQ(m_core->m_uiBackBufferHeight, height);
        vorlak::ShaderManager::Instance()->CreateAllShaders();
    }
    void TearDown() override {
        vorlak::ShaderManager::Instance()->DestroyAll();
        auto* textures = vorlak::TextureManager::GetInstance()->GetRessources();
        std::vector<CKWString> names;
        for (auto entry = textures->Begin(); entry != textures->End(); ++entry) names.push_back(entry->key);
        for (const CKWString& name : names) vorlak::TextureManager::GetInstance()->Remove(name);
        GlCoreTest::TearDown();
    }

    // A texture of the given size whose texels are the function's colours,
    // sampled as they are.
    vorlak::ITexture* PictureTexture(const char* name, UINT width, UINT height, const std::function<DWORD(UINT, UINT)>& f) {
        auto* manager = vorlak::TextureManager::GetInstance();
        EXPECT_TRUE(manager->CreateTexture(name, width, height));
        auto* texture = dynamic_cast<vorlak::ITexture*>(manager->Get(name));
        if (texture == nullptr) return nullptr;
        auto* d3dTexture = static_cast<IDirect3DTexture9*>(texture->GetD3DTexture());
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(d3dTexture->LockRect(0, &locked, nullptr, 0), S_OK);
        for (UINT y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < width; ++x) row[x] = f(x, y);
        }
        d3dTexture->UnlockRect(0);
        texture->SetMinFilter(D3DTEXF_POINT);
        texture->SetMagFilter(D3DTEXF_POINT);
        return texture;
    }

    // Draws the texture over the whole target, texel for pixel.
    static void Paint(vorlak::ITexture* texture, vorlak::RenderTarget& target) {
        vorlak::Overlay source;
        source.SetTexture(texture);
        source.m_bAlphaBlend = false;
        static_cast<vorlak::IAbstractRenderable&>(source).SetRenderTarget(&target);
        source.Render(0.0f);
    }

    std::vector<DWORD> ReadTarget(vorlak::RenderTarget& target) {
        auto* texture = dynamic_cast<IDirect3DTexture9*>(target.GetTexture()->GetD3DTexture());
        IDirect3DSurface9* level = nullptr;
        if (texture == nullptr || FAILED(texture->GetSurfaceLevel(0, &level))) return {};
        std::vector<DWORD> pixels = ReadSurface(m_core->m_pDevice, level);
        level->Release();
        return pixels;
    }
};

// ---------------------------------------------------------------- feedback

constexpr int kSide = vorlak::Feedback::kSize;
// The back buffer has the picture's aspect, so that the viewport fills it.
constexpr int kOutputHeight = kSide * 10 / 16;

// Each frame the input is cleared to a colour; the trail keeps the previous
// result at opacity alpha² (the vertex alpha taken twice) over it, and the
// output's viewport shows the combined input. The first frame, and the
// first after the input changes, show the input unchanged.
TEST_F(BlurPixelTest, TheFeedbackFadesThePreviousFramesIntoTheInput) {
    Start(kSide, kOutputHeight);
    vorlak::RenderTarget input("feedback input", kSide, kSide, false, false);
    vorlak::RenderTarget other("other input", kSide, kSide, false, false);
    ASSERT_GE(input.GetSlot(), 0);
    vorlak::Feedback feedback;
    feedback.SetAlphaStep(0.5f, false);
    const double alpha = std::pow(127.0 / 255.0, 2.0);
    feedback.SetInput(&input);

    const DWORD colours[] = {0xFFC80000, 0xFF006400, 0xFF000000, 0xFF0000F0};
    std::array<double, 3> history{};
    for (size_t frame = 0; frame < std::size(colours); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const DWORD colour = colours[frame];
        const std::vector<DWORD> output = Frame([&] {
            input.SetClearColor(colour);
            input.Set(true);
            feedback.Render(0.0f);
        });
        for (int c = 0; c < 3; ++c) {
            const double drawn = Channel(colour, 16 - 8 * c);
            history[static_cast<size_t>(c)] =
                frame == 0 ? drawn : std::round(alpha * history[static_cast<size_t>(c)] + (1.0 - alpha) * drawn);
        }
        const std::vector<DWORD> combined = ReadTarget(input);
        const std::vector<DWORD> kept = ReadTarget(*feedback.GetScratchTarget());
        ASSERT_EQ(combined.size(), size_t{kSide} * kSide);
        ASSERT_EQ(output.size(), size_t{kSide} * kOutputHeight);
        ASSERT_EQ(kept.size(), combined.size());
        for (const int at : {0, kSide * 200 + 300, kSide * kSide - 1}) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(Channel(combined[static_cast<size_t>(at)], 16 - 8 * c), history[static_cast<size_t>(c)], 2)
                    << "channel " << c << " at " << at;
            // The output shows the input over its whole viewport.
            const size_t shown = static_cast<size_t>(at) % output.size();
            EXPECT_EQ(output[shown] & 0xFFFFFF, combined[static_cast<size_t>(at)] & 0xFFFFFF) << shown;
            EXPECT_EQ(kept[static_cast<size_t>(at)] & 0xFFFFFF, combined[static_cast<size_t>(at)] & 0xFFFFFF);
        }
    }

    // Another input: no trace of the old history in its first frame.
    feedback.SetInput(&other);
    Frame([&] {
        other.SetClearColor(0xFF102030);
        other.Set(true);
        feedback.Render(0.0f);
    });
    const std::vector<DWORD> fresh = ReadTarget(other);
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh[1000] & 0xFFFFFF, 0x102030u);

    // Without an input nothing is drawn.
    vorlak::Feedback idle;
    const std::vector<DWORD> nothing = Frame([&] { idle.Render(0.0f); });
    ASSERT_FALSE(nothing.empty());
    EXPECT_EQ(std::count(nothing.begin(), nothing.end(), 0xFF000000u), kSide * kOutputHeight);
}

// The history's colour packs the opacity held to 0 to 1; a value that is
// not a number gives 0.
TEST(FeedbackColour, TheOpacityIsHeldToZeroToOne) {
    struct Case {
        float alpha;
        DWORD packed;
    };
    const Case cases[] = {{0.5f, 0x7FFFFFFF},  {1.0f, 0xFFFFFFFF}, {0.0f, 0x00FFFFFF}, {7.0f, 0xFFFFFFFF},
                          {-0.5f, 0x00FFFFFF}, {std::nanf(""), 0x00FFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(vorlak::WhiteWithAlpha(c.alpha), c.packed) << c.alpha;
}

// An alpha step of 1 keeps the history over the whole square; 0 lets only
// the input show.
TEST_F(BlurPixelTest, TheFeedbacksAlphaStepBoundsGiveTheHistoryOrTheInput) {
    Start(kSide, kOutputHeight);
    vorlak::RenderTarget input("feedback input", kSide, kSide, false, false);
    struct Case {
        float alpha;
        DWORD second;
    };
    for (const Case c : {Case{1.0f, 0x00C80000u}, Case{0.0f, 0x000000F0u}}) {
        SCOPED_TRACE(c.alpha);
        vorlak::Feedback feedback;
        feedback.SetAlphaStep(c.alpha, false);
        feedback.SetInput(&input);
        for (DWORD colour : {0xFFC80000u, 0xFF0000F0u})
            Frame([&] {
                input.SetClearColor(colour);
                input.Set(true);
                feedback.Render(0.0f);
            });
        const std::vector<DWORD> combined = ReadTarget(input);
        ASSERT_EQ(combined.size(), size_t{kSide} * kSide);
        EXPECT_EQ(combined[12345] & 0xFFFFFF, c.second);
    }
}

// With the zoom on, the history is drawn from the texture rectangle inset by
// the zoom step on each edge: magnified about the centre.
TEST_F(BlurPixelTest, TheZoomTrailMagnifiesTheHistoryAboutTheCentre) {
    Start(kSide, kOutputHeight);
    vorlak::ITexture* coordinates =
        PictureTexture("coordinates", 256, 256, [](UINT x, UINT y) { return 0xFF000000 | x << 16 | y << 8; });
    ASSERT_NE(coordinates, nullptr);
    vorlak::RenderTarget input("feedback input", kSide, kSide, false, false);
    vorlak::Feedback feedback;
    constexpr float z = 0.1f;
    feedback.SetZoomStep(z);
    feedback.SetAlphaStep(1.0f, true);
    feedback.m_bZoomEnabled = true;
    feedback.SetInput(&input);
    Frame([&] {
        Paint(coordinates, input);
        feedback.Render(0.0f);
    });
    Frame([&] {
        input.SetClearColor(0xFF000000);
        input.Set(true);
        feedback.Render(0.0f);
    });
    const std::vector<DWORD> combined = ReadTarget(input);
    ASSERT_EQ(combined.size(), size_t{kSide} * kSide);
    int wrong = 0;
    for (int y = 17; y < kSide; y += 61)
        for (int x = 5; x < kSide; x += 47) {
            // The history pixel the zoom quad samples, and the coordinate
            // texel that painted it.
            const auto source = [&](int p) {
                const double u = z + (1.0 - 2.0 * z) * (p + 0.5) / kSide;
                return std::floor(u * kSide) / 2.0;
            };
            const DWORD pixel = combined[static_cast<size_t>(y * kSide + x)];
            if (std::abs(Channel(pixel, 16) - source(x)) > 1.5 || std::abs(Channel(pixel, 8) - source(y)) > 1.5)
                if (++wrong <= 3)
                    ADD_FAILURE() << x << "," << y << ": " << Channel(pixel, 16) << "," << Channel(pixel, 8)
                                  << " instead of " << source(x) << "," << source(y);
        }
    EXPECT_EQ(wrong, 0);
}

// An input of another size and shape than the private target: the history
// covers the whole input, so with an alpha step of 1 the second frame shows
// the first frame's picture at every pixel, through the plain quad and the
// zoom quad (without inset) alike, also when the alpha step is set again
// between the frames, as a controller does.
TEST_F(BlurPixelTest, TheHistoryCoversAnInputOfAnySize) {
    Start(kSide, kOutputHeight);
    vorlak::ITexture* coordinates =
        PictureTexture("coordinates", 256, 256, [](UINT x, UINT y) { return 0xFF000000 | x << 16 | y << 8; });
    ASSERT_NE(coordinates, nullptr);
    constexpr int kInputWidth = 256, kInputHeight = 160;
    vorlak::RenderTarget input("feedback input", kInputWidth, kInputHeight, false, false);
    for (const bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "zoom quad" : "plain quad");
        vorlak::Feedback feedback;
        feedback.SetZoomStep(0.0f);
        feedback.SetAlphaStep(1.0f, zoom);
        feedback.m_bZoomEnabled = zoom;
        feedback.SetInput(&input);
        Frame([&] {
            Paint(coordinates, input);
            feedback.Render(0.0f);
        });
        const std::vector<DWORD> first = ReadTarget(input);
        feedback.SetAlphaStep(1.0f, zoom);
        Frame([&] {
            input.SetClearColor(0xFF000000);
            input.Set(true);
            feedback.Render(0.0f);
        });
        const std::vector<DWORD> second = ReadTarget(input);
        ASSERT_EQ(first.size(), size_t{kInputWidth} * kInputHeight);
        ASSERT_EQ(second.size(), first.size());
        int wrong = 0;
        for (size_t at = 0; at < first.size(); at += 37)
            for (const int shift : {16, 8})
                if (std::abs(Channel(second[at], shift) - Channel(first[at], shift)) > 2 && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << at % kInputWidth << "," << at / kInputWidth << ": " << std::hex
                                  << second[at] << " instead of " << first[at];
        EXPECT_EQ(wrong, 0);
    }
}

// ---------------------------------------------------------- directional blur

constexpr int kBlurWidth = 160;
constexpr int kBlurHeight = 100;

// The input holds a picture whose red is the texel's column and green its
// row, so that linear filtering gives the sampled coordinate itself. Each
// copy k samples the rectangle inset by k × step on its shrinking edges and
// is blended over the copies before with alpha 255 − k × 255 / passes.
TEST_F(BlurPixelTest, TheDirectionalBlurDrawsItsCopiesAlongItsDirection) {
    Start(kBlurWidth, kBlurHeight);
    vorlak::ITexture* coordinates =
        PictureTexture("coordinates", 256, 256, [](UINT x, UINT y) { return 0xFF000000 | x << 16 | y << 8; });
    ASSERT_NE(coordinates, nullptr);
    vorlak::RenderTarget input("blur input", 256, 256, false, false);
    struct Case {
        const char* name;
        int type;
        bool shrinkU, shrinkV;
    };
    const Case cases[] = {{"radial", vorlak::Blur::kRadial, true, true},
                          {"vertical", vorlak::Blur::kVertical, false, true},
                          {"horizontal", vorlak::Blur::kHorizontal, true, false}};
    constexpr int passes = 10;
    constexpr float step = 0.02f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorlak::Blur blur;
        blur.SetInput(&input);
        blur.SetupSamples(c.type, static_cast<float>(passes), step);
        const std::vector<DWORD> pixels = Frame([&] {
            Paint(coordinates, input);
            blur.Render(0.0f);
        });
        ASSERT_EQ(pixels.size(), size_t{kBlurWidth} * kBlurHeight);
        int wrong = 0;
        for (int y = kBlurHeight / 8; y < kBlurHeight * 7 / 8; y += 7)
            for (int x = kBlurWidth / 8; x < kBlurWidth * 7 / 8; x += 9) {
                double red = 0.0, green = 0.0;
                for (int k = 0; k < passes; ++k) {
                    const double lo = k * static_cast<double>(step), hi = 1.0 - lo;
                    const double u = c.shrinkU ? lo + (hi - lo) * (x + 0.5) / kBlurWidth : (x + 0.5) / kBlurWidth;
                    const double v = c.shrinkV ? lo + (hi - lo) * (y + 0.5) / kBlurHeight : (y + 0.5) / kBlurHeight;
                    const double a = std::trunc(255.0 - k * 255.0 / passes) / 255.0;
                    red = std::round(a * (u * 256.0 - 0.5) + (1.0 - a) * red);
                    green = std::round(a * (v * 256.0 - 0.5) + (1.0 - a) * green);
                }
                const DWORD pixel = pixels[static_cast<size_t>(y * kBlurWidth + x)];
                if (std::abs(Channel(pixel, 16) - red) > 3 || std::abs(Channel(pixel, 8) - green) > 3)
                    if (++wrong <= 3)
                        ADD_FAILURE() << x << "," << y << ": " << Channel(pixel, 16) << "," << Channel(pixel, 8)
                                      << " instead of " << red << "," << green;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The reflexive radial type draws each copy over the picture the copies
// before made: after every copy but the last, the output is copied into
// the input, so each copy samples the blended picture, alpha included. On
// the coordinate ramp every picture stays linear, c0 + c1 × p at pixel p,
// which the reference follows copy by copy.
TEST_F(BlurPixelTest, TheReflexiveBlurFeedsEachCopyIntoTheNext) {
    Start(kBlurWidth, kBlurHeight);
    vorlak::ITexture* coordinates =
        PictureTexture("coordinates", 256, 256, [](UINT x, UINT y) { return 0xFF000000 | x << 16 | y << 8; });
    ASSERT_NE(coordinates, nullptr);
    vorlak::RenderTarget input("blur input", 256, 256, false, false);
    vorlak::RenderTarget output("blur output", 256, 256, false, false);
    vorlak::Blur blur;
    blur.SetInput(&input);
    static_cast<vorlak::IAbstractRenderable&>(blur).SetRenderTarget(&output);
    constexpr int passes = 5;
    constexpr double step = 0.2;
    blur.SetupSamples(vorlak::Blur::kReflexiveRadial, static_cast<float>(passes), static_cast<float>(step));
    Frame([&] {
        Paint(coordinates, input);
        blur.Render(0.0f);
    });
    const std::vector<DWORD> pixels = ReadTarget(output);
    ASSERT_EQ(pixels.size(), 256u * 256u);

    // Copy k samples texel (lo × 256 − 0.5) + (1 − 2 lo)(p + 0.5) at pixel
    // p; the first copy is the picture itself, opaque.
    double c0 = 0.0, c1 = 1.0, alpha = 1.0;
    for (int k = 1; k < passes; ++k) {
        const double lo = k * step;
        const double offset = lo * 256.0 - 0.5 + (1.0 - 2.0 * lo) * 0.5, scale = 1.0 - 2.0 * lo;
        const double a = std::trunc(255.0 - k * 255.0 / passes) / 255.0 * alpha;
        const double s0 = c0 + c1 * offset, s1 = c1 * scale;
        c0 = a * s0 + (1.0 - a) * c0;
        c1 = a * s1 + (1.0 - a) * c1;
        alpha = a * a + (1.0 - a) * alpha;
    }
    int wrong = 0;
    for (int y = 40; y < 216; y += 23)
        for (int x = 40; x < 216; x += 19) {
            const double red = c0 + c1 * x, green = c0 + c1 * y;
            const DWORD pixel = pixels[static_cast<size_t>(y * 256 + x)];
            if ((std::abs(Channel(pixel, 16) - red) > 3 || std::abs(Channel(pixel, 8) - green) > 3) && ++wrong <= 3)
                ADD_FAILURE() << x << "," << y << ": " << Channel(pixel, 16) << "," << Channel(pixel, 8)
                              << " instead of " << red << "," << green;
        }
    EXPECT_EQ(wrong, 0);
}

// The pass count is held to 200 and truncated for the upload; a type
// outside the four changes no copy; passes 0 draw nothing.
TEST_F(BlurPixelTest, TheDirectionalBlursPassesAndTypeAreBounded) {
    Start(kBlurWidth, kBlurHeight);
    vorlak::Blur blur;
    blur.SetupSamples(vorlak::Blur::kRadial, 250.0f, 0.001f);
    EXPECT_EQ(blur.GetPasses(), 200.0f);
    const std::vector<vorlak::Blur::Vertex>& vertices = blur.GetVertices();
    ASSERT_EQ(vertices.size(), 200u * 6u);
    EXPECT_EQ(vertices[0].colour >> 24, 255u);
    EXPECT_EQ(vertices[199 * 6].colour >> 24, static_cast<DWORD>(255.0f - 199.0f * 255.0f / 200.0f));
    EXPECT_FLOAT_EQ(vertices[199 * 6].u, 0.199f);

    const std::vector<vorlak::Blur::Vertex> before = vertices;
    blur.SetupSamples(7, 5.0f, 0.1f);
    EXPECT_EQ(blur.GetType(), 7);
    EXPECT_EQ(std::memcmp(before.data(), blur.GetVertices().data(), before.size() * sizeof(vorlak::Blur::Vertex)), 0);

    vorlak::RenderTarget input("blur input", 64, 64, false, false);
    input.SetClearColor(0xFFFFFFFF);
    blur.SetInput(&input);
    blur.SetupSamples(vorlak::Blur::kRadial, 0.0f, 0.1f);
    const std::vector<DWORD> pixels = Frame([&] {
        input.Set(true);
        vorlak::RestoreRenderTarget(false);
        blur.Render(0.0f);
    });
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF000000u), kBlurWidth * kBlurHeight);

    vorlak::Blur unset;
    EXPECT_THROW(unset.Render(0.0f), Kabelwurm::Data::CKWException);
}

// A new output target lays the quads out over it and keeps the copies last
// prepared: still fading, still inset.
TEST_F(BlurPixelTest, ANewOutputTargetKeepsThePreparedCopies) {
    Start(kBlurWidth, kBlurHeight);
    vorlak::Blur blur;
    blur.SetupSamples(vorlak::Blur::kHorizontal, 4.0f, 0.05f);
    vorlak::RenderTarget output("blur output", 64, 32, false, false);
    static_cast<vorlak::IAbstractRenderable&>(blur).SetRenderTarget(&output);
    const std::vector<vorlak::Blur::Vertex>& vertices = blur.GetVertices();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const vorlak::Blur::Vertex& topLeft = vertices[static_cast<size_t>(k) * 6];
        const vorlak::Blur::Vertex& bottomRight = vertices[static_cast<size_t>(k) * 6 + 2];
        EXPECT_FLOAT_EQ(topLeft.x, -0.5f);
        EXPECT_FLOAT_EQ(bottomRight.x, 63.5f);
        EXPECT_FLOAT_EQ(bottomRight.y, 31.5f);
        EXPECT_EQ(topLeft.colour >> 24, static_cast<DWORD>(255.0f - static_cast<float>(k) * 255.0f / 4.0f));
        EXPECT_FLOAT_EQ(topLeft.u, 0.05f * static_cast<float>(k));
        EXPECT_FLOAT_EQ(topLeft.v, 0.0f);
    }
    EXPECT_EQ(blur.GetPasses(), 4.0f);
    EXPECT_EQ(blur.GetType(), vorlak::Blur::kHorizontal);
}

// ------------------------------------------------------------- convolution

constexpr int kConvolutionWidth = 64;
constexpr int kConvolutionHeight = 40;

// The final copy samples each pixel at its texel's corner: the mean of the
// four texels about it (clamped at the edges).
Picture Copy(const Picture& in) {
    Picture out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const int x0 = std::max(x - 1, 0), y0 = std::max(y - 1, 0);
                const double mean =
                    (in.At(x0, y0)[c] + in.At(x, y0)[c] + in.At(x0, y)[c] + in.At(x, y)[c]) / 4.0;
                out.At(x, y)[c] = std::round(mean * 255.0) / 255.0;
            }
    return out;
}

// One pass along one axis: every tap samples the picture linearly at its
// offset in texels (clamped at the edges), times its weight, less the
// subtract colour (the glare takes it off each tap and clamps), rounded to
// the target's eight bits.
Picture Pass(const Picture& in, bool vertical, const std::vector<std::pair<double, double>>& taps, double subtract,
             bool glare) {
    Picture out = in;
    const auto sample = [&](int x, int y, double offset, int c) {
        // A pixel's centre lies on the corner of its texel: the taps'
        // half-texel offsets move them to texel centres.
        double t = (vertical ? y : x) + offset - 0.5;
        const int size = vertical ? in.height : in.width;
        const int i0 = static_cast<int>(std::floor(t));
        const double f = t - i0;
        auto at = [&](int i) {
            i = std::clamp(i, 0, size - 1);
            return vertical ? in.At(x, i)[static_cast<size_t>(c)] : in.At(i, y)[static_cast<size_t>(c)];
        };
        return at(i0) * (1.0 - f) + at(i0 + 1) * f;
    };
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (const auto& [offset, weight] : taps) {
                    const double value = sample(x, y, offset, c);
                    sum += weight * (glare ? std::clamp(value - subtract, 0.0, 1.0) : value);
                }
                if (!glare) sum -= subtract;
                out.At(x, y)[static_cast<size_t>(c)] = std::round(std::clamp(sum, 0.0, 1.0) * 255.0) / 255.0;
            }
    return out;
}

TEST_F(BlurPixelTest, TheConvolutionBlurMatchesTheSeparableReference) {
    Start(kConvolutionWidth, kConvolutionHeight);
    // A picture with detail in both directions in every channel.
    const auto texel = [](UINT x, UINT y) -> DWORD {
        return 0xFF000000 | ((x * 37 + y * 11) % 256) << 16 | ((x * x + 3 * y * y) % 256) << 8 | ((x ^ y) * 8 % 256);
    };
    vorlak::ITexture* texture = PictureTexture("pattern", kConvolutionWidth, kConvolutionHeight, texel);
    ASSERT_NE(texture, nullptr);
    vorlak::RenderTarget input("convolution input", kConvolutionWidth, kConvolutionHeight, false, false);
    Picture picture{kConvolutionWidth, kConvolutionHeight, {}};
    picture.texels.resize(size_t{kConvolutionWidth} * kConvolutionHeight);
    for (int y = 0; y < kConvolutionHeight; ++y)
        for (int x = 0; x < kConvolutionWidth; ++x) {
            const DWORD value = texel(static_cast<UINT>(x), static_cast<UINT>(y));
            for (int c = 0; c < 3; ++c) picture.At(x, y)[static_cast<size_t>(c)] = Channel(value, 16 - 8 * c) / 255.0;
        }

    struct Case {
        const char* name;
        int mode;
        uint16_t passes;
        float spread;
        bool glare;
    };
    const Case cases[] = {{"eight taps, one pass", vorlak::HWBlur::kEightTaps, 1, 0.0f, false},
                          {"eight taps, two passes, spread", vorlak::HWBlur::kEightTaps, 2, 1.0f, false},
                          {"four stages, one pass", vorlak::HWBlur::kFourStages, 1, 0.0f, false},
                          {"no pass", vorlak::HWBlur::kEightTaps, 0, 0.0f, false},
                          {"glare, two passes", vorlak::HWBlur::kFourStages, 2, 0.0f, true}};
    const double weights[8] = {0.2, 0.1, 0.2, 0.1, 0.1, 0.05, 0.1, 0.05};
    constexpr double subtract = 0.25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorlak::HWBlur blur(kConvolutionWidth, kConvolutionHeight);
        blur.SetInput(&input);
        blur.SetGlare(c.glare);
        blur.SelectVertexShader(c.mode);
        blur.SetPassCount(c.passes);
        blur.SetAlphaBlend(false);
        blur.SetWeightsABCD(0.2f, 0.1f, 0.2f, 0.1f);
        blur.SetWeightsEFGH(0.1f, 0.05f, 0.1f, 0.05f);
        blur.SetSampleOffsets(c.spread, c.spread);
        blur.SetSubtractColor(vorlak::Color(0.25f, 0.25f, 0.25f, 0.0f));
        const std::vector<DWORD> pixels = Frame([&] {
            Paint(texture, input);
            m_core->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            m_core->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            for (DWORD stage = 0; stage < 4; ++stage) {
                m_core->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
                m_core->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
                m_core->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
                m_core->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            }
            blur.Render(0.0f);
        });
        ASSERT_EQ(pixels.size(), size_t{kConvolutionWidth} * kConvolutionHeight);

        // Tap offsets in texels from the pixel: the four near taps, and
        // for eight taps four further out beyond the outer ones.
        const double s = c.spread;
        const double o[4] = {0.5 - (1 + s), 0.5 - (2 + s), 0.5 + (1 + s), 0.5 + (2 + s)};
        std::vector<std::pair<double, double>> taps;
        for (int k = 0; k < 4; ++k) taps.emplace_back(o[k], weights[k]);
        if (c.mode == vorlak::HWBlur::kEightTaps && !c.glare) {
            taps.emplace_back(2 * o[1] - o[0], weights[4]);
            taps.emplace_back(3 * o[1] - 2 * o[0], weights[5]);
            taps.emplace_back(2 * o[3] - o[2], weights[6]);
            taps.emplace_back(3 * o[3] - 2 * o[2], weights[7]);
        }
        Picture expected = picture;
        bool first = true;
        for (const bool vertical : {false, true})
            for (int pass = 0; pass < c.passes; ++pass) {
                expected = Pass(expected, vertical, taps, c.glare && first ? subtract : 0.0, c.glare);
                first = false;
            }
        expected = Copy(expected);
        int wrong = 0;
        for (int y = 0; y < kConvolutionHeight; ++y)
            for (int x = 0; x < kConvolutionWidth; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const double want = expected.At(x, y)[static_cast<size_t>(ch)] * 255.0;
                    const int got = Channel(pixels[static_cast<size_t>(y * kConvolutionWidth + x)], 16 - 8 * ch);
                    if (std::abs(got - want) > 3 && ++wrong <= 3)
                        ADD_FAILURE() << x << "," << y << " channel " << ch << ": " << got << " instead of " << want;
                }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
