/*
 * Holds unowned particle-system pointers, possibly duplicated, and steps the enabled ones with one
 * time. It draws them at the time Update stored, through the camera's view and projection when one
 * is set.
 */
#include "particles/ParticleSystemManager.h"

#include <algorithm>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "particles/ParticleSystem.h"
#include "scene/Camera.h"

namespace vorlak {

void ParticleSystemManager::Remove(IParticleSystem* system) {
    if (system == nullptr) return;
    // std::remove returns the new end. If that equals the old end, nothing matched, so the throw
    // leaves the array untouched.
    const auto kept = std::remove(m_CSystems.Begin(), m_CSystems.End(), system);
    if (kept == m_CSystems.End())
        throw Kabelwurm::Data::CKWException(
            "Particlesystem to remove wasn't registered with Particle system manager.");
    m_CSystems.Erase(kept, m_CSystems.End());
}

void ParticleSystemManager::RemoveOne(IParticleSystem* system) {
    const auto entry = std::find(m_CSystems.Begin(), m_CSystems.End(), system);
    if (entry != m_CSystems.End()) m_CSystems.Erase(entry, entry + 1);
}

void ParticleSystemManager::Update(float time) {
    m_fTime = time;
    for (IParticleSystem* system : m_CSystems)
        if (system->m_bEnabled) system->Update(time);
    if (m_pCamera != nullptr) m_pCamera->Update(time);
}

void ParticleSystemManager::Render() {
    if (m_pCamera != nullptr) {
        Core* core = Core::Instance();
        core->SetViewTransform(*m_pCamera->GetViewMatrix());
        core->SetProjectionTransform(*m_pCamera->GetProjectionMatrix());
    }
    for (IParticleSystem* system : m_CSystems)
        if (system->m_bEnabled) system->Render(m_fTime);
}

void ParticleSystemManager::SetOffset(const Vector& offset) {
    // The old offset comes out and the new one goes in: moving the offset from (1,0,0) to (3,0,0)
    // takes a system at (5,0,0) to (7,0,0). The offset is stored after the loop because the loop
    // needs the old one.
    for (IParticleSystem* system : m_CSystems) system->SetPosition(*system->GetPosition() - m_COffset + offset);
    m_COffset = offset;
}

}  // namespace vorlak
