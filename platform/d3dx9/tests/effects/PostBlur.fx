// PostBlur.fx
// Separable gaussian blur in two passes through a half-way target, and a
// glow that adds the blurred picture to itself.
#include "PostCommon.fxh"

DECLARE_TARGET(BlurredH, "A8R8G8B8")

static const float Weights[5] = { 0.0625, 0.25, 0.375, 0.25, 0.0625 }, Offsets[5] = { -2, -1, 0, 1, 2 };
float GlowStrength < string UIName = "Glow strength"; float UIMin = 0; float UIMax = 2; > = 0.5;

float4 BlurPS(float2 uv : TEXCOORD0, uniform sampler2D source, uniform float2 direction) : COLOR
{
    float4 sum = 0;
    for (int i = 0; i < 5; i++)
        sum += TAP(source, uv, direction.x * Offsets[i], direction.y * Offsets[i], Weights[i]);
    return sum;
}

float4 GlowPS(float2 uv : TEXCOORD0) : COLOR
{
    float4 blurred = 0;
    for (int i = 0; i < 5; i++) blurred += TAP(BlurredHSampler, uv, 0, Offsets[i], Weights[i]);
    return saturate(tex2D(InputSampler, uv) * (1 - GlowStrength) + blurred * GlowStrength);
}

technique Blur < string Script = "Pass=Horizontal;" "Pass=Vertical;"; >
{
    pass Horizontal < string Script = "RenderColorTarget0=BlurredH;" "Draw=Buffer;"; >
    {
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 BlurPS(InputSampler, float2(1, 0));
        ZEnable = false;
    }
    pass Vertical < string Script = "RenderColorTarget0=;" "Draw=Buffer;"; >
    {
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 BlurPS(BlurredHSampler, float2(0, 1));
        ZEnable = false;
    }
}

technique Glow
{
    pass Glow
    {
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 GlowPS();
        ZEnable = false;
        AlphaBlendEnable = false;
    }
}
