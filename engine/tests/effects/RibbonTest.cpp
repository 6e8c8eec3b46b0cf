#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "SceneTestSupport.h"
#include "effects/Ribbon.h"

// Ribbons on the recording device: their shapes, the frames carried along
// the path, the rings and their normals, the window that is drawn, the draws
// and the vertices the window's ends rewrite, and the 32-bit indices of long
// ribbons. Expected values come from the formulas, computed here.

namespace {

using vorlak::Ribbon;
using vorlak::RibbonElement;
using vorlak::RibbonShape;
using vorlak::Vector;
using vorlak::Vertex3;

using Path = std::vector<std::pair<float, Vector>>;

double Dot(const Vector& a, const Vector& b) {
    return double{a.X()} * b.X() + double{a.Y()} * b.Y() + double{a.Z()} * b.Z();
}

// x evenly along the x axis, one element a second from time 0.
Path Straight(int elements, float spacing) {
    Path path;
    for (int i = 0; i < elements; ++i)
        path.emplace_back(static_cast<float>(i), Vector(spacing * static_cast<float>(i), 0.0f, 0.0f));
    return path;
}

void ExpectNear(const Vector& actual, const Vector& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.X(), expected.X(), tolerance);
    EXPECT_NEAR(actual.Y(), expected.Y(), tolerance);
    EXPECT_NEAR(actual.Z(), expected.Z(), tolerance);
}

void ExpectNear(const Vertex3& actual, const Vector& expected, float tolerance = 1e-5f) {
    ExpectNear(Vector(actual.x, actual.y, actual.z), expected, tolerance);
}

