/*
 * Turns a mesh into stencil shadow-volume buffers in three steps that share the triangle and edge
 * tables. BuildTriangleTable copies every time-0 triangle with its face normal. Build gives each
 * triangle three vertex numbers of its own, and FindNeighbours pairs each edge with a reversed
 * edge of another triangle, recording the pair as an Edge. Build then fills one vertex buffer and
 * one index buffer: the mesh's triangles first, then two degenerate triangles for each Edge. Draw
 * does nothing until a Build has succeeded.
 */
#include "scene/ShadowGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "scene/Mesh.h"
#include "scene/SubMesh.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

namespace {

// Position then normal, in the order kVertexFormat declares them; the assertion keeps the size
// equal to the stride Draw passes to the stream.
struct ShadowVertex {
    Vertex3 position;
    Vertex3 normal;
};
static_assert(sizeof(ShadowVertex) == ShadowGeometry::kVertexSize);

Vertex3 Minus(const Vertex3& a, const Vertex3& b) { return Vertex3(a.x - b.x, a.y - b.y, a.z - b.z); }

// The unit normal of the triangle's plane; (0, 0, 0) when it has none.
Vertex3 FaceNormal(const std::array<Vertex3, 3>& p) {
    // The normal is the cross product (p1 - p0) × (p2 - p0). For example, (0,0,0), (1,0,0),
    // (0,1,0) gives u = (1,0,0), v = (0,1,0) and n = (0,0,1), which already has length 1.
    const Vertex3 u = Minus(p[1], p[0]);
    const Vertex3 v = Minus(p[2], p[0]);
    const Vertex3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Written as a negated test so that a NaN length also yields the zero normal, as does a zero
    // length from collinear or repeated corners.
    if (!(length > 0.0f)) return Vertex3(0.0f, 0.0f, 0.0f);
    return Vertex3(n.x / length, n.y / length, n.z / length);
}

// A directed edge by the exact values of its two corners (0 and -0 alike,
// as float comparison has them), with the triangle and edge it belongs to.
struct DirectedEdge {
    // The bit patterns of the from corner's x, y, z, then the to corner's.
    std::array<uint32_t, 6> corners;
    int32_t triangle;
    int32_t edge;

    // Lexicographic order, so after sorting, the entries with equal corners lie together in rising
    // triangle order. A probe with triangle -1 sorts before all of them.
    bool operator<(const DirectedEdge& other) const {
        return std::tie(corners, triangle, edge) < std::tie(other.corners, other.triangle, other.edge);
    }
};

// Both zeros map to 0 and any other value keeps its bits, so two coordinates get the same key
// exactly when they compare equal as floats. NaN is kept out by Comparable.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    if (value != 0.0f) std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// NaN equals nothing, so an edge with a NaN corner is never matched and its neighbour stays -1.
bool Comparable(const Vertex3& p) { return !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z); }

std::array<uint32_t, 6> Key(const Vertex3& from, const Vertex3& to) {
    return {Bits(from.x), Bits(from.y), Bits(from.z), Bits(to.x), Bits(to.y), Bits(to.z)};
}

}  // namespace

// Resets only the buffers, the count and the flags. BuildTriangleTable and FindNeighbours clear
// their own tables. Both the destructor and Build call this.
void ShadowGeometry::Release() {
    Core* core = Core::Instance();
    if (m_pVertexBuffer != nullptr) {
        core->ForgetBuffer(m_pVertexBuffer);
        m_pVertexBuffer->Release();
    }
    if (m_pIndexBuffer != nullptr) {
        core->ForgetBuffer(m_pIndexBuffer);
        m_pIndexBuffer->Release();
    }
    m_pVertexBuffer = nullptr;
    m_pIndexBuffer = nullptr;
    m_iTriangleCount = 0;
    m_bBuilt = false;
    m_bClosed = false;
}

