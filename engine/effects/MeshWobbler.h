#pragma once

#include <cstdint>
#include <vector>

#include "Data/CKWObject.h"
#include "DemoSys/CKWParam.h"
#include "scene/Geometry.h"

// Objects that move the vertices of a mesh instance over time, and the one
// kind there is: the wobbler, which pushes every vertex along its normal by
// a cosine wave travelling through space and time and rebuilds the normals
// from the moved triangles. They work on meshes of one sub-mesh: its
// vertices at time 0 are the source, and each deformation is written into
// the instance's own range of the engine's vertex streams, where the
// instance (and its clones, which share the range) draws it; a sampled
// instance so held draws the deformation in place of its samples.
namespace vorlak {

class MeshInstance;
class SubMeshInstance;

class IMeshDeformer {
public:
    // A position followed by its normal.
    struct Vertex {
        Vertex3 position;
        Vertex3 normal;
    };

    IMeshDeformer() = default;
    IMeshDeformer(const IMeshDeformer&) = delete;
    IMeshDeformer& operator=(const IMeshDeformer&) = delete;
    virtual ~IMeshDeformer() = default;

    // Deforms the input at the time (seconds); throws CKWException "Set an
    // input first! (MeshDeformer)" without an input.
    virtual void Deform(float time) = 0;
    // Lets the current input go, giving it back its own vertices, and takes
    // the instance (null: none). An instance with other than one sub-mesh
    // instance is refused before anything is taken: the deformer is then
    // without input and vertices, and CKWException "Can only work on meshes
    // with one submesh (multimaterial not supported)" is thrown.
    virtual void SetInput(MeshInstance* input);
    // Throws SetInput's refusal for an instance it would refuse; null passes.
    static void CheckInput(const MeshInstance* input);

    MeshInstance* GetInput() const { return m_pInput; }
    // The time at which the deformation's clock is 0, in seconds.
    void SetStartTime(float seconds) { m_fStartTime = seconds; }
    float GetStartTime() const { return m_fStartTime; }
    uint32_t GetVertexCount() const { return m_uiVertexCount; }
    const std::vector<Vertex>& GetSourceVertices() const { return m_CSource; }
    const std::vector<Vertex>& GetOutputVertices() const { return m_COutput; }

    // Each triangle's normal, (v0 − v2) × (v1 − v2) normalised (zero for a
    // degenerate one), becomes the normal of its three vertices; a vertex of
    // several triangles keeps the last one's.
    static void RebuildNormals(Vertex* vertices, uint32_t triangleCount, const WORD* indices);

protected:
    // The vertices into the input's range of the vertex streams.
    void Upload(const std::vector<Vertex>& vertices);
    // The triangle list of the input's sub-mesh at time 0.
    const std::vector<WORD>& Indices() const;

    MeshInstance* m_pInput = nullptr;
    // Source and output vertices are made and given up together; without
    // them there is nothing to deform.
    std::vector<Vertex> m_CSource;
    std::vector<Vertex> m_COutput;
    uint32_t m_uiVertexCount = 0;
    float m_fStartTime = 0.0f;

private:
    SubMeshInstance* Part() const;
};

class MeshWobbler : public IMeshDeformer, public Kabelwurm::DemoSys::CKWAnimatable {
public:
    // Every vertex (x, y, z) with normal n moves to p + n × A × cos(x × X +
    // y × Y + z × Z + F × d + P), d being the time since the start time;
    // then the normals are rebuilt. Without vertices nothing happens.
    void Deform(float time) override;

    // The wave: amplitude A, frequency F, phase P and the influences X, Y,
    // Z of the three coordinates, all 0 at first. A modifier makes them its
    // parameters.
    Kabelwurm::Data::CKWObject<float, float> m_CAmplitude{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CFrequency{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CPhase{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CXInfluence{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CYInfluence{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CZInfluence{0.0f};
};

}  // namespace vorlak