class RibbonTest : public RecordedCoreTest {
protected:
    RibbonTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    // The path filled in as the animated ribbon fills it from its keys.
    static void Fill(Ribbon& ribbon, const Path& path) {
        ribbon.AllocateBuffers();
        ribbon.CheckResize(static_cast<UINT>(path.size() * ribbon.GetShape().GetPointCount()),
                           ribbon.GetVertexCapacity());
        for (const auto& [time, position] : path) {
            RibbonElement element;
            element.m_CPosition = position;
            element.m_fTime = time;
            ribbon.AppendElement(element);
        }
        ribbon.ComputeFrames();
        ribbon.BuildRings();
        ribbon.UploadGeometry();
    }
    // The window to the time and a frame drawn at it; the draws.
    std::vector<plat::d3d9::recording::Call> Draw(Ribbon& ribbon, float time) {
        ribbon.SetTimeWindow(0.0f, time);
        m_recorder->Clear();
        m_core->KWBeginRender(false);
        ribbon.Render(time);
        m_core->EndRender(nullptr, false);
        return m_recorder->CallsOf("DrawIndexedPrimitive");
    }
    // Vertices of the ribbon's range of a dynamic stream.
    template <class T>
    std::vector<T> Streamed(const Ribbon& ribbon, UINT stream, UINT first, UINT count) const {
        return StreamedVertices<T>(*m_core, stream, true, ribbon.m_uiBaseVertex + first, count);
    }
    // The whole index buffer, whatever its width.
    static std::vector<uint32_t> Indices(IDirect3DIndexBuffer9* buffer, D3DFORMAT* format) {
        D3DINDEXBUFFER_DESC desc{};
        void* data = nullptr;
        std::vector<uint32_t> out;
        if (buffer == nullptr || FAILED(buffer->GetDesc(&desc)) || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
            return out;
        *format = desc.Format;
        const bool wide = desc.Format == D3DFMT_INDEX32;
        for (UINT i = 0; i < desc.Size / (wide ? 4 : 2); ++i)
            out.push_back(wide ? static_cast<const uint32_t*>(data)[i] : static_cast<const uint16_t*>(data)[i]);
        buffer->Unlock();
        return out;
    }
};

// Line, square and five-pointed star, each edge a quad between two rings;
// shapes 3 and 4 have no points, any other number is logged and is the line.
TEST_F(RibbonTest, ShapesAreTheirPointsWithAQuadPerEdge) {
    const struct {
        int type;
        int points;
        std::pair<float, float> third;
    } cases[] = {{0, 2, {0, 0}}, {1, 8, {1, 1}}, {2, 20, {0.3f, 0.5f}}, {3, 0, {0, 0}}, {4, 0, {0, 0}}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        RibbonShape shape;
        shape.Build(test.type);
        EXPECT_EQ(shape.GetType(), test.type);
        ASSERT_EQ(shape.GetPointCount(), test.points);
        EXPECT_EQ(shape.GetIndexCount(), 3 * test.points);
        const int n = test.points;
        std::vector<uint16_t> pattern;
        for (int l = 0; l < n; l += 2)
            for (const int entry : {l, l + n, l + 1, l + 1, l + n, l + n + 1})
                pattern.push_back(static_cast<uint16_t>(entry));
        EXPECT_EQ(shape.GetIndexPattern(), pattern);
        if (n > 2) {
            EXPECT_EQ(shape.GetPoints()[2].X(), test.third.first);
            EXPECT_EQ(shape.GetPoints()[2].Y(), test.third.second);
        }
    }
    RibbonShape line;
    line.Build(1);
    line.Build(7);
    EXPECT_EQ(line.GetType(), 0);
    EXPECT_EQ(line.GetPointCount(), 2);
    EXPECT_EQ(line.GetPoints()[0].X(), -1.0f);
    EXPECT_EQ(m_log.Errors(), "[RibbonShape]: Unknown shape, returning default.");
}

// Tangents point along the path, the first normal lies across the tangent
// about the x axis (the y axis for a path along x), each next normal comes
// from the one before by two reflections, and the arc lengths add up.
TEST_F(RibbonTest, FramesAreCarriedAlongThePathByDoubleReflection) {
    Ribbon straight;
    Fill(straight, Straight(4, 2.0f));
    for (const RibbonElement& element : straight.GetPath()) {
        ExpectNear(element.m_CTangent, Vector(1, 0, 0));
        ExpectNear(element.m_CNormal, Vector(0, 0, -1));
        ExpectNear(element.m_CBinormal, Vector(0, -1, 0));
    }
    EXPECT_FLOAT_EQ(straight.GetPath()[3].m_fArcLength, 6.0f);

    // A helix, each frame from the formulas in double precision.
    Path helix;
    for (int i = 0; i < 12; ++i) {
        const float a = 0.5f * static_cast<float>(i);
        helix.emplace_back(0.25f * static_cast<float>(i + 1), Vector(3 * std::cos(a), 0.4f * a, 3 * std::sin(a)));
    }
    Ribbon ribbon;
    Fill(ribbon, helix);
    const auto& path = ribbon.GetPath();
    const size_t count = path.size();
    std::vector<std::array<double, 3>> tangents, normals;
    const auto normalised = [](std::array<double, 3> v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& c : v) c = length == 0 ? 0 : c / length;
        return v;
    };
    const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const auto at = [&](size_t i) {
        const Vector& p = helix[i].second;
        return std::array<double, 3>{p.X(), p.Y(), p.Z()};
    };
    for (size_t i = 0; i < count; ++i) {
        const size_t p = i == 0 ? i : i - 1, q = i + 1 < count ? i + 1 : i;
        const double k = 1.0 / (2.0 * helix[q].first);
        tangents.push_back(normalised({(at(q)[0] - at(p)[0]) * k, (at(q)[1] - at(p)[1]) * k, (at(q)[2] - at(p)[2]) * k}));
    }
    normals.push_back(normalised(cross({1, 0, 0}, tangents[0])));
    double arc = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        std::array<double, 3> a;
        for (int c = 0; c < 3; ++c) a[c] = at(i + 1)[c] - at(i)[c];
        const double ca = dot(a, a);
        std::array<double, 3> rL, tL, b, next;
        for (int c = 0; c < 3; ++c) rL[c] = normals[i][c] - 2 / ca * dot(a, normals[i]) * a[c];
        for (int c = 0; c < 3; ++c) tL[c] = tangents[i][c] - 2 / ca * dot(a, tangents[i]) * a[c];
        for (int c = 0; c < 3; ++c) b[c] = tangents[i + 1][c] - tL[c];
        const double cb = dot(b, b);
        for (int c = 0; c < 3; ++c) next[c] = rL[c] - 2 / cb * dot(b, rL) * b[c];
        normals.push_back(normalised(next));
        arc += std::sqrt(ca);
        EXPECT_NEAR(path[i + 1].m_fArcLength, arc, 1e-4);
    }
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto& t = tangents[i];
        const auto& n = normals[i];
        const auto b = normalised(cross(n, t));
        ExpectNear(path[i].m_CTangent, Vector(float(t[0]), float(t[1]), float(t[2])));
        ExpectNear(path[i].m_CNormal, Vector(float(n[0]), float(n[1]), float(n[2])), 1e-4f);
        ExpectNear(path[i].m_CBinormal, Vector(float(b[0]), float(b[1]), float(b[2])), 1e-4f);
        EXPECT_NEAR(Dot(path[i].m_CNormal, path[i].m_CTangent), 0.0, 1e-5);
    }
}

