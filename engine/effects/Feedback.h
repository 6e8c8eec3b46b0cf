#pragma once

#include <cstdint>

#include "core/EngineLog.h"
#include "effects/IEffect.h"

// A fading trail: every frame the previous result, kept in a private
// 512 × 512 target, is blended over the input picture with a fixed opacity
// (optionally magnified a little, a zoom trail), the combined picture is
// copied back into the private target for the next frame, and the input is
// drawn over the viewport of the output.
namespace vorlak {

class RenderTarget;

class Feedback : public IEffect {
public:
    static constexpr int kSize = 512;
    static constexpr UINT kVertexSize = sizeof(ScreenVertex);
    static constexpr DWORD kFVF = ScreenVertex::kFVF;

    using Vertex = ScreenVertex;

    // The private target, the quads (the viewport quad over the Core's
    // viewport now) and the indices; a buffer the device refuses stays
    // null, and the draws that need it are skipped.
    Feedback();
    Feedback(const Feedback&) = delete;
    Feedback& operator=(const Feedback&) = delete;
    ~Feedback() override;

    // Without an input, nothing at all. The history is blended in only
    // when the input is the one of the previous frame, over the whole input
    // whatever its size.
    void Render(float time) override;
    Matrix* GetWorldMatrix(float) override { return nullptr; }
    Material* GetMaterial() override { return nullptr; }
    void SetMaterial(Material*) override {}

    // The opacity of the history, written into the zoom quad when the zoom
    // is on, else into the plain quad.
    void SetAlphaStep(float alpha, bool zoomEnabled);
    // The inset of the zoom quad's texture coordinates on each edge.
    void SetZoomStep(float zoom);

    float GetAlphaStep() const { return m_fAlphaStep; }
    float GetZoomStep() const { return m_fZoomStep; }
    RenderTarget* GetScratchTarget() const { return m_pScratchTarget; }

    // Draw the history through the zoom quad instead of the plain one.
    bool m_bZoomEnabled = false;

private:
    enum Quad { kScratchQuad, kPlainQuad, kViewportQuad, kZoomQuad, kQuads };

    void WriteQuad(Quad quad, const Vertex (&vertices)[4], DWORD lockFlags);
    // Writes two fields of the four vertices into the quad, keeping the
    // others.
    void WriteFields(Quad quad, const Vertex (&vertices)[4], float Vertex::*first, float Vertex::*second);
    // Moves the corners of a history quad to cover a picture of the size,
    // keeping its colour and texture coordinates.
    void PlaceHistoryQuad(Quad quad, float width, float height);
    // Binds the target's texture to stage 0; false when it has none.
    static bool BindTexture(RenderTarget* target);
    void Draw();

    float m_fAlphaStep = 0.98f;
    float m_fZoomStep = 0.01f;
    VertexBufferHolder m_pQuads[kQuads];
    ComHolder<IDirect3DIndexBuffer9> m_pIndices;
    RenderTarget* m_pScratchTarget = nullptr;
    RenderTarget* m_pLastInput = nullptr;
    // The size of the input the history quads cover.
    uint32_t m_uiHistoryWidth = kSize;
    uint32_t m_uiHistoryHeight = kSize;
};

// The colour (1, 1, 1, alpha) packed as ARGB, alpha held to 0 to 1 (a
// value that is not a number as 0).
DWORD WhiteWithAlpha(float alpha);

}  // namespace vorlak
