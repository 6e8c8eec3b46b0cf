/*
 * Builds and draws a ribbon's geometry. The path's elements get a frame (tangent, normal and
 * binormal) from ComputeFrames. BuildRings then places the shape's points in each frame and
 * averages face normals into vertex normals. UploadGeometry copies the vertex array into the
 * ribbon's range of the Core's three dynamic vertex streams, and WriteIndices repeats the shape's
 * index pattern once per segment into an index buffer that CheckResize and GrowBuffers size.
 * SetTimeWindow chooses the elements to draw and the interpolated head and tail. Render then
 * either rebuilds everything after an append or rewrites only the rings at the window's ends.
 */
#include "effects/Ribbon.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "resources/Material.h"
#include "scene/Geometry.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

namespace {

// Below this squared length a step of the path or of the tangent counts as
// none: the reflections that carry the normal along would divide by it.
constexpr float kDegenerate = 1e-12f;
// The largest ring index 16-bit indices reach.
constexpr uint64_t kShortIndices = 65536;

float Dot(const Vector& a, const Vector& b) { return a.X() * b.X() + a.Y() * b.Y() + a.Z() * b.Z(); }

// The vector scaled to length 1; a zero vector stays zero.
Vector Normalise(const Vector& v) {
    // The length comes from the dot product with itself, so a zero vector gives a scale of 0
    // instead of a division by zero.
    const float length = FloatSqrt(Dot(v, v));
    return v * (length != 0.0f ? 1.0f / length : 0.0f);
}

// How far x lies from lo towards hi; 0 when the two are equal.
float Fraction(float x, float lo, float hi) { return hi != lo ? (x - lo) / (hi - lo) : 0.0f; }

Vector ToVector(const Vertex3& v) { return Vector(v.x, v.y, v.z); }
Vertex3 ToVertex(const Vector& v) { return Vertex3(v.X(), v.Y(), v.Z()); }

// The first normal of a path: across the tangent, about the x axis, or the
// y axis for a tangent along x, or the z axis for one without direction.
Vector FirstNormal(const Vector& tangent) {
    Vector axis(0.0f, 0.0f, 1.0f);
    if (tangent.Y() != 0.0f || tangent.Z() != 0.0f)
        axis = Vector(1.0f, 0.0f, 0.0f);
    else if (tangent.Z() != 0.0f || tangent.X() != 0.0f)
        axis = Vector(0.0f, 1.0f, 0.0f);
    return Normalise(Vector::Cross(axis, tangent));
}

// The normal made orthogonal to the tangent again; a normal along the
// tangent starts anew as the first normal does.
Vector Reorthogonalised(const Vector& normal, const Vector& tangent) {
    // This is Gram-Schmidt: the tangent's share of the normal is taken away. Normalise leaves the
    // result at length 1, or zero when the normal lay along the tangent.
    const Vector across = Normalise(normal - tangent * Dot(normal, tangent));
    return Dot(across, across) != 0.0f ? across : FirstNormal(tangent);
}

}  // namespace

// RibbonElement

RibbonElement RibbonElement::Interpolate(const RibbonElement& from, const RibbonElement& to, float f) {
    // Each field moves linearly by f. With f = 0.5, times 1 and 2 give 1.5, and unit normals come
    // out shorter than 1.
    const auto mix = [f](const Vector& a, const Vector& b) { return a + (b - a) * f; };
    RibbonElement out;
    out.m_CPosition = mix(from.m_CPosition, to.m_CPosition);
    out.m_CTangent = mix(from.m_CTangent, to.m_CTangent);
    out.m_CNormal = mix(from.m_CNormal, to.m_CNormal);
    out.m_CBinormal = mix(from.m_CBinormal, to.m_CBinormal);
    out.m_CScale = mix(from.m_CScale, to.m_CScale);
    out.m_CColor.Lerp(from.m_CColor, to.m_CColor, f);
    out.m_fTime = from.m_fTime + (to.m_fTime - from.m_fTime) * f;
    out.m_fArcLength = from.m_fArcLength + (to.m_fArcLength - from.m_fArcLength) * f;
    return out;
}

