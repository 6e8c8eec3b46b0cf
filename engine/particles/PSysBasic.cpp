/*
 * Runs the point-sprite particle system. Each update ages the pool's particles, frees the dead
 * ones and emits new ones from the spawn and direction ranges, keeping one vertex per slot in
 * m_CVertices, indexed by slot. StepParticles writes the vertices of surviving particles and
 * KeepVertex writes those of new ones, so after an update every live slot has a current vertex.
 * Render updates when needed, and DrawParticles then copies the kept vertices of the live slots
 * into the vertex buffer in batches.
 */
#include "particles/PSysBasic.h"

#include <algorithm>
#include <cstring>

#include "core/Core.h"

namespace vorlak {

PSysBasic::PSysBasic(uint32_t count, float rate, const RandomRange<Vector>& spawnBox,
                     const RandomRange<Vector>& directions, const RandomRange<Color>& colours, const Color& deathColour,
                     float fadeStart, float size, const RandomRange<float>& life, const RandomRange<float>& mass) {
    m_CSpawnBox = spawnBox;
    m_CDirectionRange = directions;
    m_CStartColor = colours;
    m_CDeathColor = deathColour;
    m_fFadeStart = fadeStart;
    m_fParticleSize = size;
    m_CLife = life;
    m_CMass = mass;
    m_fEmissionRate = rate;
    SetCapacity(count);
}

void PSysBasic::Update(float time) {
    Matrix turn;
    // Without a parent the matrix keeps its constructed value.
    if (SceneObject* parent = GetParent()) parent->GetWorldMatrix(&turn);
    const float step = StepTo(time);
    // Existing particles are stepped before emission, so particles born in this update are not
    // stepped until the next one.
    StepParticles(step);
    const int count = EmissionCount(step);
    // Clearing the translation row leaves only the parent's rotation and scale: under an unrotated
    // parent at (5, 0, 0), a spawn point (1, 0, 0) still spawns at (1, 0, 0).
    turn._41 = turn._42 = turn._43 = 0.0f;
    for (int i = 0; i < count; ++i) {
        Particle* particle = m_CParticles.Allocate();
        // A full pool ends the emission for this update.
        if (particle == nullptr) break;
        const Vector position = Vector::Transform(turn, m_CSpawnBox.Next());
        const Vector direction = Vector::Transform(turn, m_CDirectionRange.Next());
        particle->m_CPosition = particle->m_CStartPosition = position.GetValue();
        particle->m_CVelocity = direction.GetValue();
        // The speed factor is the inverse of a drawn mass: a mass of 2 gives 0.5.
        particle->m_fSpeedFactor = 1.0f / m_CMass.Next();
        const Color colour = m_CStartColor.Next();
        particle->m_CColor = {colour.r, colour.g, colour.b, colour.a};
        particle->m_fLife = m_CLife.Next();
        particle->m_COrigin = particle->m_CPosition;
        // StepParticles has already run, so a new particle's vertex has to be written here.
        KeepVertex(*particle);
    }
}

void PSysBasic::StepParticles(float step) {
    // Only slots below both the system's capacity and the pool's capacity are stepped.
    const uint32_t slots = std::min(m_uiCapacity, static_cast<uint32_t>(m_CParticles.GetCapacity()));
    // The vertex array follows the pool's capacity so that every slot has an entry.
    m_CVertices.resize(static_cast<size_t>(m_CParticles.GetCapacity()));
    // Particles flagged by KeepVertex are stepped in this pass, so the flag is cleared; it is set
    // again only by particles emitted after this pass.
    m_bLifeless = false;
    // Held apart from the members, which the vertices written might alias.
    const float fadeStart = m_fFadeStart;
    const D3DCOLORVALUE death{m_CDeathColor.r, m_CDeathColor.g, m_CDeathColor.b, m_CDeathColor.a};
    PointVertex* const vertices = m_CVertices.data();
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (!m_CParticles.IsUsed(slot)) continue;
        Particle& particle = m_CParticles[slot];
        if (!particle.Update(step)) {
            // A freed slot keeps its old vertex; DrawParticles skips it because the slot is
            // unused.
            m_CParticles.Delete(slot);
            continue;
        }
        const D3DXVECTOR3& p = particle.m_CPosition;
        // With a life of 2 and a fade start of 0.5, the start colour holds while the age is below
        // 1; at age 1.5 the colour is half way to the death colour, since (1.5 - 0.5) / 2 = 0.5.
        vertices[slot] = {p.x, p.y, p.z, FadedColour(particle, fadeStart, death)};
    }
}

