/*
 * Draws particles as textured quads. QuadParticleSystem owns a vertex buffer and a 16-bit index
 * buffer sized from its capacity. Its QuadBatch locks them, takes quads, draws whenever they are
 * full, and draws once more when it ends. PSysRain moves drops from an emission plane, turns each
 * drop that reaches the ground plane into a splash in its PSysSplash, and draws the drops as
 * camera-facing streaks using the fixed index buffer. PSysSplash draws quads lying in a collision
 * plane, writes their indices per batch, and can fade and grow them over their life.
 */
#include "particles/PSysRain.h"

#include <algorithm>

#include "Data/KWTruncate.h"
#include "core/Core.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace vorlak {

namespace {

// The two triangles of a quad, from its first vertex: the rain's streaks
// and the splashes lay their corners out in different orders.
constexpr WORD kStreakIndices[6] = {0, 2, 1, 1, 2, 3};
// The orders follow the corners as the renderers pass them: streaks give head left, head right,
// tail left, tail right, while splashes go round the quad.
constexpr WORD kSplashIndices[6] = {0, 3, 1, 1, 3, 2};

// The splashes' axes in their plane, by the axis its normal lies along.
void SplashAxes(int32_t kind, D3DXVECTOR3& a, D3DXVECTOR3& b) {
    // A normal along Y gives the X and Z axes, so the splash lies flat on horizontal ground; any
    // other kind gives zero axes and quads of no area.
    switch (kind) {
        case CollisionPlane::kAxisX:
            a = {0, 1, 0};
            b = {0, 0, 1};
            return;
        case CollisionPlane::kAxisY:
            a = {1, 0, 0};
            b = {0, 0, 1};
            return;
        case CollisionPlane::kAxisZ:
            a = {1, 0, 0};
            b = {0, 1, 0};
            return;
        default:
            a = b = {0, 0, 0};
    }
}

D3DXVECTOR3 operator+(const D3DXVECTOR3& p, const D3DXVECTOR3& q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
D3DXVECTOR3 operator-(const D3DXVECTOR3& p, const D3DXVECTOR3& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
D3DXVECTOR3 operator*(const D3DXVECTOR3& p, float s) { return {p.x * s, p.y * s, p.z * s}; }

// One quad corner: its position, packed colour and texture coordinates.
QuadVertex At(const D3DXVECTOR3& p, DWORD colour, float u, float v) { return {p.x, p.y, p.z, colour, u, v}; }

DWORD Packed(const D3DCOLORVALUE& c) { return Color::PackChannels(c.r, c.g, c.b, c.a); }

}  // namespace

// Quads.

QuadParticleSystem::QuadParticleSystem(bool fixedIndices) : m_bFixedIndices(fixedIndices) { CreateVertexBuffer(); }

void QuadParticleSystem::CreateVertexBuffer() {
    // Both buffers are dropped before sizing, so calling this again replaces them.
    m_pVertexBuffer.reset();
    if (m_pIndexBuffer != nullptr) m_pIndexBuffer->Release();
    m_pIndexBuffer = nullptr;
    // Twenty quads per whole hundred of capacity: 1000 gives 200 and 250 gives 40, while anything
    // under 100 gives 0, which leaves both buffers null and makes every batch draw nothing.
    const auto quads = static_cast<uint32_t>(static_cast<double>(m_uiCapacity) / 100.0) * 20;
    // Here m_uiVertexCount counts quads; the buffers hold four vertices and six indices per quad.
    m_uiVertexCount = std::min(quads, kMaxQuads);
    if (m_uiVertexCount == 0) return;
    m_pVertexBuffer =
        CreateDynamicBuffer(uint64_t{m_uiVertexCount} * 4 * kQuadVertexSize, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kQuadFVF);
    Core* core = Core::Instance();
    // Without a device the index buffer stays null, and every QuadBatch then stays unlocked.
    if (core->m_pDevice == nullptr) return;
    core->m_hrLastResult = core->m_pDevice->CreateIndexBuffer(m_uiVertexCount * 6 * sizeof(WORD),
                                                              D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                                              D3DPOOL_DEFAULT, &m_pIndexBuffer, nullptr);
    if (FAILED(core->m_hrLastResult)) m_pIndexBuffer = nullptr;
    // Only fixed-index systems fill their indices once, so quad 1 gets 4, 6, 5, 5, 6, 7; the
    // splashes' batches write their indices as they go.
    if (!m_bFixedIndices || m_pIndexBuffer == nullptr) return;
    void* data = nullptr;
    if (FAILED(m_pIndexBuffer->Lock(0, m_uiVertexCount * 6 * sizeof(WORD), &data, 0))) return;
    auto* indices = static_cast<WORD*>(data);
    for (uint32_t quad = 0; quad < m_uiVertexCount; ++quad)
        for (int i = 0; i < 6; ++i) *indices++ = static_cast<WORD>(quad * 4 + kStreakIndices[i]);
    m_pIndexBuffer->Unlock();
}

void QuadParticleSystem::SetRenderStates() {
    Core* core = Core::Instance();
    // Depth is tested but not written, so scene geometry still hides the blended quads while the
    // quads do not cut each other out.
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void QuadParticleSystem::PrepareQuads() {
    ApplyMaterial(false);
    // Quad corners are computed in world space, so the world transform is identity.
    UseIdentityWorld();
    Core* core = Core::Instance();
    core->SetStreamSource(0, m_pVertexBuffer.get(), kQuadVertexSize);
    core->SetIndices(m_pIndexBuffer);
    core->SetFVF(kQuadFVF);
    SetRenderStates();
}

QuadParticleSystem::QuadBatch::QuadBatch(QuadParticleSystem& system, const WORD* indexOffsets)
    : m_CSystem(system), m_pIndexOffsets(indexOffsets), m_uiQuads(system.m_uiVertexCount) {
    // The batch starts locked; when no index offsets are given, only the vertices are locked and
    // the index buffer keeps its fixed contents.
    Lock();
}

// The destructor draws whatever remains, so the end of the batch's scope ends its drawing.
QuadParticleSystem::QuadBatch::~QuadBatch() { Flush(); }

void QuadParticleSystem::QuadBatch::Lock() {
    m_pVertices = nullptr;
    m_pIndices = nullptr;
    m_uiCount = 0;
    IDirect3DVertexBuffer9* vertices = m_CSystem.m_pVertexBuffer.get();
    IDirect3DIndexBuffer9* indices = m_CSystem.m_pIndexBuffer;
    // Without both buffers, or with zero quads, nothing is locked, and Add then drops every quad.
    if (vertices == nullptr || indices == nullptr || m_uiQuads == 0) return;
    void* data = nullptr;
    if (FAILED(vertices->Lock(0, m_uiQuads * 4 * kQuadVertexSize, &data, D3DLOCK_DISCARD))) return;
    if (m_pIndexOffsets != nullptr) {
        void* indexData = nullptr;
        // If the index lock fails, the vertices are unlocked again, leaving the batch empty.
        if (FAILED(indices->Lock(0, m_uiQuads * 6 * sizeof(WORD), &indexData, D3DLOCK_DISCARD))) {
            vertices->Unlock();
            return;
        }
        m_pIndices = static_cast<WORD*>(indexData);
    }
    m_pVertices = static_cast<QuadVertex*>(data);
}

void QuadParticleSystem::QuadBatch::Flush() {
    if (m_pVertices == nullptr) return;
    m_CSystem.m_pVertexBuffer->Unlock();
    if (m_pIndices != nullptr) m_CSystem.m_pIndexBuffer->Unlock();
    m_pVertices = nullptr;
    // A flush with no quads only unlocks.
    if (m_uiCount == 0) return;
    Core* core = Core::Instance();
    core->CommitStates();
    // Each quad gives four vertices and two triangles.
    core->m_hrLastResult =
        core->m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_uiCount * 4, 0, m_uiCount * 2);
}

void QuadParticleSystem::QuadBatch::Add(const QuadVertex (&quad)[4]) {
    if (m_pVertices == nullptr) return;
    std::copy(quad, quad + 4, m_pVertices + m_uiCount * 4);
    if (m_pIndices != nullptr)
        for (int i = 0; i < 6; ++i) m_pIndices[m_uiCount * 6 + i] = static_cast<WORD>(m_uiCount * 4 + m_pIndexOffsets[i]);
    // A full buffer is drawn and locked again with discard, so any number of quads fits one batch.
    if (++m_uiCount < m_uiQuads) return;
    Flush();
    Lock();
}

// Rain.

PSysRain::PSysRain() : QuadParticleSystem(true) {
    // Both ends of the range are the same colour, so every drop is drawn in that one colour.
    const Color drops(217.0f / 255.0f, 226.0f / 255.0f, 251.0f / 255.0f, 1.0f);
    m_CStartColor = RandomRange<Color>(drops, drops);
}

PSysRain::~PSysRain() = default;

void PSysRain::Update(float time) {
    const float step = StepTo(time);
    // The splashes take the rain's colour range on each update.
    if (m_bSplashes) m_pSplash->m_CStartColor = m_CStartColor;
    // Only the height of the ground plane's point is used, so the ground is horizontal.
    const float ground = m_CGroundPlane.m_CPoint.Y();
    const uint32_t slots = std::min(m_uiCapacity, static_cast<uint32_t>(m_CParticles.GetCapacity()));
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (!m_CParticles.IsUsed(slot)) continue;
        Particle& drop = m_CParticles[slot];
        const bool alive = drop.Update(step);
        // A live drop above the ground goes on. One at or below the ground is freed, and a NaN
        // height counts as above.
        if (alive && !(ground >= drop.m_CPosition.y)) continue;
        if (alive && m_bSplashes) {
            // The splash size lies between 0.1 and the drop size and is drawn from the splash
            // system's own generator state.
            const float size = RandomBetween(m_pSplash->m_uState, 0.1f, m_fParticleSize);
            // The splash sits at the drop's X and Z on the ground height.
            m_pSplash->Emit(Vector(drop.m_CPosition.x, ground, drop.m_CPosition.z), size);
        }
        m_CParticles.Delete(slot);
    }
    const int count = EmissionCount(step);
    const Vector& point = m_CEmissionPlane.m_CPoint;
    const Vector velocity = m_CEmissionPlane.m_CNormal * m_fEmissionSpeed;
    for (int i = 0; i < count; ++i) {
        Particle* drop = m_CParticles.Allocate();
        if (drop == nullptr) break;
        const float r1 = m_CEmissionRadius.Next();
        const float r2 = m_CEmissionRadius.Next();
        // Two draws from one range scatter the drops over a square around the plane point, r2
        // along X and r1 along Z, at the point's height.
        drop->m_CPosition = drop->m_CStartPosition = {point.X() + r2, point.Y(), point.Z() + r1};
        drop->m_CVelocity = velocity.GetValue();
        const Color colour = m_CStartColor.Next();
        drop->m_CColor = {colour.r, colour.g, colour.b, colour.a};
        drop->m_fLife = m_CLife.Next();
        drop->m_fSpeedFactor = 1.0f;
    }
    // The splashes step to the same time, after this update has added the new ones.
    if (m_bSplashes) m_pSplash->Update(time);
    SceneObject::Update(time);
}

void PSysRain::Render(float time) {
    // With no parent or no camera, neither the drops nor the splashes are drawn.
    if (GetParent() == nullptr || !UseCameraOf(GetScene())) return;
    PrepareQuads();
    const Matrix& view = *GetScene()->GetCurrentCamera()->GetViewMatrix();
    // The first two columns of the view matrix are the camera's right and up axes in world space,
    // so the streaks face the camera.
    const D3DXVECTOR3 right{view._11, view._21, view._31};
    const D3DXVECTOR3 up{view._12, view._22, view._32};
    const D3DXVECTOR3 r0 = right * m_fHeadWidth, u0 = up * m_fHeadWidth;
    const D3DXVECTOR3 r1 = right * m_fTailWidth, u1 = up * m_fTailWidth;
    {
        // With no offsets the batch uses the fixed streak indices; the inner scope makes it draw
        // its last quads before the splashes bind their own buffers.
        QuadBatch batch(*this, nullptr);
        const uint32_t slots = static_cast<uint32_t>(m_CParticles.GetCapacity());
        for (uint32_t slot = 0; slot < slots; ++slot) {
            if (!m_CParticles.IsUsed(slot)) continue;
            const Particle& drop = m_CParticles[slot];
            const D3DXVECTOR3& p = drop.m_CPosition;
            // The tail lies behind the drop along its velocity: a velocity (0, -10, 0) with a
            // trail length of 0.05 puts it 0.5 above.
            const D3DXVECTOR3 tail = p - drop.m_CVelocity * m_fTrailLength;
            const DWORD colour = Packed(drop.m_CColor);
            batch.Add({At(p - r0 - u0, colour, 0, 0), At(p + r0 - u0, colour, 1, 0), At(tail - r1 + u1, colour, 0, 1),
                       At(tail + r1 + u1, colour, 1, 1)});
        }
    }
    if (m_bSplashes) m_pSplash->Render(time);
}

void PSysRain::SetSplashEnabled(bool on) {
    // The splash system is built, and its settings copied, only on the first enabling; disabling
    // keeps it, and enabling again reuses it with those settings.
    if (on && !m_pSplash) {
        // The splashes' plane lies at the ground plane's height.
        m_pSplash = std::make_unique<PSysSplash>(CollisionPlane(m_CGroundPlane.m_CPoint.Y()));
        m_pSplash->SetCapacity(m_uiCapacity);
        m_pSplash->m_CStartColor = m_CStartColor;
        m_pSplash->m_CLife = RandomRange<float>(0.3f, 1.0f);
        m_pSplash->SetTexture(m_CSplashTexture);
        m_pSplash->m_bScale = true;
        m_pSplash->m_fEndSizeFactor = m_fSplashEndSize;
        m_pSplash->m_fParticleSize = m_fSplashStartSize;
        m_pSplash->SetAlphaMap(m_CSplashAlphaMap);
    }
    m_bSplashes = on;
}

// Splashes.

PSysSplash::PSysSplash() : QuadParticleSystem(false), m_CCollisionPlane(0.0f) {}

PSysSplash::PSysSplash(const CollisionPlane& ground) : QuadParticleSystem(false), m_CCollisionPlane(ground) {
    m_fParticleSize = 0.5f;
}

void PSysSplash::Update(float time) {
    const float step = StepTo(time);
    // Splashes age here; new ones come from this system only with self-emission on, and otherwise
    // from the rain.
    AgeParticles(step);
    if (m_bSelfEmission) {
        const int count = EmissionCount(step);
        // Emission stops once the pool is full.
        for (int i = 0; i < count && !m_CParticles.IsFull(); ++i) Emit(m_CSpawnBox.Next(), m_fParticleSize);
    }
}

void PSysSplash::Emit(const Vector& position, float size) {
    Particle* splash = m_CParticles.Allocate();
    if (splash == nullptr) return;
    const Color colour = m_CStartColor.Next();
    splash->m_CColor = {colour.r, colour.g, colour.b, colour.a};
    splash->m_fLife = m_CLife.Next();
    splash->m_fSize = size;
    splash->m_CPosition = splash->m_CStartPosition = position.GetValue();
    // A splash has no velocity and stays where it was emitted.
    splash->m_CVelocity = {0.0f, 0.0f, 0.0f};
    splash->m_fSpeedFactor = 1.0f;
}

// Rendering does not update the splashes; their time is advanced only through Update.
void PSysSplash::Render(float) {
    PrepareQuads();
    D3DXVECTOR3 axisA, axisB;
    SplashAxes(m_CCollisionPlane.m_iKind, axisA, axisB);
    QuadBatch batch(*this, kSplashIndices);
    const uint32_t slots = static_cast<uint32_t>(m_CParticles.GetCapacity());
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (!m_CParticles.IsUsed(slot)) continue;
        const Particle& splash = m_CParticles[slot];
        D3DXVECTOR3 a = axisA * splash.m_fSize, b = axisB * splash.m_fSize;
        DWORD colour = Packed(splash.m_CColor);
        // The share of life left: 1 at birth and 0 at death.
        const float left = (splash.m_fLife - splash.m_fAge) / splash.m_fLife;
        if (m_bFade) {
            const float w = std::max(left, 0.1f);
            // The alpha byte becomes the life left, at least 0.1: with a life of 1 and an age of
            // 0.75 it is 0.25, giving alpha 63.
            colour = (colour & 0x00FFFFFF) | (Kabelwurm::Data::KWTruncateLow32(w * 255.0f) & 0xFF) << 24;
        }
        if (m_bScale) {
            // The scale grows from 1 at birth to the end factor at death: an end factor of 3 at
            // half the life gives 2.
            const float g = (m_fEndSizeFactor - 1.0f) * (1.0f - left) + 1.0f;
            a = a * g;
            b = b * g;
        }
        const D3DXVECTOR3& p = splash.m_CPosition;
        batch.Add({At(p - a - b, colour, 0, 0), At(p + a - b, colour, 1, 0), At(p + a + b, colour, 1, 1),
                   At(p - a + b, colour, 0, 1)});
    }
}

}  // namespace vorlak
