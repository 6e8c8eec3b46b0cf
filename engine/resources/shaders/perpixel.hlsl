// Ambient and diffuse lighting by one light, computed for every pixel: the
// ambient term (pixel c4) plus the diffuse term (c19) times the cosine of
// the angle between the interpolated normal and the direction to the light;
// the alpha is the diffuse term's. The textured programs take all of it
// times the texture of stage 0. The skinned vertex programs first move the
// vertex and its normal by its bones.
#include "surface.hlsli"
#include "skinning.hlsli"

sampler2D Texture0 : register(s0);

struct PerPixelVertex {
    float4 position : POSITION;
    float4 diffuse : COLOR0;
    float3 normal : TEXCOORD0;
    float3 toLight : TEXCOORD1;
};

struct PerPixelTexVertex {
    float4 position : POSITION;
    float4 diffuse : COLOR0;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 toLight : TEXCOORD2;
};

PerPixelVertex PerPixelVs(float4 position : POSITION, float3 normal : NORMAL) {
    PerPixelVertex o;
    o.position = mul(position, WorldViewProj);
    o.diffuse = MaterialDiffuse;
    o.normal = WorldNormal(normal);
    o.toLight = ToLight(WorldPosition(position));
    return o;
}

PerPixelTexVertex PerPixelTexVs(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    PerPixelVertex lit = PerPixelVs(position, normal);
    PerPixelTexVertex o;
    o.position = lit.position;
    o.diffuse = lit.diffuse;
    o.uv = uv;
    o.normal = lit.normal;
    o.toLight = lit.toLight;
    return o;
}

PerPixelVertex PerPixelSkinnedVs(float4 p : POSITION, float3 n : NORMAL, float4 weights : BLENDWEIGHT,
                                 float4 indices : BLENDINDICES) {
    Skin(p, n, weights, indices);
    return PerPixelVs(p, n);
}

PerPixelTexVertex PerPixelTexSkinnedVs(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0,
                                       float4 weights : BLENDWEIGHT, float4 indices : BLENDINDICES) {
    Skin(p, n, weights, indices);
    return PerPixelTexVs(p, n, uv);
}

float4 Lit(float4 diffuse, float3 normal, float3 toLight) {
    return float4(PsAmbient.rgb + diffuse.rgb * Facing(normalize(normal), toLight), diffuse.a);
}

float4 PerPixelPs(float4 diffuse : COLOR0, float3 normal : TEXCOORD0, float3 toLight : TEXCOORD1) : COLOR {
    return Lit(diffuse, normal, toLight);
}

float4 PerPixelTexPs(float4 diffuse : COLOR0, float2 uv : TEXCOORD0, float3 normal : TEXCOORD1,
                     float3 toLight : TEXCOORD2) : COLOR {
    return tex2D(Texture0, uv) * Lit(diffuse, normal, toLight);
}
