#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GlSceneTestSupport.h"
#include "particles/PSysBasic.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"

// A scene of our writer with a particle system in it, drawn on the real
// device (GL on llvmpipe): where the groups of its render queue overlap,
// the picture shows the order in which the scene draws them.

namespace {

using Tools::Scene::CCameraRecipe;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::CVec3;
using vorlak::Color;
using vorlak::RandomRange;
using vorlak::Vector;

constexpr UINT kOrderSize = 128;

struct Rgb {
    double r, g, b;
};
Rgb Of(uint32_t argb) { return {(argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0}; }
// The colour drawn over what is there at the alpha (source alpha, inverse
// source alpha).
Rgb Over(Rgb colour, double alpha, Rgb under) {
    return {colour.r * alpha + under.r * (1 - alpha), colour.g * alpha + under.g * (1 - alpha),
            colour.b * alpha + under.b * (1 - alpha)};
}

::testing::AssertionResult Near(DWORD actual, Rgb expected) {
    const double want[3] = {expected.r, expected.g, expected.b};
    for (int c = 0; c < 3; ++c)
        if (std::abs(static_cast<int>(actual >> (16 - 8 * c) & 0xFF) - static_cast<int>(std::lround(want[c] * 255))) > 3)
            return ::testing::AssertionFailure() << "(" << (actual >> 16 & 0xFF) << ", " << (actual >> 8 & 0xFF) << ", "
                                                 << (actual & 0xFF) << ") is not near (" << want[0] * 255 << ", "
                                                 << want[1] * 255 << ", " << want[2] * 255 << ")";
    return ::testing::AssertionSuccess();
}

class SceneOrderPixelTest : public GlSceneTest {
protected:
    SceneOrderPixelTest() : GlSceneTest(kOrderSize) {}
};

// Seen from (0, 0, -10), four things overlap in the middle of the picture:
// a wide opaque box at the back, red from its ambient pass with green added
// by its material pass; in front of it a box of an effect-file material,
// blue at half alpha, from the left quarter of the picture to its right
// edge; a white point sprite of a particle system at half alpha in the
// middle; and nearest a transparent green box over the right half. Along
// the middle row each region shows one more of them drawn over the others:
// the material pass, the effect-file material, the particles, then the
// transparent object. In any other order the colours differ: the material
// pass would fail the depth test behind the effect's box, and each blend
// would lie under the one drawn before it.
TEST_F(SceneOrderPixelTest, TheSceneDrawsMaterialPassesEffectFilesParticlesThenTransparentObjects) {
    m_folder.AddFile("tint.fx",
                     "float4x4 WorldViewProjection : WORLDVIEWPROJECTION;\n"
                     "float4 VS(float4 p : POSITION) : POSITION { return mul(p, WorldViewProjection); }\n"
                     "float4 PS() : COLOR { return float4(0, 0, 1, 0.5); }\n"
                     "technique Tinted { pass P { AlphaBlendEnable = true; SrcBlend = SrcAlpha; "
                     "DestBlend = InvSrcAlpha; VertexShader = compile vs_2_0 VS(); "
                     "PixelShader = compile ps_2_0 PS(); } }\n");
    AddTexture("white.png", 0xFFFFFFFF);
    CSceneRecipe recipe;
    CCameraRecipe camera;
    camera.positions = {{0.0f, {0.0f, 0.0f, -10.0f}}};
    camera.targets = {{0.0f, {0.0f, 0.0f, 0.0f}}};
    camera.fieldOfView = 0.8f;
    camera.aspect = 1.0f;
    camera.nearPlane = 1.0f;
    camera.farPlane = 100.0f;
    recipe.cameras = {camera};
    CMaterialRecipe back;
    back.name = "Back";
    back.ambient = 0xFF000000;
    back.emissive = 0xFF400000;
    back.diffuse = 0xFF006600;
    back.morePasses = {{2, "diffuse.vsh", "white.png"}};
    CMaterialRecipe tint;
    tint.name = "Tint";
    tint.effect = true;
    tint.effectFile = "tint.fx";
    CMaterialRecipe glass;
    glass.name = "Glass";
    glass.ambient = 0x8000FF00;
    glass.alpha = 0.5f;
    glass.pass = 6;
    glass.shader = "ambient.vsh";
    recipe.materials = {back, tint, glass};
    recipe.meshes = {Box("Back", "Back", {0.0f, 0.0f, 2.0f}, {8.0f, 8.0f, 1.0f}),
                     Box("Tint", "Tint", {1.0f, 0.0f, 0.0f}, {6.0f, 4.0f, 1.0f}),
                     Box("Glass", "Glass", {2.0f, 0.0f, -3.0f}, {4.0f, 4.0f, 1.0f})};
    // A light far in front: the material pass's diffuse term is the
    // material's diffuse times the light's white.
    recipe.lights.resize(1);
    recipe.lights[0].position = {0.0f, 0.0f, -1000.0f};
    Load(recipe);
    const RandomRange<Vector> centre{Vector(0.0f, 0.0f, -1.0f), Vector(0.0f, 0.0f, -1.0f)};
    const RandomRange<Color> white{Color(1.0f, 1.0f, 1.0f, 0.5f), Color(1.0f, 1.0f, 1.0f, 0.5f)};
    vorlak::PSysBasic sprite(1, 10.0f, centre, {Vector(), Vector()}, white, white.m_min, 0.5f, 2.0f,
                             RandomRange<float>(10, 10), RandomRange<float>(1, 1));
    m_scene->AddObject(&sprite);
    const std::vector<DWORD> pixels = Draw(1.0f);
    m_scene->RemoveObject(&sprite);
    ASSERT_EQ(sprite.m_CParticles.GetLiveCount(), 1);
    ASSERT_EQ(pixels.size(), size_t{kOrderSize} * kOrderSize);

    const Rgb backColour{Of(back.emissive).r, Of(back.diffuse).g, 0.0};
    const Rgb tinted = Over({0, 0, 1}, 0.5, backColour);
    // The sprite's alpha is packed into a byte (127), the glass's is 128.
    const Rgb sprited = Over({1, 1, 1}, 127.0 / 255.0, tinted);
    const Rgb glazed = Over(Of(glass.ambient), 128.0 / 255.0, sprited);
    // The effect's box begins at column 32, the sprite is 28 pixels wide
    // about the middle, the glass begins at column 64.
    const struct {
        const char* what;
        UINT column;
        Rgb colour;
    } regions[] = {{"the back box", 20, backColour},
                   {"the effect over the back box", 42, tinted},
                   {"the sprite over the effect", 58, sprited},
                   {"the glass over the sprite", 70, glazed},
                   {"the glass over the effect", 100, Over(Of(glass.ambient), 128.0 / 255.0, tinted)}};
    for (const auto& region : regions)
        for (const UINT row : {kOrderSize / 2 - 4, kOrderSize / 2 + 4})
            EXPECT_TRUE(Near(pixels[size_t{row} * kOrderSize + region.column], region.colour))
                << region.what << " at " << region.column << "," << row;
}

}  // namespace