// Two elements at one place or time, a next element at time 0, or a step
// across a tangent that the next tangent repeats divide by zero in the
// formulas: the normal is carried on, made orthogonal to the new tangent, a
// tangent is the step itself and a blend between equal times takes the
// element's own normal, so no frame, ring or drawn normal is undefined.
TEST_F(RibbonTest, ElementsAtOnePlaceOrTimeKeepTheFramesDefined) {
    const Path path = {{0.0f, Vector(0, 0, 0)},  {0.0f, Vector(1, 0, 0)}, {1.0f, Vector(2, 0, 0)},
                       {1.0f, Vector(2, 0, 0)},  {2.0f, Vector(2, 1, 0)}, {3.0f, Vector(2, 1, 0)},
                       {4.0f, Vector(2, 2, 1)}};
    const Path zigzag = {{1.0f, Vector(-1, 1, 0)}, {2.0f, Vector(0, 0, 0)}, {3.0f, Vector(0, 1, 0)},
                         {4.0f, Vector(1, 0, 0)}};
    for (const Path* shape : {&path, &zigzag}) {
        Ribbon ribbon;
        Fill(ribbon, *shape);
        for (const RibbonElement& element : ribbon.GetPath()) {
            SCOPED_TRACE(element.m_fTime);
            EXPECT_NEAR(Dot(element.m_CNormal, element.m_CNormal), 1.0, 1e-5);
            EXPECT_NEAR(Dot(element.m_CNormal, element.m_CTangent), 0.0, 1e-5);
        }
        for (const vorlak::RibbonVertex& vertex : ribbon.GetVertices())
            for (const float c : {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x})
                EXPECT_TRUE(std::isfinite(c));
    }
    Ribbon ribbon;
    Fill(ribbon, path);
    ExpectNear(ribbon.GetPath()[0].m_CTangent, Vector(1, 0, 0));
    // Between the two elements at time 1 the head sits on the first.
    ribbon.SetTimeWindow(0.0f, 1.0f);
    EXPECT_EQ(ribbon.GetWindowEnd(), 2);
    ExpectNear(ribbon.GetHead().m_CPosition, Vector(2, 0, 0));
    // The tail on ring 3, then moved on: ring 3 is its element's again,
    // blended between two elements of one time.
    ribbon.SetType(Ribbon::kFixedLength);
    ribbon.SetLength(2.0f);
    Draw(ribbon, 4.0f);
    Draw(ribbon, 4.0f);
    EXPECT_EQ(ribbon.GetWindowStart(), 3);
    ribbon.SetLength(0.5f);
    ASSERT_EQ(Draw(ribbon, 4.0f).size(), 1u);
    EXPECT_EQ(ribbon.GetWindowStart(), 5);
    for (const Vertex3& normal : Streamed<Vertex3>(ribbon, 1, 0, 14))
        EXPECT_TRUE(std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z));
}

