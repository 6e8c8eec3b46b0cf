#pragma once

#include <cstdint>
#include <memory>

#include "Data/CKWString.h"
#include "Data/Color.h"
#include "Data/KWTypeName.h"
#include "DemoSys/IModifierData.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "particles/Particle.h"
#include "particles/RandomRange.h"
#include "renderable/Renderable.h"
#include "scene/SceneObject.h"

namespace vorlak {
class IParticleSystem;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::IParticleSystem, "class vorlak::IParticleSystem");
}

// The particle systems' common parts. A particle system is at once data on
// graph edges, a renderable that the scene's render queue draws in its
// particle group (and the particle-system manager draws too), and a scene
// object, updated with the time and possibly hanging below a parent such as
// a mesh instance. Particles live in world space: they are drawn with the
// identity as world transform.
namespace vorlak {

class Camera;
class Material;
class ShaderStage;

class IParticleSystem : public Kabelwurm::DemoSys::CKWModifierData<IParticleSystem>,
                        public Renderable,
                        public SceneObject {
public:
    IParticleSystem();
    // Leaves the scene while the renderable can still be reached.
    ~IParticleSystem() override;

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }
    virtual void SetZTest(bool on) = 0;
    // The spawn position; the spawn box follows it.
    virtual void SetPosition(const Vector& position) = 0;
    virtual Vector* GetPosition() = 0;

    // Renderable: particles are in world space already.
    Matrix* GetWorldMatrix(float) override { return nullptr; }
    // Scene object: the one renderable, and no transform of its own.
    int GetRenderableCount() override { return 1; }
    Renderable* GetRenderable(int) override { return this; }
    void GetWorldMatrix(Matrix* out) override { out->SetIdentity(); }

    // The step from the last update to the time, which becomes the last
    // update's; the first update steps from 0.
    float StepTo(float time) {
        const float step = time - m_fLastUpdateTime;
        m_fLastUpdateTime = time;
        return step;
    }

    // The time of the last update; the next one steps from it, the first
    // one from 0.
    float m_fLastUpdateTime = 0.0f;
    // The manager updates and draws only enabled systems.
    bool m_bEnabled = true;
    VertexBufferHolder m_pVertexBuffer;
};

// What the concrete systems share: the pool, the spawn box, the spawn
// direction, colour, life and mass ranges, the emission rate with the
// fraction of a particle carried from one update to the next, a dynamic
// vertex buffer of point sprites and a default material.
class ParticleSystem : public IParticleSystem {
public:
    // The most particles a system holds: beyond it the vertex buffer's size
    // would no longer be safe to compute or to allocate.
    static constexpr uint32_t kMaxCapacity = 1048576;
    // The pass of the material that draws the particles.
    static constexpr int kPass = 5;
    // Point sprites: position and colour.
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    static constexpr UINT kVertexSize = 16;

    // 100 particles, the default material, a vertex buffer for them.
    ParticleSystem();
    ~ParticleSystem() override;

    void SetZTest(bool on) override { m_bZTest = on; }
    void SetPosition(const Vector& position) override;
    Vector* GetPosition() override { return &m_CSpawnPosition; }
    // The spawn box from the position minus the spread to the position plus
    // the spread, its generator back at the seed.
    void SetPositionRandom(const Vector& spread);
    // The direction range likewise.
    void SetDirection(const Vector& direction);
    void SetDirectionRandom(const Vector& spread);
    // Loads the texture into the material's stage; the same name again does
    // nothing, a texture that does not load is logged and changes nothing.
    void SetTexture(const Kabelwurm::Data::CKWString& name);
    // Combines the texture with the named alpha map; an empty name does
    // nothing.
    void SetAlphaMap(const Kabelwurm::Data::CKWString& name);

    Material* GetMaterial() override { return m_pMaterial.get(); }
    // The system takes the material (the one it held is deleted).
    void SetMaterial(Material* material) override;
    ShaderStage* GetStage() const;

    // The capacity held to 1 to kMaxCapacity (a value outside is logged),
    // the pool made anew for it and the vertex buffer for it; the capacity
    // taken.
    uint32_t SetCapacity(uint32_t count);
    // A buffer of capacity vertices (none with capacity 0, or without a
    // device).
    virtual void CreateVertexBuffer();
    virtual void CreateDefaultMaterial();
    // The point-sprite states.
    virtual void SetRenderStates();

    // The pool anew with count fresh slots: every live particle goes.
    void AllocateParticles(uint32_t count) { m_CParticles.AllocateParticles(count); }
    // One opaque red point at the spawn position.
    void DrawEmitterMarker();

    uint32_t m_uiCapacity = 100;
    RandomRange<Vector> m_CSpawnBox{Vector(), Vector()};
    Vector m_CSpawnPosition;
    Vector m_CPositionSpread;
    RandomRange<Vector> m_CDirectionRange{Vector(), Vector()};
    Vector m_CSpawnDirection;
    Vector m_CDirectionSpread;
    RandomRange<Color> m_CStartColor{Color(1.0f, 1.0f, 1.0f, 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f)};
    Color m_CDeathColor{1.0f, 1.0f, 1.0f, 0.0f};
    // Seconds of a particle's age after which its colour moves towards the
    // colour at death.
    float m_fFadeStart = 0.5f;
    float m_fParticleSize = 4.0f;
    RandomRange<float> m_CLife{10.0f, 10.0f};
    RandomRange<float> m_CMass{1.0f, 1.0f};
    // What the vertex buffer holds: vertices, or quads for the quad systems.
    uint32_t m_uiVertexCount = 0;
    // Particles per second, and the fraction carried to the next update.
    float m_fEmissionRate = 0.0f;
    float m_fEmissionRemainder = 0.0f;
    OverArray m_CParticles;
    bool m_bZTest = false;
    Kabelwurm::Data::CKWString m_CTextureName;
    Kabelwurm::Data::CKWString m_CAlphaMapName;

protected:
    // How many particles the step emits at the emission rate, keeping the
    // fraction for later; none, and the fraction unchanged, for a step of 0
    // or less (the time ran back).
    int EmissionCount(float step);
    // Frees every particle that the step kills.
    void AgeParticles(float step);
    // The view and projection of the scene's current camera into the Core
    // and the device; false without a scene or a camera.
    static bool UseCameraOf(Scene* scene);
    // The identity as world transform.
    static void UseIdentityWorld();
    // The material, then its stage's states, shaders and textures in the
    // given order.
    void ApplyMaterial(bool texturesLast);
    // A dynamic write-only vertex buffer of the size (64-bit), or none when
    // the size is 0 or too large, or without a device.
    static VertexBufferHolder CreateDynamicBuffer(uint64_t bytes, DWORD usage, DWORD fvf);
    // Points from memory (position and colour each), drawn as the emitter
    // marker and the smoke's targets are; stream 0 is unbound afterwards.
    static void DrawUserPoints(const void* vertices, UINT count);

    std::unique_ptr<Material> m_pMaterial;
};

// A point sprite's vertex.
struct PointVertex {
    float x, y, z;
    DWORD colour;
};

// The bits of a float render-state value.
DWORD FloatState(float value);

}  // namespace vorlak
