/*
 * Blurs an input picture on the graphics card and draws the result over the output. HWBlur drives
 * the built-in blur shaders. It passes its weights, spreads and subtract colour to the shared
 * shader object found under "blur.vsh". Its first draw goes into the intermediate target, then
 * draws alternate with the scratch target over two directions. HWBlur20 does the same through a
 * loaded effect file: techniques 0 and 1 blur and technique 2 composes the result. Both change
 * device state through the Core singleton and do not restore it, so later effects inherit it.
 */
#include "effects/HWBlur.h"

#include <utility>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "fx/FXMaterial.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;

namespace {

constexpr const char* kIntermediateName = "<post_fx_rt>";
constexpr int kMaterialPass = 5;
constexpr const char* kNoSlot = "[vorlak][rendertarget]: Rendertarget not initalized. Not set.";

void RequireSlot(const RenderTarget* target) {
    if (target == nullptr || target->GetSlot() < 0) throw CKWException(kNoSlot);
}

IDirect3DBaseTexture9* TextureOf(RenderTarget* target) {
    ITexture* texture = target != nullptr ? target->GetTexture() : nullptr;
    return texture != nullptr ? texture->GetD3DTexture() : nullptr;
}

void DrawQuad() {
    Core* core = Core::Instance();
    core->CommitStates();
    core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

}  // namespace

// If building the material or clearing the input throws, the intermediate target just made is
// deleted so it does not leak, and the exception goes on to the caller.
HWBlur::HWBlur(unsigned int width, unsigned int height) : PostProcessingFX(width, height) {
    m_pIntermediate = new RenderTarget(kIntermediateName, width, height, true, false);
    try {
        HWBlur::CreateMaterial();
        PostProcessingFX::SetInput(nullptr);
    } catch (...) {
        delete m_pIntermediate;
        m_pIntermediate = nullptr;
        throw;
    }
}

HWBlur::~HWBlur() {
    delete m_pIntermediate;
    m_pIntermediate = nullptr;
}

void HWBlur::CreateMaterial() {
    // The base material is built only once; the pass-5 stage below is reused when it exists, so
    // calling this again only resets that stage's settings.
    if (m_pMaterial == nullptr) PostProcessingFX::CreateMaterial();
    ShaderStage* stage = m_pMaterial->GetPass(kMaterialPass);
    if (stage == nullptr) {
        stage = new ShaderStage();
        m_pMaterial->SetPass(kMaterialPass, stage);
    }
    stage->SetShaderName("blur20.vsh");
    // Samples the scratch target by name, or has an empty name when there is no scratch target
    // yet.
    stage->SetTexture(0, m_pScratchTarget != nullptr ? m_pScratchTarget->GetName() : CKWString(""));
    stage->SetColorOperation(0, {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0});
    // (ADD, ONE, ONE) adds the final picture onto what the output already holds, unless the blend
    // mode is changed later.
    m_pMaterial->SetBlendMode({D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE});
}

void HWBlur::SetWeightsABCD(float a, float b, float c, float d) {
    m_fWeights[0] = a;
    m_fWeights[1] = b;
    m_fWeights[2] = c;
    m_fWeights[3] = d;
}

void HWBlur::SetWeightsEFGH(float e, float f, float g, float h) {
    m_fWeights[4] = e;
    m_fWeights[5] = f;
    m_fWeights[6] = g;
    m_fWeights[7] = h;
}

void HWBlur::SelectVertexShader(int mode) {
    // The mode is stored even when there is no stage yet, because BindSource and Render read it to
    // choose how many stages to bind.
    m_iShaderMode = mode;
    ShaderStage* stage = m_pMaterial != nullptr ? m_pMaterial->GetPass(kMaterialPass) : nullptr;
    if (stage == nullptr) return;
    // Glare mode decides only the shader name; for example, glare with mode 0 still binds four
    // stages. Without glare, mode 0 gives "blur.vsh" and mode 1 gives "blur20.vsh".
    stage->SetShaderName(m_bGlare ? "glare.vsh" : mode == kEightTaps ? "blur20.vsh" : "blur.vsh");
}

// The eight-tap mode reads stage 0 only; the four-stage mode gives each of
// the four taps a stage of its own.
void HWBlur::BindSource(RenderTarget* target) {
    Core* core = Core::Instance();
    IDirect3DBaseTexture9* texture = TextureOf(target);
    // For example, mode kFourStages binds the same texture to stages 0 to 3 so each tap samples
    // it, and kEightTaps binds stage 0 only.
    const DWORD stages = m_iShaderMode == kEightTaps ? 1 : 4;
    for (DWORD stage = 0; stage < stages; ++stage) core->SetTexture(stage, texture);
}

void HWBlur::Render(float) {
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;
    // Identity world and view leave only the effect's projection acting on the quad's vertices.
    const Matrix identity;
    core->SetWorldTransform(identity);
    core->SetViewTransform(identity);
    core->SetProjectionTransform(m_CProjectionMatrix);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The render states above are already set when this returns for a missing quad or material.
    if (m_pQuad == nullptr || m_pMaterial == nullptr) return;
    core->SetStreamSource(0, m_pQuad.get(), sizeof(QuadVertex));
    core->SetFVF(kQuadFVF);

    m_pMaterial->Apply();
    ShaderStage* stage = m_pMaterial->GetPass(kMaterialPass);
    if (stage != nullptr) stage->ApplyStageStates();

    RenderTarget* source = ResolveInput();
    BindSource(source);
    if (m_iShaderMode == kEightTaps) {
        // Clamping keeps taps that reach past an edge from wrapping around to the opposite side of
        // the picture.
        core->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        core->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // Weights e to h go to pixel-shader constant 5; weights a to d go to the shared blur
        // shader below.
        core->KWSetPSConstantFloat(5, &m_fWeights[4], 1);
    }

    // The shared blur shader object; without the built-in shaders the taps
    // keep what they were last given.
    ShaderManager::ShaderMap* shaders = ShaderManager::Instance()->GetShaders();
    // The lookup always uses "blur.vsh", whichever shader name the stage was given; a missing
    // entry or another shader class leaves blur null.
    const auto found = shaders->Find(CKWString("blur.vsh"));
    auto* blur = found != shaders->End() ? dynamic_cast<BlurShader*>(found->value) : nullptr;
    if (blur != nullptr) {
        for (int weight = 0; weight < 4; ++weight) blur->m_fWeights[weight] = m_fWeights[weight];
        blur->m_fHorizontalSpread = m_fSampleScaleX;
        blur->m_fVerticalSpread = m_fSampleScaleY;
    }
    if (stage != nullptr) stage->ApplyShaders();
    else {
        core->KWSetVertexShader(nullptr);
        core->KWSetPixelShader(nullptr);
    }

    // Throws when the intermediate target has no slot, after the stage and textures above are
    // already bound.
    RequireSlot(m_pIntermediate);
    m_pIntermediate->Set(true);
    if (blur != nullptr) {
        // The source's size in pixels, falling back to 1 × 1 when there is no source.
        blur->m_fRenderWidth = static_cast<float>(source != nullptr ? source->GetWidth() : 1u);
        blur->m_fRenderHeight = static_cast<float>(source != nullptr ? source->GetHeight() : 1u);
        // In glare mode the first draw subtracts the colour as a brightness threshold; otherwise a
        // zero colour subtracts nothing.
        blur->m_CColor = m_bGlare ? m_CSubtractColor : Color(0.0f, 0.0f, 0.0f, 0.0f);
        blur->m_iDirection = 0;
        blur->SetConstants();
    }

    // The first draw goes into the intermediate target, the next into the
    // scratch target, and so on; each reads what the one before drew.
    RenderTarget* drawn = m_pIntermediate;
    // Each pass draws into the current target, then makes the other target current and binds the
    // one just drawn as the source. For example, with one pass per phase, the input goes into the
    // intermediate target, then the intermediate into the scratch target, and the final draw reads
    // the scratch target. With zero passes the input stays bound and the final draw reads it.
    RenderTarget* next = m_pScratchTarget;
    bool first = true;
    for (int phase = 0; phase < 2; ++phase) {
        // The second phase switches the shader to the other direction; the pass count is the same
        // for both phases.
        if (phase == 1 && blur != nullptr) {
            blur->m_iDirection = 1;
            blur->SetConstants();
        }
        for (unsigned int pass = 0; pass < m_uiPassCount; ++pass) {
            DrawQuad();
            if (first) {
                first = false;
                if (blur != nullptr) {
                    // Only the first pass takes the subtract colour off.
                    blur->m_CColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
                    blur->SetConstants();
                }
            }
            RequireSlot(next);
            next->Set(false);
            BindSource(drawn);
            std::swap(drawn, next);
        }
    }

    // The composed picture goes to the effect's own output target when one is set, otherwise to
    // the target that RestoreRenderTarget selects.
    if (m_pRenderTarget != nullptr) {
        RequireSlot(m_pRenderTarget);
        m_pRenderTarget->Set(false);
    } else {
        RestoreRenderTarget(false);
    }
    core->KWSetVertexShader(nullptr);
    core->KWSetPixelShader(nullptr);
    // Blending and alpha testing are both switched by the same flag; with a reference of 1 and
    // GREATEREQUAL, pixels with alpha 0 are dropped.
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, m_bAlphaBlend);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, m_bAlphaBlend);
    core->SetRenderState(D3DRS_ALPHAREF, 1);
    core->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // The final draw uses the material's blend mode, which is the (ADD, ONE, ONE) that
    // CreateMaterial set unless it was changed.
    const BlendMode blend = m_pMaterial->GetBlendMode();
    core->SetRenderState(D3DRS_BLENDOP, blend.operation);
    core->SetRenderState(D3DRS_SRCBLEND, blend.source);
    core->SetRenderState(D3DRS_DESTBLEND, blend.destination);
    // Four-stage mode left the blurred source on stages 1 to 3 too; clearing them leaves only
    // stage 0 for the final draw.
    if (m_iShaderMode != kEightTaps)
        for (DWORD unused = 1; unused < 4; ++unused) core->SetTexture(unused, nullptr);
    DrawQuad();
}