// RibbonShape

void RibbonShape::Build(int type) {
    static const float kLinePoints[][2] = {{-1, 0}, {1, 0}};
    static const float kQuadPoints[][2] = {{-1, 1}, {1, 1}, {1, 1}, {1, -1}, {1, -1}, {-1, -1}, {-1, -1}, {-1, 1}};
    static const float kStarPoints[][2] = {{0, 1.5f},     {0.3f, 0.5f},   {0.3f, 0.5f},   {1.5f, 0.5f},
                                           {1.5f, 0.5f},  {0.6f, -0.2f},  {0.6f, -0.2f},  {1, -1.5f},
                                           {1, -1.5f},    {0, -0.7f},     {0, -0.7f},     {-1, -1.5f},
                                           {-1, -1.5f},   {-0.6f, -0.2f}, {-0.6f, -0.2f}, {-1.5f, 0.5f},
                                           {-1.5f, 0.5f}, {-0.3f, 0.5f},  {-0.3f, 0.5f},  {0, 1.5f}};
    m_CPoints.clear();
    m_CIndexPattern.clear();
    // Each 2D point becomes a Vector with z = 0, so every shape lies in the x-y plane that
    // BuildRing maps onto the normal and binormal.
    const auto take = [this](const auto& points) {
        for (const auto& point : points) m_CPoints.emplace_back(point[0], point[1], 0.0f);
    };
    switch (type) {
        case kLine:
            take(kLinePoints);
            break;
        case kQuad:
            take(kQuadPoints);
            break;
        case kStar5:
            take(kStarPoints);
            break;
        // Types 3 and 4 leave the points empty, so n is 0, no pattern is built and the index count
        // is 0.
        case 3:
        case 4:
            break;
        default:
            ErrorText("[RibbonShape]: Unknown shape, returning default.");
            type = kLine;
            take(kLinePoints);
    }
    m_iType = type;
    // Each edge (l, l + 1) becomes the quad of the triangles (l, l + n,
    // l + 1) and (l + 1, l + n, l + n + 1) between a ring and the next.
    const auto n = static_cast<uint16_t>(m_CPoints.size());
    for (uint16_t l = 0; l + 1 < n; l += 2)
        m_CIndexPattern.insert(m_CIndexPattern.end(), {l, static_cast<uint16_t>(l + n), static_cast<uint16_t>(l + 1),
                                                       static_cast<uint16_t>(l + 1), static_cast<uint16_t>(l + n),
                                                       static_cast<uint16_t>(l + n + 1)});
    // For the line, n = 2 gives the pattern {0, 2, 1, 1, 2, 3} and 6 indices. For the quad, 8
    // points give 4 edges and 24 indices, and 24 is 3 × 8 because the shapes have an even point
    // count.
    m_iIndexCount = 3 * n;
}

// Ribbon

Ribbon::Ribbon() {
    // The renderable is the ribbon itself, and every vertex is 32 bytes over the three streams.
    m_pOwner = this;
    m_uiVertexSize = kVertexSize;
}

Ribbon::~Ribbon() {
    // Out of the scene's queue while the renderable can still be reached.
    LeaveScene();
    // The index buffer goes through ReleaseIndexBuffer so the Core loses its pointers to it as
    // well.
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
    m_pVertexDeclaration = nullptr;
    ReleaseIndexBuffer();
}

Matrix* Ribbon::GetWorldMatrix(float) { return &m_CIdentity; }

float Ribbon::GetLastTime() const { return m_CPath.empty() ? 0.0f : m_CPath.back().m_fTime; }

void Ribbon::AppendElement(const RibbonElement& element) {
    m_CPath.push_back(element);
    m_bRebuild = true;
}

void Ribbon::SetShape(int type) {
    if (type == m_CShape.GetType()) return;
    m_CShape.Build(type);
    GrowBuffers();
    BuildRings();
    UploadGeometry();
}

