#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "GlSceneTestSupport.h"
#include "core/EngineMath.h"
#include "resources/Light.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/RenderQueue.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "scene/SubMesh.h"

// Scenes of our writer drawn on the real device (GL on llvmpipe) through
// their render queue, each picture checked against the same scene worked
// out on the CPU at the pixels whose surroundings leave no doubt: a scene
// lit by a point, a spot and a directional light (and one switched off) in
// the ambient pass, per-pixel and per-vertex lighting, textures and a
// specular material pass; a box's shadow volume darkening a floor and its
// own far side; transparent boxes drawn far to near in every sorting mode;
// and two transparent quads that cut through each other, sorted triangle by
// triangle.

namespace {

using Tools::Scene::CCameraRecipe;
using Tools::Scene::CKey;
using Tools::Scene::CLightRecipe;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CMeshRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::CVec3;
using Tools::Scene::EShape;
using vorlak::RenderQueue;
using vorlak::Scene;

constexpr UINT kSceneSize = 128;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec Times(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Normalised(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
Vec Clamped(Vec a) { return {std::clamp(a.x, 0.0, 1.0), std::clamp(a.y, 0.0, 1.0), std::clamp(a.z, 0.0, 1.0)}; }
Vec Of(CVec3 v) { return {v[0], v[1], v[2]}; }
// The colour's red, green and blue.
Vec Rgb(uint32_t argb) { return {(argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0}; }

::testing::AssertionResult Near(DWORD actual, Vec expected, int tolerance) {
    const double want[3] = {expected.x, expected.y, expected.z};
    for (int c = 0; c < 3; ++c) {
        const int got = static_cast<int>(actual >> (16 - 8 * c) & 0xFF);
        if (std::abs(got - static_cast<int>(std::lround(want[c] * 255.0))) > tolerance)
            return ::testing::AssertionFailure()
                   << "(" << (actual >> 16 & 0xFF) << ", " << (actual >> 8 & 0xFF) << ", " << (actual & 0xFF)
                   << ") is not near (" << want[0] * 255 << ", " << want[1] * 255 << ", " << want[2] * 255 << ")";
    }
    return ::testing::AssertionSuccess();
}

// A ray from the eye through a pixel's centre.
struct Ray {
    Vec origin, direction;
};

class ScenePixelTest : public GlSceneTest {
protected:
    ScenePixelTest() : GlSceneTest(kSceneSize) {}

    // The ray through the pixel's centre, from the current camera's view
    // and projection.
    Ray RayThrough(UINT px, UINT py) const {
        vorlak::Camera& camera = *m_scene->GetCurrentCamera();
        vorlak::Matrix inverse;
        vorlak::MatrixMultiply(&inverse, *camera.GetViewMatrix(), *camera.GetProjectionMatrix());
        inverse.Invert();
        // Pixel centres lie on whole coordinates of the viewport, as in
        // Direct3D 9.
        const double x = static_cast<double>(px) / kSceneSize * 2 - 1, y = 1 - static_cast<double>(py) / kSceneSize * 2;
        const auto unproject = [&](double z) {
            double out[4] = {};
            const double in[4] = {x, y, z, 1};
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) out[c] += in[r] * inverse.m[r][c];
            return Vec{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
        };
        const Vec nearPoint = unproject(0.0), farPoint = unproject(1.0);
        return {nearPoint, Normalised(farPoint - nearPoint)};
    }
    Vec Eye() const {
        const vorlak::Vector& eye = m_scene->GetCurrentCamera()->GetPosition();
        return {eye.X(), eye.Y(), eye.Z()};
    }

    // Checks every pixel the classifier is sure about (it gives an id, and
    // its four neighbours the same id) against the colour it expects; the
    // number of pixels checked of each id.
    static std::map<int, size_t> ExpectPicture(const std::vector<DWORD>& pixels,
                                               const std::function<int(UINT, UINT)>& classify,
                                               const std::function<Vec(UINT, UINT, int)>& expect, int tolerance) {
        std::map<int, size_t> checked;
        EXPECT_EQ(pixels.size(), size_t{kSceneSize} * kSceneSize);
        if (pixels.size() != size_t{kSceneSize} * kSceneSize) return checked;
        for (UINT y = 1; y + 1 < kSceneSize; ++y)
            for (UINT x = 1; x + 1 < kSceneSize; ++x) {
                const int id = classify(x, y);
                if (id < 0 || classify(x - 1, y) != id || classify(x + 1, y) != id || classify(x, y - 1) != id ||
                    classify(x, y + 1) != id)
                    continue;
                ++checked[id];
                EXPECT_TRUE(Near(pixels[size_t{y} * kSceneSize + x], expect(x, y, id), tolerance))
                    << "pixel " << x << "," << y << " of kind " << id;
            }
        return checked;
    }
};

CCameraRecipe Camera(CVec3 position, CVec3 target, float fieldOfView = 0.8f) {
    CCameraRecipe camera;
    camera.positions = {{0.0f, position}};
    camera.targets = {{0.0f, target}};
    camera.fieldOfView = fieldOfView;
    camera.aspect = 1.0f;
    camera.nearPlane = 1.0f;
    camera.farPlane = 5000.0f;
    return camera;
}

// The box hit first by the ray, as the distance along it and the normal of
// the face hit; none: a negative distance.
struct Hit {
    double distance = -1;
    Vec normal{0, 0, 0};
};
Hit HitBox(const Ray& ray, Vec centre, Vec half) {
    double enter = -1e30, leave = 1e30;
    Vec normal{0, 0, 0};
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const double direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const double low[3] = {centre.x - half.x, centre.y - half.y, centre.z - half.z};
    const double high[3] = {centre.x + half.x, centre.y + half.y, centre.z + half.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(direction[axis]) < 1e-12) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis]) return {};
            continue;
        }
        double t0 = (low[axis] - origin[axis]) / direction[axis];
        double t1 = (high[axis] - origin[axis]) / direction[axis];
        double sign = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1;
        }
        if (t0 > enter) {
            enter = t0;
            normal = {axis == 0 ? sign : 0.0, axis == 1 ? sign : 0.0, axis == 2 ? sign : 0.0};
        }
        leave = std::min(leave, t1);
    }
    if (enter > leave || enter < 0) return {};
    return {enter, normal};
}

