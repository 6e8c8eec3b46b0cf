/*
 * Turns a shared Mesh into per-instance draw state. A MeshInstance makes one SubMeshInstance per
 * sub-mesh, and each holds an index buffer, a base vertex in the Core's vertex stream pool and a
 * vertex declaration. Static sub-meshes append their vertices to the pool once, with blend weights
 * and indices when skinned. Sampled sub-meshes reserve a range that UploadSkinnedVertices refills
 * on each draw. Clones reuse the source's index buffers and base vertices through reference
 * counting and are marked shared, so they never rewrite those vertices. The mesh's instance count
 * rises for each full instance and each clone, and falls in every MeshInstance destructor.
 */
#include "scene/MeshInstance.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Data/KWFormat.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "resources/Material.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/SkinnedMesh.h"
#include "scene/SubMesh.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::KWFormatString;

namespace {

// The vertices of the first four influences of each skin record, as the
// blend streams take them: weights, and bone indices as floats. Vertices
// beyond the skin and influences of bones outside the registers have none.
void BuildBlendStreams(const Skin& skin, UINT vertices, std::vector<float>& weights, std::vector<float>& indices) {
    // Four slots per vertex, matching the FLOAT4 blend-weight and blend-index elements of the
    // declaration.
    constexpr size_t kBlends = 4;
    weights.assign(size_t{vertices} * kBlends, 0.0f);
    indices.assign(size_t{vertices} * kBlends, 0.0f);
    const std::vector<VertexInfluences>& records = skin.GetInfluences();
    for (size_t vertex = 0; vertex < std::min<size_t>(vertices, records.size()); ++vertex) {
        const VertexInfluences& record = records[vertex];
        // A record with six influences contributes only its first four; for vertex 3, slots 12 to
        // 15 are filled.
        for (size_t k = 0; k < kBlends && static_cast<int32_t>(k) < record.count; ++k) {
            const BoneInfluence& influence = record.influences[k];
            if (!Bone::IsUploadable(influence.bone)) continue;
            weights[vertex * kBlends + k] = influence.weight;
            indices[vertex * kBlends + k] = static_cast<float>(influence.bone);
        }
    }
}

}  // namespace

// SubMeshInstance

SubMeshInstance::SubMeshInstance(SubMesh* subMesh, MeshInstance* meshInstance, int32_t shared)
    : m_pSubMesh(subMesh), m_pMeshInstance(meshInstance), m_iShared(shared) {}

SubMeshInstance::~SubMeshInstance() {
    // The instance owns the reference it received from CreateVertexDeclaration.
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
    m_pVertexDeclaration = nullptr;
}

bool SubMeshInstance::IsSkinned() const {
    // Skinning is a flag of the mesh, so every sub-mesh instance of one mesh agrees; without a
    // mesh instance, nothing is skinned.
    return m_pMeshInstance != nullptr && (m_pMeshInstance->GetMesh()->GetFlags() & Mesh::kSkinned) != 0;
}

void SubMeshInstance::AllocateWorkingGeometry(const Geometry& geometry) {
    const auto vertices = static_cast<size_t>(m_pSubMesh->GetVertexCount());
    m_CWorkingGeometry.m_CPositions.assign(vertices, Vertex3(0, 0, 0));
    // Only positions and normals get working arrays, because UpdateSampledGeometry evaluates only
    // those two.
    if (!geometry.m_CNormals.empty()) m_CWorkingGeometry.m_CNormals.assign(vertices, Vertex3(0, 0, 0));
}

