/*
 * Copies each transparent sub-mesh instance's triangles into one flat list, refreshes the sampled
 * ones from the instance's working geometry, and keys every triangle by the view-space depth of
 * its centre. It then draws them in key order through DrawPrimitiveUP batches. AddSubMeshInstance
 * fills m_CTriangles. Update and Sort must run before RenderTree each frame, because RenderTree
 * walks m_COrder, which only Sort fills and which RemoveInstance and Clear empty. A triangle keeps
 * a raw pointer to its instance, and Update, Sort and RenderTree dereference it, so an instance
 * must be removed before it is destroyed.
 */
#include "scene/AlphaTriSorter.h"

#include <algorithm>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "resources/Material.h"
#include "scene/MeshInstance.h"
#include "scene/SubMesh.h"

namespace vorlak {

namespace {

// The mean of the three corners: corners (0,0,0), (3,0,0) and (0,3,0) give (1,1,0). kThird is the
// float nearest one third, so each sum is multiplied instead of divided.
Vertex3 Centre(const Vertex3 (&p)[3]) {
    constexpr float kThird = 0.33333334f;
    return Vertex3((p[0].x + p[1].x + p[2].x) * kThird, (p[0].y + p[1].y + p[2].y) * kThird,
                   (p[0].z + p[1].z + p[2].z) * kThird);
}

}  // namespace

AlphaTriSorter::~AlphaTriSorter() {
    // Only a declaration that was created holds a reference; RenderTree leaves the pointer null
    // when creation fails.
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
}

bool AlphaTriSorter::AddSubMeshInstance(SubMeshInstance* instance) {
    SubMesh* subMesh = instance->GetSubMesh();
    const auto& samples = subMesh->GetSamples();
    // Only the geometry sampled at time 0 is copied; an instance whose sub-mesh has no such sample
    // is refused.
    const auto entry = samples.find(0.0f);
    if (entry == samples.end() || subMesh->GetVertexCount() == 0) return false;
    const Geometry& geometry = *entry->second;
    // The declared count is clamped to what the index list holds, and a negative count becomes 0:
    // a declared 10 with 27 indices gives 9 triangles.
    const size_t triangles = std::min(static_cast<size_t>(std::max(subMesh->GetTriangleCount(), 0)),
                                      geometry.m_CIndices.size() / 3);
    if (triangles == 0) return false;
    // Flags are per sub-mesh, so every triangle of one instance carries the same ones; Update and
    // the batch copy test them.
    uint8_t flags = subMesh->IsSampled() ? kAnimated : 0;
    if (!geometry.m_CNormals.empty()) flags |= kNormals;
    if (!geometry.m_CTextureCoordinates.empty()) flags |= kTextureCoordinates;
    m_CTriangles.reserve(m_CTriangles.size() + triangles);
    for (size_t t = 0; t < triangles; ++t) {
        // Value-initialised, so normals and texture coordinates that the geometry lacks stay zero
        // and are drawn as zero.
        Triangle_ triangle{};
        triangle.instance = instance;
        triangle.flags = flags;
        for (size_t corner = 0; corner < 3; ++corner) {
            const WORD vertex = geometry.m_CIndices[3 * t + corner];
            triangle.vertices[corner] = vertex;
            triangle.positions[corner] = geometry.m_CPositions[vertex];
            if ((flags & kNormals) != 0) triangle.normals[corner] = geometry.m_CNormals[vertex];
            if ((flags & kTextureCoordinates) != 0)
                triangle.textureCoordinates[corner] = geometry.m_CTextureCoordinates[vertex];
        }
        triangle.centre = Centre(triangle.positions);
        m_CTriangles.push_back(triangle);
    }
    return true;
}

void AlphaTriSorter::Update(float time) {
    for (Triangle_& triangle : m_CTriangles) {
        if ((triangle.flags & kAnimated) == 0) continue;
        // Each animated triangle asks its instance to resample at the time, so an instance with
        // many triangles is asked once per triangle.
        triangle.instance->UpdateSampledGeometry(time);
        const Geometry& working = triangle.instance->GetWorkingGeometry();
        for (size_t corner = 0; corner < 3; ++corner) {
            const WORD vertex = triangle.vertices[corner];
            // A vertex number beyond the working geometry keeps its earlier position; texture
            // coordinates are never refreshed and stay those of time 0.
            if (vertex < working.m_CPositions.size()) triangle.positions[corner] = working.m_CPositions[vertex];
            if ((triangle.flags & kNormals) != 0 && vertex < working.m_CNormals.size())
                triangle.normals[corner] = working.m_CNormals[vertex];
        }
        triangle.centre = Centre(triangle.positions);
        // The depth stays 0 until the next Sort recomputes it.
        triangle.depth = 0.0f;
    }
}

void AlphaTriSorter::Sort(const Matrix& view) {
    // Resized rather than rebuilt; every slot is overwritten below, so triangles added since the
    // last sort get keys too.
    m_COrder.resize(m_CTriangles.size());
    const SubMeshInstance* placed = nullptr;
    Matrix worldView;
    for (size_t index = 0; index < m_CTriangles.size(); ++index) {
        Triangle_& triangle = m_CTriangles[index];
        // The triangles of an instance follow each other: one matrix each.
        if (triangle.instance != placed) {
            placed = triangle.instance;
            // The owner's world times the view, so the depth below is the view-space z of the
            // centre.
            MatrixMultiply(&worldView, OwnerWorld(*triangle.instance), view);
        }
        const Vertex3& c = triangle.centre;
        // This is the third column of the row-vector transform. A centre with z 2, under a
        // world-view that is the identity except m[3][2] = 5, gets depth 7.
        triangle.depth = c.x * worldView.m[0][2] + c.y * worldView.m[1][2] + c.z * worldView.m[2][2] + worldView.m[3][2];
        m_COrder[index] = LargestFirst(OrderedBits(triangle.depth), static_cast<uint32_t>(index));
    }
    // Sorted by ascending key; IndexOf recovers each triangle's index from its key.
    std::sort(m_COrder.begin(), m_COrder.end());
}

std::vector<uint32_t> AlphaTriSorter::GetOrder() const {
    std::vector<uint32_t> order;
    order.reserve(m_COrder.size());
    // Empty until the first Sort, and again after Clear or after a RemoveInstance that dropped
    // triangles.
    for (const uint64_t key : m_COrder) order.push_back(IndexOf(key));
    return order;
}

bool AlphaTriSorter::SetUp(SubMeshInstance& instance) {
    Material* material = instance.GetMaterial();
    ShaderStage* stage = material != nullptr ? material->GetPass(Material::kAlphaMapPass) : nullptr;
    if (stage == nullptr) return false;
    // The order is material, stage, surface terms, world; a null material, or one without the
    // alpha-map pass, changes no device state.
    material->Apply();
    ApplyStage(*stage);
    LoadSurfaceTerms(*material);
    LoadWorld(OwnerWorld(instance), false);
    return true;
}

bool AlphaTriSorter::RenderTree(const SceneLights& lights) {
    DebugFormat("RenderTree: #Triangles: %zu. ", m_CTriangles.size());
    LoadLights(lights, false);
    Core* core = Core::Instance();
    // Created once and kept. A failed creation leaves it null, so the next RenderTree tries again,
    // while this one draws with whatever declaration the device holds.
    if (m_pVertexDeclaration == nullptr) {
        static const D3DVERTEXELEMENT9 kElements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        core->m_hrLastResult = core->m_pDevice->CreateVertexDeclaration(kElements, &m_pVertexDeclaration);
        if (FAILED(core->m_hrLastResult)) m_pVertexDeclaration = nullptr;
    }
    if (m_pVertexDeclaration != nullptr)
        core->SetVertexDeclaration(m_pVertexDeclaration);
    else
        ErrorLine("[vorlak][core]: Could not set vertex declaration.");
    // Room for 9999 triangles of three 32-byte vertices; resized on each call but allocated only
    // the first time.
    m_CBatch.resize(size_t{kBatchTriangles} * 3);
    m_uiBatchTriangles = 0;
    m_iInstanceChanges = 0;
    const SubMeshInstance* current = nullptr;
    bool drawable = false;
    for (const uint64_t key : m_COrder) {
        const Triangle_& triangle = m_CTriangles[IndexOf(key)];
        if (triangle.instance != current) {
            // The pending batch belongs to the previous instance, so it is drawn before SetUp
            // changes the material and world.
            Flush();
            current = triangle.instance;
            drawable = SetUp(*triangle.instance);
            if (drawable) ++m_iInstanceChanges;
        }
        // Triangles of an instance that SetUp refused are skipped until another instance comes.
        if (!drawable) continue;
        // A full batch is drawn first, so no draw exceeds kBatchTriangles.
        if (m_uiBatchTriangles == kBatchTriangles) Flush();
        Vertex* out = &m_CBatch[size_t{m_uiBatchTriangles} * 3];
        for (size_t corner = 0; corner < 3; ++corner)
            out[corner] = {triangle.positions[corner], triangle.normals[corner], triangle.textureCoordinates[corner]};
        ++m_uiBatchTriangles;
    }
    // Draws what is left of the last instance.
    Flush();
    DebugFormat("ntranschanged: %d\r\n", m_iInstanceChanges);
    return false;
}

void AlphaTriSorter::Flush() {
    if (m_uiBatchTriangles == 0) return;
    // A triangle list drawn from memory, with the 32-byte stride that the declaration describes.
    Core::Instance()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, m_uiBatchTriangles, m_CBatch.data(), sizeof(Vertex));
    m_uiBatchTriangles = 0;
}

void AlphaTriSorter::RemoveInstance(const SubMeshInstance* instance) {
    const auto removed = std::erase_if(m_CTriangles, [instance](const Triangle_& t) { return t.instance == instance; });
    // The last order named triangles that moved.
    if (removed != 0) m_COrder.clear();
}

void AlphaTriSorter::Clear() {
    m_CTriangles.clear();
    // The vertex declaration and the batch buffer are kept for the next RenderTree.
    m_COrder.clear();
}

}  // namespace vorlak
