/*
 * Provides the base of the particle systems. The constructor makes the pool at the current
 * capacity, a dynamic point-sprite vertex buffer, and a default material whose stage modulates
 * texture by vertex colour. Textures load through the texture manager, and an alpha map is merged
 * with the diffuse texture into the stage. SetCapacity clamps the count, then remakes the pool and
 * buffer together. The rest are helpers the subclasses call each frame: emission counts that carry
 * fractions, ageing, and camera, world, material and point drawing.
 */
#include "particles/ParticleSystem.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;

namespace {

const char kMaterialName[] = "PARTICLE_SYSTEM_DEFAULT_MATERIAL";

// The texture registered under the name, or null.
ITexture* RegisteredTexture(const CKWString& name) {
    TextureManager* manager = TextureManager::Instance();
    return manager->Contains(name) ? dynamic_cast<ITexture*>(manager->Get(name)) : nullptr;
}

// Loads the named texture through the texture manager; false, with the
// failure logged, when it does not load.
bool LoadTexture(const CKWString& name) {
    try {
        TextureManager::Instance()->Load(name);
        return true;
    } catch (const CKWException& failure) {
        ErrorLine(CKWString("[vorlak][particles]: Could not load texture '") + name + CKWString("': ") +
                  CKWString(failure.GetMessage()));
        return false;
    }
}

}  // namespace

// Render states carry floats as their bits, so 1.0f becomes 0x3F800000.
DWORD FloatState(float value) { return std::bit_cast<DWORD>(value); }

IParticleSystem::IParticleSystem() {
    // The scene's render queue reaches the system's scene object through
    // its renderable.
    m_pOwner = this;
}

IParticleSystem::~IParticleSystem() { LeaveScene(); }

