#pragma once

#include <cstdint>
#include <memory>

#include "particles/ParticleSystem.h"
#include "particles/Plane.h"

// Rain and splashes, drawn as indexed quads instead of point sprites. Drops
// are emitted on a horizontal emission plane, fall along its normal and are
// drawn as streaks facing the camera; a drop that reaches the ground dies
// and, with splashes on, starts a splash there. A splash is a flat quad in
// its collision plane that grows and fades out; a splash system belongs to
// a rain or emits on its own from its spawn box.
namespace vorlak {

// The vertex of both: position, colour, texture coordinates.
struct QuadVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};

// A vertex and an index buffer of quads, capacity / 100 × 20 of them (the
// quad count is kept as the vertex count), at most as many as 16-bit
// indices reach; none below 100 particles.
class QuadParticleSystem : public ParticleSystem {
public:
    static constexpr DWORD kQuadFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr UINT kQuadVertexSize = 24;
    // The quads of one batch: their vertices are numbered by 16-bit indices.
    static constexpr uint32_t kMaxQuads = 16384;

    // With fixed indices the index buffer is filled once, as it is made;
    // otherwise each batch writes its own.
    explicit QuadParticleSystem(bool fixedIndices);
    void CreateVertexBuffer() override;
    // No point sprites; depth tested, not written. The splash's flag of the
    // base is not read: splashes are depth tested like the rain.
    void SetRenderStates() override;

protected:
    // Writes quads into the buffers in batches of the quad count, each full
    // batch drawn; the last one is drawn by Finish. Nothing is written or
    // drawn without buffers or without a quad per batch.
    class QuadBatch {
    public:
        // Without fixed indices, each quad's six indices are written with
        // it, as the offsets from its first vertex say.
        QuadBatch(QuadParticleSystem& system, const WORD* indexOffsets);
        // Draws what is left.
        ~QuadBatch();
        QuadBatch(const QuadBatch&) = delete;
        QuadBatch& operator=(const QuadBatch&) = delete;

        // Writes the quad; a full batch is drawn and the buffers locked
        // anew.
        void Add(const QuadVertex (&quad)[4]);

    private:
        void Lock();
        // Unlocks, and draws the quads written.
        void Flush();

        QuadParticleSystem& m_CSystem;
        const WORD* m_pIndexOffsets;
        UINT m_uiQuads;
        QuadVertex* m_pVertices = nullptr;
        WORD* m_pIndices = nullptr;
        UINT m_uiCount = 0;
    };

    // The material (its textures before its shaders), the identity as
    // world transform, the buffers as the Core's stream 0 and indices, the
    // vertex format and the render states.
    void PrepareQuads();

private:
    bool m_bFixedIndices;
};

class PSysSplash;

class PSysRain : public QuadParticleSystem {
public:
    // Light blue drops, the planes at 3 and -4.
    PSysRain();
    ~PSysRain() override;

    void Update(float time) override;
    // Nothing without a parent scene object, a scene or its camera.
    void Render(float time) override;
    // The first switching on makes the splash system, with the sizes and
    // textures set at that moment; switching off keeps it unused.
    void SetSplashEnabled(bool on);
    PSysSplash* GetSplashSystem() const { return m_pSplash.get(); }

    float m_fHeadWidth = 0.04f;
    float m_fTailWidth = 0.03f;
    float m_fEmissionSpeed = 6.0f;
    // The streak reaches back along the velocity times this.
    float m_fTrailLength = 1.3f;
    bool m_bSplashes = false;
    RandomRange<float> m_CEmissionRadius{-4.0f, 4.0f};
    Plane m_CEmissionPlane{Vector(0.0f, 3.0f, 0.0f), Vector(0.0f, -1.0f, 0.0f)};
    Plane m_CGroundPlane{Vector(0.0f, -4.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f)};
    Kabelwurm::Data::CKWString m_CSplashTexture;
    Kabelwurm::Data::CKWString m_CSplashAlphaMap;
    float m_fSplashEndSize = 6.0f;
    float m_fSplashStartSize = 0.5f;

private:
    std::unique_ptr<PSysSplash> m_pSplash;
};

class PSysSplash : public QuadParticleSystem {
public:
    // A ground at height 0, particle size 4.
    PSysSplash();
    // The rain's ground; particle size 0.5.
    explicit PSysSplash(const CollisionPlane& ground);

    // Frees the dead splashes; with self-emission on, emits at the rate
    // from the spawn box.
    void Update(float time) override;
    // With the view and projection as they are (the rain or the manager
    // set them).
    void Render(float time) override;
    // One splash at the position, when a slot is free.
    void Emit(const Vector& position, float size);
    void SetGroundPlane(const CollisionPlane& plane) { m_CCollisionPlane = plane; }

    // The generator of the sizes of the splashes a rain starts.
    uint32_t m_uState = kRandomSeed;
    CollisionPlane m_CCollisionPlane;
    // Alpha falls with the remaining life; quads grow with age up to the
    // end size factor.
    bool m_bFade = true;
    bool m_bScale = false;
    float m_fEndSizeFactor = 2.0f;
    bool m_bSelfEmission = false;
};

}  // namespace vorlak
