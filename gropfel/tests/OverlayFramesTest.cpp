#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RecordedFramesTestSupport.h"

// Overlays and render textures made, connected and set over the protocol,
// and the frames the player draws, read back from its recording: the pixels
// against what each overlay should show.

namespace {

using Tools::Texture::CImage;

using OverlayFrames = RecordedFrames;

// Half as wide about the scale centre 1, the overlay covers the left half
// with its whole texture, its four coloured quarters in place.
TEST_F(OverlayFrames, AnOverlayShowsItsTextureInItsRectangle) {
    Texture("quarters.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    const std::string complex = Create("Overlay", "picture");
    Set("picture", complex, {{"Filename", "quarters.png"}, {"X-Scale", "0.5"}, {"X-Scale Center", "1"}});
    ExpectProbes(Drawn({complex}), {{30, 40, kRed},
                                    {130, 40, kGreen},
                                    {30, 160, kBlue},
                                    {130, 160, kWhite},
                                    {200, 40, kBlack},
                                    {300, 160, kBlack}});
}

// An overlay redirected by a render texture draws into the target, not onto
// the screen; a second overlay that takes it as input shows the target's
// picture in the left half.
TEST_F(OverlayFrames, ARenderTextureOfAnOverlayIsShownThroughAnotherOverlay) {
    Texture("quarters.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    const std::string source = Create("Overlay", "source");
    const std::string target = Create("RenderTexture", "target");
    const std::string shown = Create("Overlay", "shown");
    Set("source", source, {{"Filename", "quarters.png"}});
    Set("target", target, {{"Width", "64"}, {"Height", "64"}});
    Set("shown", shown, {{"X-Scale", "0.5"}, {"X-Scale Center", "1"}});
    Connect("source", source, "target", target);
    Connect("source", source, "shown", shown);
    ExpectProbes(Drawn({source}), {{30, 40, kRed},
                                   {130, 40, kGreen},
                                   {30, 160, kBlue},
                                   {130, 160, kWhite},
                                   {200, 40, kBlack},
                                   {300, 160, kBlack}});
}

// The blend of an overlay over the overlay on its input, for every source
// factor (destination "Zero"), every destination factor (source "Zero") and
// every operation (both "One"), each in a cell of its own, against the same
// blend computed here. The source is (128, 192, 64) at "Alpha" 0.5, the
// destination (64, 128, 192), opaque.
TEST_F(OverlayFrames, EachBlendModeMatchesTheBlendComputedOnTheProcessor) {
    const double s[3] = {128 / 255.0, 192 / 255.0, 64 / 255.0};
    const double d[3] = {64 / 255.0, 128 / 255.0, 192 / 255.0};
    const double as = 127 / 255.0;  // 0.5 packed into the vertex colour
    const char* const blends[] = {"Zero",
                                  "One",
                                  "Source Color",
                                  "Inverse Source Color",
                                  "Source Alpha",
                                  "Inverse Source Alpha",
                                  "Destination Alpha",
                                  "Inverse Destination Alpha",
                                  "Destination Color",
                                  "Inverse Destination Color",
                                  "Source alpha saturated",
                                  "Both Source Alpha",
                                  "Both Inverse Source Alpha",
                                  "Blend Factor",
                                  "Inverse Blend Factor"};
    const char* const operations[] = {"Add", "Sub", "Reverse Sub", "Minimum", "Maximum"};
    // The factor of blend value v (1 to 15) for channel c, the destination
    // being opaque and the blend factor white.
    auto factor = [&](int v, int c) {
        switch (v) {
            case 1: return 0.0;
            case 2: return 1.0;
            case 3: return s[c];
            case 4: return 1 - s[c];
            case 5: return as;
            case 6: return 1 - as;
            case 7: return 1.0;
            case 8: return 0.0;
            case 9: return d[c];
            case 10: return 1 - d[c];
            case 11: return std::min(as, 1.0 - 1.0);
            case 14: return 1.0;
            default: return 0.0;
        }
    };
    struct Case {
        int source, destination, operation;
    };
    std::vector<Case> cases;
    for (int v = 1; v <= 15; ++v) cases.push_back({v, 1, 1});
    // As destination, the saturated source alpha is taken as "One"; the two
    // "Both" factors set the source factor too and serve only as source.
    for (int v : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}) cases.push_back({1, v, 1});
    for (int op = 1; op <= 5; ++op) cases.push_back({2, 2, op});
    auto expected = [&](const Case& c) {
        uint32_t colour = 0;
        for (int ch = 0; ch < 3; ++ch) {
            double fs = factor(c.source, ch), fd = c.destination == 11 ? 1.0 : factor(c.destination, ch);
            if (c.source == 12) fs = as, fd = 1 - as;
            if (c.source == 13) fs = 1 - as, fd = as;
            const double a = s[ch] * fs, b = d[ch] * fd;
            double value = 0;
            switch (c.operation) {
                case 1: value = a + b; break;
                case 2: value = a - b; break;
                case 3: value = b - a; break;
                case 4: value = std::min(s[ch], d[ch]); break;
                case 5: value = std::max(s[ch], d[ch]); break;
            }
            const auto byte = static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            colour |= byte << (16 - 8 * ch);
        }
        return colour;
    };

    // Behind the cells, an overlay over the whole picture marks where the
    // viewport lies in the back buffer (it may be letterboxed).
    Texture("viewport.png", Tools::Texture::Solid(4, 4, kViewport));
    Texture("destination.png", Tools::Texture::Solid(4, 4, 0xFF4080C0));
    std::vector<std::string> complexes = {Create("Overlay", "viewport")};
    Set("viewport", complexes[0], {{"Filename", "viewport.png"}});
    constexpr int kColumns = 8, kRows = 5;
    ASSERT_LE(cases.size(), size_t{kColumns * kRows});
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        const std::vector<std::pair<std::string, std::string>> place = {
            {"X-Scale", std::to_string(0.5 / kColumns)},
            {"Y-Scale", std::to_string(0.5 / kRows)},
            {"X-Pos", std::to_string((column + 0.5) / kColumns - 0.5)},
            {"Y-Pos", std::to_string((row + 0.5) / kRows - 0.5)}};
        const std::string back = "back " + std::to_string(i), front = "front " + std::to_string(i);
        const std::string backComplex = Create("Overlay", back);
        const std::string frontComplex = Create("Overlay", front);
        std::vector<std::pair<std::string, std::string>> backValues = place, frontValues = place;
        backValues.emplace_back("Filename", "destination.png");
        // An overlay that takes another as its input draws without texture:
        // its colour is the source. "Color" sets the alpha too, so "Alpha"
        // follows it.
        frontValues.insert(frontValues.end(), {{"Color", std::to_string(0xFF80C040u)},
                                               {"Alpha", "0.5"},
                                               {"Source blend mode", blends[c.source - 1]},
                                               {"Dest blend mode", blends[c.destination - 1]},
                                               {"Blend operation", operations[c.operation - 1]}});
        Set(back, backComplex, backValues);
        Set(front, frontComplex, frontValues);
        Connect(back, backComplex, front, frontComplex);
        complexes.push_back(backComplex);
    }
    ASSERT_EQ(m_player.Command("ssc", {std::to_string(complexes.size())}), kOk);
    const Picture picture = Drawn(complexes);
    ASSERT_EQ(picture.rows.size(), size_t{(kWidth * 3 + 3) & ~3} * kHeight);
    int top = 0, bottom = kHeight;
    while (top < kHeight && !Near(picture.At(2, top), kViewport & 0xFFFFFF, 2)) ++top;
    while (bottom > top && !Near(picture.At(2, bottom - 1), kViewport & 0xFFFFFF, 2)) --bottom;
    ASSERT_GT(bottom - top, kHeight / 2) << "the viewport is not where the picture is";
    for (size_t i = 0; i < cases.size(); ++i) {
        const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        const int x = (2 * column + 1) * kWidth / (2 * kColumns);
        const int y = top + (2 * row + 1) * (bottom - top) / (2 * kRows);
        const uint32_t want = expected(cases[i]);
        EXPECT_TRUE(Near(picture.At(x, y), want, 3))
            << blends[cases[i].source - 1] << " / " << blends[cases[i].destination - 1] << " / "
            << operations[cases[i].operation - 1] << ": " << Hex(picture.At(x, y)) << " instead of " << Hex(want);
    }
}

// An effect file of our own: the picture, or its inverse mixed in by
// "Amount"; the texture "Grain" is offered as a file name, the input is not.
const char kInvertEffect[] = R"FX(
texture INPUT_TEXTURE;
texture Grain;
float Amount = 1;
float INPUT_TEXTURE_TEXEL_OFFSET_X;
float INPUT_TEXTURE_TEXEL_OFFSET_Y;
sampler2D Input = sampler_state { Texture = <INPUT_TEXTURE>; MinFilter = Linear; MagFilter = Linear; MipFilter = None;
                                  AddressU = Clamp; AddressV = Clamp; };
void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 op : POSITION, out float2 ouv : TEXCOORD0) {
    op = p;
    ouv = uv;
}
float4 Sample(float2 uv) {
    return tex2D(Input, uv + 0.5 * float2(INPUT_TEXTURE_TEXEL_OFFSET_X, INPUT_TEXTURE_TEXEL_OFFSET_Y));
}
float4 Copy(float2 uv : TEXCOORD0) : COLOR { return Sample(uv); }
float4 Invert(float2 uv : TEXCOORD0) : COLOR {
    float4 c = Sample(uv);
    return float4(lerp(c.rgb, 1 - c.rgb, Amount), 1);
}
technique Copy {
    pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
             VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Copy(); }
}
technique Invert {
    pass P { CullMode = None; AlphaBlendEnable = false; ZEnable = false;
             VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Invert(); }
}
)FX";