// Ring i is the shape at element i, scaled, in the plane of the element's
// normal and binormal, v running from 0 to 1 over its points; each quad's
// vertex normal is the average of its first triangle's face normal in the
// segments at the ring, reversed by the flip flag.
TEST_F(RibbonTest, RingsPlaceTheShapeAtEachElementWithAveragedFaceNormals) {
    Ribbon ribbon;
    ribbon.SetShape(RibbonShape::kQuad);
    Path path = Straight(3, 1.0f);
    path[2].second = Vector(2, 1, 0);
    Fill(ribbon, path);
    const int n = 8;
    const auto& vertices = ribbon.GetVertices();
    const auto position = [&](int i) { return Vector(vertices[i].position.x, vertices[i].position.y, vertices[i].position.z); };
    for (int ring = 0; ring < 3; ++ring) {
        const RibbonElement& element = ribbon.GetPath()[static_cast<size_t>(ring)];
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(ring * n + k);
            const Vector& point = ribbon.GetShape().GetPoints()[static_cast<size_t>(k)];
            ExpectNear(position(ring * n + k), element.m_CPosition + element.m_CNormal * point.X() +
                                                   element.m_CBinormal * point.Y());
            EXPECT_NEAR(vertices[static_cast<size_t>(ring * n + k)].v, static_cast<float>(k) / 7.0f, 1e-6f);
        }
    }
    // The face normal of quad l in segment s: (q − r) × (p − q) of the
    // vertices l, l + n and l + 1.
    const auto face = [&](int s, int l) {
        const Vector p = position(s * n + l), q = position(s * n + l + n), r = position(s * n + l + 1);
        return Vector::Cross(q - r, p - q);
    };
    for (int l = 0; l < n; l += 2) {
        SCOPED_TRACE(l);
        const Vector first = face(0, l) + face(0, l) + face(1, l);
        const Vector middle = face(0, l) + face(1, l) + face(1, l);
        for (const auto& [ring, sum] : {std::pair{0, first}, std::pair{1, middle}}) {
            const Vector expected = sum * static_cast<float>(1.0 / std::sqrt(Dot(sum, sum)));
            ExpectNear(vertices[static_cast<size_t>(ring * n + l)].normal, expected);
            ExpectNear(vertices[static_cast<size_t>(ring * n + l + 1)].normal, expected);
        }
    }
    Ribbon flipped;
    flipped.SetShape(RibbonShape::kQuad);
    flipped.m_bFlipNormals = true;
    Fill(flipped, path);
    ExpectNear(flipped.GetVertices()[0].normal, Vector(-vertices[0].normal.x, -vertices[0].normal.y, -vertices[0].normal.z));
}

// A two-element path drawn up to halfway: one quad whose far edge, the head,
// lies halfway along the path. The first draw after filling builds all
// rings; the next rewrites the rings at the window's ends, the head's
// normals blended with the preceding vertex's by how far the time is.
TEST_F(RibbonTest, AGrowingRibbonDrawsUpToItsHeadBetweenTwoElements) {
    Ribbon ribbon;
    Fill(ribbon, {{0.0f, Vector(0, 0, 0)}, {2.0f, Vector(8, 0, 0)}});
    auto draws = Draw(ribbon, 1.0f);
    ASSERT_EQ(draws.size(), 1u);
    const std::string base = std::to_string(ribbon.m_uiBaseVertex);
    EXPECT_EQ(draws[0].Text(), "DrawIndexedPrimitive(4," + base + ",0,4,0,2)");
    EXPECT_EQ(draws[0].draw->indices, plat::d3d9::ObjectIdOf(ribbon.m_pIndexBuffer));
    draws = Draw(ribbon, 1.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Text(), "DrawIndexedPrimitive(4," + base + ",0,4,0,2)");
    ExpectNear(ribbon.GetHead().m_CPosition, Vector(4, 0, 0));
    const std::vector<Vertex3> positions = Streamed<Vertex3>(ribbon, 0, 0, 4);
    ASSERT_EQ(positions.size(), 4u);
    ExpectNear(positions[0], Vector(0, 0, 1));
    ExpectNear(positions[1], Vector(0, 0, -1));
    ExpectNear(positions[2], Vector(4, 0, 1));
    ExpectNear(positions[3], Vector(4, 0, -1));
    // f = (1 − 0) / (1 − 0): the head ring takes the preceding vertices' normals.
    const std::vector<Vertex3> normals = Streamed<Vertex3>(ribbon, 1, 0, 4);
    const auto& vertices = ribbon.GetVertices();
    ExpectNear(normals[2], Vector(vertices[1].normal.x, vertices[1].normal.y, vertices[1].normal.z));
    ExpectNear(normals[3], Vector(vertices[2].normal.x, vertices[2].normal.y, vertices[2].normal.z));
    // At the end of the path the whole ribbon is drawn.
    Draw(ribbon, 5.0f);
    ExpectNear(Streamed<Vertex3>(ribbon, 0, 2, 1)[0], Vector(8, 0, 1));
}

