/*
 * Drives smoke puffs through two levels. SmokeEmitter keeps the puffs. Each update steps every
 * puff, emits new ones aimed at jittered and transformed target points, and then drops the dead
 * ones. PSysSmoke places the emitter at its parent's world origin and runs it at twice the demo
 * time. It loads position sets through the stream dispatcher and hands the selected set to the
 * emitter. It then writes the puffs into the base's point-sprite vertex buffer each frame.
 * LoadVposDesc remakes that buffer and reselects the set, so the emitter's targets always come
 * from the sets last loaded.
 */
#include "particles/PSysSmoke.h"

#include <algorithm>
#include <cmath>

#include "Data/CKWException.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "core/Core.h"
#include "scene/Scene.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;

namespace {

// Puffs younger than this steer at their target; older ones rise.
constexpr float kSteeringAge = 6.0f;
constexpr float kSpeed = 100.0f;
// A puff above this height dies.
constexpr float kCeiling = 500.0f;

}  // namespace

// Emitter.

int SmokeEmitter::Random() { return static_cast<int>(RandomStep(m_uState) * 32767.0f); }

void SmokeEmitter::SetTargets(const PositionSet& set) { m_CTargets = set; }

// Young puffs fly straight at their target at kSpeed. Old ones rise at kSpeed, with a z speed of
// minus their z, so a puff at z = 20 moves at -20 and closes on z = 0. Turbulence adds up to half
// its value per axis. The position is moved with the new velocity, so a puff's first step already
// follows its target.
void SmokeEmitter::StepParticle(SmokeParticle& puff, float step, float turbulence) {
    const D3DXVECTOR3 delta{puff.target.x - puff.position.x, puff.target.y - puff.position.y,
                            puff.target.z - puff.position.z};
    float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // A puff sitting on its target would divide by zero; the delta is zero there, so only
    // turbulence moves it.
    if (length == 0.0f) length = 1.0f;
    if (puff.age < kSteeringAge) {
        const float scale = 1.0f / length;
        puff.velocity = {delta.x * scale * kSpeed, delta.y * scale * kSpeed, delta.z * scale * kSpeed};
    } else {
        puff.velocity = {0.0f, kSpeed, -puff.position.z};
    }
    puff.velocity.x += turbulence * std::sin(puff.phase) * 0.5f;
    puff.velocity.y += turbulence * std::cos(puff.phase * 1.07f) * 0.5f;
    puff.velocity.z += turbulence * std::sin(puff.phase * 1.03f) * 0.5f;
    puff.phase += static_cast<float>(Random() * 0.1785299926996231 / 32767);
    puff.brightness += std::sin(puff.phase * 0.1f) * 0.1f;
    puff.position.x += puff.velocity.x * step;
    puff.position.y += puff.velocity.y * step;
    puff.age += step;
    puff.position.z += puff.velocity.z * step;
    // 16 is beyond kPuffLife, so the erase at the end of Update removes the puff in this same
    // call.
    if (puff.position.y > kCeiling) puff.age = 16.0f;
}

void SmokeEmitter::Update(float time) {
    if (m_CTargets.empty()) return;
    // The first update gets a step of 0.01, which emits 10 puffs.
    if (m_fLastTime < 0.0f) m_fLastTime = time - 0.01f;
    const float step = time - m_fLastTime;
    m_fStep = step;
    constexpr float kMostPuffs = kPuffLife * kPuffsPerSecond;
    const float wanted = step * static_cast<float>(kPuffsPerSecond);
    // Fractions are dropped and not carried: a step of 0.02 emits 20, a step of 0.0015 emits 1. A
    // step of 10 wants 10000 but is capped at 8000. A step of 0 or less emits none.
    const int count = step > 0.0f ? static_cast<int>(std::min(wanted, kMostPuffs)) : 0;
    // Existing puffs are stepped before new ones are added, so new puffs start at the origin with
    // age 0.
    for (SmokeParticle& puff : m_CPuffs) StepParticle(puff, step, m_fTurbulence);
    const auto targets = static_cast<uint32_t>(m_CTargets.size());
    for (int i = 0; i < count; ++i) {
        // This scales a random integer to 0 to the target count. With 4 targets and 16384 it gives
        // about 2.0001, so index 2. A draw of 32767 gives exactly 4, which the min clamps to index
        // 3.
        const auto picked = static_cast<float>(targets * static_cast<uint32_t>(Random()) / 32767.0);
        const auto k = std::min(static_cast<uint32_t>(std::floor(picked)), targets - 1);
        D3DXVECTOR3 offset;
        // The jitter is uniform in -7.5 to 7.5 per axis, added before the transform, so it is
        // scaled along with the point.
        offset.x = static_cast<float>(Random() * 15.0 / 32767 - 7.5);
        offset.y = static_cast<float>(Random() * 15.0 / 32767 - 7.5);
        offset.z = static_cast<float>(Random() * 15.0 / 32767 - 7.5);
        const D3DXVECTOR3& point = m_CTargets[k];
        const Vector target = Vector::Transform(
            m_CTransform, Vector(point.x + offset.x, point.y + offset.y, point.z + offset.z));
        SmokeParticle puff{};
        puff.target = target.GetValue();
        puff.position = m_COrigin;
        puff.phase = static_cast<float>(Random() * static_cast<double>(3.1415f) / 32767);
        puff.brightness = static_cast<float>(Random() * static_cast<double>(0.2f) / 32767 + 0.8f);
        m_CPuffs.push_back(puff);
    }
    // Removes puffs past their life, those lifted over the ceiling, and those aged below 0 by a
    // backward step.
    std::erase_if(m_CPuffs, IsDead);
    m_fLastTime = time;
}

// Smoke.

PSysSmoke::PSysSmoke() { AllocateParticles(0); }

