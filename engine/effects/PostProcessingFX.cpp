/*
 * Screen post-processing through a material drawn on a clip-space quad. PostProcessingFX owns the
 * quad, its vertex declaration, the material and a scratch render target sized to the back buffer.
 * Without an input, ResolveInput copies the current target's viewport into the scratch target, so
 * the effect reads the picture already drawn. EffectFilePostProcessor swaps in an effect-file
 * material, binds the input texture and its size and texel parameters, and draws every pass of one
 * chosen technique. SetInput and CreateScratchTarget keep the level-zero surfaces in step with the
 * input and the scratch target, and ReleaseAll frees what the object holds.
 */
#include "effects/PostProcessingFX.h"

#include <cstring>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "fx/FXMaterial.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;

namespace {

constexpr const char* kScratchName = "<post_fx_scratch_tex>";
constexpr const char* kMaterialName = "<post_fx_mat>";
constexpr UINT kPostQuadBytes = 4 * sizeof(PostProcessingFX::QuadVertex);
constexpr int kMaterialPass = 5;

void ReleaseAndForget(IDirect3DSurface9*& surface) {
    // Setting the pointer to null after Release makes a second call on it do nothing.
    if (surface != nullptr) surface->Release();
    surface = nullptr;
}

IDirect3DSurface9* LevelZero(ITexture* texture) {
    IDirect3DSurface9* surface = nullptr;
    // Only a 2-D texture yields a surface; a null texture or any other kind gives null. The
    // surface carries a reference the caller must release.
    auto* flat = texture != nullptr ? dynamic_cast<IDirect3DTexture9*>(texture->GetD3DTexture()) : nullptr;
    if (flat == nullptr || FAILED(flat->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}

// The back buffer's size when the Core has one.
bool BackBufferSize(UINT& width, UINT& height) {
    const RenderTargetSlot* backBuffer = Core::Instance()->m_CRenderTargets[0].get();
    if (backBuffer == nullptr) return false;
    width = backBuffer->m_uiWidth;
    height = backBuffer->m_uiHeight;
    return true;
}

}  // namespace

PostProcessingFX::PostProcessingFX(unsigned int width, unsigned int height) {
    Core* core = Core::Instance();
    // The constructor stops here, before allocating anything, since every buffer needs a device.
    if (core->m_pDevice == nullptr)
        throw CKWException("[vorlak][postprocessingfx]: There is no graphics device to make the screen effect on.");
    UINT scratchWidth = width;
    UINT scratchHeight = height;
    // When there is a back buffer its size overrides the arguments, so the arguments are used only
    // without one.
    BackBufferSize(scratchWidth, scratchHeight);
    // Qualified, so the base material is made even where a subclass overrides CreateMaterial; the
    // subclass replaces it afterwards.
    PostProcessingFX::CreateMaterial();
    IDirect3DVertexBuffer9* quad = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(kPostQuadBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                               kQuadFVF, D3DPOOL_DEFAULT, &quad, nullptr);
    if (SUCCEEDED(core->m_hrLastResult)) m_pQuad.reset(quad);
    if (m_pQuad == nullptr) {
        ErrorLine("[vorlak][postprocessingfx]: Could not create the vertex buffer of the screen quad.");
    } else {
        // A quad from (-1, -1) to (1, 1) covers all of clip space.
        SetViewport(-1.0f, -1.0f, 2.0f, 2.0f);
    }
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {3, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {2, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    // This result replaces the vertex buffer's result as the Core's last result.
    core->m_hrLastResult = core->m_pDevice->CreateVertexDeclaration(elements, &m_pQuadDeclaration);
    // A throwing constructor runs no destructor, so what was made so far is released here before
    // the exception is rethrown.
    try {
        CreateScratchTarget(static_cast<uint16_t>(scratchWidth), static_cast<uint16_t>(scratchHeight));
        PostProcessingFX::SetInput(nullptr);
    } catch (...) {
        ReleaseAll();
        throw;
    }
}

PostProcessingFX::~PostProcessingFX() { ReleaseAll(); }

void PostProcessingFX::ReleaseAll() {
    m_pQuad.reset();
    ReleaseAndForget(m_pInputSurface);
    ReleaseAndForget(m_pScratchSurface);
    if (m_pQuadDeclaration != nullptr) m_pQuadDeclaration->Release();
    m_pQuadDeclaration = nullptr;
    delete m_pMaterial;
    m_pMaterial = nullptr;
    delete m_pScratchTarget;
    m_pScratchTarget = nullptr;
}

void PostProcessingFX::SetInput(RenderTarget* input) {
    // The input is recorded before the surface is fetched, so a throw below still leaves it set.
    IEffect::SetInput(input);
    bool failed = false;
    if (input != nullptr) {
        m_pInputTexture = dynamic_cast<ITexture*>(TextureManager::Instance()->Get(input->GetName()));
        // Clamped addressing keeps samples past an edge from wrapping to the opposite side.
        if (m_pInputTexture != nullptr) m_pInputTexture->m_eAddressMode = D3DTADDRESS_CLAMP;
        ReleaseAndForget(m_pInputSurface);
        m_pInputSurface = LevelZero(m_pInputTexture);
        failed = m_pInputSurface == nullptr;
    } else {
        ReleaseAndForget(m_pScratchSurface);
        m_pScratchSurface = m_pScratchTarget != nullptr ? LevelZero(m_pScratchTarget->GetTexture()) : nullptr;
        failed = m_pScratchSurface == nullptr;
    }
    // This throws when the chosen surface is missing; the other surface keeps whatever it held.
    if (failed)
        throw CKWException(
            "[vorlak][postprocessingfx]: Couldn't get surface level 0 of one or more textures. Setting input failed.");
}

HRESULT PostProcessingFX::SetViewport(float x, float y, float width, float height) {
    if (m_pQuad == nullptr) return D3DERR_INVALIDCALL;
    void* data = nullptr;
    const HRESULT locked = m_pQuad->Lock(0, 0, &data, D3DLOCK_DISCARD);
    // A failed lock returns its own code; a successful lock that gives no memory returns
    // D3DERR_INVALIDCALL.
    if (FAILED(locked) || data == nullptr) return FAILED(locked) ? locked : D3DERR_INVALIDCALL;
    // Vertices go top-left, top-right, bottom-left, bottom-right. Clip y grows upwards, so the top
    // edge (y + height) takes v = 0, the texture's top row.
    const QuadVertex quad[4] = {
        {x, y + height, 0.0f, 0xFFFFFFFF, 0.0f, 0.0f},
        {x + width, y + height, 0.0f, 0xFFFFFFFF, 1.0f, 0.0f},
        {x, y, 0.0f, 0xFFFFFFFF, 0.0f, 1.0f},
        {x + width, y, 0.0f, 0xFFFFFFFF, 1.0f, 1.0f},
    };
    std::memcpy(data, quad, sizeof quad);
    return m_pQuad->Unlock();
}

void PostProcessingFX::CreateMaterial() {
    auto* material = new Material(kMaterialName);
    material->SetPass(kMaterialPass, new ShaderStage());
    // Blending with ONE and ONE adds the material's output to what the target already holds.
    material->SetBlendMode({D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE});
    SetMaterial(material);
}

void PostProcessingFX::SetMaterial(Material* material) {
    // Setting the current material again must not delete it. Any other material is taken over, and
    // the old one is deleted.
    if (material == m_pMaterial) return;
    delete m_pMaterial;
    m_pMaterial = material;
}

void PostProcessingFX::UpdateScratchSize() {
    UINT width = 0;
    UINT height = 0;
    // Without a back buffer the scratch target stays as it is.
    if (!BackBufferSize(width, height)) return;
    if (m_pScratchTarget != nullptr && m_pScratchTarget->GetWidth() == width && m_pScratchTarget->GetHeight() == height)
        return;
    // A different size makes a new target, and m_bScratchChanged records that one was made.
    CreateScratchTarget(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    m_bScratchChanged = true;
}

void PostProcessingFX::CreateScratchTarget(uint16_t width, uint16_t height) {
    delete m_pScratchTarget;
    m_pScratchTarget = nullptr;
    ReleaseAndForget(m_pScratchSurface);
    // The old surface is released before its target is replaced. The new surface is fetched only
    // when there is no input; otherwise SetInput keeps using the input's surface.
    m_pScratchTarget = new RenderTarget(kScratchName, width, height, false, false);
    if (m_pInput == nullptr) SetInput(nullptr);
}

RenderTarget* PostProcessingFX::ResolveInput() {
    if (m_pInput != nullptr) return m_pInput;
    Core* core = Core::Instance();
    RenderTargetSlot* current = core->m_pCurrentRenderTarget;
    // Without a current target or a scratch surface nothing is copied, and the scratch target is
    // returned with whatever it last held.
    if (current == nullptr || m_pScratchSurface == nullptr) return m_pScratchTarget;
    IDirect3DSurface9* source = current->m_pSurface;
    IDirect3DSurface9* level = nullptr;
    // A target that has only a texture is read through its level-zero surface, whose reference is
    // released after the copy.
    if (source == nullptr && current->m_pTexture != nullptr &&
        SUCCEEDED(current->m_pTexture->GetSurfaceLevel(0, &level)))
        source = level;
    // The viewport becomes a rectangle: a viewport at (0, 0) of 800 × 600 copies RECT {0, 0, 800,
    // 600}, stretched over the whole scratch surface.
    const RECT viewport = {static_cast<LONG>(core->m_uiViewportX), static_cast<LONG>(core->m_uiViewportY),
                           static_cast<LONG>(core->m_uiViewportX + core->m_uiViewportWidth),
                           static_cast<LONG>(core->m_uiViewportY + core->m_uiViewportHeight)};
    if (source != nullptr) core->StretchRect(source, &viewport, m_pScratchSurface);
    ReleaseAndForget(level);
    return m_pScratchTarget;
}

EffectFilePostProcessor::EffectFilePostProcessor(unsigned int width, unsigned int height)
    : PostProcessingFX(width, height) {
    // Replaces the material the base constructor made with an empty effect-file material.
    EffectFilePostProcessor::CreateMaterial();
}

// Null when the current material is not an effect-file material, such as one given to SetMaterial.
fx::FXMaterial* EffectFilePostProcessor::GetFXMaterial() const { return dynamic_cast<fx::FXMaterial*>(m_pMaterial); }

void EffectFilePostProcessor::CreateMaterial() { SetMaterial(new fx::FXMaterial(kMaterialName)); }

void EffectFilePostProcessor::LoadEffect(const Kabelwurm::Data::CKWString& fileName) {
    GetFXMaterial()->Load(fileName);
}

void EffectFilePostProcessor::SetInput(RenderTarget* input) {
    PostProcessingFX::SetInput(input);
    fx::FXMaterial* material = GetFXMaterial();
    // The texture parameter is bound only once an effect is loaded; before that, only the base's
    // surface work is done.
    if (input == nullptr || material == nullptr || !material->IsLoaded()) return;
    ID3DXEffect* effect = material->GetEffect();
    const D3DXHANDLE parameter = effect->GetParameterByName(nullptr, "INPUT_TEXTURE");
    // A loaded effect without INPUT_TEXTURE throws here, while BindInputParameters simply skips
    // missing parameters.
    if (parameter == nullptr)
        throw CKWException("Unexpected: FX postprocessor could not find needed parameter \"INPUT TEXTURE\" on effect.");
    ITexture* texture = input->GetTexture();
    effect->SetTexture(parameter, texture != nullptr ? texture->GetD3DTexture() : nullptr);
}

void EffectFilePostProcessor::BindInputParameters(ID3DXEffect* effect, RenderTarget* input) {
    if (effect == nullptr) return;
    // A float is set only when the effect declares that parameter, so an effect may leave out any
    // of these.
    const auto set = [effect](const char* name, float value) {
        if (const D3DXHANDLE parameter = effect->GetParameterByName(nullptr, name)) effect->SetFloat(parameter, value);
    };
    if (input != nullptr) {
        ITexture* texture = input->GetTexture();
        if (const D3DXHANDLE parameter = effect->GetParameterByName(nullptr, "INPUT_TEXTURE"))
            effect->SetTexture(parameter, texture != nullptr ? texture->GetD3DTexture() : nullptr);
        // Sizes are bound together with their reciprocals: an 800-pixel input gives a size of 800
        // and a texel offset of 0.00125.
        const double width = input->GetWidth();
        const double height = input->GetHeight();
        set("INPUT_TEXTURE_SIZE_X", static_cast<float>(width));
        set("INPUT_TEXTURE_SIZE_Y", static_cast<float>(height));
        set("INPUT_TEXTURE_TEXEL_OFFSET_X", static_cast<float>(1.0 / width));
        set("INPUT_TEXTURE_TEXEL_OFFSET_Y", static_cast<float>(1.0 / height));
    }
    const Core* core = Core::Instance();
    set("VIEWPORT_OFFSET_X", static_cast<float>(1.0 / core->m_uiViewportWidth));
    set("VIEWPORT_OFFSET_Y", static_cast<float>(1.0 / core->m_uiViewportHeight));
}

void EffectFilePostProcessor::Render(float time) {
    fx::FXMaterial* material = GetFXMaterial();
    if (material == nullptr || !material->IsLoaded() || m_pQuad == nullptr) return;
    // Resolved before ActivateRenderTarget because, with no input, this copies from the target
    // bound now, before this effect switches to its own target.
    RenderTarget* input = ResolveInput();
    material->ApplyParameters();
    ActivateRenderTarget();
    ID3DXEffect* effect = material->GetEffect();
    if (effect == nullptr) return;
    Kabelwurm::Data::CKWArray<fx::Technique>* techniques = material->GetTechniques();
    // m_uiTechnique indexes the material's techniques; an index out of range draws nothing.
    if (m_uiTechnique >= techniques->Size()) return;
    const D3DXHANDLE technique = (*techniques)[m_uiTechnique].GetHandle();
    if (technique == nullptr) return;
    effect->SetTechnique(technique);
    Core* core = Core::Instance();
    core->SetVertexDeclaration(material->GetVertexDeclaration());
    BindInputParameters(effect, input);
    core->SetStreamSource(0, m_pQuad.get(), sizeof(QuadVertex));
    core->SetFVF(kQuadFVF);
    // Depth writes are turned off, and the Core's pending states are committed, before the
    // effect's passes start.
    core->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    core->CommitStates();
    UINT passes = 0;
    // No device state is saved, so states set by the passes remain after End.
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE);
    static const Kabelwurm::Data::CKWArray<Light*> s_noLights;
    material->ApplyLights(s_noLights, core->GetCameraPosition(), time);
    for (UINT pass = 0; pass < passes; ++pass)
        material->DrawScreenQuadPass(pass, m_CProjectionMatrix, "effectfilepostproc");
    effect->End();
}

}  // namespace vorlak
