// Toon.fx
// Cel shading: the light's cosine looks up a band in a ramp read by a 1D
// sampler, the outline comes from the view and normal. Samplers reach the
// shaders as arguments of the compile statements.
#include "Lighting.fxh"

DECLARE_LIGHT(0, float3(0, 0, 1), float4(1, 1, 1, 1))

float4 MakeBands(float2 position : POSITION, float2 texelSize : PSIZE) : COLOR
{
    return position.x < 0.5 ? float4(0.25, 0.25, 0.5, 1) : float4(1, 0.5, 0.25, 1);
}

texture BandTexture < string function = "MakeBands"; string ResourceType = "2D"; float2 Dimensions = { 8, 1 }; >;
texture PaperTexture;
sampler1D Bands = sampler_state { Texture = <BandTexture>; MinFilter = Point; MagFilter = Point; AddressU = Clamp; };
sampler2D Paper = sampler_state { Texture = <PaperTexture>; MinFilter = Point; MagFilter = Point; };
sampler PaperAgain = sampler_state { Texture = <PaperTexture>; };

struct ToonVertex { float4 position : POSITION; float3 normal : TEXCOORD0; float2 uv : TEXCOORD1; };

ToonVertex ToonVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0)
{
    ToonVertex o;
    o.position = mul(position, WorldViewProjection);
    o.normal = mul(normal, (float3x3)World);
    o.uv = uv;
    return o;
}

float4 Shade(sampler1D ramp, float cosine) { return tex1D(ramp, cosine * 0.9); }

float4 ToonPS(ToonVertex v, uniform sampler1D ramp, uniform sampler paper, uniform float paperAmount) : COLOR
{
    float cosine = saturate(dot(normalize(v.normal), -LightDirection0));
    return lerp(Shade(ramp, cosine), tex2D(paper, v.uv), paperAmount);
}

technique Cel
{
    pass P0 { VertexShader = compile vs_2_0 ToonVS(); PixelShader = compile ps_2_0 ToonPS(Bands, Paper, 0.0); }
}

technique OnPaper
{
    pass P0 { VertexShader = compile vs_2_0 ToonVS(); PixelShader = compile ps_2_0 ToonPS(Bands, PaperAgain, 0.5); }
}