// The channels of c mixed with their inverse at a.
uint32_t InvertedBy(uint32_t c, double a) {
    uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const double v = (c >> shift & 0xFF) / 255.0;
        result |= static_cast<uint32_t>(std::lround((v * (1 - a) + (1 - v) * a) * 255)) << shift;
    }
    return result;
}

// The post-processing modifier lists the effect's techniques and parameters
// in "FX Parameters"; "techniques" and "Amount" are read and set by name,
// and the frame shows the overlay's picture inverted by the amount set.
TEST_F(OverlayFrames, APostProcessingEffectIsListedSetByNameAndDrawn) {
    Texture("quarters.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    m_player.Folder().AddFile("invert.fx", kInvertEffect);
    const std::string picture = Create("Overlay", "picture");
    Set("picture", picture, {{"Filename", "quarters.png"}, {"X-Scale", "0.5"}, {"X-Scale Center", "1"}});
    const std::string post = Create("Effects\\Post Processing", "post");
    Set("post", post, {{"Filename", "invert.fx"}});
    const Replies listed = m_player.Command("gvs", {"FX Parameters"});
    ASSERT_EQ(listed.size(), 1u);
    const std::string& range = listed[0].text;
    const size_t techniques = range.find("techniques;");
    const size_t grain = range.find("Grain;class Kabelwurm::Data::CKWFileName;");
    const size_t amount = range.find("Amount;");
    EXPECT_NE(techniques, std::string::npos) << range;
    EXPECT_NE(grain, std::string::npos) << range;
    EXPECT_NE(amount, std::string::npos) << range;
    EXPECT_LT(techniques, grain) << range;
    EXPECT_LT(grain, amount) << range;
    EXPECT_NE(range.find("INPUT_TEXTURE;"), std::string::npos) << range;
    EXPECT_EQ(range.find("INPUT_TEXTURE;class Kabelwurm::Data::CKWFileName"), std::string::npos) << range;
    EXPECT_EQ(m_player.Command("getparam", {"techniques"}), (Replies{{1, "Copy"}}));
    EXPECT_EQ(m_player.Command("getparam", {"Amount"}), (Replies{{1, "1."}}));
    Set("post", post, {{"techniques", "Invert"}, {"Amount", "0.75"}});
    EXPECT_EQ(m_player.Command("getparam", {"techniques"}), (Replies{{1, "Invert"}}));
    EXPECT_EQ(m_player.Command("getparam", {"Amount"}), (Replies{{1, "0.75"}}));
    ExpectProbes(Drawn({picture, post}), {{30, 40, InvertedBy(kRed, 0.75)},
                                          {130, 40, InvertedBy(kGreen, 0.75)},
                                          {30, 160, InvertedBy(kBlue, 0.75)},
                                          {130, 160, InvertedBy(kWhite, 0.75)},
                                          {250, 100, InvertedBy(kBlack, 0.75)}});
}

// One of the demo's own effect files.
std::string DemoEffect(const std::string& name) {
    std::ifstream file(std::string(DEMO_EFFECTS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Mixed(uint32_t a, uint32_t b, double weight) {
    uint32_t result = 0;
    for (int shift : {0, 8, 16})
        result |= static_cast<uint32_t>(std::lround((a >> shift & 0xFF) * (1 - weight) + (b >> shift & 0xFF) * weight))
                  << shift;
    return result;
}

// Two overlays drawn into render textures and blended by the mixer through
// the demo's crossfade, which offers its "Weight" from 0 to 1, at the weight
// set over the protocol: each quarter of the frame against the blend of the
// two pictures computed here.
TEST_F(OverlayFrames, TheMixerBlendsTwoRenderTexturesAtTheWeightSet) {
    Texture("first.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    Texture("second.png", Tools::Texture::Quarters(16, 16, kWhite, kBlue, kGreen, kBlack));
    m_player.Folder().AddFile("Crossfade.fx", DemoEffect("Crossfade.fx"));
    const std::string first = Create("Overlay", "first");
    const std::string second = Create("Overlay", "second");
    const std::string firstTarget = Create("RenderTexture", "target1");
    const std::string secondTarget = Create("RenderTexture", "target2");
    const std::string mixer = Create("Effects\\Mixer", "mixer");
    Set("first", first, {{"Filename", "first.png"}});
    Set("second", second, {{"Filename", "second.png"}});
    Set("target1", firstTarget, {{"Width", "64"}, {"Height", "64"}});
    Set("target2", secondTarget, {{"Width", "64"}, {"Height", "64"}});
    Set("mixer", mixer, {{"Filename", "Crossfade.fx"}});
    EXPECT_EQ(m_player.Command("gvs", {"techniques"}), (Replies{{1, "Crossfade"}}));
    EXPECT_EQ(m_player.Command("gvs", {"Weight"}), (Replies{{1, "[0.,1.]"}}));
    EXPECT_EQ(m_player.Command("getparam", {"Weight"}), (Replies{{1, "0.5"}}));
    Set("mixer", mixer, {{"Weight", "0.25"}});
    EXPECT_EQ(m_player.Command("getparam", {"Weight"}), (Replies{{1, "0.25"}}));
    Connect("first", first, "target1", firstTarget);
    Connect("second", second, "target2", secondTarget);
    // A connection moves the consumer's complex into the producer's.
    EXPECT_EQ(m_player.Command("conmods", {"target1", first, "0", "mixer", mixer, "0"}), kOk);
    EXPECT_EQ(m_player.Command("conmods", {"target2", second, "0", "mixer", first, "1"}), kOk);
    ExpectProbes(Drawn({second}), {{80, 50, Mixed(kRed, kWhite, 0.25)},
                                  {240, 50, Mixed(kGreen, kBlue, 0.25)},
                                  {80, 150, Mixed(kBlue, kGreen, 0.25)},
                                  {240, 150, Mixed(kWhite, kBlack, 0.25)}});
}

// An animation of two overlays' pictures that steps once, a millisecond
// after the start: every recorded frame after the first shows the second
// picture over the whole screen.
TEST_F(OverlayFrames, AnAnimationShowsThePictureItSteppedTo) {
    Texture("first.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    Texture("second.png", Tools::Texture::Quarters(16, 16, kWhite, kBlue, kGreen, kBlack));
    const std::string first = Create("Overlay", "first");
    const std::string second = Create("Overlay", "second");
    const std::string animation = Create("Animation", "animation");
    Set("first", first, {{"Filename", "first.png"}});
    Set("second", second, {{"Filename", "second.png"}});
    Set("animation", animation, {{"End Index", "1"}, {"Delay", "1"}, {"Type", "Once"}});
    // The overlay connected last, which the animation draws under its quad,
    // shows the first picture.
    EXPECT_EQ(m_player.Command("conmods", {"second", second, "0", "animation", animation, "1"}), kOk);
    Connect("first", first, "animation", second);
    ExpectProbes(Drawn({first}), {{80, 50, kWhite}, {240, 50, kBlue}, {80, 150, kGreen}, {240, 150, kBlack}});
}

// The demo's grade as the editor sees it: its two techniques, "Amount"
// from 0 to 1 and "Colour"; faded halfway towards a colour set over the
// protocol, the frame shows the picture mixed with that colour.
TEST_F(OverlayFrames, TheDemosGradeFadesThePictureTowardsItsColour) {
    Texture("quarters.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    m_player.Folder().AddFile("Grade.fx", DemoEffect("Grade.fx"));
    const std::string picture = Create("Overlay", "picture");
    Set("picture", picture, {{"Filename", "quarters.png"}, {"X-Scale", "0.5"}, {"X-Scale Center", "1"}});
    const std::string post = Create("Effects\\Post Processing", "post");
    Set("post", post, {{"Filename", "Grade.fx"}});
    EXPECT_EQ(m_player.Command("gvs", {"techniques"}), (Replies{{1, "Fade,Negative"}}));
    EXPECT_EQ(m_player.Command("gvs", {"Amount"}), (Replies{{1, "[0.,1.]"}}));
    EXPECT_EQ(m_player.Command("getparam", {"Colour"}), (Replies{{1, "0. 0. 0. 1."}}));
    Set("post", post, {{"techniques", "Fade"}, {"Amount", "0.5"}, {"Colour", "0. 0. 1. 1."}});
    ExpectProbes(Drawn({picture, post}), {{30, 40, Mixed(kRed, kBlue, 0.5)},
                                          {130, 160, Mixed(kWhite, kBlue, 0.5)},
                                          {250, 100, Mixed(kBlack, kBlue, 0.5)}});
}

// The demo's soften through the ps 2.0 blur, as the editor sees it: its
// three techniques in the order the blur runs them and "Spread" from 0 to 8.
// Spread over 4 texels in 2 passes each way, it keeps the colour in the
// middle of each quarter (its weights make 1, which colours far from full
// show) and mixes the colours where the quarters meet.
TEST_F(OverlayFrames, TheDemosSoftenBlursWhereColoursMeetAndKeepsThemElsewhere) {
    constexpr uint32_t kQuarters[4] = {0xFF804020, 0xFF208040, 0xFF402080, 0xFF606060};
    // A texel a pixel: the quarters meet sharply.
    Texture("quarters.png",
            Tools::Texture::Quarters(kWidth, kHeight, kQuarters[0], kQuarters[1], kQuarters[2], kQuarters[3]));
    m_player.Folder().AddFile("Soften.fx", DemoEffect("Soften.fx"));
    const std::string picture = Create("Overlay", "picture");
    Set("picture", picture, {{"Filename", "quarters.png"}});
    const std::string blur = Create("Effects\\Convolution Blur (ps 2.0)", "soften");
    Set("soften", blur, {{"Filename", "Soften.fx"}});
    EXPECT_EQ(m_player.Command("gvs", {"techniques"}), (Replies{{1, "Horizontal,Vertical,Final"}}));
    EXPECT_EQ(m_player.Command("gvs", {"Spread"}), (Replies{{1, "[0.,8.]"}}));
    Set("soften", blur, {{"Num Passes", "2"}, {"Spread", "4"}});
    const Picture drawn = Drawn({picture, blur});
    ExpectProbes(drawn, {{80, 50, kQuarters[0]}, {240, 50, kQuarters[1]}, {80, 150, kQuarters[2]},
                         {240, 150, kQuarters[3]}});
    // A few pixels from where two quarters meet, each channel in which they
    // differ much lies well between the two: along the rows by the
    // horizontal passes, along the columns by the vertical ones.
    struct Meeting {
        int x, y;
        uint32_t one, other;
    };
    for (const Meeting& m : {Meeting{156, 50, kQuarters[0], kQuarters[1]}, Meeting{163, 50, kQuarters[0], kQuarters[1]},
                             Meeting{80, 97, kQuarters[0], kQuarters[2]}, Meeting{80, 102, kQuarters[0], kQuarters[2]}})
        for (const int shift : {16, 8, 0}) {
            const int a = static_cast<int>(m.one >> shift & 0xFF), b = static_cast<int>(m.other >> shift & 0xFF);
            if (std::abs(a - b) < 0x40) continue;
            const int mixed = static_cast<int>(drawn.At(m.x, m.y) >> shift & 0xFF);
            EXPECT_GE(mixed, std::min(a, b) + 12) << m.x << "," << m.y << ": " << Hex(drawn.At(m.x, m.y));
            EXPECT_LE(mixed, std::max(a, b) - 12) << m.x << "," << m.y << ": " << Hex(drawn.At(m.x, m.y));
        }
}

// The post effects of our effect corpus (platform/d3dx9/tests/effects),
// written in the styles of the samples and authoring tools, through the
// post-processing modifier: each file loads with its shared headers from
// the player's folder and lists its techniques, and every technique draws
// a frame without an error; the last frame, the grade's contrast over the
// picture, shows each quarter of it graded. The pictures of every
// technique are checked on the device by the corpus's own pixel test.
TEST_F(OverlayFrames, TheCorpusPostEffectsLoadAndDrawEveryTechnique) {
    const auto corpus = [](const std::string& name) {
        std::ifstream file(std::string(GROPFEL_EFFECT_CORPUS) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const std::pair<const char*, const char*> effects[] = {
        {"PostInvert.fx", "Invert,Grey"},         {"PostBlur.fx", "Blur,Glow"},
        {"PostBloom.fx", "BrightPass,Luminance,Bloom"}, {"PostGrade.fx", "Sepia,Desaturate,Contrast"},
        {"PostVignette.fx", "Vignette,Ring"},     {"PostTonemap.fx", "Reinhard,Split"},
        {"PostPixelate.fx", "Pixelate,Stripes"},  {"PostEdges.fx", "Edges,Overlay"},
        {"PostRipple.fx", "Ripple"},              {"PostQuad.fx", "Turn,TurnDimmed"},
    };
    for (const char* header : {"PostCommon.fxh", "Quad.fxh"}) m_player.Folder().AddFile(header, corpus(header));
    Texture("quarters.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    const std::string picture = Create("Overlay", "picture");
    Set("picture", picture, {{"Filename", "quarters.png"}});
    const std::string post = Create("Effects\\Post Processing", "post");
    EXPECT_EQ(m_player.Command("nsi", {"0", picture, "0", "1000000"}), kOk);
    EXPECT_EQ(m_player.Command("nsi", {"1", post, "0", "1000000"}), kOk);
    for (const auto& [file, techniques] : effects) {
        m_player.Folder().AddFile(file, corpus(file));
        Set("post", post, {{"Filename", file}});
        EXPECT_EQ(m_player.Command("gvs", {"techniques"}), (Replies{{1, techniques}})) << file;
        std::string names = std::string(techniques) + ",";
        for (size_t end; (end = names.find(',')) != std::string::npos; names.erase(0, end + 1)) {
            Set("post", post, {{"techniques", names.substr(0, end)}});
            EXPECT_EQ(m_player.Command("df", {"false"}), kOk) << file << " " << names.substr(0, end);
        }
    }
    Set("post", post, {{"Filename", "PostGrade.fx"}, {"techniques", "Contrast"}});
    ExpectProbes(Drawn({picture, post}),
                 {{80, 50, 0xFFBF4040}, {240, 50, 0xFF40BF40}, {80, 150, 0xFF4040BF}, {240, 150, 0xFFBFBFBF}});
}

// An effect of the given techniques, with the parameter declarations given;
// every technique draws black.
std::string EffectWith(const std::vector<std::string>& techniques, const std::string& parameters) {
    std::string text = parameters + "\nfloat4 Black() : COLOR { return 0; }\n";
    for (const std::string& name : techniques)
        text += "technique " + name + " { pass P { PixelShader = compile ps_2_0 Black(); } }\n";
    return text;
}

// The same file loaded again after its parameters changed: a parameter of
// the same name and kind keeps its value, one whose kind changed takes the
// effect's value, a removed one is gone, a new one is listed; the technique
// chosen stays chosen while the effect has it, else the first is. A file
// that does not load answers FAILED and lists nothing of the effect.
TEST_F(OverlayFrames, AReloadedEffectKeepsWhatStillMatches) {
    const std::string post = Create("Effects\\Post Processing", "post");
    m_player.Folder().AddFile("a.fx", EffectWith({"T0", "T1", "T2"}, "float Amount = 1; float Count = 2; float4 Tint;"));
    Set("post", post, {{"Filename", "a.fx"}, {"techniques", "T2"}, {"Amount", "0.5"}, {"Count", "3"}});
    m_player.Folder().AddFile("a.fx", EffectWith({"T0", "T1", "T2", "T3"},
                                                 "float Amount = 1; float2 Count = {7, 8}; float Extra = 4;"));
    Set("post", post, {{"Filename", "a.fx"}});
    struct Read {
        const char* name;
        Replies reply;
    };
    auto missing = [](const char* name) {
        return Replies{{1, std::string("CKWParamBlock::GetByName failed: Could not find object with name '") + name +
                               "'!"}};
    };
    for (const Read& read : {Read{"techniques", {{1, "T2"}}}, Read{"Amount", {{1, "0.5"}}},
                             Read{"Count", {{1, "7. 8."}}}, Read{"Tint", missing("Tint")}, Read{"Extra", {{1, "4."}}}})
        EXPECT_EQ(m_player.Command("getparam", {read.name}), read.reply) << read.name;
    m_player.Folder().AddFile("a.fx", EffectWith({"U0", "U1"}, "float Amount = 1;"));
    Set("post", post, {{"Filename", "a.fx"}});
    EXPECT_EQ(m_player.Command("getparam", {"techniques"}), (Replies{{1, "U0"}}));
    EXPECT_EQ(m_player.Command("getparam", {"Amount"}), (Replies{{1, "0.5"}}));

    const Replies failed = m_player.Command("setparam", {"Filename", "missing.fx"});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text.rfind("FAILED: ", 0), 0u) << failed[0].text;
    EXPECT_EQ(m_player.Command("getparam", {"Amount"}), missing("Amount"));
    EXPECT_EQ(m_player.Command("getparam", {"techniques"}), missing("techniques"));
}

// Scratch sizes are kept within 1 and the device's largest texture and read
// back as used; sizes within stay as set.
TEST_F(OverlayFrames, ScratchSizesAreKeptWithinTheDeviceLimits) {
    const std::string post = Create("Effects\\Post Processing", "post");
    Set("post", post, {{"Match Scratch Texture to BB Size", "false"}});
    struct Case {
        const char* name;
        const char* set;
        long lowest, highest;
    };
    for (const Case& test : {Case{"Scratch Texture Width", "0", 1, 1}, Case{"Scratch Texture Width", "300", 300, 300},
                             Case{"Scratch Texture Height", "4294967295", 1024, 65535},
                             Case{"Scratch Texture Height", "64", 64, 64}}) {
        Set("post", post, {{test.name, test.set}});
        const Replies read = m_player.Command("getparam", {test.name});
        ASSERT_EQ(read.size(), 1u);
        const long value = std::stol(read[0].text);
        EXPECT_GE(value, test.lowest) << test.name << " " << test.set;
        EXPECT_LE(value, test.highest) << test.name << " " << test.set;
    }
}

}  // namespace

namespace {

// A plasma made and set over the protocol shows the picture of the render
// texture on its input through its grid. The spiral without amplitude or
// frequency maps screen point (x, y) to texture coordinates
// ((x - 160 + 100) / 320, (y - 100 + 160) / 200): the quarters' corner moves
// from the centre to (220, 40), and beyond the left edge the texture clamps.
TEST_F(OverlayFrames, APlasmaShowsItsInputThroughItsGrid) {
    Texture("quarters.png", Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    const std::string source = Create("Overlay", "source");
    const std::string target = Create("RenderTexture", "target");
    const std::string plasma = Create("Effects\\Plasma", "plasma");
    // Clamped, the edge texels of the target keep the quarters' colours.
    Set("source", source, {{"Filename", "quarters.png"}, {"U Address Mode", "Clamp"}, {"V Address Mode", "Clamp"}});
    Set("target", target, {{"Width", "64"}, {"Height", "64"}});
    Set("plasma", plasma,
        {{"Type", "Spiral"}, {"Amplitude", "0"}, {"Frequency", "0"}, {"Dimesion(costly!)", "21x21"}});
    Connect("source", source, "target", target);
    Connect("target", source, "plasma", plasma);
    ExpectProbes(Drawn({source}), {{100, 20, kRed},
                                   {300, 20, kGreen},
                                   {180, 60, kBlue},
                                   {300, 150, kWhite},
                                   {20, 20, kRed},
                                   {20, 180, kBlue}});
}


// Four columns, each a quarter of the width: red, green, blue and white by
// default.
CImage Columns(std::array<uint32_t, 4> colours = {kRed, kGreen, kBlue, kWhite}) {
    CImage image{16, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.pixels.push_back(colours[static_cast<size_t>(x / 4)]);
    return image;
}

// A directional blur of two copies, the second at half opacity sampling the
// middle half of the picture along the type's direction.
Picture BlurredColumns(OverlayFrames& test, const char* type) {
    const std::string source = test.Create("Overlay", "source");
    const std::string target = test.Create("RenderTexture", "target");
    const std::string blur = test.Create("Effects\\Directional Blur", "blur");
    test.Set("source", source, {{"Filename", "columns.png"}});
    test.Set("blur", blur, {{"Type", type}, {"Number of passes", "2"}, {"Step", "0.25"}});
    test.Connect("source", source, "target", target);
    test.Connect("target", source, "blur", blur);
    return test.Drawn({source});
}

// "Horizontal": over the first column the second copy shows the second
// column at alpha 127 / 255, over the last the third; the middle columns
// stay.
TEST_F(OverlayFrames, AHorizontalBlurWidensTheMiddleColumns) {
    Texture("columns.png", Columns());
    ExpectProbes(BlurredColumns(*this, "Horizontal"), {{40, 100, 0xFF000000 | 128u << 16 | 127u << 8},
                                                       {120, 100, kGreen},
                                                       {200, 100, kBlue},
                                                       {280, 100, 0xFF000000 | 128u << 16 | 128u << 8 | 255u}});
}

// "Vertical" magnifies only up and down: the columns stay in place.
TEST_F(OverlayFrames, AVerticalBlurLeavesTheColumnsInPlace) {
    Texture("columns.png", Columns());
    ExpectProbes(BlurredColumns(*this, "Vertical"),
                 {{40, 100, kRed}, {120, 100, kGreen}, {200, 100, kBlue}, {280, 100, kWhite}});
}

// A feedback with the history opaque over a picture whose middle half is
// green.
Picture FedBack(OverlayFrames& test, bool zoom) {
    test.Texture("columns.png", Columns({kRed, kGreen, kGreen, kBlue}));
    const std::string source = test.Create("Overlay", "source");
    const std::string target = test.Create("RenderTexture", "target");
    const std::string feedback = test.Create("Effects\\Feedback", "feedback");
    test.Set("source", source, {{"Filename", "columns.png"}});
    test.Set("feedback", feedback,
             {{"Alpha step", "1"}, {"Zoom step", "0.25"}, {"Zoom enabled", zoom ? "true" : "false"}});
    test.Connect("source", source, "target", target);
    test.Connect("target", source, "feedback", feedback);
    return test.Drawn({source});
}

// With the zoom on, the history magnified about the centre covers the
// picture from the second frame on, so green fills the screen.
TEST_F(OverlayFrames, TheFeedbackZoomsItsHistoryOverThePicture) {
    ExpectProbes(FedBack(*this, true), {{20, 60, kGreen}, {140, 150, kGreen}, {180, 60, kGreen}, {300, 150, kGreen}});
}

// Without the zoom the opaque history is the picture itself.
TEST_F(OverlayFrames, AFeedbackWithoutZoomKeepsThePicture) {
    ExpectProbes(FedBack(*this, false), {{20, 60, kRed}, {140, 150, kGreen}, {180, 60, kGreen}, {300, 150, kBlue}});
}

// A convolution blur of one pass each way with its four kernel weights at
// 0.125: every uniform part of the picture keeps a quarter of its colour.
TEST_F(OverlayFrames, TheConvolutionBlursKernelWeightsScaleThePicture) {
    Texture("columns.png", Columns());
    const std::string source = Create("Overlay", "source");
    const std::string target = Create("RenderTexture", "target");
    const std::string blur = Create("Effects\\Convolution Blur", "blur");
    Set("source", source, {{"Filename", "columns.png"}});
    Set("blur", blur,
        {{"Num Passes", "1"},
         {"Kernel Weight A", "0.125"},
         {"Kernel Weight B", "0.125"},
         {"Kernel Weight C", "0.125"},
         {"Kernel Weight D", "0.125"},
         {"Alpha blend Enable", "false"}});
    Connect("source", source, "target", target);
    Connect("target", source, "blur", blur);
    ExpectProbes(Drawn({source}),
                 {{40, 100, 0xFF400000}, {120, 100, 0xFF004000}, {200, 100, 0xFF000040}, {280, 100, 0xFF404040}});
}

// The glare works on what has been drawn and refuses any input: the
// connection fails with its message and leaves the complexes apart. A pass
// count below 0 is held at 0, and the editor reads that back.
TEST_F(OverlayFrames, TheGlareRefusesInputsAndHoldsItsPassCount) {
    const std::string target = Create("RenderTexture", "target");
    const std::string glare = Create("Effects\\Glare", "glare");
    EXPECT_EQ(m_player.Command("conmods", {"target", target, "0", "glare", glare, "0"}),
              Failure("The Glare modifier does not work on rendertextures but the backbuffer. Create a glare "
                      "modifier and place it in the timeline down to what level you whish to glare your complexes."));
    EXPECT_EQ(m_player.Command("selectentity", {"glare", glare}), kOk);
    EXPECT_EQ(m_player.Command("setparam", {"Num Passes", "-1"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Num Passes"), "0");
    EXPECT_EQ(m_player.Command("selectentity", {"target", target}), kOk);
}

}  // namespace

namespace {

// The box of the pixels in the rectangle that are not black, as left, top,
// right, bottom (inclusive); empty when there are none.
std::vector<int> InkBox(const Picture& picture, int left, int top, int right, int bottom) {
    std::vector<int> box;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            if (Near(picture.At(x, y), kBlack, 8)) continue;
            if (box.empty()) box = {x, y, x, y};
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

}  // namespace

// Two texts alike, one drawn first in the frame and one after an overlay,
// look alike, and alike in every frame recorded, the first frame with text
// included (drawn on a device that has drawn nothing before); they land where their positions say at the size of
// their font. Positions and sizes are back-buffer pixels, laid into the
// picture's letterboxed viewport (the panel's height shows it): a 40-point
// "H" (53 pixels to the em) stands 0.69 of an em, the capitals' height of
// the sans face we draw.
TEST_F(OverlayFrames, TextLooksTheSameDrawnFirstOrAfterAnOverlayAndLandsAtItsPlace) {
    Texture("red.png", Tools::Texture::Solid(4, 4, kRed));
    const std::string first = Create("Misc\\Text", "first");
    const std::string panel = Create("Overlay", "panel");
    const std::string second = Create("Misc\\Text", "second");
    Set("first", first, {{"Text", "H"}, {"X-Pos", "20"}, {"Y-Pos", "30"}, {"Font Height", "40"}});
    Set("panel", panel, {{"Filename", "red.png"}, {"X-Scale", "0.5"}, {"X-Scale Center", "0"}});
    Set("second", second, {{"Text", "H"}, {"X-Pos", "90"}, {"Y-Pos", "30"}, {"Font Height", "40"}});
    const std::vector<Picture> frames = DrawnFrames({first, panel, second});
    ASSERT_FALSE(frames.empty());
    const Picture& last = frames.back();
    ASSERT_EQ(last.rows.size(), size_t{(kWidth * 3 + 3) & ~3} * kHeight);
    const std::vector<int> panelBox = InkBox(last, 300, 0, 300, kHeight - 1);
    ASSERT_EQ(panelBox.size(), 4u);
    EXPECT_TRUE(Near(last.At(300, (panelBox[1] + panelBox[3]) / 2), kRed, 2));
    const double scale = (panelBox[3] - panelBox[1] + 1) / static_cast<double>(kHeight);
    const std::vector<int> box = InkBox(last, 0, 0, 99, kHeight - 1);
    ASSERT_EQ(box.size(), 4u);
    EXPECT_GE(box[0], 20);
    EXPECT_LE(box[0], 20 + 25) << "the stem starts after the cell's margin and the letter's bearing";
    EXPECT_GE(box[1], panelBox[1] + 30 * scale);
    EXPECT_NEAR(box[3] - box[1] + 1, 0.69 * 40 * 4 / 3 * scale, 2);

    // The text at (x, y) of the reference against the picture at (x + shift, y).
    const auto expectAlike = [&](const Picture& picture, int shift, const char* what) {
        int different = 0;
        for (int y = box[1] - 4; y <= box[3] + 4; ++y)
            for (int x = box[0] - 4; x <= box[2] + 4; ++x)
                if (!Near(last.At(x, y), picture.At(x + shift, y), 2) && ++different <= 3)
                    ADD_FAILURE() << x << "," << y << ": " << Hex(picture.At(x + shift, y)) << " " << what << ", "
                                  << Hex(last.At(x, y)) << " first in the last frame";
        EXPECT_EQ(different, 0) << what;
    };
    int inked = 0;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Picture& picture = frames[frame];
        ASSERT_EQ(picture.rows.size(), last.rows.size());
        if (InkBox(picture, 0, 0, 99, kHeight - 1).empty()) continue;
        ++inked;
        expectAlike(picture, 0, "first");
        if (!InkBox(picture, 100, 0, 159, kHeight - 1).empty()) expectAlike(picture, 70, "after the overlay");
    }
    EXPECT_GT(inked, 1);
}
