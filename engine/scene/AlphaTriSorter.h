#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"
#include "scene/DrawSetup.h"
#include "scene/Geometry.h"

// Transparent geometry sorted triangle by triangle: the triangles of the
// transparent sub-mesh instances are copied out of their meshes once,
// those of sampled sub-meshes follow the animation every frame, all are
// sorted by the view-space depth of their centres and drawn far to near
// from memory in batches, with material and transform set up again only
// where consecutive triangles come from another instance.
namespace vorlak {

class SubMeshInstance;

class AlphaTriSorter {
public:
    // Triangles per draw from memory.
    static constexpr UINT kBatchTriangles = 9999;
    // Bits of a triangle's flags.
    static constexpr uint8_t kNormals = 1;
    static constexpr uint8_t kTextureCoordinates = 2;
    static constexpr uint8_t kAnimated = 4;

    // One vertex of a batch: position, normal, texture coordinate.
    struct Vertex {
        Vertex3 position;
        Vertex3 normal;
        Vertex2 textureCoordinate;
    };
    static_assert(sizeof(Vertex) == 32);

    struct Triangle_ {
        // The vertices' numbers in the sub-mesh.
        WORD vertices[3];
        SubMeshInstance* instance;
        Vertex3 positions[3];
        Vertex3 normals[3];
        Vertex2 textureCoordinates[3];
        Vertex3 centre;
        uint8_t flags;
        // The view-space depth of the centre at the last sort.
        float depth;
    };

    AlphaTriSorter() = default;
    AlphaTriSorter(const AlphaTriSorter&) = delete;
    AlphaTriSorter& operator=(const AlphaTriSorter&) = delete;
    // Releases the vertex declaration.
    ~AlphaTriSorter();

    // Copies the triangles of the instance's sub-mesh at time 0; false for
    // an instance without geometry at time 0 or without triangles.
    bool AddSubMeshInstance(SubMeshInstance* instance);
    // The triangles of sampled sub-meshes at the time.
    void Update(float time);
    // Depths in the view and the order from far to near (equal depths in
    // the order the triangles came).
    void Sort(const Matrix& view);
    // Draws the sorted triangles with the lights loaded for drawing all at
    // once; triangles whose instance has no material or whose material has
    // no pass-6 stage are not drawn. Returns false.
    bool RenderTree(const SceneLights& lights);
    // The instance's triangles are dropped: it is no longer drawn.
    void RemoveInstance(const SubMeshInstance* instance);
    void Clear();

    size_t GetTriangleCount() const { return m_CTriangles.size(); }
    // The triangles in the order they came, and the last sort's order as
    // indices into them.
    const std::vector<Triangle_>& GetTriangles() const { return m_CTriangles; }
    std::vector<uint32_t> GetOrder() const;
    // How often the last RenderTree set up another instance.
    int GetInstanceChanges() const { return m_iInstanceChanges; }

private:
    void Flush();
    // Material, stage, surface terms and world of the instance; false when
    // it has nothing to draw with.
    static bool SetUp(SubMeshInstance& instance);

    std::vector<Triangle_> m_CTriangles;
    std::vector<uint64_t> m_COrder;
    std::vector<Vertex> m_CBatch;
    UINT m_uiBatchTriangles = 0;
    int m_iInstanceChanges = 0;
    IDirect3DVertexDeclaration9* m_pVertexDeclaration = nullptr;
};

}  // namespace vorlak
