#pragma once

#include <cstdint>
#include <vector>

#include "Data/Color.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "renderable/Renderable.h"
#include "scene/Geometry.h"
#include "scene/SceneObject.h"

// A ribbon: a band or tube swept along a timed path. The path is a list of
// elements (a position at a time, with a frame of tangent, normal and
// binormal, a scale and the arc length from the first element); a
// cross-section, the shape, is placed in the plane of each element's normal
// and binormal, giving one ring of vertices per element, and consecutive
// rings are joined by quads. Only a window of the path is drawn: from the
// first element ("Grow") or from the point the ribbon's length behind the
// head ("Fixed Length") up to the head, the point of the path at the time;
// head and tail are interpolated between elements, so the ribbon grows
// smoothly. The vertices are in world space, in a range of the engine's
// dynamic vertex streams; per frame only the rings at the window's ends are
// rewritten.
namespace vorlak {

class Material;

struct RibbonElement {
    // Every field from + (to − from) × f; nothing is normalised again.
    static RibbonElement Interpolate(const RibbonElement& from, const RibbonElement& to, float f);

    Vector m_CPosition;
    Vector m_CTangent;
    Vector m_CNormal;
    Vector m_CBinormal;
    // Carried along and interpolated; the geometry does not use it.
    Color m_CColor{0.0f, 0.0f, 0.0f, 0.0f};
    // Multiplies the shape's points component by component.
    Vector m_CScale{1.0f, 1.0f, 1.0f};
    float m_fTime = 0.0f;
    float m_fArcLength = 0.0f;
};

// The cross-section: points in the x-y plane, whose pairs (0, 1), (2, 3)...
// are the edges that become quads between two rings, and the indices of
// segment 0 (segment i adds i × n to each).
class RibbonShape {
public:
    enum Type { kLine = 0, kQuad = 1, kStar5 = 2 };

    RibbonShape() { Build(kLine); }
    // The points and pattern of the type; 3 and 4 have none. An unknown
    // type is logged and builds the line.
    void Build(int type);

    int GetType() const { return m_iType; }
    const std::vector<Vector>& GetPoints() const { return m_CPoints; }
    int GetPointCount() const { return static_cast<int>(m_CPoints.size()); }
    // 3 × the point count.
    int GetIndexCount() const { return m_iIndexCount; }
    const std::vector<uint16_t>& GetIndexPattern() const { return m_CIndexPattern; }

private:
    std::vector<Vector> m_CPoints;
    int m_iIndexCount = 0;
    std::vector<uint16_t> m_CIndexPattern;
    int m_iType = kLine;
};

// The ribbon's own copy of a vertex; position, normal and (u, v) reach the
// streams.
struct RibbonVertex {
    Vertex3 position{0.0f, 0.0f, 0.0f};
    Vertex3 normal{0.0f, 0.0f, 0.0f};
    D3DCOLOR color = 0;
    float u = 0.0f;
    float v = 0.0f;
};

class Ribbon : public SceneObject, public Renderable {
public:
    enum Type { kGrow = 0, kFixedLength = 2 };
    // Stride sum of the three streams a ribbon uses: positions, normals and
    // texture coordinates.
    static constexpr UINT kVertexSize = 32;

    // Empty: the line shape, no buffers, no elements. It places itself as
    // its renderable's owner.
    Ribbon();
    // Leaves its scene and parent; releases its declaration and index buffer.
    ~Ribbon() override;

    // 0 "Grow", 2 "Fixed Length" (any other value grows); it takes effect at
    // the next SetTimeWindow.
    int GetType() const { return m_iType; }
    void SetType(int type) { m_iType = type; }
    float GetLength() const { return m_fLength; }
    void SetLength(float length) { m_fLength = length; }
    // A new shape is built with buffers, rings and indices at once; the
    // current type again changes nothing.
    void SetShape(int type);
    const RibbonShape& GetShape() const { return m_CShape; }
    // Moves the drawn window to the path from `from` to `to` (seconds).
    void SetTimeWindow(float from, float to);
    // The time of the last element, 0 without elements.
    float GetLastTime() const;

    // Scene object: nothing to update; the one renderable is the ribbon.
    void Update(float) override {}
    int GetRenderableCount() override { return 1; }
    Renderable* GetRenderable(int) override { return this; }
    // The vertices are in world space: the identity.
    void GetWorldMatrix(Matrix* out) override { *out = Matrix(); }

