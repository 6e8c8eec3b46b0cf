/*
 * Blends the textures of two render targets through a loaded effect file onto a full-screen quad.
 * The constructor makes an empty effect material and a dynamic four-vertex quad, then lays the
 * quad out for the back buffer's size. LoadEffect fills the material, and SetInputs picks the two
 * sources. Render binds both inputs and draws each pass of the material's current technique. Only
 * SetViewport rewrites the quad and the half-pixel values, so a new target size needs a new
 * SetViewport call.
 */
#include "effects/Mixer.h"

#include <cstring>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "fx/FXMaterial.h"
#include "resources/RenderTarget.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

namespace {

constexpr UINT kMixerQuadBytes = 4 * sizeof(Mixer::QuadVertex);

}  // namespace

Mixer::Mixer() {
    // Qualified, so the constructor makes this class's material even where a subclass overrides
    // CreateMaterial.
    Mixer::CreateMaterial();
    Core* core = Core::Instance();
    IDirect3DVertexBuffer9* quad = nullptr;
    // Without a device no buffer is requested, but the Core still records a failure; m_pQuad then
    // stays empty and Render draws nothing.
    core->m_hrLastResult = core->m_pDevice != nullptr
                               ? core->m_pDevice->CreateVertexBuffer(kMixerQuadBytes,
                                                                     D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kQuadFVF,
                                                                     D3DPOOL_DEFAULT, &quad, nullptr)
                               : D3DERR_INVALIDCALL;
    if (SUCCEEDED(core->m_hrLastResult)) m_pQuad.reset(quad);
    const RenderTargetSlot* backBuffer = core->m_CRenderTargets[0].get();
    // Without a back buffer the quad is laid out for 256 × 256 pixels, which gives a shift of
    // 1/256 of clip space each way.
    Mixer::SetViewport(backBuffer != nullptr ? static_cast<float>(backBuffer->m_uiWidth) : 256.0f,
                       backBuffer != nullptr ? static_cast<float>(backBuffer->m_uiHeight) : 256.0f);
}

Mixer::~Mixer() {
    delete m_pMaterial;
    m_pMaterial = nullptr;
}

Material* Mixer::GetMaterial() { return m_pMaterial; }

void Mixer::SetMaterial(Material*) {
    DebugText("Mixer: Material was tried to set, Mixer does not accept external materials.\n");
}

void Mixer::CreateMaterial() {
    // The old material is deleted first, so repeated calls leave only one; the new material has no
    // file until LoadEffect.
    delete m_pMaterial;
    m_pMaterial = new fx::FXMaterial("");
}

void Mixer::SetInputs(RenderTarget* first, RenderTarget* second) {
    SetInput(first);
    m_pSecondInput = second;
}

void Mixer::LoadEffect(const Kabelwurm::Data::CKWString& fileName) {
    if (m_pMaterial == nullptr) return;
    // Unloading first means Load always starts from an unloaded material.
    if (m_pMaterial->IsLoaded()) m_pMaterial->Unload();
    m_pMaterial->Load(fileName);
}

void Mixer::SetViewport(float width, float height) {
    // Clip space spans 2 units over width pixels, so half a pixel is 1/width. For 800 pixels that
    // is 0.00125, and the quad runs from x = -1.00125 to 0.99875.
    m_fHalfTexelX = 1.0f / width;
    m_fHalfTexelY = 1.0f / height;
    m_CWorldMatrix.SetIdentity();
    if (m_pQuad == nullptr) return;
    void* data = nullptr;
    // DISCARD returns fresh memory for the whole dynamic buffer. A failed lock keeps the old quad,
    // although the half-pixel values above are already new.
    if (FAILED(m_pQuad->Lock(0, 0, &data, D3DLOCK_DISCARD)) || data == nullptr) return;
    // Half a pixel left and half a pixel up: clip space's y grows upwards
    // while pixel rows grow downwards, so the pixel rows' half-pixel shift is
    // +ty. Shifted down instead, the quad would leave the top row undrawn
    // and show each texel row one pixel row too low.
    const float tx = m_fHalfTexelX;
    const float ty = m_fHalfTexelY;
    const QuadVertex quad[4] = {
        {-1.0f - tx, 1.0f + ty, 0.0f, 0xFFFFFFFF, 0.0f, 0.0f},
        {1.0f - tx, 1.0f + ty, 0.0f, 0xFFFFFFFF, 1.0f, 0.0f},
        {-1.0f - tx, -1.0f + ty, 0.0f, 0xFFFFFFFF, 0.0f, 1.0f},
        {1.0f - tx, -1.0f + ty, 0.0f, 0xFFFFFFFF, 1.0f, 1.0f},
    };
    std::memcpy(data, quad, sizeof quad);
    m_pQuad->Unlock();
}

// An input without a slot of its own binds nothing, and the effect keeps
// what it had.
void Mixer::BindInput(ID3DXEffect* effect, const char* parameter, RenderTarget* input) {
    if (input == nullptr || input->GetSlot() < 0) return;
    const D3DXHANDLE handle = effect->GetParameterByName(nullptr, parameter);
    if (handle == nullptr) return;
    // The texture is looked up by the target's name; a name without a texture binds null to the
    // parameter.
    auto* texture = dynamic_cast<ITexture*>(TextureManager::Instance()->Get(input->GetName()));
    effect->SetTexture(handle, texture != nullptr ? texture->GetD3DTexture() : nullptr);
}

void Mixer::Render(float time) {
    // Every early return here and below draws nothing and leaves the inputs unbound.
    if (m_pMaterial == nullptr || !m_pMaterial->IsLoaded() || m_pQuad == nullptr) return;
    ID3DXEffect* effect = m_pMaterial->GetEffect();
    if (effect == nullptr) return;
    m_pMaterial->ApplyParameters();
    // The target is activated before the technique check, so a material without a technique still
    // switches targets.
    ActivateRenderTarget();
    // The material's current technique, the one the editor shows; none
    // draws nothing.
    const D3DXHANDLE technique = m_pMaterial->GetTechniqueHandle();
    if (technique == nullptr) return;
    effect->SetTechnique(technique);
    Core* core = Core::Instance();
    core->SetVertexDeclaration(m_pMaterial->GetVertexDeclaration());
    BindInput(effect, "INPUT_TEXTURE1", m_pInput);
    BindInput(effect, "INPUT_TEXTURE2", m_pSecondInput);
    core->SetStreamSource(0, m_pQuad.get(), sizeof(QuadVertex));
    core->SetFVF(kQuadFVF);
    UINT passes = 0;
    // The effect saves no device state, so whatever its passes set stays set after End.
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE);
    static const Kabelwurm::Data::CKWArray<Light*> s_noLights;
    // No lights are passed; the camera position and the time still reach the material.
    m_pMaterial->ApplyLights(s_noLights, core->GetCameraPosition(), time);
    const Matrix identity;
    // An identity world matrix is used because the quad is already in clip space.
    for (UINT pass = 0; pass < passes; ++pass) m_pMaterial->DrawScreenQuadPass(pass, identity, "mixer");
    effect->End();
}

}  // namespace vorlak
