/*
 * Each test builds a controller from sample records holding a time, a pointer to vertices and a
 * vertex count, then checks Evaluate against values worked out by hand. The cases cover edges of
 * the time range, samples sharing a time, a single sample and an empty controller. The last test
 * goes through a SubMesh instead, adding two samples of whole geometry before reading its
 * controllers and evaluating.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/Geometry.h"
#include "scene/SampledAnimationController.h"
#include "scene/SubMesh.h"

// Vertex-sampled animation: samples pointing into geometry, evaluated by
// linear interpolation between neighbours, and the controllers a sub-mesh
// builds from the attributes of its first sample.

namespace {

using vorlak::SAMPLED_ANIMATION_CONTROLLER;
using vorlak::Vertex2;
using vorlak::Vertex3;

// Components are compared with EXPECT_FLOAT_EQ, so interpolated results may differ from the
// literals by a few units in the last place.
void ExpectVertex(const Vertex3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(SampledAnimationControllerTest, VerticesBetweenSamplesAreInterpolated) {
    const Vertex3 first[] = {{0, 0, 0}};
    const Vertex3 second[] = {{2, 4, 6}};
    SAMPLED_ANIMATION_CONTROLLER<Vertex3> controller;
    controller.AddSample({0.0f, first, 1});
    controller.AddSample({1.0f, second, 1});
    EXPECT_EQ(controller.GetKeyCount(), 2);
    // At 0.25 the result is (0,0,0) + 0.25 * (2,4,6) = (0.5, 1, 1.5); times before the first
    // sample give the first sample and times after the last give the last.
    const struct {
        float time;
        float x, y, z;
    } cases[] = {{0.25f, 0.5f, 1, 1.5f}, {-1, 0, 0, 0}, {3, 2, 4, 6}, {1.0f, 2, 4, 6}, {0.0f, 0, 0, 0}};
    for (const auto& test : cases) {
        // The output starts at 9 so that a case which writes nothing fails.
        Vertex3 out(9, 9, 9);
        controller.Evaluate(&out, 1, test.time);
        SCOPED_TRACE(test.time);
        ExpectVertex(out, test.x, test.y, test.z);
    }
}

TEST(SampledAnimationControllerTest, SamplesAtOneTimeGiveTheFirstOfThem) {
    const Vertex2 a[] = {{0, 0}}, b[] = {{1, 1}}, c[] = {{5, 5}};
    SAMPLED_ANIMATION_CONTROLLER<Vertex2> controller;
    controller.AddSample({0.0f, a, 1});
    controller.AddSample({0.5f, b, 1});
    controller.AddSample({0.5f, c, 1});
    Vertex2 out;
    // Both b and c sit at 0.5; the expected 1 is b, the one added first.
    controller.Evaluate(&out, 1, 0.5f);
    EXPECT_FLOAT_EQ(out.x, 1);
    // Halfway between a at 0 and b at 0.5, giving 0.5.
    controller.Evaluate(&out, 1, 0.25f);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
}

TEST(SampledAnimationControllerTest, OneSampleServesEveryTimeAndTimesOutsideAreMinusOne) {
    const Vertex3 only[] = {{1, 2, 3}, {4, 5, 6}};
    SAMPLED_ANIMATION_CONTROLLER<Vertex3> controller;
    // Nothing to give: the output stays.
    Vertex3 out[2] = {{7, 7, 7}, {7, 7, 7}};
    // The controller has no samples yet, so the sevens must survive.
    controller.Evaluate(out, 2, 0.0f);
    ExpectVertex(out[0], 7, 7, 7);
    controller.AddSample({0.5f, only, 2});
    for (float time : {-5.0f, 0.5f, 100.0f}) {
        controller.Evaluate(out, 2, time);
        ExpectVertex(out[1], 4, 5, 6);
    }
    // No more vertices than a sample holds are copied.
    Vertex3 three[3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    // Three vertices are asked for but the sample holds two, so the third keeps its sevens.
    controller.Evaluate(three, 3, 0.0f);
    ExpectVertex(three[2], 7, 7, 7);
    EXPECT_FLOAT_EQ(controller.GetSampleTime(0), 0.5f);
    // Indices outside the sample list give -1 rather than failing.
    EXPECT_FLOAT_EQ(controller.GetSampleTime(-1), -1.0f);
    EXPECT_FLOAT_EQ(controller.GetSampleTime(1), -1.0f);
    controller.ClearKeys();
    EXPECT_EQ(controller.GetKeyCount(), 0);
}

TEST(SampledAnimationControllerTest, ASubMeshAnimatesTheAttributesOfItsFirstSample) {
    vorlak::SubMesh subMesh(nullptr);
    subMesh.SetCounts(1, 3, 0x002 | vorlak::SubMesh::kNormals);
    subMesh.SetSampled(true);
    for (int sample = 0; sample < 2; ++sample) {
        auto geometry = std::make_unique<vorlak::Geometry>();
        const float s = static_cast<float>(sample + 1);
        geometry->m_CPositions = {{0, 0, 0}, {s, 0, 0}, {0, s, 0}};
        geometry->m_CNormals = {{0, 0, -s}, {0, 0, -s}, {0, 0, -s}};
        // Texture coordinates only in the later sample: not animated.
        if (sample == 1) geometry->m_CTextureCoordinates = {{0, 0}, {1, 0}, {0, 1}};
        if (sample == 0) geometry->m_CIndices = {0, 1, 2};
        subMesh.AddSample(static_cast<float>(sample), std::move(geometry));
    }
    EXPECT_NE(subMesh.GetSampledController(0), nullptr);
    EXPECT_NE(subMesh.GetSampledController(1), nullptr);
    for (int slot : {2, 3, 4, 5, 6, 7}) EXPECT_EQ(subMesh.GetSampledController(slot), nullptr) << slot;
    EXPECT_EQ(subMesh.GetSampledController(0)->GetKeyCount(), 2);

    Vertex3 positions[3], normals[3];
    Vertex2 uv[3] = {{9, 9}, {9, 9}, {9, 9}};
    // At 0.5, halfway between scale 1 and scale 2, positions and normals scale by 1.5; the texture
    // coordinates have no controller and keep their nines.
    subMesh.EvaluateSamples(0.5f, positions, normals, uv, nullptr, nullptr);
    ExpectVertex(positions[1], 1.5f, 0, 0);
    ExpectVertex(normals[2], 0, 0, -1.5f);
    EXPECT_FLOAT_EQ(uv[0].x, 9);
}

}  // namespace
