/*
 * Keeps a scene's renderables in four groups, each a vector of batches sorted by material address,
 * so Add finds a material's batch by binary search and each pass sets a material up once before
 * drawing all its renderables. Render resets the Core's states, then picks a pass by number. The
 * ambient, light and numbered material passes walk the SOLID batches and load colour terms into
 * fixed shader constant registers; the transparent pass orders the ALPHA group by the sorting
 * mode. Add and Remove set m_bResort, and Clear empties every group, every list and the triangle
 * sorter.
 */
#include "scene/RenderQueue.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "fx/FXMaterial.h"
#include "renderable/Renderable.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "scene/MeshInstance.h"
#include "scene/SceneObject.h"
#include "scene/SubMesh.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

namespace {

// Colours as the registers take them.
struct Rgba {
    float r, g, b, a;
};
Rgba Of(const Color& c) { return {c.r, c.g, c.b, c.a}; }
Rgba Of(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }
// Component by component, used to tint a material colour by a light colour: diffuse (1, 0.5, 0, 1)
// times light (0.5, 0.5, 0.5, 1) gives (0.5, 0.25, 0, 1).
Rgba operator*(const Rgba& x, const Rgba& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
Rgba operator+(const Rgba& x, const Rgba& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }

// Hands over the address of r with a count of 1, so the four floats r, g, b, a must lie next to
// each other in Rgba in that order.
void VertexRegister(UINT index, const Rgba& value) { Core::Instance()->KWSetVSConstantFloat(index, &value.r, 1); }
void PixelRegister(UINT index, const Rgba& value) { Core::Instance()->KWSetPSConstantFloat(index, &value.r, 1); }

// Every draw path in this file checks both flags, so a visible renderable outside the frustum is
// skipped like a hidden one.
bool IsDrawn(const Renderable& renderable) { return renderable.m_bVisible && renderable.m_bInFrustum; }

// The base plus the ambient colour of every enabled light.
Rgba AmbientSum(Rgba base, const SceneLights& lights) {
    // Null and disabled lights are skipped, and alpha is summed too: base (0, 0, 0, 1) plus
    // ambients (0.1, 0.1, 0.1, 0) and (0.2, 0, 0, 1) gives (0.3, 0.1, 0.1, 2).
    for (unsigned int index = 0; index < lights.Size(); ++index)
        if (const Light* light = lights.At(index); light != nullptr && light->IsEnabled())
            base = base + Of(light->m_CLight.Ambient);
    return base;
}

// Each enabled light in order.
template <class F>
void ForEachEnabledLight(const SceneLights& lights, F&& action) {
    // k counts only the lights that pass the check, so the first enabled light gets 0 even when
    // earlier entries are null or disabled; the light pass relies on that.
    int k = 0;
    for (unsigned int index = 0; index < lights.Size(); ++index)
        if (const Light* light = lights.At(index); light != nullptr && light->IsEnabled()) action(*light, k++);
}

// The light's position in the register, with the w given.
void LightPosition(UINT index, const Light& light, float w) {
    // The light pass writes w 0 and the material and transparent passes write w 1.
    const D3DVECTOR& p = light.m_CLight.Position;
    VertexRegister(index, {p.x, p.y, p.z, w});
}

// The camera position with w 1 in vertex c16.
void CameraRegister() {
    Vector& eye = Core::Instance()->GetCameraPosition();
    VertexRegister(16, {eye.X(), eye.Y(), eye.Z(), 1.0f});
}

void SetVertexDeclarationOf(const Material& material) {
    // A material without a declaration leaves whatever declaration is already set on the device.
    if (IDirect3DVertexDeclaration9* declaration = material.GetVertexDeclaration())
        Core::Instance()->SetVertexDeclaration(declaration);
}

// Whether one of the renderables has no vertex declaration of its own.
bool LacksDeclaration(const std::vector<Renderable*>& renderables) {
    // An empty list gives false.
    return std::any_of(renderables.begin(), renderables.end(),
                       [](const Renderable* renderable) { return renderable->m_pVertexDeclaration == nullptr; });
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Only Add inserts into the batches, and it keeps each group's vector sorted by material address
// with no two batches sharing a material.
void RenderQueue::Add(RenderQueueGroupKey group, Renderable* renderable) {
    const int index = static_cast<int>(group);
    // A null renderable or an out-of-range group is ignored without logging and without counting.
    if (renderable == nullptr || index < 0 || index >= kGroups) return;
    Material* material = renderable->GetMaterial();
    if (material == nullptr) {
        ErrorLine("Item has no material, not adding to renderqueue");
        return;
    }
    std::vector<Batch>& batches = m_CGroups[static_cast<size_t>(index)];
    // std::less gives a total order on pointers; the search returns the first batch whose material
    // is not below this one, which is either its own batch or the place where that batch belongs.
    const auto at = std::lower_bound(batches.begin(), batches.end(), material, [](const Batch& batch, Material* m) {
        return std::less<Material*>()(batch.material, m);
    });
    if (at != batches.end() && at->material == material) {
        // The same renderable under the same material is entered only once and is not counted
        // again.
        if (std::find(at->renderables.begin(), at->renderables.end(), renderable) != at->renderables.end()) return;
        at->renderables.push_back(renderable);
    } else {
        // Inserting at the lower bound keeps the batches sorted, and the new batch starts with
        // declarationReported false.
        batches.insert(at, Batch{material, {renderable}});
    }
    ++m_iAddedCount;
    // Marks the assigned-id transparent order as stale, so RenderBackToFront builds it again.
    m_bResort = true;
}

void RenderQueue::Remove(Renderable* renderable) {
    if (renderable == nullptr) return;
    for (std::vector<Batch>& batches : m_CGroups) {
        // Removes every occurrence from every batch of every group, so the result does not depend
        // on which material the renderable has now.
        for (Batch& batch : batches) std::erase(batch.renderables, renderable);
        // Dropping the emptied batches also drops their declarationReported flags.
        std::erase_if(batches, [](const Batch& batch) { return batch.renderables.empty(); });
    }
    // Only sub-mesh instances are in the triangle sorter.
    if (auto* instance = dynamic_cast<SubMeshInstance*>(renderable)) m_CSorter.RemoveInstance(instance);
    m_bResort = true;
}

void RenderQueue::Clear() {
    for (std::vector<Batch>& batches : m_CGroups) batches.clear();
    m_iAddedCount = 0;
    m_CAlphaList.clear();
    m_CAlphaOrder.clear();
    m_CSorter.Clear();
    // The next triangle pass gathers its sub-mesh instances again.
    m_bTrianglesGathered = false;
}

// Linear scan over every batch of every group.
bool RenderQueue::Contains(const Renderable* renderable) const {
    for (const std::vector<Batch>& batches : m_CGroups)
        for (const Batch& batch : batches)
            if (std::find(batch.renderables.begin(), batch.renderables.end(), renderable) != batch.renderables.end())
                return true;
    return false;
}

void RenderQueue::Render(int pass, float time, const SceneLights& lights) {
    Core* core = Core::Instance();
    core->SetDefaultStates();
    core->SetStandardVSConstants();
    // Any number other than 0, 1 and 6 runs the material passes of that number; the transparent
    // pass takes its order from m_iSortingMode.
    switch (pass) {
        case kAmbientPass: return RenderAmbientPass(time, lights);
        case kLightPass: return RenderLightPass(time, lights);
        case kTransparentPass:
            if (m_iSortingMode == kObjectTrees) return RenderAlphaObjectTrees(time, lights);
            if (m_iSortingMode == kTriangles) return RenderTriangles(time, lights);
            return RenderBackToFront(time, lights);
        default: return RenderMaterialPasses(pass, time, lights);
    }
}

void RenderQueue::DrawRenderable(Renderable& renderable, float time) {
    if (!IsDrawn(renderable)) return;
    // Loads the owner's world matrix before the renderable draws itself.
    LoadWorld(OwnerWorld(renderable), true);
    renderable.Render(time);
}

void RenderQueue::RenderAmbientPass(float time, const SceneLights& lights) {
    Core* core = Core::Instance();
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Depth writes with LESS lay down the depth that the later passes test against with LESSEQUAL,
    // so their equal depths still pass.
    core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Alpha starts at 1 here but at 0 in the light pass.
    const Rgba ambient = AmbientSum({0.0f, 0.0f, 0.0f, 1.0f}, lights);
    Shader* shader = nullptr;
    // The shader is looked up on the first material that has an ambient stage and reused for the
    // rest; if it is not found, null shaders are set.
    bool looked = false;
    for (Batch& batch : m_CGroups[SOLID]) {
        Material& material = *batch.material;
        SetVertexDeclarationOf(material);
        ShaderStage* stage = material.GetPass(kAmbientPass);
        // The vertex declaration has already been set for a material that has no ambient stage.
        if (stage == nullptr) continue;
        stage->ApplyTextures();
        if (!looked) {
            static const CKWString s_CAmbient("ambient.vsh");
            shader = ShaderManager::Instance()->GetShader(s_CAmbient);
            looked = true;
        }
        core->KWSetVertexShader(shader != nullptr ? shader->m_pVertexShader : nullptr);
        core->KWSetPixelShader(shader != nullptr ? shader->m_pPixelShader : nullptr);
        // For example, ambient (0.5, 0.5, 0.5, 1) times sum (0.2, 0.2, 0.2, 1) plus emissive (0.1,
        // 0, 0, 0) gives c17 (0.2, 0.1, 0.1, 1).
        VertexRegister(17, Of(*material.GetAmbientColor()) * ambient + Of(*material.GetEmissiveColor()));
        for (Renderable* renderable : batch.renderables) DrawRenderable(*renderable, time);
    }
}

void RenderQueue::RenderLightPass(float time, const SceneLights& lights) {
    Core* core = Core::Instance();
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
    core->KWSetPixelShader(nullptr);
    const Rgba ambient = AmbientSum({0.0f, 0.0f, 0.0f, 0.0f}, lights);
    // The first enabled light draws opaquely and writes depth. From the second light on, blending
    // is additive (ONE, ONE) with depth writes off, and these states stay set for the remaining
    // lights.
    ForEachEnabledLight(lights, [&](const Light& light, int i) {
        if (i > 0) {
            // The further lights add to what the first one drew.
            core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            core->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
            core->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            core->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        }
        LightPosition(21, light, 0.0f);
        for (Batch& batch : m_CGroups[SOLID]) {
            Material& material = *batch.material;
            ShaderStage* stage = material.GetPass(kLightPass);
            if (stage == nullptr) continue;
            const Rgba emissive = Of(*material.GetEmissiveColor());
            // This is an exact float comparison: for the second and later lights it skips only a
            // material whose emissive is exactly 1 in all four components.
            if (i > 0 && emissive.r == 1.0f && emissive.g == 1.0f && emissive.b == 1.0f && emissive.a == 1.0f)
                continue;
            material.Apply();
            if (material.GetVertexDeclaration() != nullptr) {
                SetVertexDeclarationOf(material);
            } else if (!batch.declarationReported && LacksDeclaration(batch.renderables)) {
                // A standard material has none: its renderables draw with
                // the declaration of their own geometry, so only one without
                // that draws blind. Once per material is enough.
                ErrorLine("Material has no vertex declaration!");
                batch.declarationReported = true;
            }
            ApplyStage(*stage);
            // Ambient plus emissive goes in only with the first light; the later lights blend
            // additively, so they load zero and do not add the ambient again.
            PixelRegister(4, i == 0 ? Of(*material.GetAmbientColor()) * ambient + emissive : Rgba{0, 0, 0, 0});
            // For example, diffuse (0.8, 0.8, 0.8, 1) under light diffuse (0.5, 0.5, 1, 1) gives
            // c19 (0.4, 0.4, 0.8, 1).
            VertexRegister(19, Of(*material.GetDiffuseColor()) * Of(light.m_CLight.Diffuse));
            for (Renderable* renderable : batch.renderables) DrawRenderable(*renderable, time);
        }
    });
}

// Additive blending with no depth writes: for each enabled light, every SOLID batch draws that
// light's contribution on top of the earlier passes.
void RenderQueue::RenderMaterialPasses(int pass, float time, const SceneLights& lights) {
    Core* core = Core::Instance();
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
    core->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    core->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    core->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    CameraRegister();
    ForEachEnabledLight(lights, [&](const Light& light, int) {
        LightPosition(21, light, 1.0f);
        for (Batch& batch : m_CGroups[SOLID])
            RenderMaterialPass(*batch.material, batch.renderables, light.m_CLight.Diffuse, light.m_CLight.Diffuse,
                               pass, time);
    });
}

void RenderQueue::RenderMaterialPass(Material& material, std::span<Renderable* const> renderables,
                                     const D3DCOLORVALUE& first, const D3DCOLORVALUE& second, int pass, float time) {
    ShaderStage* stage = material.GetPass(pass);
    // Returns before touching any state when there is nothing to draw or the material has no stage
    // for this pass.
    if (renderables.empty() || stage == nullptr) return;
    material.Apply();
    SetVertexDeclarationOf(material);
    stage->ApplyTextures();
    stage->ApplyShaders();
    stage->ApplyStageStates();
    const Rgba a = Of(*material.GetDiffuseColor()) * Of(first);
    const Rgba b = Of(*material.GetSpecularColor()) * Of(second);
    const float f = stage->GetBlendFactor();
    const float s = material.GetBumpScale();
    const float e = material.GetPower();
    // Vertex c20 holds the specular term, c19 the diffuse term, c18 the stage's blend factor and
    // c42 the bump scale, each scalar repeated in all four components.
    VertexRegister(20, b);
    VertexRegister(19, a);
    VertexRegister(18, {f, f, f, f});
    VertexRegister(42, {s, s, s, s});
    // Pixel c0 holds the diffuse term, c6 the blend factor, c1 the specular term and c5 the power;
    // a power of 16 gives c5 (16, 16, 16, 16).
    PixelRegister(0, a);
    PixelRegister(6, {f, f, f, f});
    PixelRegister(1, b);
    PixelRegister(5, {e, e, e, e});
    for (Renderable* renderable : renderables) DrawRenderable(*renderable, time);
}

void RenderQueue::RenderEffectPasses(float time, const SceneLights& lights) {
    Core* core = Core::Instance();
    for (Batch& batch : m_CGroups[FX]) {
        auto* material = dynamic_cast<fx::FXMaterial*>(batch.material);
        // Batches whose material is not an FXMaterial, or whose effect is not loaded, are skipped.
        if (material == nullptr || !material->IsLoaded()) continue;
        // An effect's passes set only the states they name: each material
        // starts from the defaults, so that what it draws does not depend on
        // the material drawn before it.
        core->SetDefaultStates();
        // Defaults and parameters are applied before the check below, so a material with no
        // renderables or no effect still changes the device state.
        material->ApplyParameters();
        ID3DXEffect* effect = material->GetEffect();
        const D3DXHANDLE technique = material->GetTechniqueHandle();
        if (batch.renderables.empty() || effect == nullptr || technique == nullptr) continue;
        effect->SetTechnique(technique);
        core->SetVertexDeclaration(material->GetVertexDeclaration());
        material->ApplyLights(lights, core->GetCameraPosition(), time);
        UINT passes = 0;
        // With the DONOTSAVE flags, End restores nothing, which is why each material starts from
        // SetDefaultStates.
        effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE);
        for (UINT pass = 0; pass < passes; ++pass) {
            // A failed BeginPass is only logged; the renderables are still drawn and EndPass is
            // still called.
            if (FAILED(effect->BeginPass(pass)))
                ErrorLine(CKWString("[vorlak][renderqueue]: BeginPass for pass ") + Decimal(pass) +
                          CKWString(" in effect renderqueue failed."));
            for (Renderable* renderable : batch.renderables) {
                if (!IsDrawn(*renderable)) continue;
                // Each renderable's world matrix goes into the effect, and CommitChanges pushes it
                // to the device inside the active pass.
                material->ApplyMatrices(OwnerWorld(*renderable), core->GetViewTransform(),
                                        core->GetProjectionTransform());
                effect->CommitChanges();
                renderable->Render(time);
            }
            if (FAILED(effect->EndPass()))
                ErrorLine(CKWString("[vorlak][renderqueue]: EndPass for pass ") + Decimal(pass) +
                          CKWString(" in effect renderqueue failed."));
        }
        effect->End();
    }
    // Turns off alpha blending once all effects have run.
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void RenderQueue::RenderParticles(float time) {
    Core::Instance()->SetDefaultStates();
    // No world matrix is loaded here, unlike DrawRenderable.
    for (Batch& batch : m_CGroups[Particles])
        for (Renderable* renderable : batch.renderables)
            if (IsDrawn(*renderable)) renderable->Render(time);
}

// The transparent group.

void RenderQueue::CollectAlpha(bool everyOne) {
    // everyOne includes hidden and culled renderables, for an order that is reused over frames
    // while visibility changes; DrawAlphaOrder checks visibility when it draws.
    m_CAlphaList.clear();
    for (const Batch& batch : m_CGroups[ALPHA])
        for (Renderable* renderable : batch.renderables)
            if (everyOne || IsDrawn(*renderable)) m_CAlphaList.push_back(renderable);
}

void RenderQueue::SortAlpha(int mode, float time) {
    const Matrix& view = Core::Instance()->GetViewTransform();
    m_CAlphaKeys.clear();
    // Each key packs the sort value with the list index. After the ascending sort, IndexOf
    // recovers the index, so m_CAlphaOrder holds the list entries in key order.
    for (uint32_t index = 0; index < m_CAlphaList.size(); ++index) {
        Renderable& renderable = *m_CAlphaList[index];
        uint32_t value = 0;
        if (mode == kAssignedId) {
            value = OrderedBits(renderable.m_iSortPriority);
        } else {
            Matrix worldView;
            MatrixMultiply(&worldView, OwnerWorld(renderable), view);
            // The depth of the owner's origin, or of the sub-mesh's sort
            // centre; the origin stands for renderables of other kinds.
            float depth = worldView.m[3][2];
            // Renderables that are not sub-mesh instances keep the origin depth in every mode.
            if (mode != kWorldTransformZ)
                if (auto* instance = dynamic_cast<SubMeshInstance*>(&renderable))
                    depth = instance->GetSubMesh()->ComputeSortCentre(mode, time, worldView).Z();
            value = OrderedBits(depth);
        }
        m_CAlphaKeys.push_back(LargestFirst(value, index));
    }
    std::sort(m_CAlphaKeys.begin(), m_CAlphaKeys.end());
    m_CAlphaOrder.clear();
    for (const uint64_t key : m_CAlphaKeys) m_CAlphaOrder.push_back(m_CAlphaList[IndexOf(key)]);
}

Material* RenderQueue::DrawTransparent(Renderable& renderable, float time) {
    Material* material = renderable.GetMaterial();
    // A material without a transparent stage has already been applied and its declaration set when
    // null is returned.
    if (material == nullptr) return nullptr;
    material->Apply();
    SetVertexDeclarationOf(*material);
    ShaderStage* stage = material->GetPass(kTransparentPass);
    if (stage == nullptr) return nullptr;
    ApplyStage(*stage);
    LoadSurfaceTerms(*material);
    DrawRenderable(renderable, time);
    return material;
}

void RenderQueue::DrawAlphaOrder(float time, const SceneLights& lights) {
    SetTransparentStates();
    CameraRegister();
    // Lights are loaded before the first renderable.
    LoadLights(lights, true);
    for (Renderable* renderable : m_CAlphaOrder) {
        if (!IsDrawn(*renderable)) continue;
        Material* material = DrawTransparent(*renderable, time);
        // Only materials with a stage for pass 4 get the per-light pass.
        if (material == nullptr || material->GetPass(4) == nullptr) continue;
        ForEachEnabledLight(lights, [&](const Light& light, int) {
            LightPosition(21, light, 1.0f);
            // A span of one element over the loop variable, so RenderMaterialPass draws just this
            // renderable once per enabled light.
            RenderMaterialPass(*material, {&renderable, 1}, light.m_CLight.Diffuse, light.m_CLight.Diffuse, 4, time);
        });
        // Reloads the lights after the per-light loop, so the next renderable starts from the same
        // light setup as the first.
        LoadLights(lights, true);
    }
}

void RenderQueue::RenderBackToFront(float time, const SceneLights& lights) {
    // Sorted by assigned ids, the order holds until the queue changes; the
    // other modes sort every frame.
    if (m_iSortingMode != kAssignedId || m_bResort) {
        // In assigned-id mode every transparent renderable is collected, whether drawn or not,
        // because the order is kept until Add or Remove sets m_bResort.
        CollectAlpha(m_iSortingMode == kAssignedId);
        SortAlpha(m_iSortingMode, time);
        // Only assigned-id mode clears the flag; the other modes collect and sort on every call.
        if (m_iSortingMode == kAssignedId) m_bResort = false;
    }
    if (m_CAlphaOrder.empty()) return;
    DrawAlphaOrder(time, lights);
}

void RenderQueue::RenderAlphaObjectTrees(float time, const SceneLights& lights) {
    SetTransparentStates();
    // The roots of the trees that hold drawn transparent renderables, each
    // once, in the order of their addresses.
    m_CRoots.clear();
    for (const Batch& batch : m_CGroups[ALPHA])
        for (Renderable* renderable : batch.renderables) {
            SceneObject* owner = renderable->GetOwner();
            // Only drawn renderables whose owner has no parent supply roots, so a tree whose root
            // has no drawn transparent renderable in the group is not drawn.
            if (IsDrawn(*renderable) && owner != nullptr && owner->GetParent() == nullptr) m_CRoots.push_back(owner);
        }
    std::sort(m_CRoots.begin(), m_CRoots.end(), std::less<SceneObject*>());
    // Sorting by address first lets unique remove a root reached through several of its
    // renderables.
    m_CRoots.erase(std::unique(m_CRoots.begin(), m_CRoots.end()), m_CRoots.end());
    m_CAlphaList.clear();
    for (SceneObject* root : m_CRoots)
        if (Renderable* first = root->GetRenderable(0)) m_CAlphaList.push_back(first);
    if (m_CAlphaList.empty()) return;
    // The roots in the order of their first renderables' bounding-sphere
    // centres.
    SortAlpha(kBoundingSphereCentre, time);
    LoadLights(lights, false);
    for (Renderable* first : m_CAlphaOrder)
        if (IsDrawn(*first) && first->GetOwner() != nullptr) RenderObjectTree(*first->GetOwner(), time);
}

// Depth first, children before their parent's own renderables. DrawTransparent applies each
// material even when DrawRenderable then skips an undrawn renderable.
void RenderQueue::RenderObjectTree(SceneObject& object, float time) {
    for (SceneObject* child : object.GetChildren()) RenderObjectTree(*child, time);
    for (int index = 0; index < object.GetRenderableCount(); ++index)
        if (Renderable* renderable = object.GetRenderable(index)) DrawTransparent(*renderable, time);
}

void RenderQueue::RenderTriangles(float time, const SceneLights& lights) {
    SetTransparentStates();
    // The triangles are gathered once, from the sub-mesh instances drawn in
    // the first frame of this mode.
    if (!m_bTrianglesGathered) {
        for (const Batch& batch : m_CGroups[ALPHA])
            for (Renderable* renderable : batch.renderables) {
                auto* instance = dynamic_cast<SubMeshInstance*>(renderable);
                if (instance == nullptr || !IsDrawn(*renderable)) continue;
                // A failed add is only reported in the debug text.
                if (!m_CSorter.AddSubMeshInstance(instance))
                    DebugText("FAILED ADDING SUBMESHINSTANCE INTO B2F SORTER!\r\n");
            }
        m_bTrianglesGathered = true;
    } else {
        m_CSorter.Update(time);
    }
    // Sorting and drawing are each timed and logged on every call.
    auto start = std::chrono::steady_clock::now();
    m_CSorter.Sort(Core::Instance()->GetViewTransform());
    DebugFormat("Sorting took: %f ms.\r\n", Milliseconds(start));
    start = std::chrono::steady_clock::now();
    m_CSorter.RenderTree(lights);
    DebugFormat("Rendering took: %f ms.\r\n", Milliseconds(start));
    // Transparent renderables that are no sub-mesh instances are drawn
    // object by object after the triangles.
    m_CAlphaList.clear();
    for (const Batch& batch : m_CGroups[ALPHA])
        for (Renderable* renderable : batch.renderables)
            if (IsDrawn(*renderable) && dynamic_cast<SubMeshInstance*>(renderable) == nullptr)
                m_CAlphaList.push_back(renderable);
    SortAlpha(kBoundingSphereCentre, time);
    if (!m_CAlphaOrder.empty()) DrawAlphaOrder(time, lights);
}

}  // namespace vorlak