// Each light type lights by its position: the ambient pass alone, the
// per-pixel program with and without texture, the per-vertex program on a
// texture and a specular material pass, under three enabled lights and one
// switched off.
TEST_F(ScenePixelTest, ALitSceneMatchesItsLightingWorkedOutOnTheCpu) {
    CSceneRecipe recipe;
    recipe.cameras = {Camera({0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 0.0f})};
    CMaterialRecipe perPixel;
    perPixel.name = "PerPixel";
    perPixel.diffuse = 0xFF8080FF;
    perPixel.emissive = 0xFF101820;
    perPixel.morePasses = {{1, "amb_diffuse.vsh", ""}};
    CMaterialRecipe textured = perPixel;
    textured.name = "Textured";
    textured.morePasses = {{1, "amb_diffuse.vsh", "tex.png"}};
    CMaterialRecipe perVertex = perPixel;
    perVertex.name = "PerVertex";
    perVertex.diffuse = 0xFFFFFFFF;
    perVertex.morePasses = {{1, "diffuse.vsh", "tex.png"}};
    CMaterialRecipe specular = perPixel;
    specular.name = "Specular";
    specular.specular = 0xFFFFFFFF;
    specular.power = 8.0f;
    specular.morePasses = {{1, "amb_diffuse.vsh", ""}, {4, "specular.vsh", ""}};
    CMaterialRecipe ambient = perPixel;
    ambient.name = "AmbientOnly";
    ambient.emissive = 0xFF603020;
    ambient.morePasses.clear();
    recipe.materials = {perPixel, textured, perVertex, specular, ambient};
    const float s = 1.4f;
    recipe.meshes = {Box("A", "PerPixel", {-1.6f, 1.6f, 0.0f}, {s, s, s}),
                     Box("B", "Textured", {1.6f, 1.6f, 0.0f}, {s, s, s}),
                     Box("C", "PerVertex", {-1.6f, -1.6f, 0.0f}, {s, s, s}),
                     Box("D", "Specular", {1.6f, -1.6f, 0.0f}, {s, s, s}),
                     Box("E", "AmbientOnly", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f})};
    recipe.lights.resize(4);
    const struct {
        int type;
        CVec3 position;
        uint32_t diffuse;
    } lights[] = {{1, {-4.0f, 3.0f, -6.0f}, 0xFFC08040},
                  {2, {4.0f, 2.0f, -7.0f}, 0xFF4080C0},
                  {3, {0.0f, -5.0f, -4.0f}, 0xFF505050},
                  {1, {0.0f, 0.0f, -3.0f}, 0xFFFFFFFF}};
    for (size_t k = 0; k < 4; ++k) {
        recipe.lights[k].type = lights[k].type;
        recipe.lights[k].position = lights[k].position;
        recipe.lights[k].diffuse = lights[k].diffuse;
    }
    const uint32_t texel = 0xFF80C040;
    AddTexture("tex.png", texel);
    Load(recipe);
    m_scene->GetLight(3)->SetEnabled(false);
    const std::vector<DWORD> pixels = Draw();

    // The front face of each box, looking at the eye.
    struct Face {
        Vec centre;
        double half;
    };
    std::vector<Face> faces;
    for (const CMeshRecipe& mesh : recipe.meshes)
        faces.push_back({Of(mesh.keys[0].position) + Vec{0, 0, -mesh.shape.size[2] / 2.0}, mesh.shape.size[0] / 2.0});
    const auto hit = [&](UINT px, UINT py, Vec& point) {
        const Ray ray = RayThrough(px, py);
        for (size_t f = 0; f < faces.size(); ++f) {
            const double t = (faces[f].centre.z - ray.origin.z) / ray.direction.z;
            point = ray.origin + ray.direction * t;
            const double margin = faces[f].half - 0.05;
            if (std::fabs(point.x - faces[f].centre.x) < margin && std::fabs(point.y - faces[f].centre.y) < margin)
                return static_cast<int>(f);
        }
        return -1;
    };
    const Vec normal{0, 0, -1};
    const Vec texture = Rgb(texel);
    const auto facing = [&](size_t k, Vec at) {
        return std::max(0.0, Dot(normal, Normalised(Of(lights[k].position) - at)));
    };
    // The per-vertex program's colour at the point: the colours of the
    // face's corners interpolated as the triangle containing the point
    // (its world barycentrics) has them.
    const auto vertexLit = [&](size_t k, Vec at) {
        const vorlak::Geometry& geometry = *m_scene->GetMesh(2)->GetSubMesh(0)->GetSamples().at(0.0f);
        const Vec offset = Of(recipe.meshes[2].keys[0].position);
        for (size_t t = 0; t + 2 < geometry.m_CIndices.size(); t += 3) {
            Vec corner[3];
            bool front = true;
            for (size_t c = 0; c < 3; ++c) {
                const WORD index = geometry.m_CIndices[t + c];
                const auto& p = geometry.m_CPositions[index];
                corner[c] = Vec{p.x, p.y, p.z} + offset;
                front = front && geometry.m_CNormals[index].z < -0.5f;
            }
            if (!front) continue;
            const auto cross = [](Vec a, Vec b, Vec p) {
                return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            };
            const double area = cross(corner[0], corner[1], corner[2]);
            const double w0 = cross(corner[1], corner[2], at) / area, w1 = cross(corner[2], corner[0], at) / area;
            const double w2 = 1 - w0 - w1;
            if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9) continue;
            const double f = w0 * facing(k, corner[0]) + w1 * facing(k, corner[1]) + w2 * facing(k, corner[2]);
            return Times(Rgb(perVertex.diffuse), Rgb(lights[k].diffuse)) * f;
        }
        ADD_FAILURE() << "no front triangle holds the point";
        return Vec{0, 0, 0};
    };
    const auto highlight = [&](size_t k, Vec at) {
        const Vec toLight = Of(lights[k].position) - at;
        if (Dot(normal, toLight) <= 0) return 0.0;
        const Vec half = Normalised(Normalised(toLight) + Normalised(Eye() - at));
        return std::pow(std::max(Dot(normal, half), 1e-7), static_cast<double>(specular.power));
    };
    std::map<int, size_t> checked = ExpectPicture(
        pixels,
        [&](UINT x, UINT y) {
            Vec point{0, 0, 0};
            return hit(x, y, point);
        },
        [&](UINT x, UINT y, int face) {
            Vec at{0, 0, 0};
            hit(x, y, at);
            const CMaterialRecipe& made = recipe.materials[static_cast<size_t>(face)];
            if (face == 4) return Rgb(made.emissive);
            Vec colour{0, 0, 0};
            // The three enabled lights, the first written over the ambient
            // pass with the ambient term, the others added.
            for (size_t k = 0; k < 3; ++k) {
                Vec pass;
                if (face == 2) {
                    pass = Times(texture, vertexLit(k, at));
                } else {
                    pass = Times(Rgb(made.diffuse), Rgb(lights[k].diffuse)) * facing(k, at);
                    if (k == 0) pass = pass + Rgb(made.emissive);
                    if (face == 1) pass = Times(texture, Clamped(pass));
                }
                colour = Clamped(colour + Clamped(pass));
            }
            if (face == 3)
                for (size_t k = 0; k < 3; ++k)
                    colour = Clamped(colour + Clamped(Times(Rgb(made.specular), Rgb(lights[k].diffuse)) *
                                                      highlight(k, at)));
            return colour;
        },
        3);
    for (int face = 0; face < 5; ++face) EXPECT_GT(checked[face], 100u) << face;
}

