/*
 * Distorts the input render target's picture by drawing it over an n × n grid of screen-space
 * vertices whose texture coordinates are recomputed every frame. CreateGrid lays out positions,
 * coordinates and two triangles per cell in CPU arrays, then copies them into a dynamic vertex
 * buffer and an index buffer. ReleaseGrid drops all of these, and SetDimension and SetRenderTarget
 * rebuild by calling the two in that order. Render calls UpdateTexCoords, which overwrites only u
 * and v and rewrites the vertex buffer. Render then sets blend, sampler and depth states and draws
 * the indexed list. UpdateTexCoords measures against the grid and cell sizes that CreateGrid
 * stores.
 */
#include "effects/Plasma.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "resources/RenderTarget.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

namespace {

// The float pi the sine type works with.
constexpr float kPi = 3.1415927f;

}  // namespace

// The default dimension of 11 gives 121 vertices and 600 indices.
Plasma::Plasma() { CreateGrid(GetRenderTarget(), m_iDimension); }

Plasma::~Plasma() { ReleaseGrid(); }

void Plasma::SetDimension(int n) {
    // The clamp is also applied here, not only in CreateGrid, so GetDimension reports the size
    // actually built: 1 becomes 3, and 200 becomes 91.
    m_iDimension = std::clamp(n, kMinDimension, kMaxDimension);
    ReleaseGrid();
    CreateGrid(GetRenderTarget(), m_iDimension);
}

RenderTarget* Plasma::SetRenderTarget(RenderTarget* target) {
    IEffect::SetRenderTarget(target);
    // The grid is rebuilt on every call, even when the target has not changed.
    ReleaseGrid();
    CreateGrid(target, m_iDimension);
    return target;
}

void Plasma::ReleaseGrid() {
    Core* core = Core::Instance();
    // The Core must neither send a released buffer again nor take a new one
    // at the same address for the one it has bound.
    if (m_pGridIndices != nullptr) {
        if (core->m_pAppliedIndices == m_pGridIndices.get()) core->m_pAppliedIndices = nullptr;
        if (core->m_pCurrentIndices == m_pGridIndices.get()) core->m_pCurrentIndices = nullptr;
    }
    // The Core's pointers are cleared before reset, while m_pGridIndices still names the buffer
    // being dropped.
    m_pGridIndices.reset();
    m_pVertexBuffer.reset();
    m_CVertices.clear();
    m_CIndices.clear();
}

void Plasma::CreateGrid(RenderTarget* target, int n) {
    n = std::clamp(n, kMinDimension, kMaxDimension);
    Core* core = Core::Instance();
    // At most 91 × 91 = 8281 vertices, so every index fits the 16-bit index format.
    m_uiGridVertexCount = static_cast<uint32_t>(n * n);
    const int width = static_cast<int>(target != nullptr ? target->GetWidth() : core->m_uiBackBufferWidth);
    const int height = static_cast<int>(target != nullptr ? target->GetHeight() : core->m_uiBackBufferHeight);
    m_iGridWidth = width;
    m_iGridHeight = height;
    // These integer cell sizes are what UpdateTexCoords uses. With 800 pixels and n = 11 each cell
    // is 80; with 801 pixels it stays 80, while the float layout below uses 80.1.
    m_iCellWidth = width / (n - 1);
    m_iCellHeight = height / (n - 1);

    const float cellWidth = static_cast<float>(width) / static_cast<float>(n - 1);
    const float cellHeight = static_cast<float>(height) / static_cast<float>(n - 1);
    // Coordinates step by 1/n, so with n = 11 they run from 0 to 10/11 until UpdateTexCoords
    // replaces them.
    const float step = 1.0f / static_cast<float>(n);
    m_CVertices.resize(m_uiGridVertexCount);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m_CVertices[static_cast<size_t>(i * n + j)] = {static_cast<float>(j) * cellWidth,
                                                           static_cast<float>(i) * cellHeight,
                                                           0.0f,
                                                           1.0f,
                                                           0xFFFFFFFF,
                                                           static_cast<float>(j) * step,
                                                           static_cast<float>(i) * step};

    // There are 6 (n − 1)² indices, three for each of two triangles in each of the (n − 1)² cells:
    // 600 for n = 11.
    m_iIndexCount = (6 * n - 6) * (n - 1);
    m_CIndices.clear();
    m_CIndices.reserve(static_cast<size_t>(m_iIndexCount));
    for (int r = 0; r < n - 1; ++r)
        for (int c = 0; c < n - 1; ++c) {
            const auto k = static_cast<uint16_t>(r * n + c);
            const auto row = static_cast<uint16_t>(n);
            // For the cell whose top-left vertex is k, the triangles are k, k+1, k+n+1 and k,
            // k+n+1, k+n, which share the cell's diagonal.
            for (uint16_t index : {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + row + 1), k,
                                   static_cast<uint16_t>(k + row + 1), static_cast<uint16_t>(k + row)})
                m_CIndices.push_back(index);
        }

    // Without a device only the CPU arrays exist; Render then finds no buffers and draws nothing.
    if (core->m_pDevice == nullptr) return;
    const UINT vertexBytes = m_uiGridVertexCount * kVertexSize;
    IDirect3DVertexBuffer9* vertices = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kFVF,
                                                               D3DPOOL_DEFAULT, &vertices, nullptr);
    // A failed creation leaves the holder empty and the result in the Core; a buffer that cannot
    // be locked throws instead.
    m_pVertexBuffer.reset(vertices);
    if (m_pVertexBuffer) {
        void* data = nullptr;
        if (FAILED(m_pVertexBuffer->Lock(0, vertexBytes, &data, 0)) || data == nullptr)
            throw Kabelwurm::Data::CKWException("Could not lock vertex buffer (CreateGrid(..))");
        std::memcpy(data, m_CVertices.data(), vertexBytes);
        m_pVertexBuffer->Unlock();
    }

    const auto indexBytes = static_cast<UINT>(m_CIndices.size() * sizeof(uint16_t));
    IDirect3DIndexBuffer9* indices = nullptr;
    // This creation's result is not recorded in the Core; only whether a buffer came back counts.
    core->m_pDevice->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices,
                                       nullptr);
    m_pGridIndices.reset(indices);
    if (m_pGridIndices) {
        void* data = nullptr;
        if (FAILED(m_pGridIndices->Lock(0, indexBytes, &data, 0)) || data == nullptr)
            throw Kabelwurm::Data::CKWException("Could not lock index buffer (CreateGrid(..))");
        std::memcpy(data, m_CIndices.data(), indexBytes);
        m_pGridIndices->Unlock();
    }
}

