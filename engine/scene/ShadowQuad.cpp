/*
 * Keeps a four-vertex quad the size of the back buffer and draws it so its colour darkens every
 * pixel whose stencil value is not 0. WriteVertices creates the buffer on first use and refills it
 * with the current back-buffer size and colour. SetColor refills it once it exists, and Render
 * refills it whenever the back buffer's size differs from the last write. Render then sets the
 * transforms, blend, stencil and texture-stage states the quad relies on before drawing.
 */
#include "scene/ShadowQuad.h"

#include <cstring>

#include "Data/Color.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"

namespace vorlak {

namespace {

// Position then packed diffuse colour, matching kVertexFormat; the assertion holds it at
// kVertexSize bytes.
struct QuadVertex {
    float x, y, z;
    D3DCOLOR colour;
};
static_assert(sizeof(QuadVertex) == ShadowQuad::kVertexSize);

}  // namespace

ShadowQuad::~ShadowQuad() {
    if (m_pVertexBuffer == nullptr) return;
    Core::Instance()->ForgetBuffer(m_pVertexBuffer);
    m_pVertexBuffer->Release();
}

void ShadowQuad::SetColor(const Color& colour) {
    m_fColor[0] = colour.r;
    m_fColor[1] = colour.g;
    m_fColor[2] = colour.b;
    m_fColor[3] = colour.a;
    // Without a buffer, the colour is only stored; the first Render writes it.
    if (m_pVertexBuffer != nullptr) WriteVertices();
}

bool ShadowQuad::WriteVertices() {
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return false;
    if (m_pVertexBuffer == nullptr) {
        core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(4 * kVertexSize, D3DUSAGE_WRITEONLY, kVertexFormat,
                                                                   D3DPOOL_MANAGED, &m_pVertexBuffer, nullptr);
        if (FAILED(core->m_hrLastResult)) {
            // Left null so the next Render tries again.
            m_pVertexBuffer = nullptr;
            return false;
        }
    }
    // Stored so Render can tell when the back buffer's size has changed.
    m_uiWidth = core->m_uiBackBufferWidth;
    m_uiHeight = core->m_uiBackBufferHeight;
    // The quad is centred on the origin; a 1280 × 720 back buffer puts its corners at ±640, ±360.
    const float w = static_cast<float>(m_uiWidth) / 2.0f;
    const float h = static_cast<float>(m_uiHeight) / 2.0f;
    const D3DCOLOR packed = Color(m_fColor[0], m_fColor[1], m_fColor[2], m_fColor[3]).Pack();
    // Top-left, top-right, bottom-left, bottom-right: the order a two-triangle strip needs.
    const QuadVertex corners[4] = {{-w, h, 0.0f, packed}, {w, h, 0.0f, packed}, {-w, -h, 0.0f, packed},
                                   {w, -h, 0.0f, packed}};
    void* data = nullptr;
    core->m_hrLastResult = m_pVertexBuffer->Lock(0, sizeof corners, &data, 0);
    if (FAILED(core->m_hrLastResult)) return false;
    std::memcpy(data, corners, sizeof corners);
    m_pVertexBuffer->Unlock();
    return true;
}

void ShadowQuad::Render() {
    Core* core = Core::Instance();
    const bool sized = m_uiWidth == core->m_uiBackBufferWidth && m_uiHeight == core->m_uiBackBufferHeight;
    // Nothing is drawn when the vertices cannot be written.
    if ((m_pVertexBuffer == nullptr || !sized) && !WriteVertices()) return;
    const Matrix identity;
    Matrix projection;
    // Scales x by 2 / width and y by 2 / height, so 640 on a 1280-wide buffer lands on 1, the edge
    // of the target.
    projection.m[0][0] = 2.0f / static_cast<float>(m_uiWidth);
    projection.m[1][1] = 2.0f / static_cast<float>(m_uiHeight);
    core->SetWorldTransform(identity);
    core->SetViewTransform(identity);
    core->SetProjectionTransform(projection);
    core->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    core->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    core->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    core->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    core->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Passes only where the stencil value is not 0, and every stencil operation keeps the value,
    // so the quad leaves the marks unchanged.
    core->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    core->SetRenderState(D3DRS_STENCILREF, 0);
    core->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // For example, an opacity of 0.4 puts 102 in the factor's top byte. Alpha comes from this
    // factor and colour from the vertices.
    const auto alpha = static_cast<DWORD>(m_fOpacity * 255.0f);
    core->SetRenderState(D3DRS_TEXTUREFACTOR, alpha << 24 | 0xFFFFFF);
    core->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    core->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    core->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    core->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Stages a material left on must not change the quad's colour.
    core->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    core->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
    // The strip's first triangle winds clockwise on screen, so culling counter-clockwise faces
    // keeps it.
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    core->SetStreamSource(0, m_pVertexBuffer, kVertexSize);
    core->KWSetVertexShader(nullptr);
    core->KWSetPixelShader(nullptr);
    core->SetFVF(kVertexFormat);
    core->CommitStates();
    // Two triangles from the four strip vertices.
    core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

}  // namespace vorlak