void Ribbon::ReleaseIndexBuffer() {
    if (m_pIndexBuffer == nullptr) return;
    // The Core must neither keep the released buffer as sent nor send it.
    Core* core = Core::Instance();
    if (core->m_pAppliedIndices == m_pIndexBuffer) core->m_pAppliedIndices = nullptr;
    if (core->m_pCurrentIndices == m_pIndexBuffer) core->m_pCurrentIndices = nullptr;
    m_pIndexBuffer->Release();
    m_pIndexBuffer = nullptr;
}

void Ribbon::AllocateBuffers() {
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
    ReleaseIndexBuffer();
    // A capacity of 0 makes WriteIndices return early until CheckResize has sized a new index
    // buffer.
    m_uiIndexCapacity = 0;
    m_CVertices.assign(m_uiVertexCapacity, RibbonVertex{});
    // One normal set and one texture-coordinate set describe the three streams: positions, normals
    // and (u, v).
    Geometry layout;
    layout.m_CNormals.resize(1);
    layout.m_CTextureCoordinates.resize(1);
    m_pVertexDeclaration = Geometry::CreateVertexDeclaration(layout, false);
}

void Ribbon::CheckResize(UINT newCapacity, UINT oldCapacity) {
    Core* core = Core::Instance();
    if (oldCapacity < newCapacity) {
        // The ribbon's vertices start at the returned base vertex. LockStreams and the draw offset
        // everything by it.
        m_uiBaseVertex = core->m_CVertexStreams.Reserve(newCapacity, true, true, false, false, false, &m_uiVertexSize);
        m_uiVertexCapacity = newCapacity;
        DebugText(CKWString("[CheckResize]: DBG MSG: Resized vertex buffer to ") + Decimal(newCapacity) +
                  CKWString(".\r\n"));
        m_CVertices.resize(newCapacity);
    }
    // Twice the indices the capacity's rings need, three per vertex; 32
    // bits each once a ring beyond the capacity (the last segment's far
    // side) is out of 16 bits' reach.
    const uint64_t needed = 6 * uint64_t{m_uiVertexCapacity};
    // The doubling starts from the current capacity, so the index capacity never shrinks. For 100
    // vertices, 600 indices are needed; starting from 0 → 1, the doubling gives 1024.
    uint64_t capacity = m_uiIndexCapacity == 0 ? 1 : m_uiIndexCapacity;
    while (capacity < needed) capacity *= 2;
    // The last segment's indices reach one ring past the capacity. For example, 65535 vertices
    // plus 2 points is 65537, which is above 65536, so indices become 32 bits.
    const bool wide = uint64_t{m_uiVertexCapacity} + static_cast<uint64_t>(m_CShape.GetPointCount()) > kShortIndices;
    // The buffer is kept when its size and width are unchanged; otherwise it is released and made
    // again.
    if (capacity == m_uiIndexCapacity && wide == m_bWideIndices) return;
    ReleaseIndexBuffer();
    const uint64_t bytes = capacity * (wide ? 4 : 2);
    m_uiIndexCapacity = static_cast<UINT>(std::min<uint64_t>(capacity, UINT_MAX));
    m_bWideIndices = wide;
    // The capacity is already recorded and the buffer stays null, so WriteIndices and Render skip
    // their index work.
    if (bytes > UINT_MAX) {
        ErrorLine("[vorlak][ribbon]: The ribbon's indices do not fit an index buffer.");
        return;
    }
    core->m_hrLastResult =
        core->m_pDevice->CreateIndexBuffer(static_cast<UINT>(bytes), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pIndexBuffer,
                                           nullptr);
    // A device failure leaves the buffer null; the result stays in the Core's last result.
    if (FAILED(core->m_hrLastResult)) m_pIndexBuffer = nullptr;
}

void Ribbon::GrowBuffers() {
    // Every element needs one ring of n vertices. The line with 5 elements needs 10, and doubling
    // from 0 → 1 gives 16.
    const uint64_t needed = uint64_t{static_cast<UINT>(m_CShape.GetPointCount())} * m_CPath.size();
    uint64_t capacity = m_uiVertexCapacity;
    // Without this, a capacity of 0 would double to 0 forever. With nothing needed, the capacity
    // stays 0.
    if (capacity < needed && capacity == 0) capacity = 1;
    while (capacity < needed) capacity *= 2;
    // A capacity no set of streams can hold fails as growing them does.
    CheckResize(static_cast<UINT>(std::min<uint64_t>(capacity, UINT_MAX)), m_uiVertexCapacity);
}