void Plasma::UpdateTexCoords(float t) {
    // The type is checked against the enum's range before anything is computed, so an unknown type
    // leaves both the coordinates and the buffer untouched.
    if (m_iType < kDefault || m_iType > kWater || m_CVertices.empty()) return;
    const int width = m_iGridWidth;
    const int height = m_iGridHeight;
    // A zero size would make the reciprocals below infinite.
    if (width == 0 || height == 0) return;
    const int hw = width / 2;
    const int hh = height / 2;
    const float iw = 1.0f / static_cast<float>(width);
    const float ih = 1.0f / static_cast<float>(height);
    const float fhw = static_cast<float>(hw);
    const float fhh = static_cast<float>(hh);
    const float a = m_fAmplitude;
    const float f = m_fFrequency;
    const float p = m_fPhase;
    // The dimension is taken back from the vertex count: 121 vertices give n = 11.
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(m_CVertices.size()))));
    const int cw = m_iCellWidth;
    const int ch = m_iCellHeight;
    // The spirals, the fish eye and the water place a point at radius rr
    // and angle alpha about the centre; the half height goes to u and the
    // half width to v, which the pictures made with them show.
    auto polar = [&](float rr, float alpha, Vertex& vertex) {
        vertex.u = (std::trunc(rr * std::sin(alpha)) + fhh) * iw;
        vertex.v = (fhw + std::trunc(rr * std::cos(alpha))) * ih;
    };

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            Vertex& vertex = m_CVertices[static_cast<size_t>(i * n + j)];
            // These are offsets from the centre in whole integer cells. With 800 × 600 and n = 11
            // the cells are 80 × 60, and vertex (0, 0) sits at x0 = -400, y0 = -300.
            const int y0 = i * ch - hh;
            const int x0 = j * cw - hw;
            const auto fx = static_cast<float>(x0);
            const auto fy = static_cast<float>(y0);
            const float r = std::sqrt(fx * fx + fy * fy);
            // With atan2(fx, fy), r·sin θ = x0 and r·cos θ = y0, so polar(r, θ) alone would return
            // each vertex's own offset.
            const float theta = std::atan2(fx, fy);
            const auto row = static_cast<float>(i * ch);
            const auto column = static_cast<float>(j * cw);
            switch (m_iType) {
                case kDefault:
                    // Each vertex moves by a whole number of pixels (trunc), in a wave over its
                    // pixel row and column; with a = 5 the shift lies between -5 and 5 pixels.
                    vertex.u = (column + std::trunc(a * std::cos(row + f * t + p))) * iw;
                    vertex.v = (row + std::trunc(a * std::cos(column + f * t + p))) * ih;
                    break;
                case kTwirl: {
                    float angle = a * std::sin(f * t + p);
                    // Inside half the width the angle grows as r shrinks: at r = 100 with a half
                    // width of 400 it is four times larger. The centre itself keeps the plain
                    // angle.
                    if (fhw > r && r != 0.0f) angle = (fhw / r) * angle;
                    vertex.u = (fhw + std::trunc(fx * std::cos(angle) - fy * std::sin(angle))) * iw;
                    vertex.v = (std::trunc(fy * std::cos(angle) + fx * std::sin(angle)) + fhh) * ih;
                    break;
                }
                case kSpiral:
                    // The twist grows with distance, adding a · r radians, while f · t turns the
                    // whole picture over time.
                    polar(r, f * t + (theta + a * r), vertex);
                    break;
                case kLituusSpiral:
                    // At the centre the term would divide by zero; it is
                    // left out, which puts the vertex at the centre.
                    polar(r, f * t + (r != 0.0f ? theta + a * a / (r * r) : theta), vertex);
                    break;
                case kSine:
                    vertex.u = static_cast<float>(j) / static_cast<float>(n);
                    // Coordinates are set directly here: u is the column fraction j / n, and v
                    // gets a sine wave of amplitude a in texture units.
                    vertex.v = a * std::sin(vertex.u * f * 2.0f * kPi) + row * iw;
                    break;
                case kFishEye:
                    // A point at distance r samples at r² / (radius · width). With width 800 and
                    // radius 0.5, r = 200 samples at 100, which spreads the middle of the picture.
                    polar(r * r / (m_fRadius * static_cast<float>(width)), theta, vertex);
                    break;
                case kWater: {
                    const float q = r * f;
                    // The ripple scale is a · cos(p + q) / q, which fades with distance; at the
                    // centre q is 0, and a is used instead of dividing by zero.
                    const float s = q == 0.0f ? a : std::cos(p + q) * a / q;
                    polar(s * r, theta, vertex);
                    break;
                }
                default:
                    break;
            }
        }
    // DISCARD lets the driver return new memory for the whole buffer instead of waiting on the
    // copy still in use.
    WriteVertices(D3DLOCK_DISCARD);
}