void ShadowGeometry::BuildTriangleTable(Mesh& mesh) {
    mesh.Load();
    m_CTriangles.clear();
    for (int index = 0; index < mesh.GetSubMeshCount(); ++index) {
        const SubMesh& subMesh = *mesh.GetSubMesh(index);
        // Only the sample at time 0 is used. A sub-mesh without one, or without vertices, adds no
        // triangles.
        const auto entry = subMesh.GetSamples().find(0.0f);
        if (entry == subMesh.GetSamples().end() || subMesh.GetVertexCount() == 0) continue;
        const Geometry& geometry = *entry->second;
        // The smaller of the stated triangle count (a negative count counts as 0) and the number
        // of whole index triples. For example, a count of 10 with 25 indices gives 8 triangles.
        const size_t triangles =
            std::min(static_cast<size_t>(std::max(subMesh.GetTriangleCount(), 0)), geometry.m_CIndices.size() / 3);
        for (size_t t = 0; t < triangles; ++t) {
            Triangle triangle{};
            for (size_t corner = 0; corner < 3; ++corner)
                triangle.corners[corner] = geometry.m_CPositions[geometry.m_CIndices[3 * t + corner]];
            triangle.normal = FaceNormal(triangle.corners);
            // Starts with no neighbours; FindNeighbours fills the links.
            triangle.neighbours = {-1, -1, -1};
            m_CTriangles.push_back(triangle);
        }
    }
}

void ShadowGeometry::FindNeighbours() {
    m_CEdges.clear();
    // Every directed edge in the order of its corners, then of its triangle
    // and edge: the reversed edges of an edge follow each other in table
    // order.
    std::vector<DirectedEdge> edges;
    edges.reserve(m_CTriangles.size() * 3);
    for (size_t i = 0; i < m_CTriangles.size(); ++i)
        for (int e = 0; e < 3; ++e) {
            const Vertex3& from = m_CTriangles[i].corners[e];
            const Vertex3& to = m_CTriangles[i].corners[(e + 1) % 3];
            if (Comparable(from) && Comparable(to))
                edges.push_back({Key(from, to), static_cast<int32_t>(i), e});
        }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < m_CTriangles.size(); ++i)
        for (int e = 0; e < 3; ++e) {
            Triangle& triangle = m_CTriangles[i];
            // Already linked from the other side, when an earlier triangle took this edge as its
            // match.
            if (triangle.neighbours[e] >= 0) continue;
            const Vertex3& from = triangle.corners[e];
            const Vertex3& to = triangle.corners[(e + 1) % 3];
            if (!Comparable(from) || !Comparable(to)) continue;
            // The first edge of another triangle running the other way.
            const DirectedEdge probe{Key(to, from), -1, -1};
            for (auto match = std::lower_bound(edges.begin(), edges.end(), probe);
                 match != edges.end() && match->corners == probe.corners; ++match) {
                // A degenerate triangle can hold an edge and its reverse; it is not its own
                // neighbour.
                if (match->triangle == static_cast<int32_t>(i)) continue;
                Triangle& other = m_CTriangles[static_cast<size_t>(match->triangle)];
                const int k = match->edge;
                triangle.neighbours[e] = match->triangle;
                other.neighbours[k] = static_cast<int32_t>(i);
                // For the pair above: a and b are the first triangle's numbers for B and C, c is
                // the other triangle's number for B (corner k+1) and d is its number for C (corner
                // k).
                m_CEdges.push_back({triangle.vertices[e], triangle.vertices[(e + 1) % 3], other.vertices[(k + 1) % 3],
                                    other.vertices[k]});
                break;
            }
        }
}