// A box above a floor, lit from above by a point light (and a second light
// switched off): its shadow volume darkens the floor exactly where the box
// hides the light, and the box's own faces turned away from the light,
// nowhere else. The floor is open and casts nothing.
TEST_F(ScenePixelTest, ABoxDarkensWhereItHidesTheLight) {
    CSceneRecipe recipe;
    recipe.cameras = {Camera({0.0f, 9.0f, -9.0f}, {0.0f, 0.0f, 0.0f}, 0.9f)};
    CMaterialRecipe floorMaterial;
    floorMaterial.name = "Floor";
    floorMaterial.emissive = 0xFF80A0C0;
    CMaterialRecipe blockMaterial = floorMaterial;
    blockMaterial.name = "Block";
    blockMaterial.emissive = 0xFFE0E040;
    recipe.materials = {floorMaterial, blockMaterial};
    CMeshRecipe floor;
    floor.name = "Floor";
    floor.shape.kind = EShape::Plane;
    floor.shape.size = {12.0f, 12.0f, 0.0f};
    floor.materials = {"Floor"};
    const Vec centre{0.5, 2.0, 0.3};
    const double half = 0.75;
    recipe.meshes = {floor, Box("Block", "Block", {0.5f, 2.0f, 0.3f}, {1.5f, 1.5f, 1.5f})};
    const Vec light{-2.5, 8.0, 1.0};
    recipe.lights.resize(2);
    recipe.lights[0].position = {-2.5f, 8.0f, 1.0f};
    recipe.lights[1].position = {-5.0f, 6.0f, 0.0f};
    Load(recipe);
    m_scene->GetLight(1)->SetEnabled(false);
    m_scene->SetShadowsEnabled(true);
    const std::vector<DWORD> pixels = Draw();

    // 0 the box lit, 1 the box in its own shadow, 2 the floor lit, 3 the
    // floor in the box's shadow.
    const auto classify = [&](UINT x, UINT y) {
        const Ray ray = RayThrough(x, y);
        const Hit box = HitBox(ray, centre, {half, half, half});
        double floorDistance = -1;
        if (ray.direction.y < 0) {
            const double t = -ray.origin.y / ray.direction.y;
            const Vec point = ray.origin + ray.direction * t;
            if (std::fabs(point.x) < 5.9 && std::fabs(point.z) < 5.9) floorDistance = t;
        }
        if (box.distance >= 0 && (floorDistance < 0 || box.distance < floorDistance)) {
            const Vec point = ray.origin + ray.direction * box.distance;
            return Dot(box.normal, light - point) < 0 ? 1 : 0;
        }
        if (floorDistance < 0) return -1;
        const Vec point = ray.origin + ray.direction * floorDistance;
        const Vec toLight = light - point;
        const Hit blocker = HitBox({point, Normalised(toLight)}, centre, {half, half, half});
        return blocker.distance >= 0 && blocker.distance < std::sqrt(Dot(toLight, toLight)) ? 3 : 2;
    };
    // The quad blends black at the opacity 0.4 (102 of 255).
    const double kept = 1.0 - 102.0 / 255.0;
    const std::map<int, size_t> checked = ExpectPicture(
        pixels, classify,
        [&](UINT, UINT, int kind) {
            const Vec base = Rgb(kind < 2 ? blockMaterial.emissive : floorMaterial.emissive);
            return kind % 2 == 1 ? base * kept : base;
        },
        2);
    for (int kind = 0; kind < 4; ++kind) EXPECT_GT(checked.count(kind) ? checked.at(kind) : 0u, 40u) << kind;
}

