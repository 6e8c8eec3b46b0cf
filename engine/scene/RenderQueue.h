#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "scene/AlphaTriSorter.h"
#include "scene/DrawSetup.h"

// What a scene draws, grouped by the kind of its material (opaque and
// transparent standard materials, effect-file materials, particle
// materials) and within a group by material, in the order of the
// materials' addresses, so that each material is set up once per pass.
// Each frame the scene asks for the passes in order: the ambient pass and
// one pass per enabled light over the opaque group (the built-in programs
// light the geometry; fixed-function lighting stays off), the material
// passes 2 to 5, the effect-file group pass by pass of its effects, the
// particle systems, and the transparent group far to near in the sorting
// mode the scene chose. The lists live between frames: a frame walks them,
// sorts once and allocates nothing once they have grown.
namespace vorlak {

class Material;
class Renderable;
class SceneObject;
class ShaderStage;

class RenderQueue {
public:
    enum RenderQueueGroupKey { SOLID = 0, ALPHA = 1, FX = 2, Particles = 3 };
    static constexpr int kGroups = 4;
    // How the transparent group is ordered: by the sort centre of each
    // renderable (the furthest or nearest point of its sub-mesh, the centre
    // of its bounding sphere, the vertex closest to that centre), by the
    // assigned sort priority, by the depth of the owner's origin, triangle
    // by triangle, or whole object trees by the centre of their roots.
    enum SortingMode {
        kFurthestPoint = 0,
        kNearestPoint = 1,
        kBoundingSphereCentre = 2,
        kClosestVertex = 3,
        kAssignedId = 4,
        kWorldTransformZ = 5,
        kTriangles = 6,
        kObjectTrees = 7
    };
    // The material passes, and the transparent pass.
    static constexpr int kAmbientPass = 0;
    static constexpr int kLightPass = 1;
    static constexpr int kTransparentPass = 6;

    // The renderables of one material in a group, in the order they came.
    struct Batch {
        Material* material;
        std::vector<Renderable*> renderables;
        // A light pass met the material without vertex declaration, and a
        // renderable of it without one of its own, and said so once.
        bool declarationReported = false;
    };

    RenderQueue() = default;
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // Enters the renderable under its material; one without material is
    // refused with "Item has no material, not adding to renderqueue". A
    // renderable already there under that material changes nothing.
    void Add(RenderQueueGroupKey group, Renderable* renderable);
    // Takes every entry of the renderable out of every group, whatever its
    // material now, and out of the triangle sorter; the transparent order
    // is found again before it is drawn next.
    void Remove(Renderable* renderable);
    void Clear();

    // Pass 0: ambient; 1: one pass per enabled light; 6: the transparent
    // group; others: the material passes of that number. Sets the Core's
    // default states and standard constants first.
    void Render(int pass, float time, const SceneLights& lights);
    // Effect-file materials that are loaded: each effect's passes over its
    // renderables.
    void RenderEffectPasses(float time, const SceneLights& lights);
    // Particle systems draw themselves.
    void RenderParticles(float time);

    void SetSortingMode(int mode) { m_iSortingMode = mode; }
    int GetSortingMode() const { return m_iSortingMode; }
    // The transparent order is found again before the next draw.
    void SetResort() { m_bResort = true; }
    bool NeedsResort() const { return m_bResort; }
    // Every renderable that was actually added, since the last Clear.
    int GetAddedCount() const { return m_iAddedCount; }
    const std::vector<Batch>& GetGroup(RenderQueueGroupKey group) const { return m_CGroups[group]; }
    bool Contains(const Renderable* renderable) const;
    // The transparent renderables in the order the last transparent pass
    // drew them (all modes but the triangle sorting).
    const std::vector<Renderable*>& GetAlphaOrder() const { return m_CAlphaOrder; }
    const AlphaTriSorter& GetTriangleSorter() const { return m_CSorter; }

private:
    // The renderable with its owner's world matrix, when it is visible and
    // in the frustum.
    void DrawRenderable(Renderable& renderable, float time);
    void RenderAmbientPass(float time, const SceneLights& lights);
    void RenderLightPass(float time, const SceneLights& lights);
    void RenderMaterialPasses(int pass, float time, const SceneLights& lights);
    // The renderables with the material's stage of the pass, the material's
    // diffuse and specular colours times the two colours.
    void RenderMaterialPass(Material& material, std::span<Renderable* const> renderables, const D3DCOLORVALUE& first,
                            const D3DCOLORVALUE& second, int pass, float time);
    void RenderBackToFront(float time, const SceneLights& lights);
    void RenderAlphaObjectTrees(float time, const SceneLights& lights);
    void RenderObjectTree(SceneObject& object, float time);
    void RenderTriangles(float time, const SceneLights& lights);
    // The renderables of the transparent group, visible and in the frustum
    // unless every one is asked for, into the alpha list.
    void CollectAlpha(bool everyOne);
    // The alpha list ordered far to near by the mode into the alpha order.
    void SortAlpha(int mode, float time);
    // The alpha order drawn, each with all lights at once.
    void DrawAlphaOrder(float time, const SceneLights& lights);
    // The renderable with its material's transparent stage and surface
    // terms; its material, or null when it has none or the material has no
    // transparent stage (nothing is drawn then).
    Material* DrawTransparent(Renderable& renderable, float time);

    std::array<std::vector<Batch>, kGroups> m_CGroups;
    int m_iAddedCount = 0;
    bool m_bResort = false;
    int m_iSortingMode = kBoundingSphereCentre;
    // Scratch of the transparent pass, kept between frames.
    std::vector<Renderable*> m_CAlphaList;
    std::vector<uint64_t> m_CAlphaKeys;
    std::vector<Renderable*> m_CAlphaOrder;
    std::vector<SceneObject*> m_CRoots;
    AlphaTriSorter m_CSorter;
    bool m_bTrianglesGathered = false;
};

}  // namespace vorlak