void ShadowGeometry::Build(Mesh& mesh) {
    Release();
    BuildTriangleTable(mesh);
    const size_t triangles = m_CTriangles.size();
    // 21845 × 3 = 65535, so every vertex number from 0 to 65534 fits in 16 bits.
    if (triangles > static_cast<size_t>(kMaxTriangles)) {
        ErrorLine(CKWString("[vorlak][meshinstance]: Mesh ") + mesh.GetName() +
                  CKWString(" has more triangles than shadow geometry can number (") + Decimal(kMaxTriangles) +
                  CKWString("); it casts no shadow."));
        // Emptied so that GetTriangles shows no triangles for a mesh that casts no shadow.
        m_CTriangles.clear();
        return;
    }
    // No buffers are made and m_bBuilt stays false.
    if (triangles == 0) return;
    for (size_t j = 0; j < triangles; ++j)
        for (size_t corner = 0; corner < 3; ++corner) m_CTriangles[j].vertices[corner] = static_cast<WORD>(3 * j + corner);
    FindNeighbours();

    std::vector<ShadowVertex> vertices;
    vertices.reserve(3 * triangles);
    std::vector<WORD> indices;
    indices.reserve(3 * triangles + 6 * m_CEdges.size());
    for (const Triangle& triangle : m_CTriangles)
        for (size_t corner = 0; corner < 3; ++corner) {
            // Every corner carries the face normal, not a smooth one, so the shader sees which way
            // each whole triangle faces.
            vertices.push_back({triangle.corners[corner], triangle.normal});
            indices.push_back(triangle.vertices[corner]);
        }
    // Triangles (b,a,c) and (d,b,c). Because a and c share a position, as do b and d, both have
    // zero area until the program moves one side away from the light.
    for (const Edge& edge : m_CEdges) indices.insert(indices.end(), {edge.b, edge.a, edge.c, edge.d, edge.b, edge.c});
    m_bClosed = std::all_of(m_CTriangles.begin(), m_CTriangles.end(), [](const Triangle& triangle) {
        return std::all_of(triangle.neighbours.begin(), triangle.neighbours.end(), [](int32_t n) { return n >= 0; });
    });

    Core* core = Core::Instance();
    // For example, 100 triangles and 150 edges give 300 × 24 = 7200 vertex bytes and (300 + 900) ×
    // 2 = 2400 index bytes.
    const UINT vertexBytes = static_cast<UINT>(vertices.size() * sizeof(ShadowVertex));
    const UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(WORD));
    void* vertexData = nullptr;
    void* indexData = nullptr;
    // Each later step runs only if every earlier one succeeded, so m_hrLastResult holds the first
    // failure.
    core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, kVertexFormat,
                                                               D3DPOOL_DEFAULT, &m_pVertexBuffer, nullptr);
    if (SUCCEEDED(core->m_hrLastResult))
        core->m_hrLastResult = core->m_pDevice->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                                  D3DPOOL_DEFAULT, &m_pIndexBuffer, nullptr);
    if (SUCCEEDED(core->m_hrLastResult)) core->m_hrLastResult = m_pVertexBuffer->Lock(0, vertexBytes, &vertexData, 0);
    if (SUCCEEDED(core->m_hrLastResult)) {
        core->m_hrLastResult = m_pIndexBuffer->Lock(0, indexBytes, &indexData, 0);
        // No buffer is left locked when Release frees both below.
        if (FAILED(core->m_hrLastResult)) m_pVertexBuffer->Unlock();
    }
    if (FAILED(core->m_hrLastResult)) {
        ErrorLine(CKWString("[vorlak][meshinstance]: The shadow geometry of mesh ") + mesh.GetName() +
                  CKWString(" could not be made."));
        Release();
        return;
    }
    std::memcpy(vertexData, vertices.data(), vertexBytes);
    std::memcpy(indexData, indices.data(), indexBytes);
    m_pVertexBuffer->Unlock();
    m_pIndexBuffer->Unlock();
    // Mesh triangles plus two per shared edge; 100 and 150 give 400.
    m_iTriangleCount = static_cast<int32_t>(indices.size() / 3);
    m_bBuilt = true;
}

void ShadowGeometry::Draw() const {
    if (!m_bBuilt) return;
    Core* core = Core::Instance();
    core->SetStreamSource(0, m_pVertexBuffer, kVertexSize);
    core->SetIndices(m_pIndexBuffer);
    core->SetFVF(kVertexFormat);
    core->DrawIndexedTriangleList(0, static_cast<UINT>(3 * m_CTriangles.size()), 0,
                                  static_cast<UINT>(m_iTriangleCount), 0);
}

}  // namespace vorlak
