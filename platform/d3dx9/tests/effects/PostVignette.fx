// PostVignette.fx: darkens the picture towards its corners, measured in
// pixels through the pixel position (shader model 3).
#include "PostCommon.fxh"

float2 ViewportSize : VIEWPORTPIXELSIZE < string UIWidget = "None"; > = { 64, 64 };
float Strength = 2, Radius = 0.25;

float4 VignettePS(float2 uv : TEXCOORD0, float2 pixel : VPOS) : COLOR
{
    float2 centred = (pixel + 0.5) / ViewportSize - 0.5;
    float falloff = saturate(1 - length(centred) * Strength);
    return float4(tex2D(InputSampler, uv).rgb * falloff, 1);
}

float4 RingPS(float2 uv : TEXCOORD0, float4 position : SV_Position) : SV_Target
{
    float2 centred = (position.xy + 0.5) / ViewportSize - 0.5;
    return length(centred) < Radius ? float4(1, 1, 1, 1) : float4(tex2D(InputSampler, uv).rgb * 0.5, 1);
}

technique Vignette
{
    pass P0 { VertexShader = compile vs_3_0 QuadVS(); PixelShader = compile ps_3_0 VignettePS(); }
}

technique Ring
{
    pass P0 { VertexShader = compile vs_3_0 QuadVS(); PixelShader = compile ps_3_0 RingPS(); }
}