HWBlur20::HWBlur20(unsigned int width, unsigned int height) : EffectFilePostProcessor(width, height) {
    m_pIntermediate = new RenderTarget(kIntermediateName, width, height, true, false);
}

HWBlur20::~HWBlur20() {
    delete m_pIntermediate;
    m_pIntermediate = nullptr;
}


void HWBlur20::Render(float) {
    fx::FXMaterial* material = GetFXMaterial();
    // Nothing is drawn or changed without passes, a loaded material with an effect, or a quad.
    if (m_iPassCount <= 0 || material == nullptr || !material->IsLoaded() || m_pQuad == nullptr) return;
    ID3DXEffect* effect = material->GetEffect();
    if (effect == nullptr) return;
    RenderTarget* source = ResolveInput();
    material->ApplyParameters();
    ActivateRenderTarget();
    Kabelwurm::Data::CKWArray<fx::Technique>* techniques = material->GetTechniques();
    // Techniques 0 and 1 are the horizontal and vertical passes and 2 the final pass; fewer than
    // three, or any null handle, means nothing is drawn.
    if (techniques->Size() < 3) return;
    D3DXHANDLE handles[3];
    for (unsigned int index = 0; index < 3; ++index) {
        handles[index] = (*techniques)[index].GetHandle();
        if (handles[index] == nullptr) return;
    }
    Core* core = Core::Instance();
    // The first pass reads the resolved input; each later pass reads the target drawn before it.
    BindInputParameters(effect, source);
    core->SetVertexDeclaration(material->GetVertexDeclaration());
    core->SetStreamSource(0, m_pQuad.get(), sizeof(QuadVertex));
    core->SetFVF(kQuadFVF);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->CommitStates();

    // The effect saves no device, shader or sampler state, so whatever its passes set remains
    // after End.
    constexpr DWORD kNoSaving = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;
    RenderTarget* destination = m_pIntermediate;
    RenderTarget* spare = m_pScratchTarget;
    // Horizontal runs before vertical, each only when its bit is in m_iBlurMode; for example, a
    // mode of kVertical (1) runs technique 1 alone.
    for (const int phase : {kHorizontal, kVertical}) {
        if ((m_iBlurMode & phase) == 0) continue;
        effect->SetTechnique(handles[phase == kHorizontal ? 0 : 1]);
        UINT passes = 0;
        effect->Begin(&passes, kNoSaving);
        // The two targets keep alternating across both phases. For example, with two passes in
        // both phases the draws go into intermediate, scratch, intermediate, scratch, and the
        // final pass reads scratch. With one pass and only one phase, the final pass reads the
        // intermediate target.
        for (int pass = 0; pass < m_iPassCount; ++pass) {
            RequireSlot(destination);
            destination->Set(true);
            material->DrawScreenQuadPass(0, Matrix(), "effectfilepostproc");
            // The pass has ended, so there is nothing to commit: the next
            // BeginPass sends the new input with everything else.
            BindInputParameters(effect, destination);
            std::swap(destination, spare);
        }
        effect->End();
    }

    if (m_pRenderTarget != nullptr) {
        RequireSlot(m_pRenderTarget);
        m_pRenderTarget->Set(false);
    } else {
        RestoreRenderTarget(false);
    }
    // Blending for the final pass is set before Begin. Only pass 0 of the final technique is
    // drawn.
    effect->SetTechnique(handles[2]);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, m_bAlphaBlendWithLastPass);
    core->SetRenderState(D3DRS_BLENDOP, static_cast<DWORD>(m_iBlendOperation));
    core->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(m_iSourceBlend));
    core->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(m_iDestinationBlend));
    UINT passes = 0;
    effect->Begin(&passes, kNoSaving);
    material->DrawScreenQuadPass(0, Matrix(), "effectfilepostproc");
    effect->End();
}

}  // namespace vorlak
