//-----------------------------------------------------------------------------
// File: PostBloom.fx
//
// Desc: Bright pass and bloom. Thresholds and scales come from macros that a
//       build would change.
//-----------------------------------------------------------------------------
#include "PostCommon.fxh"

#define BRIGHT_THRESHOLD 0.6
#define BLOOM_SCALE 2.0
#define BLOOM_CLAMP 1
#define LUM_WEIGHTS float3(0.2125, 0.7154, 0.0721)

#if BLOOM_CLAMP
#define BLOOM_SATURATE(x) saturate(x)
#else
#define BLOOM_SATURATE(x) (x)
#endif

DECLARE_TARGET(BrightPass, QUOTE(A16B16G16R16F))

float BloomIntensity = 0.5;

float4 BrightPassPS(in float2 vScreenPosition : TEXCOORD0) : COLOR
{
    float4 vSample = tex2D(InputSampler, vScreenPosition);
    vSample.rgb = max(vSample.rgb - BRIGHT_THRESHOLD, 0.0f) * BLOOM_SCALE;
    return BLOOM_SATURATE(vSample);
}

float4 LuminancePS(in float2 uv : TEXCOORD0) : COLOR
{
    float fLum = dot(tex2D(InputSampler, uv).rgb, LUM_WEIGHTS);
    return float4(fLum, fLum, fLum, 1.0f);
}

float4 BloomPS(in float2 uv : TEXCOORD0) : COLOR
{
    float4 colour = tex2D(InputSampler, uv);
    float3 bright = max(colour.rgb - BRIGHT_THRESHOLD, 0) * BLOOM_SCALE;
    return float4(BLOOM_SATURATE(colour.rgb * 0.5 + bright * BloomIntensity), 1);
}

technique BrightPass
{
    pass P0 { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 BrightPassPS(); }
}

technique Luminance
{
    pass P0 { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 LuminancePS(); }
}

technique Bloom
{
    pass P0 { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 BloomPS(); }
}