// "Fixed Length": the tail lies the length behind the head along the arc;
// while the drawn part is shorter it starts at element 0. The square's
// window from ring 3 to ring 7 draws segments 3 to 6.
TEST_F(RibbonTest, AFixedLengthRibbonDrawsTheLengthBehindItsHead) {
    Ribbon ribbon;
    ribbon.SetType(Ribbon::kFixedLength);
    ribbon.SetLength(20.0f);
    Fill(ribbon, Straight(6, 10.0f));
    ribbon.SetTimeWindow(0.0f, 5.0f);
    EXPECT_FLOAT_EQ(ribbon.GetTail().m_fArcLength, 30.0f);
    EXPECT_EQ(ribbon.GetWindowStart(), 2);
    EXPECT_EQ(ribbon.GetWindowEnd(), 5);
    ribbon.SetTimeWindow(0.0f, 1.5f);
    EXPECT_FLOAT_EQ(ribbon.GetHead().m_fArcLength, 15.0f);
    EXPECT_EQ(ribbon.GetWindowStart(), 0);
    ExpectNear(ribbon.GetTail().m_CPosition, Vector(0, 0, 0));

    Ribbon square;
    square.SetShape(RibbonShape::kQuad);
    square.SetType(Ribbon::kFixedLength);
    square.SetLength(3.5f);
    Fill(square, Straight(10, 1.0f));
    Draw(square, 7.0f);
    const auto draws = Draw(square, 7.0f);
    EXPECT_EQ(square.GetWindowStart(), 3);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Text(), "DrawIndexedPrimitive(4," + std::to_string(square.m_uiBaseVertex) + ",24,40,72,32)");
    ExpectNear(square.GetTail().m_CPosition, Vector(3.5f, 0, 0));
    // A negative length would put the tail past the head: nothing is drawn.
    square.SetLength(-3.0f);
    EXPECT_TRUE(Draw(square, 7.0f).empty());
    // A length that is no number leaves the tail on the path.
    square.SetLength(std::nanf(""));
    Draw(square, 7.0f);
    EXPECT_GE(square.GetWindowStart(), 0);
}

// Before the first element's time the head is the first element and nothing
// is drawn; without two elements nothing is drawn either, and that is logged.
TEST_F(RibbonTest, NothingIsDrawnBeforeThePathOrWithoutTwoElements) {
    Ribbon ribbon;
    Fill(ribbon, {{1.0f, Vector(0, 0, 0)}, {2.0f, Vector(1, 0, 0)}, {3.0f, Vector(2, 0, 0)}});
    EXPECT_TRUE(Draw(ribbon, 0.5f).empty());
    ExpectNear(ribbon.GetHead().m_CPosition, Vector(0, 0, 0));
    EXPECT_EQ(ribbon.GetWindowEnd(), 0);
    EXPECT_EQ(Draw(ribbon, 1.5f).size(), 1u);
    EXPECT_EQ(m_log.Errors(), "");

    Ribbon single;
    Fill(single, {{0.0f, Vector(0, 0, 0)}});
    EXPECT_TRUE(Draw(single, 1.0f).empty());
    EXPECT_EQ(m_log.Errors(), "[Ribbon]: Tried to render ribbon with less than two elements, not rendering.");
}