// A transparent material drawn with its ambient colour, whose alpha is
// one half.
CMaterialRecipe Glass(const std::string& name, uint32_t colour) {
    CMaterialRecipe glass;
    glass.name = name;
    glass.ambient = colour;
    glass.alpha = 0.5f;
    glass.pass = 6;
    glass.shader = "ambient.vsh";
    return glass;
}

// Two transparent boxes, red near the eye and green behind it, overlapping
// on the screen: drawn far to near over black, the overlap is half red and
// a quarter green (the other way round it would be half green). In every
// sorting mode, for an eye looking along z and for one looking along x.
TEST_F(ScenePixelTest, TransparentObjectsAreDrawnFarToNearInEveryMode) {
    struct Eye {
        const char* name;
        CVec3 position;
        CVec3 nearBox;
        CVec3 farBox;
    };
    const Eye eyes[] = {{"along z", {0.0f, 0.0f, -10.0f}, {-0.6f, 0.0f, -2.0f}, {0.6f, 0.0f, 4.0f}},
                        {"along x", {-10.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.6f}, {4.0f, 0.0f, -0.6f}}};
    const uint32_t red = 0x80FF0000, green = 0x8000FF00;
    const Vec overlap = Rgb(red) * (128.0 / 255.0) + Rgb(green) * (128.0 / 255.0) * (127.0 / 255.0);
    for (const Eye& eye : eyes)
        for (int mode = RenderQueue::kFurthestPoint; mode <= RenderQueue::kObjectTrees; ++mode) {
            SCOPED_TRACE(std::string(eye.name) + " in mode " + std::to_string(mode));
            CSceneRecipe recipe;
            recipe.cameras = {Camera(eye.position, {0.0f, 0.0f, 0.0f})};
            recipe.materials = {Glass("Red", red), Glass("Green", green)};
            recipe.meshes = {Box("Near", "Red", eye.nearBox, {2.0f, 2.0f, 2.0f}),
                             Box("Far", "Green", eye.farBox, {2.0f, 2.0f, 2.0f})};
            Load(recipe);
            // By assigned ids the far box has the higher one.
            m_scene->GetMeshInstance(0)->SetAlphaId(1);
            m_scene->GetMeshInstance(1)->SetAlphaId(2);
            m_scene->SetAlphaSortingStrategy(mode);
            const std::vector<DWORD> pixels = Draw();
            ASSERT_EQ(pixels.size(), size_t{kSceneSize} * kSceneSize);
            EXPECT_TRUE(Near(pixels[size_t{kSceneSize / 2} * kSceneSize + kSceneSize / 2], overlap, 2));
            m_scene.reset();
            RemoveAllTextures();
        }
}