void PSysBasic::KeepVertex(const Particle& particle) {
    const uint32_t slot = m_CParticles.SlotOf(particle);
    m_CVertices.resize(static_cast<size_t>(m_CParticles.GetCapacity()));
    const D3DXVECTOR3& p = particle.m_CPosition;
    const D3DCOLORVALUE death{m_CDeathColor.r, m_CDeathColor.g, m_CDeathColor.b, m_CDeathColor.a};
    m_CVertices[slot] = {p.x, p.y, p.z, FadedColour(particle, m_fFadeStart, death)};
    // The negated test catches negative lives and also NaN, which a test for below 0 would miss;
    // the flag makes the next Render update even at an unchanged time.
    if (!(particle.m_fLife >= 0.0f)) m_bLifeless = true;
}

void PSysBasic::Render(float time) {
    if (time != m_fLastUpdateTime || m_bLifeless) Update(time);
    ApplyMaterial(true);
    SetRenderStates();
    // The material and render states are already applied when the scene has no camera.
    if (!UseCameraOf(GetScene())) return;
    // Vertex positions are used as they were computed, so the world transform is identity.
    UseIdentityWorld();
    DrawParticles();
    if (m_bRenderPosition) DrawEmitterMarker();
}

void PSysBasic::DrawParticles() {
    Core* core = Core::Instance();
    IDirect3DVertexBuffer9* buffer = m_pVertexBuffer.get();
    // The buffer holds m_uiVertexCount vertices, so each draw takes at most that many.
    const UINT batch = m_uiVertexCount;
    if (buffer != nullptr && batch != 0) {
        core->SetStreamSource(0, buffer, kVertexSize);
        core->SetFVF(kFVF);
        const auto draw = [&](UINT count) {
            core->CommitStates();
            core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, count);
        };
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, batch * kVertexSize, &data, D3DLOCK_DISCARD))) {
            auto* vertices = static_cast<PointVertex*>(data);
            UINT count = 0;
            const uint32_t slots = static_cast<uint32_t>(m_CParticles.GetCapacity());
            const PointVertex* const kept = m_CVertices.data();
            // Runs of live slots are copied whole, as far as the batch holds.
            for (uint32_t slot = 0; slot < slots && vertices != nullptr;) {
                if (!m_CParticles.IsUsed(slot)) {
                    ++slot;
                    continue;
                }
                uint32_t end = slot + 1;
                while (end < slots && end - slot < batch - count && m_CParticles.IsUsed(end)) ++end;
                std::memcpy(vertices + count, kept + slot, (end - slot) * sizeof(PointVertex));
                count += end - slot;
                slot = end;
                if (count < batch) continue;
                buffer->Unlock();
                draw(count);
                count = 0;
                // If relocking fails, vertices becomes null and the loop ends; the buffer is
                // already unlocked.
                if (FAILED(buffer->Lock(0, batch * kVertexSize, &data, D3DLOCK_DISCARD))) data = nullptr;
                vertices = static_cast<PointVertex*>(data);
            }
            // vertices is null only after a failed relock, and in that case there is nothing left
            // to unlock or draw.
            if (vertices != nullptr) {
                buffer->Unlock();
                if (count > 0) draw(count);
            }
        }
    }
    // Point sprites and point scaling are switched off even when nothing was drawn, so later draws
    // do not inherit them.
    core->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
}

}  // namespace vorlak