void SubMeshInstance::CreateBuffers() {
    const bool skinned = IsSkinned();
    m_uiPrimitiveCount = static_cast<uint32_t>(m_pSubMesh->GetTriangleCount());
    m_uiVertexCount = static_cast<uint32_t>(m_pSubMesh->GetVertexCount());
    // Releasing the previous buffer means a repeated call holds a single reference.
    if (m_pIndexBuffer != nullptr) m_pIndexBuffer->Release();
    m_pIndexBuffer = nullptr;
    const auto& samples = m_pSubMesh->GetSamples();
    // The buffers come from the sample at time 0, the only sample that holds the triangle list.
    const auto entry = samples.find(0.0f);
    // A sub-mesh without vertices or triangles has nothing to draw.
    if (m_uiVertexCount == 0 || m_uiPrimitiveCount == 0 || entry == samples.end()) {
        // A primitive count of 0 together with a null index buffer makes Render return at once.
        m_uiPrimitiveCount = 0;
        return;
    }
    const Geometry& geometry = *entry->second;
    VertexStreamPool& streams = Core::Instance()->m_CVertexStreams;
    m_bDynamic = m_pSubMesh->IsSampled();
    if (m_bDynamic) {
        // A sampled sub-mesh only reserves room, one stream for each array that is present;
        // UploadSkinnedVertices fills it on each draw.
        m_uiBaseVertex = streams.Reserve(m_uiVertexCount, !geometry.m_CNormals.empty(),
                                         !geometry.m_CTextureCoordinates.empty(), !geometry.m_CColors.empty(),
                                         !geometry.m_CTangents.empty(), !geometry.m_CBinormals.empty(), &m_uiVertexSize);
        AllocateWorkingGeometry(geometry);
    } else {
        std::vector<float> weights, indices;
        // The kSkinned flag is taken to mean that the mesh is a SkinnedMesh.
        const Skin* skin = skinned ? static_cast<SkinnedMesh*>(m_pMeshInstance->GetMesh())->GetSkin() : nullptr;
        if (skin != nullptr) BuildBlendStreams(*skin, m_uiVertexCount, weights, indices);
        // Sources are listed in stream-number order, with null for absent attributes, matching the
        // declaration's streams 0 to 7.
        const std::array<const void*, VertexStreamPool::kStreams> sources = {
            geometry.m_CPositions.data(),         Geometry::Of(geometry.m_CNormals),
            Geometry::Of(geometry.m_CTextureCoordinates), Geometry::Of(geometry.m_CColors),
            Geometry::Of(geometry.m_CTangents),  Geometry::Of(geometry.m_CBinormals),
            Geometry::Of(weights),               Geometry::Of(indices)};
        m_uiBaseVertex = streams.Append(m_uiVertexCount, sources, &m_uiVertexSize);
    }

    Core* core = Core::Instance();
    // Two bytes per index: 100 triangles give 300 indices, which is 600 bytes.
    const UINT bytes = static_cast<UINT>(geometry.m_CIndices.size() * sizeof(WORD));
    core->m_hrLastResult = core->m_pDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                              D3DPOOL_DEFAULT, &m_pIndexBuffer, nullptr);
    if (FAILED(core->m_hrLastResult)) {
        ErrorLine("[vorlak][submeshinstance]: Could not create index buffer.");
        m_pIndexBuffer = nullptr;
    } else {
        void* data = nullptr;
        core->m_hrLastResult = m_pIndexBuffer->Lock(0, bytes, &data, 0);
        if (SUCCEEDED(core->m_hrLastResult)) {
            std::memcpy(data, geometry.m_CIndices.data(), bytes);
            m_pIndexBuffer->Unlock();
        }
    }
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
    // The blend elements for streams 6 and 7 appear only when the mesh is skinned.
    m_pVertexDeclaration = Geometry::CreateVertexDeclaration(geometry, skinned);
}

void SubMeshInstance::SetIndexBuffer(UINT baseVertex, IDirect3DIndexBuffer9* indexBuffer) {
    m_uiBaseVertex = baseVertex;
    // Each instance holds its own reference: the buffer lives as long as the
    // last instance that draws it.
    if (indexBuffer != nullptr) indexBuffer->AddRef();
    if (m_pIndexBuffer != nullptr) m_pIndexBuffer->Release();
    m_pIndexBuffer = indexBuffer;
    // Counts are read as in CreateBuffers, but no vertices or index buffer are created here.
    m_uiPrimitiveCount = static_cast<uint32_t>(m_pSubMesh->GetTriangleCount());
    m_uiVertexCount = static_cast<uint32_t>(m_pSubMesh->GetVertexCount());
    const auto& samples = m_pSubMesh->GetSamples();
    const auto entry = samples.find(0.0f);
    // Here only a missing vertex count or a missing time-0 sample sets the primitive count to 0.
    if (m_uiVertexCount == 0 || entry == samples.end()) {
        m_uiPrimitiveCount = 0;
        return;
    }
    m_bDynamic = m_pSubMesh->IsSampled();
    // The working arrays are the clone's own, so that its sampled positions
    // never depend on the instance it was cloned from still living.
    if (m_bDynamic) AllocateWorkingGeometry(*entry->second);
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
    m_pVertexDeclaration = Geometry::CreateVertexDeclaration(*entry->second, false);
}

void SubMeshInstance::Render(float time) {
    if (m_pIndexBuffer == nullptr || m_uiPrimitiveCount == 0) return;
    Core* core = Core::Instance();
    // Material type 1 supplies its own declaration and leaves the fill mode alone; other non-zero
    // types keep whichever declaration is already set.
    const int materialType = m_pMaterial != nullptr ? m_pMaterial->GetEffectMaterialFlag() : 0;
    if (materialType != 1) core->SetRenderState(D3DRS_FILLMODE, m_dwFillMode);
    // Runs before the streams are bound, so bone matrices and sampled vertices are current for
    // this draw.
    UploadSkinnedVertices(time);
    core->m_CVertexStreams.BindStreams(m_bDynamic);
    core->SetIndices(m_pIndexBuffer);
    ActivateRenderTarget();
    if (materialType == 0)
        core->SetVertexDeclaration(m_pVertexDeclaration);
    else if (materialType == 1)
        core->SetVertexDeclaration(m_pMaterial->GetVertexDeclaration());
    // The base vertex shifts every index into this instance's range of the pool.
    core->DrawIndexedTriangleList(static_cast<INT>(m_uiBaseVertex), m_uiVertexCount, 0, m_uiPrimitiveCount, 0);
}

