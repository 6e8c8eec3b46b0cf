#pragma once

#include <cstdint>

#include "Data/Color.h"
#include "effects/PostProcessingFX.h"

// Blurs on the graphics hardware in two separable phases, a horizontal and
// a vertical one, each of a chosen number of passes that ping-pong between
// an intermediate target and the scratch target, then draws the result over
// the output with chosen blending. HWBlur runs the built-in blur shaders
// with eight kernel weights (and serves the glare: a bright-pass threshold
// in the first pass); HWBlur20 runs an effect file with three techniques.
namespace vorlak {

class RenderTarget;

class HWBlur : public PostProcessingFX {
public:
    // Shader modes: four texture stages with four weights, or one stage
    // with eight weights.
    static constexpr int kFourStages = 0;
    static constexpr int kEightTaps = 1;

    // The intermediate target of the given size (with a depth buffer); the
    // scratch target serves as input until one is set.
    HWBlur(unsigned int width, unsigned int height);
    ~HWBlur() override;

    // The pass-5 stage draws with "blur20.vsh" from the scratch target; the
    // result is added (one, one).
    void CreateMaterial() override;
    // Throws "[vorlak][rendertarget]: Rendertarget not initalized. Not set."
    // when a target of the ping-pong or the output has no slot.
    void Render(float time) override;

    void SetPassCount(uint16_t count) { m_uiPassCount = count; }
    void SetAlphaBlend(bool enable) { m_bAlphaBlend = enable; }
    void SetGlare(bool glare) { m_bGlare = glare; }
    void SetSubtractColor(const Color& colour) { m_CSubtractColor = colour; }
    void SetSampleOffsets(float x, float y) {
        m_fSampleScaleX = x;
        m_fSampleScaleY = y;
    }
    void SetWeightsABCD(float a, float b, float c, float d);
    void SetWeightsEFGH(float e, float f, float g, float h);
    // "glare.vsh" in glare mode, else "blur20.vsh" for mode 1 and
    // "blur.vsh" for others; set after SetGlare.
    void SelectVertexShader(int mode);

    uint16_t GetPassCount() const { return m_uiPassCount; }
    bool GetAlphaBlend() const { return m_bAlphaBlend; }
    bool GetGlare() const { return m_bGlare; }
    const Color& GetSubtractColor() const { return m_CSubtractColor; }
    float GetSampleScaleX() const { return m_fSampleScaleX; }
    float GetSampleScaleY() const { return m_fSampleScaleY; }
    const float* GetWeights() const { return m_fWeights; }
    int GetShaderMode() const { return m_iShaderMode; }
    RenderTarget* GetIntermediateTarget() const { return m_pIntermediate; }

private:
    void BindSource(RenderTarget* target);

    RenderTarget* m_pIntermediate = nullptr;
    float m_fWeights[8] = {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f};
    float m_fSampleScaleX = 0.0f;
    float m_fSampleScaleY = 0.0f;
    bool m_bAlphaBlend = false;
    Color m_CSubtractColor{0.5f, 0.5f, 0.5f, 0.0f};
    uint16_t m_uiPassCount = 1;
    bool m_bGlare = false;
    int m_iShaderMode = kEightTaps;
};

class HWBlur20 : public EffectFilePostProcessor {
public:
    // Phases of the blur mode.
    static constexpr int kHorizontal = 2;
    static constexpr int kVertical = 1;

    HWBlur20(unsigned int width, unsigned int height);
    ~HWBlur20() override;

    // Nothing without passes, a loaded effect or its three techniques
    // (horizontal pass, vertical pass, final pass).
    void Render(float time) override;

    void SetPassCount(int count) { m_iPassCount = count; }
    void SetBlendModes(int operation, int source, int destination) {
        m_iBlendOperation = operation;
        m_iSourceBlend = source;
        m_iDestinationBlend = destination;
    }
    void SetAlphaBlendWithLastPass(bool enable) { m_bAlphaBlendWithLastPass = enable; }

    int GetPassCount() const { return m_iPassCount; }
    bool GetAlphaBlendWithLastPass() const { return m_bAlphaBlendWithLastPass; }
    int GetBlendOperation() const { return m_iBlendOperation; }
    int GetSourceBlend() const { return m_iSourceBlend; }
    int GetDestinationBlend() const { return m_iDestinationBlend; }
    RenderTarget* GetIntermediateTarget() const { return m_pIntermediate; }

    // Bit kHorizontal runs the horizontal phase, bit kVertical the vertical
    // one; set directly by its users.
    int m_iBlurMode = kHorizontal | kVertical;

private:
    int m_iPassCount = 0;
    RenderTarget* m_pIntermediate = nullptr;
    bool m_bAlphaBlendWithLastPass = true;
    int m_iBlendOperation = D3DBLENDOP_ADD;
    int m_iSourceBlend = D3DBLEND_ONE;
    int m_iDestinationBlend = D3DBLEND_ONE;
};

}  // namespace vorlak