// Once the rings reach beyond 16 bits the indices are 32 bits wide, and the
// last segment's indices are whole; shorter ribbons keep 16-bit indices.
TEST_F(RibbonTest, LongRibbonsIndexTheirRingsWith32Bits) {
    Ribbon shortRibbon;
    Fill(shortRibbon, Straight(100, 1.0f));
    D3DFORMAT format = D3DFMT_UNKNOWN;
    const std::vector<uint32_t> few = Indices(shortRibbon.m_pIndexBuffer, &format);
    EXPECT_EQ(format, D3DFMT_INDEX16);
    ASSERT_GE(few.size(), 600u);
    EXPECT_EQ(std::vector<uint32_t>(few.begin() + 594, few.begin() + 600), (std::vector<uint32_t>{198, 200, 199, 199, 200, 201}));

    const int elements = 3300;
    Ribbon ribbon;
    Fill(ribbon, Straight(elements, 0.01f));
    ribbon.SetShape(RibbonShape::kStar5);
    EXPECT_TRUE(ribbon.HasWideIndices());
    const std::vector<uint32_t> indices = Indices(ribbon.m_pIndexBuffer, &format);
    EXPECT_EQ(format, D3DFMT_INDEX32);
    const size_t last = size_t{elements - 1} * 60;
    ASSERT_GE(indices.size(), last + 60);
    EXPECT_EQ(indices[last + 58], uint32_t{(elements - 1) * 20 + 18 + 20});
    EXPECT_EQ(indices[last + 59], uint32_t{elements * 20 + 19});
    EXPECT_GE(ribbon.GetIndexCapacity(), 6 * ribbon.GetVertexCapacity());
    const auto draws = Draw(ribbon, 10000.0f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Text(), "DrawIndexedPrimitive(4," + std::to_string(ribbon.m_uiBaseVertex) + ",0," +
                                   std::to_string(elements * 20) + ",0," + std::to_string((elements - 1) * 20) + ")");
}

// A ribbon is the scene object of its one renderable, placed by the
// identity: its vertices are in world space. It shows no other renderable.
TEST_F(RibbonTest, ARibbonIsItsRenderablesOwnerInWorldSpace) {
    Ribbon ribbon;
    ASSERT_EQ(ribbon.GetRenderableCount(), 1);
    vorlak::Renderable* renderable = ribbon.GetRenderable(0);
    EXPECT_EQ(renderable, static_cast<vorlak::Renderable*>(&ribbon));
    EXPECT_EQ(renderable->GetOwner(), static_cast<vorlak::SceneObject*>(&ribbon));
    const vorlak::Matrix identity;
    EXPECT_EQ(std::memcmp(renderable->GetWorldMatrix(3.0f), &identity, sizeof identity), 0);
    vorlak::Matrix world;
    world.m[3][0] = 5.0f;
    static_cast<vorlak::SceneObject&>(ribbon).GetWorldMatrix(&world);
    EXPECT_EQ(std::memcmp(&world, &identity, sizeof identity), 0);
}

// A new shape builds buffers, rings and indices at once; the shape it has
// already changes nothing.
TEST_F(RibbonTest, ANewShapeIsBuiltAtOnceAndTheSameShapeChangesNothing) {
    Ribbon ribbon;
    Fill(ribbon, Straight(4, 1.0f));
    m_recorder->Clear();
    ribbon.SetShape(RibbonShape::kLine);
    EXPECT_TRUE(m_recorder->Calls().empty());
    ribbon.SetShape(RibbonShape::kQuad);
    EXPECT_GE(ribbon.GetVertexCapacity(), 32u);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    const std::vector<uint32_t> indices = Indices(ribbon.m_pIndexBuffer, &format);
    ASSERT_GE(indices.size(), 24u * 4);
    EXPECT_EQ(indices[24 + 1], 8u + 8u);
    ExpectNear(Streamed<Vertex3>(ribbon, 0, 8, 1)[0], Vector(1, -1, 1));
}

}  // namespace
