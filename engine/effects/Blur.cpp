/*
 * Draws the blur as a stack of screen quads held in one dynamic vertex buffer sized for 200
 * copies. LayOut writes every copy's position with a full texture rectangle and uploads all of
 * them. PrepareSamples then rewrites the colours and texture rectangles of the copies a pass count
 * asks for, and uploads only those whole copies. Render binds the input's texture and draws the
 * copies with the material's pass 5. It draws them in one call, or, for the reflexive type, one at
 * a time, copying the output back into the input's level-0 surface between draws.
 */
#include "effects/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;

namespace {

// Bytes of the whole vertex buffer, 200 quads of six vertices each; LayOut creates and fills this
// much.
constexpr UINT kArrayBytes = Blur::kMaxPasses * Blur::kQuadBytes;

// The number of whole copies of a pass count held to 0 to 200 (a count
// that is not a number gives none).
int WholePasses(float passes) {
    // Negative, zero and NaN counts all fail this test; 10.7 gives 10 and 350 gives 200.
    if (!(passes > 0.0f)) return 0;
    return static_cast<int>(std::min(passes, static_cast<float>(Blur::kMaxPasses)));
}

}  // namespace

Blur::Blur() {
    // Sized once for the most copies, so LayOut and PrepareSamples can index any quad up to 199
    // without growing the vector.
    m_CVertices.resize(static_cast<size_t>(kMaxPasses) * kVerticesPerQuad);
    const Core* core = Core::Instance();
    // m_bPrepared is still false here, so the quads stay opaque white with full texture rectangles
    // until SetupSamples runs.
    LayOut(static_cast<float>(core->m_uiViewportX), static_cast<float>(core->m_uiViewportY),
           static_cast<float>(core->m_uiViewportWidth), static_cast<float>(core->m_uiViewportHeight));
    m_pOwnMaterial = new Material("<LOCAL_BLUR_MATERIAL>");
    auto* stage = new ShaderStage();
    // One layer without a texture name: the input is bound at each draw.
    stage->SetTexture(0, "");
    // The colour is the texture's, since SELECTARG2 picks the second argument. The alpha is the
    // texture's alpha times the vertex alpha that PrepareSamples fades.
    stage->SetColorOperation(0, {D3DTOP_SELECTARG2, D3DTA_CURRENT, D3DTA_TEXTURE, 0});
    stage->SetAlphaOperation({D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0});
    m_pOwnMaterial->SetPass(kMaterialPass, stage);
    m_pOwnMaterial->SetTransparent(true);
    // The blend factors are read only here; changing the two fields afterwards does not reach the
    // material.
    m_pOwnMaterial->SetBlendMode({D3DBLENDOP_ADD, static_cast<D3DBLEND>(m_dwSourceBlend),
                                  static_cast<D3DBLEND>(m_dwDestinationBlend)});
    m_pMaterial = m_pOwnMaterial;
}

Blur::~Blur() {
    // Only the own material is deleted; one passed to SetMaterial is left to whoever gave it.
    delete m_pOwnMaterial;
    m_pOwnMaterial = nullptr;
    m_pMaterial = nullptr;
}

void Blur::SetMaterial(Material* material) { m_pMaterial = material; }

void Blur::SetInput(RenderTarget* input) {
    IEffect::SetInput(input);
    // Cleared first, so an input without a slot or a flat texture keeps no surface from the
    // previous input; the reflexive type then copies nothing back.
    m_pInputSurface.reset();
    if (input == nullptr || input->GetSlot() < 0) return;
    ITexture* texture = input->GetTexture();
    auto* flat = texture != nullptr ? dynamic_cast<IDirect3DTexture9*>(texture->GetD3DTexture()) : nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (flat != nullptr && SUCCEEDED(flat->GetSurfaceLevel(0, &surface))) m_pInputSurface.reset(surface);
}

RenderTarget* Blur::SetRenderTarget(RenderTarget* target) {
    m_pRenderTarget = target;
    // A null target keeps the previous layout; otherwise the quads cover the whole target from its
    // origin.
    if (target != nullptr)
        LayOut(0.0f, 0.0f, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()));
    return target;
}