    // Renderable: draws the window at the time (clamped to the last
    // element's); fewer than two elements are logged and not drawn.
    void Render(float time) override;
    Matrix* GetWorldMatrix(float) override;
    Material* GetMaterial() override { return m_pMaterial; }
    // Stores the pointer; the material is not owned.
    void SetMaterial(Material* material) override { m_pMaterial = material; }

    // Filling the path (the animated ribbon appends elements and calls
    // these in this order).
    // A zeroed vertex array of the capacity and the vertex declaration;
    // index buffer given up.
    void AllocateBuffers();
    // When the new vertex capacity is above the old one, a new range of that
    // many vertices of the dynamic streams (the old range is abandoned) and
    // the vertex array grown to it; the index buffer grown, by doubling, to
    // twice the indices the capacity's rings need.
    void CheckResize(UINT newCapacity, UINT oldCapacity);
    // Tangent, normal, binormal and arc length of every element; tail and
    // head at the first element.
    void ComputeFrames();
    // Every ring from its element, then the vertex normals.
    void BuildRings();
    // The whole vertex array into the streams, the window back to 0 and the
    // indices written.
    void UploadGeometry();

    // The element appended to the path, marking the geometry for a rebuild
    // at the next draw.
    void AppendElement(const RibbonElement& element);
    const std::vector<RibbonElement>& GetPath() const { return m_CPath; }
    int GetElementCount() const { return static_cast<int>(m_CPath.size()); }
    const RibbonElement& GetHead() const { return m_CHead; }
    const RibbonElement& GetTail() const { return m_CTail; }
    int GetWindowStart() const { return m_iStart; }
    int GetWindowEnd() const { return m_iEnd; }
    const std::vector<RibbonVertex>& GetVertices() const { return m_CVertices; }
    UINT GetVertexCapacity() const { return m_uiVertexCapacity; }
    UINT GetIndexCapacity() const { return m_uiIndexCapacity; }
    // 32-bit indices, once the rings reach beyond the 16-bit range.
    bool HasWideIndices() const { return m_bWideIndices; }

    // The scales the animated ribbon spreads over its elements.
    Vector m_CStartScale{1.0f, 1.0f, 0.0f};
    Vector m_CEndScale{1.0f, 1.0f, 0.0f};
    D3DCULL m_eCullMode = D3DCULL_NONE;
    // Face normals point the other way.
    bool m_bFlipNormals = false;

private:
    // The ring of the element at ring index a: positions, colour and (u, v).
    void BuildRing(const RibbonElement& element, int ring);
    // Each quad's normal, averaged over the segments on both sides of the
    // ring, for the quad's two vertices on each ring.
    void ComputeNormals();
    Vector FaceNormal(const Vector& p, const Vector& q, const Vector& r) const;
    // The element's ring into the locked streams, its normals blended with
    // the preceding vertex's by how far the render time is between the
    // previous element and it.
    void UpdateRing(const RibbonElement& element, int ring, float time, Vertex3* positions, Vertex3* normals);
    // The vertex capacity doubled until it holds every ring, then CheckResize.
    void GrowBuffers();
    // The pattern of every element's segment into the index buffer.
    void WriteIndices();
    void ReleaseIndexBuffer();
    // Locks streams 0 to 2 over the path's rings; a stream that does not
    // lock is null.
    void LockStreams(void* (&data)[3]);
    void UnlockStreams(void* const (&data)[3]);

    bool m_bRebuild = false;
    int m_iType = kGrow;
    int m_iStart = 0;
    int m_iEnd = 0;
    int m_iPreviousStart = 0;
    int m_iPreviousEnd = 0;
    float m_fLength = 20.0f;
    Material* m_pMaterial = nullptr;
    RibbonShape m_CShape;
    UINT m_uiVertexCapacity = 0;
    UINT m_uiIndexCapacity = 0;
    bool m_bWideIndices = false;
    std::vector<RibbonVertex> m_CVertices;
    RibbonElement m_CTail;
    RibbonElement m_CHead;
    std::vector<RibbonElement> m_CPath;
    // The renderable's world matrix.
    Matrix m_CIdentity;
};

}  // namespace vorlak
