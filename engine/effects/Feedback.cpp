/*
 * Keeps a fading trail of past frames. A square scratch target holds the last result, and each
 * frame that result is blended over the input. The input, history included, is then copied into
 * the scratch and drawn over the output's viewport. Each of the four quads has its own vertex
 * buffer, and all of them share one index buffer of two triangles. The plain and zoom quads draw
 * the history faded, the zoom one sampling a rectangle inset by the zoom step. SetAlphaStep and
 * SetZoomStep rewrite those two quads, and Render moves them when the input's size changes.
 */
#include "effects/Feedback.h"

#include <algorithm>
#include <cstring>

#include "core/Core.h"
#include "core/EngineMath.h"
#include "resources/RenderTarget.h"
#include "resources/Texture.h"

namespace vorlak {

namespace {

// Four vertices per quad; the shared index buffer turns them into two triangles.
constexpr UINT kFeedbackQuadBytes = 4 * Feedback::kVertexSize;
constexpr float kSide = static_cast<float>(Feedback::kSize);

// A rectangle from (x0, y0) to (x1, y1) in pixels, shifted by half a pixel
// so that texels land on pixel centres, with the colour and the texture
// rectangle (u0, v0) to (u1, v1); top-left, top-right, bottom-right,
// bottom-left.
void Rectangle(Feedback::Vertex (&out)[4], float x0, float y0, float x1, float y1, DWORD colour, float u0, float v0,
               float u1, float v1) {
    x0 -= 0.5f;
    y0 -= 0.5f;
    x1 -= 0.5f;
    y1 -= 0.5f;
    out[0] = {x0, y0, 0.0f, 1.0f, colour, u0, v0};
    out[1] = {x1, y0, 0.0f, 1.0f, colour, u1, v0};
    out[2] = {x1, y1, 0.0f, 1.0f, colour, u1, v1};
    out[3] = {x0, y1, 0.0f, 1.0f, colour, u0, v1};
}

}  // namespace

// Opaque white with the given alpha in the top byte, values above 1 counting as 1. For example,
// 0.5 × 255 = 127.5 is truncated to 127, giving 0x7FFFFFFF.
DWORD WhiteWithAlpha(float alpha) {
    // A value that is not a number counts as 0.
    const float held = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    const auto byte = static_cast<DWORD>(held * 255.0f);
    return byte << 24 | 0x00FFFFFF;
}

Feedback::Feedback() {
    // Made even without a device; the buffers below are only made with one.
    m_pScratchTarget = new RenderTarget("<FEEDBACK_SCRATCH>", kSize, kSize, false, false);
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;
    for (int quad = 0; quad < kQuads; ++quad) {
        // The two history quads are dynamic because SetAlphaStep and SetZoomStep rewrite them; the
        // others are written only here.
        const DWORD usage = quad == kPlainQuad || quad == kZoomQuad ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY
                                                                    : D3DUSAGE_WRITEONLY;
        IDirect3DVertexBuffer9* buffer = nullptr;
        core->m_hrLastResult =
            core->m_pDevice->CreateVertexBuffer(kFeedbackQuadBytes, usage, kFVF, D3DPOOL_DEFAULT, &buffer, nullptr);
        // A failed creation leaves the handle empty, and WriteQuad, WriteFields and Render skip
        // that quad.
        m_pQuads[quad].reset(SUCCEEDED(core->m_hrLastResult) ? buffer : nullptr);
    }
    const DWORD faded = WhiteWithAlpha(m_fAlphaStep);
    const float z = m_fZoomStep;
    Vertex vertices[4];
    // The scratch quad copies the input, opaque, over the whole square.
    Rectangle(vertices, 0.0f, 0.0f, kSide, kSide, 0xFFFFFFFF, 0.0f, 0.0f, 1.0f, 1.0f);
    WriteQuad(kScratchQuad, vertices, 0);
    Rectangle(vertices, 0.0f, 0.0f, kSide, kSide, faded, 0.0f, 0.0f, 1.0f, 1.0f);
    WriteQuad(kPlainQuad, vertices, 0);
    // Before the first frame sets a viewport, the back buffer is it.
    const bool viewport = core->m_uiViewportWidth > 0 && core->m_uiViewportHeight > 0;
    const auto x = viewport ? static_cast<float>(core->m_uiViewportX) : 0.0f;
    const auto y = viewport ? static_cast<float>(core->m_uiViewportY) : 0.0f;
    const auto width = static_cast<float>(viewport ? core->m_uiViewportWidth : core->m_uiBackBufferWidth);
    const auto height = static_cast<float>(viewport ? core->m_uiViewportHeight : core->m_uiBackBufferHeight);
    Rectangle(vertices, x, y, x + width, y + height, 0xFFFFFFFF, 0.0f, 0.0f, 1.0f, 1.0f);
    WriteQuad(kViewportQuad, vertices, 0);
    // The zoom quad with step 0.05 samples 0.05 to 0.95, so the history is drawn about 1.11 times
    // larger each frame and older frames spread out from the centre.
    Rectangle(vertices, 0.0f, 0.0f, kSide, kSide, faded, z, z, 1.0f - z, 1.0f - z);
    WriteQuad(kZoomQuad, vertices, 0);

    IDirect3DIndexBuffer9* indices = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateIndexBuffer(6 * sizeof(uint16_t), D3DUSAGE_WRITEONLY,
                                                              D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr);
    m_pIndices.reset(SUCCEEDED(core->m_hrLastResult) ? indices : nullptr);
    void* data = nullptr;
    if (m_pIndices && SUCCEEDED(m_pIndices->Lock(0, 0, &data, 0)) && data != nullptr) {
        // Top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left, in the
        // corner order that Rectangle writes.
        const uint16_t order[6] = {0, 1, 2, 2, 3, 0};
        std::memcpy(data, order, sizeof order);
        m_pIndices->Unlock();
    }
}

Feedback::~Feedback() {
    Core* core = Core::Instance();
    if (m_pIndices) {
        // Core's cached index-buffer pointers are cleared, so Core holds none to the buffer
        // released below.
        if (core->m_pAppliedIndices == m_pIndices.get()) core->m_pAppliedIndices = nullptr;
        if (core->m_pCurrentIndices == m_pIndices.get()) core->m_pCurrentIndices = nullptr;
        m_pIndices.reset();
    }
    delete m_pScratchTarget;
    m_pScratchTarget = nullptr;
}

void Feedback::WriteQuad(Quad quad, const Vertex (&vertices)[4], DWORD lockFlags) {
    // With no buffer, nothing is written and m_hrLastResult keeps its earlier value.
    if (!m_pQuads[quad]) return;
    void* data = nullptr;
    Core* core = Core::Instance();
    core->m_hrLastResult = m_pQuads[quad]->Lock(0, kFeedbackQuadBytes, &data, lockFlags);
    if (FAILED(core->m_hrLastResult) || data == nullptr) return;
    std::memcpy(data, vertices, kFeedbackQuadBytes);
    m_pQuads[quad]->Unlock();
}

void Feedback::SetAlphaStep(float alpha, bool zoomEnabled) {
    m_fAlphaStep = alpha;
    const float z = m_fZoomStep;
    // The quad is placed at the input size that Render last saw, as PlaceHistoryQuad places it.
    const auto width = static_cast<float>(m_uiHistoryWidth), height = static_cast<float>(m_uiHistoryHeight);
    Vertex vertices[4];
    // Only the quad of the given mode is rewritten; the other keeps its earlier alpha, and
    // m_bZoomEnabled is not changed here.
    if (zoomEnabled) {
        Rectangle(vertices, 0.0f, 0.0f, width, height, WhiteWithAlpha(alpha), z, z, 1.0f - z, 1.0f - z);
        WriteQuad(kZoomQuad, vertices, D3DLOCK_NOOVERWRITE);
    } else {
        Rectangle(vertices, 0.0f, 0.0f, width, height, WhiteWithAlpha(alpha), 0.0f, 0.0f, 1.0f, 1.0f);
        WriteQuad(kPlainQuad, vertices, D3DLOCK_NOOVERWRITE);
    }
}

void Feedback::SetZoomStep(float zoom) {
    m_fZoomStep = zoom;
    // The zoom quad keeps its corners and the colour it was last given.
    Vertex vertices[4];
    // The colour 0 never reaches the buffer, because WriteFields copies only u and v.
    Rectangle(vertices, 0.0f, 0.0f, kSide, kSide, 0, zoom, zoom, 1.0f - zoom, 1.0f - zoom);
    WriteFields(kZoomQuad, vertices, &Vertex::u, &Vertex::v);
}

void Feedback::WriteFields(Quad quad, const Vertex (&vertices)[4], float Vertex::*first, float Vertex::*second) {
    if (!m_pQuads[quad]) return;
    void* data = nullptr;
    Core* core = Core::Instance();
    // NOOVERWRITE locks the existing contents, so the fields not copied below keep their values.
    core->m_hrLastResult = m_pQuads[quad]->Lock(0, kFeedbackQuadBytes, &data, D3DLOCK_NOOVERWRITE);
    if (FAILED(core->m_hrLastResult) || data == nullptr) return;
    auto* written = static_cast<Vertex*>(data);
    for (int corner = 0; corner < 4; ++corner) {
        written[corner].*first = vertices[corner].*first;
        written[corner].*second = vertices[corner].*second;
    }
    m_pQuads[quad]->Unlock();
}

void Feedback::PlaceHistoryQuad(Quad quad, float width, float height) {
    Vertex corners[4];
    // Only the positions are taken; the zero colour and texture coordinates of this rectangle are
    // ignored.
    Rectangle(corners, 0.0f, 0.0f, width, height, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    WriteFields(quad, corners, &Vertex::x, &Vertex::y);
}

bool Feedback::BindTexture(RenderTarget* target) {
    ITexture* texture = target != nullptr && target->GetSlot() >= 0 ? target->GetTexture() : nullptr;
    // False for a null target, a target without a slot, or a texture without a D3D texture; stage
    // 0 then keeps the texture it had.
    if (texture == nullptr || texture->GetD3DTexture() == nullptr) return false;
    Core::Instance()->SetTexture(0, texture->GetD3DTexture());
    return true;
}

void Feedback::Draw() {
    Core* core = Core::Instance();
    // Two indexed triangles over four vertices, using the stream source and index buffer already
    // set.
    core->m_hrLastResult = core->DrawIndexedTriangleList(0, 4, 0, 2, 0);
}

void Feedback::Render(float) {
    if (m_pInput == nullptr) return;
    // The history is blended only when the input is the same as on the previous call, so the first
    // frame or a new input starts the trail again.
    const bool sameInput = m_pInput == m_pLastInput;
    // Updated before the device check, so a call without a device still counts as the previous
    // input.
    m_pLastInput = m_pInput;
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;

    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    core->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    core->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    core->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    core->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    core->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // The history's opacity is the vertex alpha times itself.
    core->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    core->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    core->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    core->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The diffuse colour is white, so the drawn colour is the texture's.
    core->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    core->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    core->KWSetVertexShader(nullptr);
    core->KWSetPixelShader(nullptr);
    core->SetWorldTransform(Matrix());

    // Worked example: an alpha step of 0.9 writes 229, about 0.898; squared, the history keeps
    // about 0.81 of the picture and the input about 0.19 each frame.
    const Quad history = m_bZoomEnabled ? kZoomQuad : kPlainQuad;
    core->SetStreamSource(0, m_pQuads[history].get(), kVertexSize);
    core->SetFVF(kFVF);
    core->SetIndices(m_pIndices.get());
    const bool drawable = m_pIndices && m_pInput->GetSlot() >= 0;

    // The previous result over the input: the history quads cover it.
    if (m_pInput->GetWidth() != m_uiHistoryWidth || m_pInput->GetHeight() != m_uiHistoryHeight) {
        m_uiHistoryWidth = m_pInput->GetWidth();
        m_uiHistoryHeight = m_pInput->GetHeight();
        for (const Quad quad : {kPlainQuad, kZoomQuad})
            PlaceHistoryQuad(quad, static_cast<float>(m_uiHistoryWidth), static_cast<float>(m_uiHistoryHeight));
    }
    if (sameInput && drawable && m_pQuads[history] && BindTexture(m_pScratchTarget)) {
        // Drawn into the input itself, so the copies below take the combined picture.
        m_pInput->Set(false);
        Draw();
    }

    // Blending is off and the alpha comes from the texture alone, so the copies below replace what
    // they cover.
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    core->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    core->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    core->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);

    // The combined picture becomes the next frame's history, and fills the
    // output's viewport.
    if (drawable && BindTexture(m_pInput)) {
        // The combined input is scaled into the scratch square, where it becomes the next frame's
        // history.
        if (m_pQuads[kScratchQuad] && m_pScratchTarget->GetSlot() >= 0) {
            m_pScratchTarget->Set(true);
            core->SetStreamSource(0, m_pQuads[kScratchQuad].get(), kVertexSize);
            Draw();
        }
        core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // Back to the output, where the viewport quad written at construction receives the same
        // input texture.
        ActivateRenderTarget();
        if (m_pQuads[kViewportQuad]) {
            core->SetStreamSource(0, m_pQuads[kViewportQuad].get(), kVertexSize);
            Draw();
        }
    }
    core->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

}  // namespace vorlak