void Ribbon::ComputeFrames() {
    const size_t count = m_CPath.size();
    if (count == 0) return;
    // The tangent is a central difference: each element uses its two neighbours, and the first and
    // last elements use themselves on one side.
    for (size_t i = 0; i < count; ++i) {
        const RibbonElement& p = m_CPath[i == 0 ? i : i - 1];
        const RibbonElement& q = m_CPath[i + 1 < count ? i + 1 : i];
        const Vector step = q.m_CPosition - p.m_CPosition;
        m_CPath[i].m_CTangent = Normalise(q.m_fTime != 0.0f ? step * (1.0f / (2.0f * q.m_fTime)) : step);
    }
    RibbonElement& first = m_CPath[0];
    first.m_fArcLength = 0.0f;
    first.m_CNormal = FirstNormal(first.m_CTangent);
    first.m_CBinormal = Normalise(Vector::Cross(first.m_CNormal, first.m_CTangent));
    // Each next normal by two reflections: one in the plane between the two
    // positions, one that turns the reflected tangent onto the next.
    for (size_t i = 0; i + 1 < count; ++i) {
        const RibbonElement& from = m_CPath[i];
        RibbonElement& to = m_CPath[i + 1];
        const Vector a = to.m_CPosition - from.m_CPosition;
        const float ca = Dot(a, a);
        Vector normal;
        if (ca < kDegenerate) {
            normal = Reorthogonalised(from.m_CNormal, to.m_CTangent);
        } else {
            // On a straight path, a lies along the tangent, so rL stays the normal and tL is minus
            // the tangent. Then b is twice the tangent, which is orthogonal to rL, and the normal
            // carries over unchanged.
            const Vector rL = from.m_CNormal - a * ((2.0f / ca) * Dot(a, from.m_CNormal));
            const Vector tL = from.m_CTangent - a * ((2.0f / ca) * Dot(a, from.m_CTangent));
            const Vector b = to.m_CTangent - tL;
            const float cb = Dot(b, b);
            normal = cb < kDegenerate ? Reorthogonalised(from.m_CNormal, to.m_CTangent)
                                      : Normalise(rL - b * ((2.0f / cb) * Dot(b, rL)));
        }
        to.m_CNormal = normal;
        to.m_CBinormal = Normalise(Vector::Cross(to.m_CNormal, to.m_CTangent));
        // The arc length adds the distance between the two positions, √ca. With steps of 10, the
        // arc lengths are 0, 10, 20.
        to.m_fArcLength = from.m_fArcLength + FloatSqrt(ca);
    }
    // Tail and head start on the first element until SetTimeWindow moves them.
    m_CTail = first;
    m_CHead = first;
}

void Ribbon::BuildRing(const RibbonElement& element, int ring) {
    const int n = m_CShape.GetPointCount();
    // v runs from 0 on the first point to 1 on the last; for 8 points the step is 1/7. With one
    // point it stays 0.
    const float step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
    float v = 0.0f;
    for (int k = 0; k < n; ++k) {
        const Vector scaled = Vector::MultiplyComponents(element.m_CScale, m_CShape.GetPoints()[static_cast<size_t>(k)]);
        // Ring r holds vertices r × n to r × n + n − 1, the same layout the index pattern assumes.
        RibbonVertex& out = m_CVertices[static_cast<size_t>(ring * n + k)];
        // The shape's x runs along the normal and its y along the binormal. Normals are left for
        // ComputeNormals.
        out.position = ToVertex(element.m_CPosition + element.m_CNormal * scaled.X() +
                                element.m_CBinormal * scaled.Y());
        out.color = 0xFFFFFFFF;
        out.u = 0.0f;
        out.v = v;
        v += step;
    }
}

void Ribbon::BuildRings() {
    for (size_t i = 0; i < m_CPath.size(); ++i) BuildRing(m_CPath[i], static_cast<int>(i));
    ComputeNormals();
}

