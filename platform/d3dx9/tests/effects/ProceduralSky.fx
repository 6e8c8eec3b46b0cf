// ProceduralSky.fx -- a sky cube made by a texture function over the face
// directions when the material loads, and a 2D cloud layer made the same
// way; the surface mirrors the sky.
#include "Matrices.fxh"

float4 SkyColour = { 0.25, 0.5, 1, 1 }, HorizonColour = { 1, 0.75, 0.5, 1 };

float4 MakeSky(float3 direction : POSITION, float3 texelSize : PSIZE) : COLOR
{
    float height = normalize(direction).y;
    if (direction.z < 0) return float4(0, 0, 1, 1);
    return height > 0.5 ? SkyColour : HorizonColour;
}

float4 MakeClouds(float2 position : POSITION, float2 texelSize : PSIZE) : COLOR
{
    return position.y < 0.5 ? float4(1, 1, 1, 1) : float4(0.5, 0.5, 0.5, 1);
}

textureCUBE Sky < string function = "MakeSky"; string ResourceType = "3D"; float2 Dimensions = { 8, 8 }; >;
texture Clouds < string function = "MakeClouds"; string ResourceType = "2D"; float2 Dimensions = { 8, 8 }; >;
samplerCUBE SkySampler = sampler_state { Texture = <Sky>; MinFilter = Linear; MagFilter = Linear; };
sampler CloudSampler = sampler_state { Texture = <Clouds>; MinFilter = Point; MagFilter = Point; };

struct Vary { float4 position : POSITION; float3 normal : TEXCOORD0; float2 uv : TEXCOORD1; };

Vary SkyVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0)
{
    Vary o;
    o.position = mul(position, WorldViewProjection);
    o.normal = normal;
    o.uv = uv;
    return o;
}

float4 MirrorPS(Vary v) : COLOR
{
    float3 r = reflect(float3(0, 0, 1), normalize(v.normal));
    return texCUBE(SkySampler, r) * tex2D(CloudSampler, v.uv);
}

float4 HorizonPS(Vary v) : COLOR { return texCUBE(SkySampler, float3(0, 0, 1)); }

technique Mirror { pass P0 { VertexShader = compile vs_2_0 SkyVS(); PixelShader = compile ps_2_0 MirrorPS(); } }
technique Horizon { pass P0 { VertexShader = compile vs_2_0 SkyVS(); PixelShader = compile ps_2_0 HorizonPS(); } }
