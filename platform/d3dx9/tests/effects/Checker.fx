// Checker.fx: a checkerboard made by a texture function when the material
// loads, tinted by a loop of colour layers and lit with lit().
#include "Matrices.fxh"

#define SQUARES 2

float4 MakeChecker(float2 position : POSITION, float2 texelSize : PSIZE) : COLOR
{
    float2 square = floor(position * SQUARES);
    return fmod(square.x + square.y, 2) < 1 ? float4(1, 1, 1, 1) : float4(0, 0, 0, 1);
}

texture CheckerMap < string function = "MakeChecker"; string ResourceType = "2D"; float2 Dimensions = { 16, 16 }; >;
sampler CheckerSampler = sampler_state { Texture = <CheckerMap>; MinFilter = Point; MagFilter = Point; AddressU = Wrap; AddressV = Wrap; };

static const int Layers = 2;
float4 LayerTints[Layers] = { { 0.5, 0, 0, 0 }, { 0, 0.25, 0, 0 } };
float3 LightDirection : DIRECTION = { 0, 0, 1 };

struct Varyings { float4 position : POSITION; float2 uv : TEXCOORD0; float3 normal : TEXCOORD1; };

Varyings CheckerVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0, uniform float repeat)
{
    Varyings o;
    o.position = mul(position, WorldViewProjection);
    o.uv = uv * repeat;
    o.normal = normal;
    return o;
}

float4 CheckerPS(Varyings v) : COLOR
{
    float4 tint = float4(0.25, 0.25, 0.25, 1);
    [unroll] for (int i = 0; i < Layers; i++) tint += LayerTints[i];
    float4 lighting = lit(dot(normalize(v.normal), -LightDirection), 0, 1);
    return tex2D(CheckerSampler, v.uv) * tint * lighting.y;
}

technique Once { pass P0 { VertexShader = compile vs_2_0 CheckerVS(1.0); PixelShader = compile ps_2_0 CheckerPS(); } }
technique OneAndAHalf { pass P0 { VertexShader = compile vs_2_0 CheckerVS(1.5); PixelShader = compile ps_2_0 CheckerPS(); } }