Vector Ribbon::FaceNormal(const Vector& p, const Vector& q, const Vector& r) const {
    // The cross product has the length of the parallelogram's area, so larger faces weigh more in
    // ComputeNormals' sum.
    const Vector normal = Vector::Cross(q - r, p - q);
    return m_bFlipNormals ? normal.Negate() : normal;
}

void Ribbon::ComputeNormals() {
    const int count = GetElementCount();
    const int n = m_CShape.GetPointCount();
    // Without two rings there is no segment, and the clamp's upper bound count − 2 would be
    // negative.
    if (count < 2) return;
    const auto position = [this](int vertex) { return ToVector(m_CVertices[static_cast<size_t>(vertex)].position); };
    // The first triangle's normal of quad l in segment s, the segments held
    // to those that exist.
    const auto face = [&](int s, int l) {
        // Segment indices outside 0 to count − 2 use the nearest end segment. With 3 rings, ring 0
        // sums segments 0, 0 and 1, and ring 2 sums segment 1 three times.
        const int first = std::clamp(s, 0, count - 2) * n + l;
        return FaceNormal(position(first), position(first + n), position(first + 1));
    };
    for (int r = 0; r < count; ++r)
        for (int l = 0; l + 1 < n; l += 2) {
            // The three face normals are summed and normalised. The edge's two vertices on ring r
            // share the result.
            const Vertex3 normal = ToVertex(Normalise(face(r - 1, l) + face(r, l) + face(r + 1, l)));
            m_CVertices[static_cast<size_t>(r * n + l)].normal = normal;
            m_CVertices[static_cast<size_t>(r * n + l + 1)].normal = normal;
        }
}

void Ribbon::LockStreams(void* (&data)[3]) {
    VertexStreamPool& streams = Core::Instance()->m_CVertexStreams;
    const UINT vertices = static_cast<UINT>(m_CPath.size()) * static_cast<UINT>(m_CShape.GetPointCount());
    for (UINT stream = 0; stream < 3; ++stream) {
        const UINT stride = VertexStreamPool::kStrides[stream];
        // The byte range covers the ribbon's range of each stream. NOOVERWRITE lets the device
        // keep drawing the rest of the stream while it is written.
        if (!streams.LockStream(stream, m_uiBaseVertex * stride, vertices * stride, &data[stream],
                                D3DLOCK_NOOVERWRITE, true))
            data[stream] = nullptr;
    }
}

void Ribbon::UnlockStreams(void* const (&data)[3]) {
    for (UINT stream = 0; stream < 3; ++stream)
        if (data[stream] != nullptr) Core::Instance()->m_CVertexStreams.UnlockStream(stream, true);
}

void Ribbon::UploadGeometry() {
    // Without elements or points nothing is locked, but the window is still reset and the indices
    // still written.
    if (!m_CPath.empty() && m_CShape.GetPointCount() != 0) {
        void* data[3] = {};
        LockStreams(data);
        const size_t vertices = m_CPath.size() * static_cast<size_t>(m_CShape.GetPointCount());
        auto* positions = static_cast<Vertex3*>(data[0]);
        auto* normals = static_cast<Vertex3*>(data[1]);
        auto* coordinates = static_cast<Vertex2*>(data[2]);
        for (size_t i = 0; i < vertices; ++i) {
            const RibbonVertex& vertex = m_CVertices[i];
            if (positions != nullptr) positions[i] = vertex.position;
            if (normals != nullptr) normals[i] = vertex.normal;
            if (coordinates != nullptr) coordinates[i] = Vertex2(vertex.u, vertex.v);
        }
        UnlockStreams(data);
    }
    // Zero ends make the next Render draw nothing until SetTimeWindow moves the window, and leave
    // no previous ring to restore.
    m_iStart = m_iEnd = m_iPreviousStart = m_iPreviousEnd = 0;
    WriteIndices();
}