void Blur::LayOut(float x, float y, float width, float height) {
    // Released before anything else, so with no device or a failed creation the blur has no
    // buffer, and Upload and Render draw nothing.
    m_pVertexBuffer.reset();
    // Half-pixel shift so texels land on pixel centres: x 0 with width 640 gives corners at -0.5
    // and 639.5.
    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + width - 0.5f, y1 = y + height - 0.5f;
    // Depth is neither tested nor written while the copies draw; every
    // copy lies at depth 0, since one outside 0 to 1 would be clipped away.
    for (int k = 0; k < kMaxPasses; ++k) {
        const float z = 0.0f;
        const Vertex tl{x0, y0, z, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
        const Vertex tr{x1, y0, z, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f};
        const Vertex br{x1, y1, z, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f};
        const Vertex bl{x0, y1, z, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f};
        const Vertex quad[kVerticesPerQuad] = {tl, tr, br, tl, br, bl};
        std::copy(std::begin(quad), std::end(quad), m_CVertices.begin() + k * kVerticesPerQuad);
    }
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;
    IDirect3DVertexBuffer9* buffer = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(kArrayBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                               kFVF, D3DPOOL_DEFAULT, &buffer, nullptr);
    if (FAILED(core->m_hrLastResult) || buffer == nullptr) return;
    m_pVertexBuffer.reset(buffer);
    void* data = nullptr;
    if (FAILED(m_pVertexBuffer->Lock(0, kArrayBytes, &data, D3DLOCK_DISCARD)) || data == nullptr)
        throw CKWException("[vorlak][effects][blur]: Couldn't lock vertex buffer.");
    // All 200 quads go up opaque with full rectangles; the preparation below then overwrites the
    // first ones.
    std::memcpy(data, m_CVertices.data(), kArrayBytes);
    m_pVertexBuffer->Unlock();
    // A new layout keeps the copies the blur was last set up with.
    if (m_bPrepared) PrepareSamples(m_iType, m_fPasses, m_fStep);
}

void Blur::SetupSamples(int type, float passes, float step) {
    m_bPrepared = true;
    PrepareSamples(type, passes, step);
}

void Blur::PrepareSamples(int type, float passes, float step) {
    // The clamp comes before d is computed, so a count above 200 fades over 200 copies.
    if (passes > static_cast<float>(kMaxPasses)) passes = static_cast<float>(kMaxPasses);
    // The fade per copy: 4 passes give d = 63.75 and alphas 255, 191, 127 and 63. Zero or negative
    // passes give an infinite or negative d, but the loop below then does not run.
    const float d = 255.0f / passes;
    m_iType = type;
    if (type >= kRadial && type <= kReflexiveRadial) {
        float alpha = 255.0f;
        // A fractional count prepares one copy more than is uploaded: 4.5 passes fill quads 0 to
        // 4, and WholePasses uploads four of them.
        for (int k = 0; static_cast<float>(k) < passes && k < kMaxPasses; ++k) {
            const DWORD colour = static_cast<DWORD>(std::clamp(alpha, 0.0f, 255.0f)) << 24 | 0x00FFFFFF;
            alpha -= d;
            const float lo = static_cast<float>(k) * step;
            const float hi = 1.0f - static_cast<float>(k) * step;
            // Horizontal shrinks only u and vertical only v; both radial types shrink both. With
            // step 0.01, copy 2 samples 0.02 to 0.98.
            const bool shrinkU = type != kVertical;
            const bool shrinkV = type != kHorizontal;
            const float u0 = shrinkU ? lo : 0.0f, u1 = shrinkU ? hi : 1.0f;
            const float v0 = shrinkV ? lo : 0.0f, v1 = shrinkV ? hi : 1.0f;
            Vertex* quad = &m_CVertices[static_cast<size_t>(k) * kVerticesPerQuad];
            // Top-left, top-right, bottom-right, top-left, bottom-right,
            // bottom-left.
            const float us[kVerticesPerQuad] = {u0, u1, u1, u0, u1, u0};
            const float vs[kVerticesPerQuad] = {v0, v0, v1, v0, v1, v1};
            for (int corner = 0; corner < kVerticesPerQuad; ++corner) {
                quad[corner].colour = colour;
                quad[corner].u = us[corner];
                quad[corner].v = vs[corner];
            }
        }
    }
    // Only whole copies are uploaded; the rest of the buffer is not written here.
    Upload(static_cast<UINT>(WholePasses(passes)) * kQuadBytes);
    m_fPasses = passes;
    m_fStep = step;
}

void Blur::Upload(UINT bytes) {
    if (!m_pVertexBuffer || bytes == 0) return;
    void* data = nullptr;
    Core* core = Core::Instance();
    core->m_hrLastResult = m_pVertexBuffer->Lock(0, bytes, &data, D3DLOCK_DISCARD);
    if (FAILED(core->m_hrLastResult) || data == nullptr) return;
    std::memcpy(data, m_CVertices.data(), bytes);
    m_pVertexBuffer->Unlock();
}

void Blur::DrawQuads(UINT first, UINT count) {
    Core* core = Core::Instance();
    core->CommitStates();
    core->m_hrLastResult =
        core->m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, first * kVerticesPerQuad, 2 * count);
}

