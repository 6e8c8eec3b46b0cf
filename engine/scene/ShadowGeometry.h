#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"
#include "scene/Geometry.h"

// The geometry of a stencil shadow volume of a mesh: every triangle of the
// mesh gets three vertices of its own carrying its face normal, and every
// edge two triangles share gets two degenerate triangles joining the two
// copies of the edge. The shadow-volume program pushes the vertices of
// triangles facing away from the light away from it, which stretches those
// degenerate triangles into the sides of the volume: a closed mesh gives a
// closed volume, capped by its own triangles.
namespace vorlak {

class Mesh;

class ShadowGeometry {
public:
    // Vertex numbers are 16-bit: 3 per triangle.
    static constexpr int32_t kMaxTriangles = 21845;
    // Position and normal.
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL;
    static constexpr UINT kVertexSize = 24;

    struct Triangle {
        std::array<Vertex3, 3> corners;
        Vertex3 normal;
        // Neighbour e shares the edge from corner e to corner (e + 1) mod 3;
        // -1 for none.
        std::array<int32_t, 3> neighbours;
        // The numbers of the triangle's vertices in the vertex buffer.
        std::array<WORD, 3> vertices;
    };
    // An edge two triangles share: its vertex numbers in the first (a to b)
    // and in the second (c where a is, d where b is).
    struct Edge {
        WORD a, b, c, d;
    };

    ShadowGeometry() = default;
    ShadowGeometry(const ShadowGeometry&) = delete;
    ShadowGeometry& operator=(const ShadowGeometry&) = delete;
    ~ShadowGeometry() { Release(); }

    // (Re)builds the buffers from the mesh's geometry at time 0 (sub-meshes
    // without it count no triangles). A mesh of more than kMaxTriangles
    // triangles gets none, with one error-log line; so does a mesh without
    // triangles.
    void Build(Mesh& mesh);
    void Release();
    // Draws the volume with the stream, indices and vertex format it needs;
    // the caller has set the program, the world and the stencil states.
    void Draw() const;

    bool IsBuilt() const { return m_bBuilt; }
    // Every edge has a neighbour: only then is the volume closed.
    bool IsClosed() const { return m_bClosed; }
    // The triangles drawn: the mesh's and two per shared edge.
    int32_t GetTriangleCount() const { return m_iTriangleCount; }
    const std::vector<Triangle>& GetTriangles() const { return m_CTriangles; }
    const std::vector<Edge>& GetEdges() const { return m_CEdges; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer; }
    IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_pIndexBuffer; }

private:
    // The triangle table of the mesh at time 0, with face normals.
    void BuildTriangleTable(Mesh& mesh);
    // Links each edge with the first reversed edge of another triangle in
    // table order and notes the shared edges in the order they were found.
    void FindNeighbours();

    std::vector<Triangle> m_CTriangles;
    std::vector<Edge> m_CEdges;
    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
    int32_t m_iTriangleCount = 0;
    bool m_bBuilt = false;
    bool m_bClosed = false;
};

}  // namespace vorlak