void Ribbon::WriteIndices() {
    // A capacity of 0 means no buffer has been sized since AllocateBuffers.
    if (m_uiIndexCapacity == 0) return;
    // The path may have grown since the last sizing. This call may recreate the buffer or change
    // the index width.
    GrowBuffers();
    if (m_pIndexBuffer == nullptr) return;
    void* data = nullptr;
    Core* core = Core::Instance();
    // DISCARD lets the whole buffer be rewritten without waiting for draws that still use it.
    core->m_hrLastResult = m_pIndexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
    if (FAILED(core->m_hrLastResult)) return;
    const auto n = static_cast<uint32_t>(m_CShape.GetPointCount());
    const std::vector<uint16_t>& pattern = m_CShape.GetIndexPattern();
    size_t at = 0;
    for (uint32_t i = 0; i < m_CPath.size(); ++i)
        for (const uint16_t entry : pattern) {
            // Segment i shifts the pattern by i × n. For the line, segment 2 is {4, 6, 5, 5, 6,
            // 7}. The writes take 3n per element, within the capacity of at least 6n per element.
            const uint32_t index = i * n + entry;
            if (m_bWideIndices)
                static_cast<uint32_t*>(data)[at++] = index;
            else
                static_cast<uint16_t*>(data)[at++] = static_cast<uint16_t>(index);
        }
    m_pIndexBuffer->Unlock();
}

void Ribbon::SetTimeWindow(float from, float to) {
    // The old ends are kept so Render can rebuild the rings the tail and head overwrote.
    m_iPreviousStart = m_iStart;
    m_iPreviousEnd = m_iEnd;
    // An empty window has both ends at 0, which Render draws as nothing.
    if (m_CPath.empty() || from == to) {
        m_iStart = m_iEnd = 0;
        return;
    }
    if (to < from) std::swap(from, to);
    const int last = GetElementCount() - 1;
    const auto element = [this](int i) -> const RibbonElement& { return m_CPath[static_cast<size_t>(i)]; };
    const float clamped = std::min(to, element(last).m_fTime);
    float headArc = element(last).m_fArcLength;
    // For a window starting later, the start kept from the last call stays, and the head search
    // begins there.
    if (from <= 0.0f) m_iStart = 0;
    if (to >= element(last).m_fTime) {
        m_iEnd = last;
        m_CHead = element(last);
    } else {
        // The search stops at the first element whose time is not below the clamped time. With
        // times 0, 1, 2 and to = 1.5, i = 2 and the head lies halfway between elements 1 and 2.
        int i = m_iStart;
        while (i < last && clamped > element(i).m_fTime) ++i;
        if (i == 0) {
            // Before the first element's time: the head is on it and
            // nothing is drawn.
            m_CHead = element(0);
        } else {
            m_CHead = RibbonElement::Interpolate(
                element(i - 1), element(i), Fraction(clamped, element(i - 1).m_fTime, element(i).m_fTime));
        }
        headArc = m_CHead.m_fArcLength;
        m_iEnd = i;
    }
    if (m_iType != kFixedLength) return;
    // d is the arc length where the tail lies. With arcs 0, 10, 20, a head arc of 15 and a length
    // of 8, d = 7.
    const float d = headArc - m_fLength;
    if (d <= 0.0f || last == 0) {
        m_CTail = element(0);
        return;
    }
    // The first element's arc is 0, below d. A tail beyond the head (a
    // negative length) stays on the last segment.
    int i = 1;
    while (i < last && d > element(i).m_fArcLength) ++i;
    // Continuing the example, i stays 1 because 7 is not above 10. The tail is 70% of the way from
    // element 0 to element 1.
    m_CTail = RibbonElement::Interpolate(element(i - 1), element(i),
                                         Fraction(d, element(i - 1).m_fArcLength, element(i).m_fArcLength));
    // The window starts at the segment holding the tail, so no ring before it is drawn.
    m_iStart = i - 1;
}