void Plasma::WriteVertices(DWORD lockFlags) {
    if (!m_pVertexBuffer) return;
    const auto bytes = static_cast<UINT>(m_CVertices.size() * kVertexSize);
    void* data = nullptr;
    Core* core = Core::Instance();
    core->m_hrLastResult = m_pVertexBuffer->Lock(0, bytes, &data, lockFlags);
    // A failed lock keeps the previous coordinates in the buffer, and its result stays in the
    // Core.
    if (FAILED(core->m_hrLastResult) || data == nullptr) return;
    std::memcpy(data, m_CVertices.data(), bytes);
    m_pVertexBuffer->Unlock();
}

void Plasma::Render(float time) {
    if (m_pInput == nullptr) return;
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;
    UpdateTexCoords(time);
    // The blend operation and factors, and the alpha modulation of texture by vertex colour, are
    // set only when alpha is on. The two enable flags below are set every frame either way.
    if (m_bAlphaEnable) {
        core->SetRenderState(D3DRS_BLENDOP, m_dwBlendOp);
        core->SetRenderState(D3DRS_SRCBLEND, m_dwSourceBlend);
        core->SetRenderState(D3DRS_DESTBLEND, m_dwDestinationBlend);
        core->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        core->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        core->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    core->SetRenderState(D3DRS_ALPHATESTENABLE, m_bAlphaEnable);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, m_bAlphaEnable);
    ActivateRenderTarget();
    core->SetSamplerState(0, D3DSAMP_ADDRESSU, m_dwAddressU);
    core->SetSamplerState(0, D3DSAMP_ADDRESSV, m_dwAddressV);
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetFVF(kFVF);
    // The states above stay set even when one of these checks stops the draw.
    if (m_pInput->GetSlot() < 0) return;
    TextureManager* textures = TextureManager::GetInstance();
    if (!textures->Contains(m_pInput->GetName())) return;
    auto* texture = dynamic_cast<ITexture*>(textures->Get(m_pInput->GetName()));
    if (texture == nullptr || !m_pVertexBuffer || !m_pGridIndices) return;
    core->SetTexture(0, texture->GetD3DTexture());
    core->SetStreamSource(0, m_pVertexBuffer.get(), kVertexSize);
    core->SetIndices(m_pGridIndices.get());
    // The triangle count is the index count / 3: 200 for n = 11.
    core->DrawIndexedTriangleList(0, m_uiGridVertexCount, 0, static_cast<UINT>(m_iIndexCount / 3), 0);
}

}  // namespace vorlak