void Blur::Render(float) {
    if (m_pInput == nullptr) throw CKWException("No input set for blur.");
    // A NaN or non-positive count draws nothing and changes no state.
    if (!(m_fPasses > 0.0f)) return;
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHAREF, 1);
    core->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    core->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

    ActivateRenderTarget();
    if (m_pMaterial != nullptr) {
        m_pMaterial->Apply();
        if (ShaderStage* stage = m_pMaterial->GetPass(kMaterialPass)) {
            stage->ApplyTextures();
            stage->ApplyStageStates();
            stage->ApplyShaders();
        }
    }
    core->SetFVF(kFVF);
    core->SetStreamSource(0, m_pVertexBuffer.get(), kVertexSize);
    // An input without a slot gives no texture, so nothing is drawn, though the states set above
    // remain.
    ITexture* input = m_pInput->GetSlot() >= 0 ? m_pInput->GetTexture() : nullptr;
    const int count = WholePasses(m_fPasses);
    if (input != nullptr && input->GetD3DTexture() != nullptr && m_pVertexBuffer && count > 0) {
        core->SetTexture(0, input->GetD3DTexture());
        if (m_iType != kReflexiveRadial) {
            // One call; each copy blends over the ones before it with its own fading alpha.
            DrawQuads(0, static_cast<UINT>(count));
        } else {
            // Each copy is drawn over the picture the copies before made.
            IDirect3DSurface9* output = nullptr;
            if (m_pRenderTarget != nullptr) {
                ITexture* texture = m_pRenderTarget->GetSlot() >= 0 ? m_pRenderTarget->GetTexture() : nullptr;
                auto* flat = texture != nullptr ? dynamic_cast<IDirect3DTexture9*>(texture->GetD3DTexture()) : nullptr;
                if (flat != nullptr) flat->GetSurfaceLevel(0, &output);
            } else {
                core->m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &output);
            }
            ComHolder<IDirect3DSurface9> held(output);
            ActivateRenderTarget();
            int quad = 0;
            // All copies but the last. With 4 passes, quads 0 to 2 are drawn here, each copied
            // back into the input so the next copy samples the blended picture.
            for (; static_cast<float>(quad) < m_fPasses - 1.0f && quad < count; ++quad) {
                DrawQuads(static_cast<UINT>(quad), 1);
                if (output != nullptr && m_pInputSurface) core->StretchRect(output, nullptr, m_pInputSurface.get());
            }
            // The target is set again before the last copy, which is not copied back.
            if (m_pRenderTarget != nullptr) m_pRenderTarget->Set(false);
            else RestoreRenderTarget(false);
            // With 4 passes the last copy is quad 3; with 1 pass the loop is skipped and quad 0 is
            // drawn.
            DrawQuads(static_cast<UINT>(std::min(std::max(static_cast<int>(m_fPasses - 1.0f), 0), count - 1)), 1);
        }
    }
    core->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
}

}  // namespace vorlak