ParticleSystem::ParticleSystem() {
    // The pool, the buffer and the material are all made from the default capacity; the buffer
    // depends on m_uiCapacity, not the pool.
    AllocateParticles(m_uiCapacity);
    CreateVertexBuffer();
    CreateDefaultMaterial();
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::SetPosition(const Vector& position) {
    m_CSpawnPosition = position;
    // The box spans position ± spread. For example, position 0 with spread (1, 2, 0) gives (-1,
    // -2, 0) to (1, 2, 0).
    m_CSpawnBox = RandomRange<Vector>(m_CSpawnPosition - m_CPositionSpread, m_CSpawnPosition + m_CPositionSpread);
}

void ParticleSystem::SetPositionRandom(const Vector& spread) {
    m_CPositionSpread = spread;
    SetPosition(m_CSpawnPosition);
}

void ParticleSystem::SetDirection(const Vector& direction) {
    m_CSpawnDirection = direction;
    m_CDirectionRange =
        RandomRange<Vector>(m_CSpawnDirection - m_CDirectionSpread, m_CSpawnDirection + m_CDirectionSpread);
}

void ParticleSystem::SetDirectionRandom(const Vector& spread) {
    m_CDirectionSpread = spread;
    SetDirection(m_CSpawnDirection);
}

ShaderStage* ParticleSystem::GetStage() const { return m_pMaterial ? m_pMaterial->GetPass(kPass) : nullptr; }

void ParticleSystem::SetTexture(const CKWString& name) {
    // The same name does nothing, so the alpha map is not recombined either.
    if (name == m_CTextureName) return;
    if (!LoadTexture(name)) return;
    if (ITexture* texture = RegisteredTexture(name)) texture->Load();
    if (ShaderStage* stage = GetStage()) stage->SetTexture(0, name);
    m_CTextureName = name;
    // Reapplies the kept alpha map against the new diffuse texture; with none kept it returns at
    // once.
    SetAlphaMap(m_CAlphaMapName);
}

void ParticleSystem::SetAlphaMap(const CKWString& name) {
    if (name.IsEmpty()) return;
    if (!LoadTexture(name)) return;
    // Diffuse is null when no texture has been set, and it is passed on as it is.
    ITexture* diffuse = RegisteredTexture(m_CTextureName);
    ITexture* alpha = RegisteredTexture(name);
    ShaderStage* stage = GetStage();
    if (alpha == nullptr || stage == nullptr) return;
    try {
        ITexture* map = CreateAlphaMap(diffuse, alpha, Color(1.0f, 1.0f, 1.0f, 1.0f));
        stage->SetTexture(0, map->GetName());
    } catch (const CKWException& failure) {
        ErrorLine(CKWString("[vorlak][particles]: Could not combine the alpha map '") + name + CKWString("': ") +
                  CKWString(failure.GetMessage()));
        return;
    }
    // The name is stored only on success, so a failed map is not reapplied by a later SetTexture.
    m_CAlphaMapName = name;
}

void ParticleSystem::SetMaterial(Material* material) {
    // Takes ownership. The current pointer is kept and not freed; null frees the material.
    if (material != m_pMaterial.get()) m_pMaterial.reset(material);
}

uint32_t ParticleSystem::SetCapacity(uint32_t count) {
    // For example, 0 becomes 1, with an error line.
    const uint32_t capacity = std::clamp<uint32_t>(count, 1, kMaxCapacity);
    if (capacity != count)
        ErrorLine(CKWString("[vorlak][particles]: A capacity of ") + Decimal(count) +
                  CKWString(" particles is outside 1 to ") + Decimal(kMaxCapacity) + CKWString("; ") +
                  Decimal(capacity) + CKWString(" is used."));
    m_uiCapacity = capacity;
    AllocateParticles(capacity);
    CreateVertexBuffer();
    return capacity;
}

VertexBufferHolder ParticleSystem::CreateDynamicBuffer(uint64_t bytes, DWORD usage, DWORD fvf) {
    Core* core = Core::Instance();
    // Null without a device, for zero bytes, or for a size too large for UINT.
    if (core->m_pDevice == nullptr || bytes == 0 || bytes > std::numeric_limits<UINT>::max()) return nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(static_cast<UINT>(bytes), usage, fvf,
                                                               D3DPOOL_DEFAULT, &buffer, nullptr);
    return VertexBufferHolder(SUCCEEDED(core->m_hrLastResult) ? buffer : nullptr);
}

void ParticleSystem::CreateVertexBuffer() {
    // Capacity 0 keeps the old buffer and vertex count.
    if (m_uiCapacity == 0) return;
    m_pVertexBuffer.reset();
    // One vertex per slot.
    m_uiVertexCount = m_uiCapacity;
    m_pVertexBuffer = CreateDynamicBuffer(uint64_t{m_uiVertexCount} * kVertexSize,
                                          D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC, kFVF);
}

void ParticleSystem::CreateDefaultMaterial() {
    auto* stage = new ShaderStage();
    stage->SetColorOperation(0, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0});
    stage->SetLayerAlphaOperation(0, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0});
    m_pMaterial = std::make_unique<Material>(kMaterialName);
    m_pMaterial->SetTransparent(true);
    m_pMaterial->SetBlendMode({D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA});
    m_pMaterial->SetPass(kPass, stage);
    m_pMaterial->SetEffectMaterialFlag(2);
}

