#line 1 "PostPixelate.fxproj"
// Written out by an effect tool: its own source positions are kept by #line.
#include "PostCommon.fxh"
#line 200
float Cells = 4; float2 Tint = { 1, 0.5 };
float4 PixelatePS(float2 uv : TEXCOORD0) : COLOR
{
    float2 cell = (floor(uv * Cells) + 0.5) / Cells;
    float4 c = tex2D(InputSampler, cell);
    return float4(c.r * Tint.x, c.g * Tint.y, c.b, 1);
}
#line 300 "PostPixelate.generated"
float4 StripesPS(float2 uv : TEXCOORD0) : COLOR
{
    return fmod(floor(uv.x * Cells * 0.5), 2) == 0 ? tex2D(InputSampler, uv) : float4(0, 0, 0, 1);
}
technique Pixelate { pass P0 { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 PixelatePS(); } }
technique Stripes { pass P0 { VertexShader = compile vs_2_0 QuadVS(); PixelShader = compile ps_2_0 StripesPS(); } }
