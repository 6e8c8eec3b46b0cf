#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "Data/CKWString.h"
#include "Data/Serialization/CKWSerializable.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "scene/Geometry.h"
#include "scene/SampledAnimationController.h"

// The part of a mesh that one material draws: an indexed triangle list
// stored as geometry samples keyed by time (more than one when the vertices
// are sampled over time), and a bounding sphere for culling and sorting.
namespace vorlak {

class Material;
class Mesh;

class SubMesh : public Kabelwurm::Data::Serialization::CKWSerializable {
public:
    // Bits of the vertex format tested by the records.
    static constexpr int32_t kNormals = 0x10;
    static constexpr int32_t kColors = 0x40;
    static constexpr int32_t kTextureCoordinates = 0x700;
    // Packing bits of the serialization context.
    static constexpr uint32_t kPackedNormals = 1;
    static constexpr uint32_t kPackedPositions = 4;
    static constexpr uint32_t kPackedTextureCoordinates = 8;
    // The controller slots of the sampled attributes.
    enum ControllerSlot {
        kPositionSlot = 0,
        kNormalSlot = 1,
        kTextureCoordinateSlot = 2,
        kTangentSlot = 4,
        kBinormalSlot = 5,
        kControllerSlots = 8
    };

    explicit SubMesh(Mesh* owner);
    SubMesh(const SubMesh&) = delete;
    SubMesh& operator=(const SubMesh&) = delete;
    ~SubMesh() override;

    // The record: the material name, triangle and vertex counts, and, when
    // there are vertices, vertex format, sampled and tangent bytes and the
    // samples. Every count and index is checked against the record: a
    // record that cannot be right throws CorruptFileException.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Writes that record; a geometry that does not match the vertex format
    // throws before anything is written.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Centre (the mean position), radius and the position nearest to the
    // centre, at the time for sampled positions, else at time 0.
    virtual void ComputeBounds(float time);

    // The geometry stored under exactly that time, or null (logged).
    Geometry* GetGeometryAtTime(float time);
    // The point that stands for the sub-mesh in back-to-front sorting by
    // the strategy (0 the transformed position of largest z, 1 of smallest
    // z, 2 the bounds' centre, others the reference vertex).
    Vector ComputeSortCentre(int strategy, float time, const Matrix& worldView);

    // Rebuilds the controllers from the samples (sampled sub-meshes only).
    void CreateSampledControllers();
    // Each given array whose attribute has a controller receives the
    // vertices at the time.
    void EvaluateSamples(float time, Vertex3* positions, Vertex3* normals, Vertex2* textureCoordinates,
                         Vertex3* tangents, Vertex3* binormals) const;

    // Adds a sample of geometry (the first one holds the indices), as
    // reading a record does.
    void AddSample(float time, std::unique_ptr<Geometry> geometry);
    void SetCounts(int32_t triangles, int32_t vertices, int32_t vertexFormat);
    void SetSampled(bool sampled) { m_bSampled = sampled ? 1 : 0; }
    void SetTangents(bool tangents) { m_bTangents = tangents ? 1 : 0; }
    void SetName(const Kabelwurm::Data::CKWString& name) { m_CName = name; }

    const Kabelwurm::Data::CKWString& GetName() const { return m_CName; }
    Material* GetMaterial() const { return m_pMaterial; }
    void SetMaterial(Material* material) { m_pMaterial = material; }
    Mesh* GetOwner() const { return m_pOwner; }
    int32_t GetTriangleCount() const { return m_iTriangleCount; }
    int32_t GetVertexCount() const { return m_iVertexCount; }
    int32_t GetVertexFormat() const { return m_iVertexFormat; }
    bool IsSampled() const { return m_bSampled != 0; }
    bool HasTangents() const { return m_bTangents != 0; }
    int32_t GetSampleCount() const { return m_iSampleCount; }
    const std::map<float, std::unique_ptr<Geometry>>& GetSamples() const { return m_CSamples; }
    SampledAnimationController* GetSampledController(int slot) const;
    const Vector& GetCentre() const { return m_CCentre; }
    const Vector& GetReferenceVertex() const { return m_CReferenceVertex; }
    float GetRadius() const { return m_fRadius; }

    static constexpr float kPackingTolerance = 0.0005f;

private:
    // Enters the geometry under its time; a later sample at time 0 keeps
    // the triangles of the first.
    void Store(float time, std::unique_ptr<Geometry> geometry);
    // Once the samples are in: the sampled controllers, or the bounds.
    void Prepare();
    // The positions at the time: sampled ones evaluated into the scratch
    // array, else those of the sample at time 0 (null without any).
    const Vertex3* PositionsAt(float time, std::vector<Vertex3>& scratch) const;

    Kabelwurm::Data::CKWString m_CName{"none"};
    Material* m_pMaterial = nullptr;
    Mesh* m_pOwner;
    std::map<float, std::unique_ptr<Geometry>> m_CSamples;
    int32_t m_iTriangleCount = 0;
    int32_t m_iVertexCount = 0;
    int32_t m_iVertexFormat = 3;
    uint8_t m_bSampled = 0;
    // Tangents and binormals are computed from each sample after loading;
    // written back as read.
    uint8_t m_bTangents = 0;
    int32_t m_iSampleCount = 0;
    std::array<std::unique_ptr<SampledAnimationController>, kControllerSlots> m_pSampledControllers;
    Vector m_CCentre;
    Vector m_CReferenceVertex;
    float m_fRadius = 0.0f;
};

}  // namespace vorlak