void ParticleSystem::SetRenderStates() {
    Core* core = Core::Instance();
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZENABLE, m_bZTest ? TRUE : FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    core->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    core->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    core->SetRenderState(D3DRS_POINTSIZE_MIN, FloatState(0.0f));
    core->SetRenderState(D3DRS_POINTSIZE_MAX, FloatState(64.0f));
    core->SetRenderState(D3DRS_POINTSIZE, FloatState(m_fParticleSize));
    core->SetRenderState(D3DRS_POINTSCALE_A, FloatState(0.0f));
    core->SetRenderState(D3DRS_POINTSCALE_B, FloatState(0.0f));
    core->SetRenderState(D3DRS_POINTSCALE_C, FloatState(1.0f));
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Carries fractions between calls. At rate 30 with a step of 0.05, x = 1.5 gives 1 and keeps 0.5;
// the next such step reaches 1.0 and gives 2. A step that is not positive gives 0 and keeps the
// remainder.
int ParticleSystem::EmissionCount(float step) {
    if (!(step > 0.0f)) return 0;
    const float x = m_fEmissionRate * step;
    // A count beyond any pool is as good as the largest one.
    constexpr float kLimit = 2147483648.0f;
    // Values outside the int range, or NaN, skip the remainder entirely.
    if (!(x > -kLimit && x < kLimit)) return x > 0.0f ? std::numeric_limits<int>::max() : 0;
    int count = static_cast<int>(x);
    float remainder = x - static_cast<float>(count) + m_fEmissionRemainder;
    if (remainder >= 1.0f && remainder < kLimit) {
        const int whole = static_cast<int>(remainder);
        // Adding the whole remainder could overflow int, so it is capped.
        count += std::min(whole, std::numeric_limits<int>::max() - std::max(count, 0));
        remainder -= static_cast<float>(whole);
    }
    m_fEmissionRemainder = remainder;
    return count;
}

void ParticleSystem::AgeParticles(float step) {
    // The pool can be smaller than m_uiCapacity, as PSysSmoke allocates 0, so only slots in both
    // are walked.
    const uint32_t slots = std::min(m_uiCapacity, static_cast<uint32_t>(m_CParticles.GetCapacity()));
    for (uint32_t slot = 0; slot < slots; ++slot)
        if (m_CParticles.IsUsed(slot) && !m_CParticles[slot].Update(step)) m_CParticles.Delete(slot);
}

// Without a scene or camera it returns false and leaves the view and projection as they are.
bool ParticleSystem::UseCameraOf(Scene* scene) {
    Camera* camera = scene != nullptr ? scene->GetCurrentCamera() : nullptr;
    if (camera == nullptr) return false;
    Core* core = Core::Instance();
    core->SetViewTransform(*camera->GetViewMatrix());
    core->SetProjectionTransform(*camera->GetProjectionMatrix());
    return true;
}

void ParticleSystem::UseIdentityWorld() { Core::Instance()->SetWorldTransform(Matrix()); }

// Stage states always come first; the flag only swaps textures and shaders.
void ParticleSystem::ApplyMaterial(bool texturesLast) {
    if (!m_pMaterial) return;
    m_pMaterial->Apply();
    ShaderStage* stage = GetStage();
    if (stage == nullptr) return;
    stage->ApplyStageStates();
    if (texturesLast) {
        stage->ApplyShaders();
        stage->ApplyTextures();
    } else {
        stage->ApplyTextures();
        stage->ApplyShaders();
    }
}

void ParticleSystem::DrawUserPoints(const void* vertices, UINT count) {
    Core* core = Core::Instance();
    core->CommitStates();
    core->m_hrLastResult = core->m_pDevice->DrawPrimitiveUP(D3DPT_POINTLIST, count, vertices, kVertexSize);
    // Drawing from memory unbinds stream 0 on the device.
    core->m_pAppliedVertexBuffers[0] = nullptr;
    // Both the applied and the pending records are cleared, so the Core's view of stream 0 matches
    // the device.
    core->m_uiAppliedStrides[0] = 0;
    core->m_pCurrentVertexBuffers[0] = nullptr;
    core->m_uiCurrentStrides[0] = 0;
}

void ParticleSystem::DrawEmitterMarker() {
    // An opaque red point at the spawn position, in whatever world transform is set.
    const PointVertex marker{m_CSpawnPosition.X(), m_CSpawnPosition.Y(), m_CSpawnPosition.Z(), 0xFFFF0000};
    DrawUserPoints(&marker, 1);
}

}  // namespace vorlak