void SubMeshInstance::UploadSkinnedVertices(float time) {
    if (m_pSubMesh == nullptr) return;
    const bool skinned = IsSkinned();
    if (!m_pSubMesh->IsSampled()) {
        if (skinned) {
            auto* mesh = static_cast<SkinnedMesh*>(m_pMeshInstance->GetMesh());
            UpdateBones(mesh, time);
            UploadBoneMatrices(mesh);
        }
        return;
    }
    // Shared clones draw from the source's range, which the source refills, so writing it here
    // would only repeat that work.
    if (m_iShared != 0 || m_bDeformed) return;
    const auto& samples = m_pSubMesh->GetSamples();
    const auto entry = samples.find(0.0f);
    if (entry == samples.end()) return;
    const Geometry& geometry = *entry->second;
    VertexStreamPool& streams = Core::Instance()->m_CVertexStreams;
    std::array<void*, VertexStreamPool::kStreams> locked{};
    const auto lock = [&](UINT stream, bool present) {
        if (!present) return;
        const UINT stride = VertexStreamPool::kStrides[stream];
        // A discarding lock of the range replaces only this instance's
        // vertices; the rest of the buffer keeps what others wrote.
        if (!streams.LockStream(stream, stride * m_uiBaseVertex, stride * m_uiVertexCount, &locked[stream],
                                D3DLOCK_DISCARD, true))
            locked[stream] = nullptr;
    };
    // Stream 3 (colours) is not locked, because EvaluateSamples takes no colour output.
    lock(0, true);
    lock(1, !geometry.m_CNormals.empty());
    lock(2, !geometry.m_CTextureCoordinates.empty());
    lock(4, !geometry.m_CTangents.empty());
    lock(5, !geometry.m_CBinormals.empty());
    m_pSubMesh->EvaluateSamples(time, static_cast<Vertex3*>(locked[0]), static_cast<Vertex3*>(locked[1]),
                                static_cast<Vertex2*>(locked[2]), static_cast<Vertex3*>(locked[4]),
                                static_cast<Vertex3*>(locked[5]));
    // Only streams whose lock succeeded are unlocked.
    for (UINT stream = 0; stream < VertexStreamPool::kStreams; ++stream)
        if (locked[stream] != nullptr) streams.UnlockStream(stream, true);
    if (skinned) ErrorLine("Cannot skin vsampled meshs yet! Ignoring skin!");
}

Matrix* SubMeshInstance::GetWorldMatrix(float time) {
    // The returned pointer is to a member, so it stays valid after return and changes at the next
    // call.
    if (IsSkinned())
        m_CWorldMatrix = Matrix();
    else
        m_pMeshInstance->GetWorldMatrixAtTime(&m_CWorldMatrix, time);
    return &m_CWorldMatrix;
}

void SubMeshInstance::IsInFrustum(Camera* camera, float time) {
    // Invisible or sampled sub-mesh instances keep their previous m_bInFrustum.
    if (!m_bVisible || m_pSubMesh->IsSampled()) return;
    // The world matrix is recomputed only when the time changes, so several cameras tested at one
    // time share it.
    if (time != m_fLastCullTime) {
        m_pMeshInstance->GetWorldMatrixAtTime(&m_CWorldMatrix, time);
        m_fLastCullTime = time;
    }
    const Vector centre = Vector::Transform(m_CWorldMatrix, m_pSubMesh->GetCentre());
    const float radius = m_pSubMesh->GetRadius();
    for (int plane = 0; plane < Camera::kPlanes; ++plane) {
        const Camera::Plane& p = camera->GetPlane(static_cast<Camera::PlaneIndex>(plane));
        const float distance = p.normal.X() * centre.X() + p.normal.Y() * centre.Y() + p.normal.Z() * centre.Z() + p.d;
        // A sphere is culled only when it lies wholly behind a plane: with radius 5, a distance of
        // -4 keeps it and -6 culls it.
        if (distance < -radius) {
            m_bInFrustum = false;
            return;
        }
    }
    m_bInFrustum = true;
}

