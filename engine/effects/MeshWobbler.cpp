/*
 * Deforms a one-sub-mesh instance on the CPU and writes the result into its range of the engine's
 * vertex streams. SetInput copies the positions and normals of the sub-mesh's sample at time 0
 * into the source and output arrays. Deform must come after that: it always starts from the
 * source, writes moved positions into the output, rebuilds their normals and uploads both streams.
 * Taking another input first uploads the source again, so the old instance is left undeformed.
 */
#include "effects/MeshWobbler.h"

#include <cmath>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/SubMesh.h"

namespace vorlak {

namespace {

// The vector scaled to length 1; a zero vector stays zero.
Vertex3 Normalised(const Vertex3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float factor = length != 0.0f ? 1.0f / length : 0.0f;
    return Vertex3(v.x * factor, v.y * factor, v.z * factor);
}

// Returned by reference when there is no part or no sample at time 0, so callers always get a list
// that outlives the call.
const std::vector<WORD> kNoIndices;

}  // namespace

// IMeshDeformer

SubMeshInstance* IMeshDeformer::Part() const {
    // Only sub-mesh instance 0 is ever used, which CheckInput makes the only one.
    return m_pInput != nullptr ? m_pInput->GetSubMeshInstance(0) : nullptr;
}

const std::vector<WORD>& IMeshDeformer::Indices() const {
    const SubMeshInstance* part = Part();
    if (part == nullptr) return kNoIndices;
    const auto& samples = part->GetSubMesh()->GetSamples();
    // The sample must be keyed at exactly 0.0f; any other key counts as having no indices.
    const auto first = samples.find(0.0f);
    return first != samples.end() ? first->second->m_CIndices : kNoIndices;
}

void IMeshDeformer::CheckInput(const MeshInstance* input) {
    // An instance with no sub-mesh instance at all is refused, just like one with two or more.
    const bool one = input == nullptr || (input->GetSubMeshInstance(0) != nullptr && input->GetSubMeshInstance(1) == nullptr);
    if (!one)
        throw Kabelwurm::Data::CKWException("Can only work on meshes with one submesh (multimaterial not supported)");
}

void IMeshDeformer::SetInput(MeshInstance* input) {
    // The instance let go draws its own vertices again: static ones as they
    // were, sampled ones evaluated again when drawn.
    if (m_pInput != nullptr) {
        // The source still holds the time-0 vertices here, so it must be uploaded before it is
        // cleared below.
        Upload(m_CSource);
        Part()->SetDeformed(false);
    }
    m_pInput = nullptr;
    m_CSource.clear();
    m_COutput.clear();
    m_uiVertexCount = 0;
    CheckInput(input);
    if (input == nullptr) return;
    m_pInput = input;
    Part()->SetDeformed(true);
    const auto& samples = Part()->GetSubMesh()->GetSamples();
    const auto first = samples.find(0.0f);
    // Without a sample at time 0 the instance stays held and marked deformed but has no vertices,
    // and Deform then does nothing.
    if (first == samples.end()) return;
    const Geometry& geometry = *first->second;
    m_uiVertexCount = static_cast<uint32_t>(geometry.m_CPositions.size());
    m_CSource.resize(m_uiVertexCount, Vertex{Vertex3(0, 0, 0), Vertex3(0, 0, 0)});
    for (uint32_t i = 0; i < m_uiVertexCount; ++i) {
        m_CSource[i].position = geometry.m_CPositions[i];
        // Vertices beyond the normal list keep a zero normal.
        if (i < geometry.m_CNormals.size()) m_CSource[i].normal = geometry.m_CNormals[i];
    }
    m_COutput = m_CSource;
}

void IMeshDeformer::RebuildNormals(Vertex* vertices, uint32_t triangleCount, const WORD* indices) {
    for (uint32_t k = 0; k < triangleCount; ++k) {
        // The offset is computed in size_t, so 3 × k cannot wrap in 32 bits.
        const WORD* corner = indices + 3 * size_t{k};
        const Vertex3& v0 = vertices[corner[0]].position;
        const Vertex3& v1 = vertices[corner[1]].position;
        const Vertex3& v2 = vertices[corner[2]].position;
        const Vertex3 e1(v0.x - v2.x, v0.y - v2.y, v0.z - v2.z);
        const Vertex3 e2(v1.x - v2.x, v1.y - v2.y, v1.z - v2.z);
        // Example: v0 = (1,0,0), v1 = (0,1,0), v2 = (0,0,0) give e1 = (1,0,0), e2 = (0,1,0) and
        // the normal (0,0,1).
        const Vertex3 normal =
            Normalised(Vertex3(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x));
        for (int i = 0; i < 3; ++i) vertices[corner[i]].normal = normal;
    }
}

void IMeshDeformer::Upload(const std::vector<Vertex>& vertices) {
    SubMeshInstance* part = Part();
    if (part == nullptr || vertices.empty()) return;
    // Sampled sub-meshes lock their range for discard; static ones overwrite it in place.
    const bool dynamic = part->GetSubMesh()->IsSampled();
    VertexStreamPool& streams = Core::Instance()->m_CVertexStreams;
    const auto count = static_cast<UINT>(vertices.size());
    // Stream 0 receives positions and stream 1 normals, each at the instance's base vertex; a
    // stream that fails to lock is skipped alone.
    for (UINT stream = 0; stream < 2; ++stream) {
        const UINT stride = VertexStreamPool::kStrides[stream];
        void* data = nullptr;
        // Dynamic ranges are replaced as a whole; the rest of their buffer stays.
        if (!streams.LockStream(stream, part->m_uiBaseVertex * stride, count * stride, &data,
                                dynamic ? D3DLOCK_DISCARD : 0, dynamic))
            continue;
        auto* out = static_cast<Vertex3*>(data);
        for (UINT i = 0; i < count; ++i) out[i] = stream == 0 ? vertices[i].position : vertices[i].normal;
        streams.UnlockStream(stream, dynamic);
    }
}

// MeshWobbler

void MeshWobbler::Deform(float time) {
    // The missing input is checked before the empty source, so an empty deformer with no input
    // still throws.
    if (m_pInput == nullptr) throw Kabelwurm::Data::CKWException("Set an input first! (MeshDeformer)");
    if (m_CSource.empty()) return;
    const float d = time - m_fStartTime;
    const float amplitude = m_CAmplitude.GetValue();
    const long double frequency = m_CFrequency.GetValue();
    const long double phase = m_CPhase.GetValue();
    const long double xInfluence = m_CXInfluence.GetValue();
    const long double yInfluence = m_CYInfluence.GetValue();
    const long double zInfluence = m_CZInfluence.GetValue();
    for (uint32_t i = 0; i < m_uiVertexCount; ++i) {
        const Vertex3& p = m_CSource[i].position;
        const Vertex3& n = m_CSource[i].normal;
        const auto c =
            static_cast<float>(((p.y * yInfluence + p.x * xInfluence) + p.z * zInfluence) + frequency * d + phase);
        const auto g = static_cast<float>(std::cos(static_cast<double>(c)) * amplitude);
        // Positions are always taken from the source, so displacements do not pile up from frame
        // to frame.
        m_COutput[i].position = Vertex3(n.x * g + p.x, n.y * g + p.y, n.z * g + p.z);
    }
    const std::vector<WORD>& indices = Indices();
    RebuildNormals(m_COutput.data(), static_cast<uint32_t>(indices.size() / 3), indices.data());
    Upload(m_COutput);
}

}  // namespace vorlak