// Two transparent quads cut through each other along a line down the
// middle of the picture, each tilted the other way: sorted triangle by
// triangle, each half shows the quad in front on top.
TEST_F(ScenePixelTest, TrianglesOfQuadsThatCutThroughEachOtherAreSortedOneByOne) {
    CSceneRecipe recipe;
    recipe.cameras = {Camera({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f})};
    const uint32_t red = 0x80FF0000, green = 0x8000FF00;
    recipe.materials = {Glass("Red", red), Glass("Green", green)};
    // Grids of two cells across, split where they cut; tilted about z, the
    // red one rises to the right, the green one to the left.
    for (const auto& [name, material, angle] : {std::tuple{"Rising", "Red", 0.3f}, std::tuple{"Falling", "Green", -0.3f}}) {
        CMeshRecipe quad;
        quad.name = name;
        quad.materials = {material};
        quad.shape = {EShape::Grid, {4.0f, 4.0f, 0.0f}, 2, 1};
        CKey tilt;
        tilt.axis = {0.0f, 0.0f, 1.0f};
        tilt.angle = angle;
        quad.keys = {tilt};
        recipe.meshes.push_back(quad);
    }
    Load(recipe);
    m_scene->SetAlphaSortingStrategy(RenderQueue::kTriangles);
    const std::vector<DWORD> pixels = Draw();
    ASSERT_EQ(pixels.size(), size_t{kSceneSize} * kSceneSize);
    // Which side of the picture holds the world's +x side, where the red
    // quad is higher, nearer the eye above.
    const UINT left = kSceneSize / 2 - kSceneSize / 8, right = kSceneSize / 2 + kSceneSize / 8;
    const bool redNearOnTheLeft = RayThrough(left, kSceneSize / 2).direction.x > 0;
    const Vec redOnTop = Rgb(red) * (128.0 / 255.0) + Rgb(green) * (128.0 / 255.0) * (127.0 / 255.0);
    const Vec greenOnTop = Rgb(green) * (128.0 / 255.0) + Rgb(red) * (128.0 / 255.0) * (127.0 / 255.0);
    for (UINT y : {kSceneSize / 2 - kSceneSize / 8, kSceneSize / 2, kSceneSize / 2 + kSceneSize / 8}) {
        EXPECT_TRUE(Near(pixels[size_t{y} * kSceneSize + left], redNearOnTheLeft ? redOnTop : greenOnTop, 2)) << y;
        EXPECT_TRUE(Near(pixels[size_t{y} * kSceneSize + right], redNearOnTheLeft ? greenOnTop : redOnTop, 2)) << y;
    }
}

}  // namespace