void Ribbon::UpdateRing(const RibbonElement& element, int ring, float time, Vertex3* positions, Vertex3* normals) {
    BuildRing(element, ring);
    // f is how far the render time lies between the previous element and this one; ring 0 uses 0.
    const float f = ring == 0 ? 0.0f : Fraction(time, m_CPath[static_cast<size_t>(ring - 1)].m_fTime, element.m_fTime);
    const int n = m_CShape.GetPointCount();
    for (int j = ring * n; j < ring * n + n; ++j) {
        const RibbonVertex& vertex = m_CVertices[static_cast<size_t>(j)];
        // For the ring's first vertex, the preceding vertex is the last one of the ring before;
        // vertex 0 is blended with itself.
        const Vertex3& previous = m_CVertices[static_cast<size_t>(j == 0 ? 0 : j - 1)].normal;
        if (positions != nullptr) positions[j] = vertex.position;
        if (normals != nullptr)
            normals[j] = Vertex3(vertex.normal.x + (previous.x - vertex.normal.x) * f,
                                 vertex.normal.y + (previous.y - vertex.normal.y) * f,
                                 vertex.normal.z + (previous.z - vertex.normal.z) * f);
    }
}

void Ribbon::Render(float time) {
    // Times past the path's end hold the ring blend at the last element.
    const float t = std::min(time, GetLastTime());
    if (m_CPath.size() < 2) {
        ErrorText("[Ribbon]: Tried to render ribbon with less than two elements, not rendering.");
        return;
    }
    Core* core = Core::Instance();
    if (m_pMaterial != nullptr) m_pMaterial->Apply();
    core->m_CVertexStreams.BindStreams(true);
    core->SetIndices(m_pIndexBuffer);
    core->SetVertexDeclaration(m_pVertexDeclaration);
    const int n = m_CShape.GetPointCount();
    // A window whose tail passed its head (a negative length) draws nothing.
    if (m_iEnd <= m_iStart || m_pIndexBuffer == nullptr) return;
    // With the line, a start of 1 and an end of 3: 6 vertices, 2 × 6 / 3 = 4 triangles, minimum
    // index 2 and start index 6.
    const auto vertexCount = static_cast<UINT>((m_iEnd - m_iStart + 1) * n);
    const auto primitiveCount = static_cast<UINT>((m_iEnd - m_iStart) * m_CShape.GetIndexCount() / 3);
    const auto minIndex = static_cast<UINT>(m_iStart * n);
    const auto startIndex = static_cast<UINT>(m_iStart * m_CShape.GetIndexCount());
    if (primitiveCount == 0) return;
    m_uiVertexCount = vertexCount;
    m_uiPrimitiveCount = primitiveCount;

    // After an append, every ring and index is rebuilt and uploaded. The draw still uses the
    // counts computed above.
    if (m_bRebuild) {
        BuildRings();
        UploadGeometry();
        m_bRebuild = false;
    } else {
        void* data[3] = {};
        LockStreams(data);
        auto* positions = static_cast<Vertex3*>(data[0]);
        auto* normals = static_cast<Vertex3*>(data[1]);
        // The rings the window's ends held last time are their elements'
        // again; the ends now are the tail and the head.
        if (m_iStart != m_iPreviousStart)
            UpdateRing(m_CPath[static_cast<size_t>(m_iPreviousStart)], m_iPreviousStart, t, positions, normals);
        if (m_iEnd != m_iPreviousEnd)
            UpdateRing(m_CPath[static_cast<size_t>(m_iPreviousEnd)], m_iPreviousEnd, t, positions, normals);
        // The old ends are restored first and the new ends are written after, so a ring that is
        // both keeps the tail or head. An unmoved end is not restored because it is overwritten
        // here anyway.
        UpdateRing(m_CTail, m_iStart, t, positions, normals);
        UpdateRing(m_CHead, m_iEnd, t, positions, normals);
        UnlockStreams(data);
    }
    // These become the rings SetTimeWindow records as the ends to restore on the next frame.
    m_iPreviousStart = m_iStart;
    m_iPreviousEnd = m_iEnd;
    core->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(m_eCullMode));
    // The indices are relative to the ribbon's range, so the base vertex offsets them into the
    // shared streams.
    core->DrawIndexedTriangleList(static_cast<INT>(m_uiBaseVertex), vertexCount, startIndex, primitiveCount, minIndex);
}

}  // namespace vorlak
