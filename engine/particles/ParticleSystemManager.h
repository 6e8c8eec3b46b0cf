#pragma once

#include "Data/CKWArray.h"
#include "core/Vector.h"

// Drives a group of particle systems from one place: updates them with one
// time, optionally updates a camera and draws through its view and
// projection, and moves all their emitters together by a common offset. The
// systems and the camera are not owned.
namespace vorlak {

class Camera;
class IParticleSystem;

class ParticleSystemManager {
public:
    ParticleSystemManager() = default;
    ParticleSystemManager(const ParticleSystemManager&) = delete;
    ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

    // A system added twice is updated and drawn twice.
    void Add(IParticleSystem* system) { m_CSystems.PushBack(system); }
    // Every entry of the system; one that is not there throws CKWException
    // "Particlesystem to remove wasn't registered with Particle system
    // manager.". Null does nothing.
    void Remove(IParticleSystem* system);
    // The first entry of the system, if there is one.
    void RemoveOne(IParticleSystem* system);
    void RemoveAll() { m_CSystems.Clear(); }

    // The enabled systems, then the camera, to the time.
    void Update(float time);
    // The camera's view and projection, then the enabled systems at the time
    // of the last update.
    void Render();
    // Moves every system's spawn position by the change of the offset.
    void SetOffset(const Vector& offset);

    void SetCamera(Camera* camera) { m_pCamera = camera; }
    Camera* GetCamera() const { return m_pCamera; }
    float GetTime() const { return m_fTime; }
    const Vector& GetOffset() const { return m_COffset; }
    const Kabelwurm::Data::CKWArray<IParticleSystem*>& GetSystems() const { return m_CSystems; }

private:
    float m_fTime = 0.0f;
    Vector m_COffset;
    Camera* m_pCamera = nullptr;
    Kabelwurm::Data::CKWArray<IParticleSystem*> m_CSystems;
};

}  // namespace vorlak
