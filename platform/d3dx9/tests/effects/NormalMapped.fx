// NormalMapped.fx: tangent-space bump lighting. The normal map is made by a
// texture function when the material loads: a flat map with a raised
// stripe down its right half.
#include "Lighting.fxh"

DECLARE_LIGHT(0, float3(0, 0, 1), float4(1, 0.5, 0.25, 1))

float BumpHeight = 0.8;

float4 MakeNormals(float2 position : POSITION, float2 texelSize : PSIZE) : COLOR
{
    float3 n = position.x > 0.5 ? normalize(float3(BumpHeight, 0, 1)) : float3(0, 0, 1);
    return float4(n * 0.5 + 0.5, 1);
}

texture NormalMap < string function = "MakeNormals"; string ResourceType = "2D"; float2 Dimensions = { 16, 16 }; >;
sampler2D NormalSampler = sampler_state { Texture = <NormalMap>; MinFilter = Point; MagFilter = Point; AddressU = Wrap; AddressV = Wrap; };

struct VertexIn
{
    float4 position : POSITION;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
    float2 uv : TEXCOORD0;
};

struct VertexOut
{
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 lightTangent : TEXCOORD1;
};

VertexOut BumpVS(VertexIn v)
{
    VertexOut o;
    o.position = mul(v.position, WorldViewProjection);
    o.uv = v.uv;
    float3x3 toTangent = float3x3(v.tangent, v.binormal, v.normal);
    o.lightTangent = mul(toTangent, mul(-LightDirection0, (float3x3)World));
    return o;
}

float4 BumpPS(VertexOut i) : COLOR
{
    float3 n = tex2D(NormalSampler, i.uv).xyz * 2 - 1;
    return float4(Diffuse(n, i.lightTangent, LightColour0).rgb, 1);
}

float4 NormalsPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(NormalSampler, uv); }

technique Bump { pass P0 { VertexShader = compile vs_2_0 BumpVS(); PixelShader = compile ps_2_0 BumpPS(); } }
technique ShowNormals { pass P0 { VertexShader = compile vs_2_0 BumpVS(); PixelShader = compile ps_2_0 NormalsPS(); } }
