#pragma once

#include <cstdint>
#include <vector>

#include "particles/ParticleSystem.h"
#include "particles/PositionFile.h"

// Smoke that gathers into a shape and then rises: the shape is one set of
// target points of a position file. A thousand puffs per second of the
// smoke's clock (twice the demo time) start at the emitter's origin; each
// steers at a random point near the shape for its first six seconds,
// wobbling with a turbulence, then rises and drifts back to the plane
// z = 0, fading as it ages and as it leaves that plane. Puffs are drawn as
// point sprites; the pool and ranges of the base are not used.
namespace vorlak {

struct SmokeParticle {
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;
    // Seconds of the smoke's clock.
    float age;
    // Radians.
    float phase;
    // The grey level.
    float brightness;
    D3DXVECTOR3 target;
};

class SmokeEmitter {
public:
    // A puff lives this long, in seconds of the smoke's clock.
    static constexpr float kPuffLife = 8.0f;
    static constexpr int kPuffsPerSecond = 1000;

    // Steps every puff to the time, emits the puffs of the step (at most
    // those a puff's life holds: a longer step emits no more) and removes
    // the dead ones; nothing without targets. The first update steps 0.01.
    void Update(float time);
    // The targets become the set's points.
    void SetTargets(const PositionSet& set);

    D3DXVECTOR3 m_COrigin{0.0f, 0.0f, 0.0f};
    // No update yet while below 0.
    float m_fLastTime = -1.0f;
    float m_fStep = 0.0f;
    float m_fTurbulence = 15.0f;
    // Applied to the target points of new puffs.
    Matrix m_CTransform;
    std::vector<SmokeParticle> m_CPuffs;
    PositionSet m_CTargets;
    // The puffs' random integers, 0 to 32767, from the fixed seed: a smoke
    // started afresh and stepped to a time is the same on every run.
    uint32_t m_uState = kRandomSeed;

private:
    int Random();
    void StepParticle(SmokeParticle& puff, float step, float turbulence);
    // Older than its life, or younger than 0 (the time ran back).
    static bool IsDead(const SmokeParticle& puff) { return puff.age > kPuffLife || puff.age < 0.0f; }
};

class PSysSmoke : public ParticleSystem {
public:
    // The points of the targets drawn at most.
    static constexpr size_t kMaxTargetPoints = 20000;

    PSysSmoke();

    // With sets loaded, the emitter from the parent's origin at twice the
    // time; then the children.
    void Update(float time) override;
    // Through the camera of the parent's scene: the targets when asked,
    // then as many puffs as the vertex buffer holds.
    void Render(float time) override;

    void SetRenderTargets(bool show) { m_bShowTargets = show; }
    // For the puffs emitted from now on.
    void SetTransform(const Matrix& transform);
    // The set of the index held to the sets there are.
    void SelectTarget(int32_t index);
    // Reads the sets of the file through the stream dispatcher; false, with
    // the sets kept, when it cannot be opened.
    bool LoadVposDesc(const Kabelwurm::Data::CKWString& fileName);
    void SetTurbulence(float turbulence) { m_CEmitter.m_fTurbulence = turbulence; }

    SmokeEmitter m_CEmitter;
    std::vector<PositionSet> m_CPositionSets;
    int32_t m_iSelectedSet = 0;
    Matrix m_CTransform;
    bool m_bShowTargets = false;

private:
    void DrawTargets();

    std::vector<PointVertex> m_CTargetVertices;
};

}  // namespace vorlak
