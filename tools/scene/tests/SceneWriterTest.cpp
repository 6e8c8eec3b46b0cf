/*
 * Checks the shape builder, key matrices, tube weights, scene building and the description parser
 * by their results alone. The shape test takes each shape's expected counts from the default
 * recipe and checks its normals and winding against a per-shape inner point. The parser tests feed
 * whole descriptions and compare the resulting recipe fields, the built scene's flags and the
 * exact error text of each refused line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "scene/Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneDescription.h"
#include "scene/SceneWriter.h"
#include "scene/Shapes.h"
#include "scene/SkinnedMesh.h"

// The scene writer's shapes, transforms and tube weights, and its small
// description: what each line makes and the lines it refuses.

namespace {

using ::testing::HasSubstr;
using namespace Tools::Scene;

CVec3 Minus(const CVec3& a, const CVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
CVec3 Cross(const CVec3& a, const CVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const CVec3& a, const CVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(ShapesTest, EveryShapeFacesOutwardWithUnitNormals) {
    const struct {
        EShape kind;
        // These are the expected counts for the default recipe: 12 segments and 6 rings give 13 ×
        // 7 vertices and 144 triangles, the box has four vertices per face and the plane is a
        // single cell.
        size_t vertices, triangles;
        // The point the shape's outside faces away from, for a vertex.
        CVec3 (*inner)(const CVec3&);
    } cases[] = {
        {EShape::Box, 24, 12, [](const CVec3&) { return CVec3{0, 0, 0}; }},
        {EShape::Sphere, 13 * 7, 12 * 6 * 2, [](const CVec3&) { return CVec3{0, 0, 0}; }},
        {EShape::Torus,
         13 * 7,
         12 * 6 * 2,
         [](const CVec3& p) {
             // This is the distance from the y axis. With ring radius 2 and tube radius 0.5 it
             // stays between 1.5 and 2.5, so the division is never by zero.
             const float ring = std::sqrt(p[0] * p[0] + p[2] * p[2]);
             // The centre of the tube's cross-section, on the ring of radius 2.
             return CVec3{2 * p[0] / ring, 0, 2 * p[2] / ring};
         }},
        {EShape::Plane, 4, 2, [](const CVec3& p) { return CVec3{p[0], -1, p[2]}; }},
        {EShape::Grid, 13 * 7, 12 * 6 * 2, [](const CVec3& p) { return CVec3{p[0], -1, p[2]}; }},
        {EShape::Tube, 13 * 7, 12 * 6 * 2, [](const CVec3& p) { return CVec3{0, p[1], 0}; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.kind));
        CShapeRecipe recipe;
        recipe.kind = test.kind;
        // A torus whose tube does not reach its centre.
        if (test.kind == EShape::Torus) recipe.size = {2.0f, 0.5f, 0.0f};
        // Every other kind keeps the header's defaults of unit size, 12 segments and 6 rings.
        const CShape shape = MakeShape(recipe);
        ASSERT_EQ(shape.positions.size(), test.vertices);
        ASSERT_EQ(shape.normals.size(), test.vertices);
        ASSERT_EQ(shape.textureCoordinates.size(), test.vertices);
        ASSERT_EQ(shape.indices.size(), 3 * test.triangles);
        for (size_t v = 0; v < shape.positions.size(); ++v) {
            EXPECT_NEAR(Dot(shape.normals[v], shape.normals[v]), 1.0f, 1e-5f);
            // The normal must point away from the inner point: the origin for the box and sphere,
            // the cross-section centre for the torus, a point directly below for the plane and
            // grid, and the axis at the same height for the tube.
            EXPECT_GT(Dot(shape.normals[v], Minus(shape.positions[v], test.inner(shape.positions[v]))), 0.0f) << v;
        }
        // Clockwise seen from outside: the edges' cross product points
        // the way the normals do.
        for (size_t t = 0; t < shape.indices.size(); t += 3) {
            const CVec3& a = shape.positions[shape.indices[t]];
            const CVec3 n = Cross(Minus(shape.positions[shape.indices[t + 1]], a),
                                  Minus(shape.positions[shape.indices[t + 2]], a));
            // Zero-area triangles, such as those in a sphere's pole rows, have no direction to
            // check.
            if (Dot(n, n) < 1e-10f) continue;
            EXPECT_GT(Dot(n, shape.normals[shape.indices[t]]), 0.0f) << t / 3;
        }
    }
}

TEST(SceneWriterTest, KeysScaleTurnAboutTheirPivotAndMove) {
    CKey key;
    key.scale = {2, 2, 2};
    key.angle = std::numbers::pi_v<float> / 2;
    key.pivot = {0, 1, 0};
    key.position = {10, 0, 0};
    const std::array<float, 16> m = KeyMatrix(key);
    // (1, 1, 0): from the pivot (1, 0, 0), scaled (2, 0, 0), turned about z
    // to (0, 2, 0), back at the pivot (0, 3, 0), moved (10, 3, 0).
    const float p[3] = {1, 1, 0};
    float out[3];
    // The matrix is applied to a row vector: entries c, 4 + c and 8 + c carry x, y and z into
    // output c, and entry 12 + c adds the translation.
    for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    EXPECT_NEAR(out[0], 10, 1e-5f);
    EXPECT_NEAR(out[1], 3, 1e-5f);
    EXPECT_NEAR(out[2], 0, 1e-5f);
}

TEST(SceneWriterTest, TubeVerticesFollowTheTwoBonesAroundThem) {
    using Weights = std::vector<std::pair<int, float>>;
    // The cases imply bones evenly spaced along the length. Three bones over 4 sit at 0, 2 and 4,
    // and a single bone takes all the weight.
    EXPECT_EQ(TubeWeights(2.0f, 4.0f, 1), (Weights{{0, 1.0f}}));
    EXPECT_EQ(TubeWeights(0.0f, 4.0f, 3), (Weights{{0, 1.0f}, {1, 0.0f}}));
    // Height 1 is halfway between bones 0 and 1, so each gets 0.5; height 3 falls likewise between
    // bones 1 and 2.
    EXPECT_EQ(TubeWeights(1.0f, 4.0f, 3), (Weights{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(TubeWeights(3.0f, 4.0f, 3), (Weights{{1, 0.5f}, {2, 0.5f}}));
    // The top end stays in the last pair, with all the weight on bone 2 and zero on bone 1, so it
    // keeps two entries as height 0 does.
    EXPECT_EQ(TubeWeights(4.0f, 4.0f, 3), (Weights{{1, 0.0f}, {2, 1.0f}}));
}

TEST(SceneWriterTest, RecipesThatCannotBeWrittenAreRefused) {
    CSceneRecipe skinnedBox;
    skinnedBox.meshes.resize(1);
    // These are bones on a mesh left at its default shape; the parser's own message says only a
    // tube has bones.
    skinnedBox.meshes[0].bones = {{}, {}};
    EXPECT_THROW(BuildScene(skinnedBox), std::invalid_argument);
    CSceneRecipe twice;
    twice.materials.resize(2);
    // Two materials with the same name are refused, since meshes refer to materials by name.
    twice.materials[0].name = twice.materials[1].name = "Same";
    EXPECT_THROW(BuildScene(twice), std::invalid_argument);
    CSceneRecipe badPass;
    badPass.materials.resize(1);
    badPass.materials[0].pass = 7;
    EXPECT_THROW(BuildScene(badPass), std::invalid_argument);
}

TEST(SceneDescriptionTest, EachLineMakesItsPart) {
    const CSceneRecipe recipe = ParseDescription(
        "# a comment\n"
        "scene version 30 compressed length 4.5 value 7\n"
        "material Red diffuse FFFF0000 texture red.png shader amb_diffuse.vsh pass 1\n"
        "effect Glow glow.fx\n"
        "mesh Ring torus size 2 0.5 0 material Red material Glow at 1 2 3 spin 8  # turns\n"
        "mesh Arm tube bones 3 bend 0.5 2\n"
        "mesh Blob sphere breathe 0 1 breathe 1 1.5 no-uv color FF00FF00\n"
        "camera Chase path 0 0 0 -10 path 5 5 0 -10 target 0 1 0 roll 0 0.2 fov 1.2\n"
        "light Sun directional direction 0 -1 0 diffuse FFFFFF80\n"
        "clone Ring at 5 0 0\n");
    // The words on the scene line set the recipe's header fields: version, compressed flag, length
    // and value.
    EXPECT_EQ(recipe.version, 30);
    EXPECT_TRUE(recipe.compressed);
    EXPECT_EQ(recipe.length, 4.5f);
    EXPECT_EQ(recipe.sceneValue, 7u);
    // The meshes without a material take "default", which is added.
    ASSERT_EQ(recipe.materials.size(), 3u);
    // A colour is eight hex digits read as one number, so FFFF0000 becomes 0xFFFF0000.
    EXPECT_EQ(recipe.materials[0].diffuse, 0xFFFF0000u);
    EXPECT_EQ(recipe.materials[0].texture, "red.png");
    EXPECT_EQ(recipe.materials[0].pass, 1);
    // The effect line adds a material flagged as an effect, with its file, after Red in parse
    // order.
    EXPECT_TRUE(recipe.materials[1].effect);
    EXPECT_EQ(recipe.materials[1].effectFile, "glow.fx");
    EXPECT_EQ(recipe.materials[2].name, "default");
    ASSERT_EQ(recipe.meshes.size(), 3u);
    // Repeated material words give the mesh both names in order, and the effect counts as a
    // material.
    EXPECT_EQ(recipe.meshes[0].materials, (std::vector<std::string>{"Red", "Glow"}));
    // One turn in quarters, at its place.
    ASSERT_EQ(recipe.meshes[0].keys.size(), 5u);
    // With spin 8 one turn lasts 8 seconds, so the last of the five keys closes the turn at time
    // 8.
    EXPECT_EQ(recipe.meshes[0].keys[4].time, 8.0f);
    // The at 1 2 3 words place the keys, and the middle key is checked here.
    EXPECT_EQ(recipe.meshes[0].keys[2].position, (CVec3{1, 2, 3}));
    ASSERT_EQ(recipe.meshes[1].bones.size(), 3u);
    // The third bone is bent at both joints below it: by twice the angle,
    // its origin carried round the joints.
    const CKey& third = recipe.meshes[1].bones[2].back();
    EXPECT_EQ(third.time, 2.0f);
    EXPECT_FLOAT_EQ(third.angle, 1.0f);
    EXPECT_EQ(recipe.meshes[2].breathing.size(), 2u);
    EXPECT_FALSE(recipe.meshes[2].textureCoordinates);
    EXPECT_EQ(recipe.meshes[2].color, 0xFF00FF00u);
    ASSERT_EQ(recipe.cameras.size(), 1u);
    EXPECT_EQ(recipe.cameras[0].positions.size(), 2u);
    EXPECT_EQ(recipe.cameras[0].fieldOfView, 1.2f);
    EXPECT_EQ(recipe.lights[0].type, 3);
    ASSERT_EQ(recipe.clones.size(), 1u);
    EXPECT_EQ(recipe.clones[0].instance, "Ring");

    // What it describes is written.
    const std::unique_ptr<vorlak::Scene> scene = BuildScene(recipe);
    EXPECT_EQ(scene->GetMeshCount(), 3);
    // Ring's two materials become two submeshes, the bent tube is written skinned and the
    // breathing sphere sampled.
    EXPECT_EQ(scene->GetMesh(0)->GetSubMeshCount(), 2);
    EXPECT_EQ(scene->GetMesh(1)->GetFlags(), vorlak::Mesh::kSkinned);
    EXPECT_EQ(scene->GetMesh(2)->GetFlags(), vorlak::Mesh::kSampled);
    EXPECT_FALSE(WriteScene(recipe).empty());
}

// Ribbon paths: evenly timed keys along a line, round a circle about y, up a
// helix; points given are the path as they are.
TEST(SceneWriterTest, RibbonPathsRunAlongTheirShape) {
    CRibbonRecipe ribbon;
    // A line path starts at at and ends at at + size. Five keys over 2 seconds are 0.5 seconds
    // apart, so key 2, at time 1, lies at (5, 4, 3).
    ribbon.at = {1.0f, 2.0f, 3.0f};
    ribbon.size = {8.0f, 4.0f, 0.0f};
    ribbon.keys = 5;
    ribbon.seconds = 2.0f;
    auto path = RibbonPath(ribbon);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[0], (std::pair<float, CVec3>{0.0f, {1, 2, 3}}));
    EXPECT_EQ(path[2], (std::pair<float, CVec3>{1.0f, {5, 4, 3}}));
    EXPECT_EQ(path[4], (std::pair<float, CVec3>{2.0f, {9, 6, 3}}));

    // A circle takes size[0] as its radius about a vertical axis through at and keeps at's height;
    // with five keys each step is a quarter turn.
    ribbon.path = EPath::Circle;
    ribbon.size = {2.0f, 0.0f, 0.0f};
    path = RibbonPath(ribbon);
    for (const auto& [time, p] : path) {
        SCOPED_TRACE(time);
        EXPECT_NEAR(std::hypot(p[0] - 1.0f, p[2] - 3.0f), 2.0f, 1e-5f);
        EXPECT_EQ(p[1], 2.0f);
    }
    EXPECT_NEAR(path[1].second[2], 5.0f, 1e-5f) << "a quarter turn from +x towards +z";

    ribbon.path = EPath::Helix;
    // A helix takes radius 2, rise 6 and 2 turns. Halfway it has made one whole turn, back to x =
    // 1 + 2, at height 2 + 3.
    ribbon.size = {2.0f, 6.0f, 2.0f};
    path = RibbonPath(ribbon);
    EXPECT_NEAR(path[2].second[0], 3.0f, 1e-5f) << "a whole turn halfway";
    EXPECT_NEAR(path[2].second[1], 5.0f, 1e-5f);
    EXPECT_NEAR(path[4].second[1], 8.0f, 1e-5f);

    // Given points are returned unchanged, whatever the path, size and keys.
    ribbon.points = {{0.0f, {0, 0, 0}}, {3.0f, {1, 0, 0}}};
    EXPECT_EQ(RibbonPath(ribbon), ribbon.points);
}

TEST(SceneDescriptionTest, RibbonLinesMakeRibbons) {
    const CSceneRecipe recipe = ParseDescription(
        "material Glow\n"
        "ribbon grow helix 5 4 2 at 0 1 0 keys 40 seconds 8 material Glow own-cameras own-lights\n"
        "ribbon fixed line 20 0 0 length 5 speed 0.5\n"
        "ribbon grow point 0 0 0 0 point 1 1 0 0\n");
    // Here helix 5 4 2 fills size, grow is ribbon type 0 and fixed is type 2.
    ASSERT_EQ(recipe.ribbons.size(), 3u);
    const CRibbonRecipe& helix = recipe.ribbons[0];
    EXPECT_EQ(helix.type, 0);
    EXPECT_EQ(helix.path, EPath::Helix);
    EXPECT_EQ(helix.size, (CVec3{5, 4, 2}));
    EXPECT_EQ(helix.at, (CVec3{0, 1, 0}));
    EXPECT_EQ(helix.keys, 40);
    EXPECT_EQ(helix.seconds, 8.0f);
    EXPECT_EQ(helix.material, "Glow");
    EXPECT_TRUE(helix.ownCameras);
    EXPECT_TRUE(helix.ownLights);
    EXPECT_EQ(recipe.ribbons[1].type, 2);
    EXPECT_EQ(recipe.ribbons[1].length, 5.0f);
    EXPECT_EQ(recipe.ribbons[1].speed, 0.5f);
    // Each point word is followed by a time, then x, y and z.
    EXPECT_EQ(recipe.ribbons[2].points.size(), 2u);
    EXPECT_FALSE(WriteRibbons(recipe).empty());
}

TEST(SceneDescriptionTest, BadLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"mesh Box cube\n", "line 1: unknown shape 'cube'"},
        {"\nmesh Box box size 1 2\n", "line 2: a word is missing"},
        {"mesh Box box at 1 x 3\n", "line 1: 'x' is not a number"},
        {"material Red diffuse red\n", "line 1: 'red' is not a colour"},
        {"mesh Box box bones 2\n", "line 1: only a tube has bones"},
        {"mesh Tube tube bones 49\n", "line 1: bones must be 0 to 48"},
        {"light Sun moon\n", "line 1: unknown light type 'moon'"},
        {"sky blue\n", "line 1: unknown item 'sky'"},
        {"effect Glow glow.fx extra\n", "line 1: 'extra' is left over"},
        {"scene version\n", "line 1: a word is missing"},
        {"ribbon slow\n", "line 1: unknown ribbon type 'slow'"},
        {"ribbon grow keys 1\n", "line 1: keys must be 2 to 65536"},
        {"ribbon grow wide\n", "line 1: unknown ribbon setting 'wide'"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        try {
            ParseDescription(test.text);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::invalid_argument& failure) {
            EXPECT_EQ(std::string(failure.what()), test.message);
        }
    }
    // Without cameras the scene has the default one.
    EXPECT_EQ(ParseDescription("").cameras.size(), 1u);
    EXPECT_THAT(DescriptionHelp(), HasSubstr("clone MESH"));
}

}  // namespace