void SubMeshInstance::UpdateSampledGeometry(float time) {
    // Repeated calls at the same time reuse the working arrays.
    if (time == m_fLastSampleTime) return;
    m_fLastSampleTime = time;
    m_pSubMesh->EvaluateSamples(time, Geometry::Of(m_CWorkingGeometry.m_CPositions),
                                Geometry::Of(m_CWorkingGeometry.m_CNormals), nullptr, nullptr, nullptr);
}

// MeshInstance

MeshInstance::MeshInstance(const CKWString& name, Mesh* mesh, bool share)
    : m_CName(name), m_pMesh(mesh), m_bCastShadows(mesh->GetShadowCaster() ? 1 : 0) {
    // Each instance gets its own copy of the keys.
    m_CTransformKeys = mesh->GetTransform();
    // A sharing construction leaves the sub-mesh list empty and does not count an instance; Clone
    // does both.
    if (share) return;
    for (int index = 0; index < mesh->GetSubMeshCount(); ++index) {
        auto instance = std::make_unique<SubMeshInstance>(mesh->GetSubMesh(index), this, 0);
        instance->CreateBuffers();
        instance->SetOwner(this);
        m_CSubMeshInstances.push_back(std::move(instance));
    }
    mesh->IncrementInstanceCount();
}

MeshInstance::~MeshInstance() {
    // Out of the scene's queue while the sub-mesh instances can be reached.
    LeaveScene();
    // Runs for every instance, clones included, matching both kinds of increment.
    m_pMesh->DecrementInstanceCount();
    for (auto& instance : m_CSubMeshInstances) {
        // The owner of the CKWModifierData base is cleared by qualified name, and render targets
        // are dropped before the sub-mesh instances are destroyed.
        instance->CKWModifierData<SubMeshInstance>::SetOwner(nullptr);
        instance->SetRenderTarget(nullptr);
    }
    m_CSubMeshInstances.clear();
}

Renderable* MeshInstance::GetRenderable(int index) { return GetSubMeshInstance(index); }

SubMeshInstance* MeshInstance::GetSubMeshInstance(int index) const {
    // An out-of-range index returns null rather than throwing.
    if (index < 0 || static_cast<size_t>(index) >= m_CSubMeshInstances.size()) return nullptr;
    return m_CSubMeshInstances[static_cast<size_t>(index)].get();
}

void MeshInstance::SetRenderTarget(RenderTarget* target) {
    // Only a change of target resets the sub-mesh targets and sets their flags.
    if (target != m_pRenderTarget) {
        for (auto& instance : m_CSubMeshInstances) {
            instance->SetRenderTarget(target);
            instance->SetFlag(true);
        }
    }
    m_pRenderTarget = target;
}

std::unique_ptr<MeshInstance> MeshInstance::Clone() {
    const CKWString stem = m_CName + CKWString("_Instance");
    // The number comes from the count before the increment: for an instance named Crate on a mesh
    // with one instance, the clone is Crate_Instance1 and the count becomes 2.
    const CKWString name = KWFormatString("%s%d", stem.GetText(), static_cast<int>(m_pMesh->GetInstanceCount()));
    m_pMesh->IncrementInstanceCount();
    auto clone = std::make_unique<MeshInstance>(name, m_pMesh, true);
    for (auto& source : m_CSubMeshInstances) {
        auto instance = std::make_unique<SubMeshInstance>(source->GetSubMesh(), clone.get(), 1);
        // SetIndexBuffer adds a reference, so the source and the clone each hold one.
        instance->SetIndexBuffer(source->m_uiBaseVertex, source->m_pIndexBuffer);
        // The material comes from the sub-mesh, not from the source instance's current material.
        instance->SetMaterial(source->GetSubMesh()->GetMaterial());
        instance->SetOwner(clone.get());
        clone->m_CSubMeshInstances.push_back(std::move(instance));
    }
    return clone;
}

void MeshInstance::SetFlag(bool value) {
    for (auto& instance : m_CSubMeshInstances) instance->SetFlag(value);
}

void MeshInstance::SetVisible(uint8_t visible) {
    // Each sub-mesh instance gets a bool, while the mesh instance keeps the byte.
    for (auto& instance : m_CSubMeshInstances) instance->m_bVisible = visible != 0;
    m_bVisible = visible;
}

void MeshInstance::SetAlphaId(int value) {
    // The alpha id becomes the sort priority of each sub-mesh instance.
    for (auto& instance : m_CSubMeshInstances) instance->m_iSortPriority = value;
}

void MeshInstance::BindMaterials() {
    for (auto& instance : m_CSubMeshInstances) instance->SetMaterial(instance->GetSubMesh()->GetMaterial());
}

void MeshInstance::BuildShadowGeometry() {
    // Built only for shadow casters; the initial setting comes from the mesh's shadow-caster byte.
    if (m_bCastShadows != 0) m_CShadowGeometry.Build(*m_pMesh);
}

}  // namespace vorlak