// The same matrix serves as the world transform when the targets are drawn, so the drawn points
// line up with where new puffs head.
void PSysSmoke::SetTransform(const Matrix& transform) {
    m_CTransform = transform;
    m_CEmitter.m_CTransform = transform;
}

void PSysSmoke::SelectTarget(int32_t index) {
    // Example: with 3 sets, 5 becomes 2 and -2 becomes 0. With no sets the index ends at 0 and the
    // emitter keeps its targets.
    const auto sets = static_cast<int32_t>(std::min<size_t>(m_CPositionSets.size(), INT32_MAX));
    if (index >= sets) index = sets - 1;
    if (index < 0) index = 0;
    m_iSelectedSet = index;
    if (sets > 0) m_CEmitter.SetTargets(m_CPositionSets[static_cast<size_t>(index)]);
}

bool PSysSmoke::LoadVposDesc(const CKWString& fileName) {
    Kabelwurm::Common::CKWSmartPtr<Kabelwurm::IO::IKWIStream<char>> stream;
    try {
        Kabelwurm::DemoSys::CKWStreamDispatcher* dispatcher = Kabelwurm::DemoSys::CKWStreamDispatcher::Instance();
        dispatcher->Open(fileName.GetText());
        stream = dispatcher->GetStream();
    } catch (const Kabelwurm::Data::CKWException&) {
        return false;
    }
    // The stream is released right after reading, before the buffer is remade.
    m_CPositionSets = ReadPositionSets(stream.Get(), fileName);
    stream = Kabelwurm::Common::CKWSmartPtr<Kabelwurm::IO::IKWIStream<char>>();
    CreateVertexBuffer();
    // Reselecting clamps the held index to the new sets and gives the emitter their points.
    SelectTarget(m_iSelectedSet);
    return true;
}

void PSysSmoke::Update(float time) {
    Vector origin(0.0f, 0.0f, 0.0f);
    TransformToWorld(origin);
    if (!m_CPositionSets.empty()) {
        m_CEmitter.m_COrigin = origin.GetValue();
        // Negative demo times are clamped to 0. A time that runs back gives a negative step, which
        // ages the puffs below 0 and removes them.
        const float smokeTime = std::max(2.0f * time, 0.0f);
        m_CEmitter.Update(smokeTime);
        m_fLastUpdateTime = smokeTime;
    }
    SceneObject::Update(time);
}

void PSysSmoke::DrawTargets() {
    const PositionSet& targets = m_CPositionSets[static_cast<size_t>(m_iSelectedSet)];
    // At most kMaxTargetPoints are drawn; an empty set draws nothing.
    const size_t count = std::min(targets.size(), kMaxTargetPoints);
    if (count == 0) return;
    m_CTargetVertices.resize(count);
    for (size_t i = 0; i < count; ++i) m_CTargetVertices[i] = {targets[i].x, targets[i].y, targets[i].z, 0xFF0000FF};
    Core* core = Core::Instance();
    core->SetFVF(kFVF);
    core->SetWorldTransform(m_CTransform);
    // These follow SetRenderStates, so the targets draw at size 10 rather than the particle size.
    core->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    core->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    core->SetRenderState(D3DRS_POINTSIZE, FloatState(10.0f));
    DrawUserPoints(m_CTargetVertices.data(), static_cast<UINT>(count));
}

void PSysSmoke::Render(float) {
    SceneObject* parent = GetParent();
    // Without a camera nothing is drawn, though Update still advances the emitter.
    if (parent == nullptr || !UseCameraOf(parent->GetScene())) return;
    Core* core = Core::Instance();
    if (m_bShowTargets && !m_CPositionSets.empty()) {
        core->SetDefaultStates();
        core->KWSetVertexShader(nullptr);
        core->KWSetPixelShader(nullptr);
        // DrawTargets overrides the point size. The second SetRenderStates below restores it for
        // the puffs.
        SetRenderStates();
        DrawTargets();
    }
    if (!m_pMaterial) return;
    ApplyMaterial(true);
    // Puff positions are already in world space, since they start at the transformed origin.
    UseIdentityWorld();
    SetRenderStates();
    IDirect3DVertexBuffer9* buffer = m_pVertexBuffer.get();
    core->SetStreamSource(0, buffer, kVertexSize);
    core->SetFVF(kFVF);
    // Puffs beyond the buffer's vertex count are not drawn.
    const UINT count = static_cast<UINT>(std::min<size_t>(m_uiVertexCount, m_CEmitter.m_CPuffs.size()));
    void* data = nullptr;
    if (buffer != nullptr && count > 0 &&
        SUCCEEDED(buffer->Lock(0, m_uiVertexCount * kVertexSize, &data, D3DLOCK_DISCARD))) {
        auto* vertices = static_cast<PointVertex*>(data);
        for (UINT i = 0; i < count; ++i) {
            const SmokeParticle& puff = m_CEmitter.m_CPuffs[i];
            // Alpha falls with age and with distance from z = 0. For example, age 0 at z = 0 gives
            // 1.1 × 1 × 0.3 = 0.33, and age 8 at z = 30 gives 0.1 × 0.5 × 0.3 = 0.015.
            const float alpha =
                ((SmokeEmitter::kPuffLife - puff.age) * 0.125f + 0.1f) * (30.0f / (std::fabs(puff.position.z) + 30.0f)) * 0.3f;
            vertices[i] = {puff.position.x, puff.position.y, puff.position.z,
                           Color::PackChannels(puff.brightness, puff.brightness, puff.brightness, alpha)};
        }
        buffer->Unlock();
        core->CommitStates();
        core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, count);
    }
    // Sprites are switched off whether or not anything was drawn.
    core->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
}

}  // namespace vorlak
