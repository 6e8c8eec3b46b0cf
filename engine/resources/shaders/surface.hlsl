// The programs of the ambient pass and the per-vertex lighting by one light.
//
// ambient: the ambient term the queue computes (c17) on the whole surface.
// diffuse: the diffuse term times the light's cosine, on the texture of
//   stage 0.
// diffuse_specular (vertex program only): the same diffuse colour and the
//   specular term times the highlight of the power in c15 as the second
//   colour, which the fixed pixel stage adds when specular is enabled.
// specular: per pixel, the specular term (pixel c1) times the highlight of
//   the pixel power (c5).
#include "surface.hlsli"

sampler2D Texture0 : register(s0);

struct AmbientVertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

AmbientVertex AmbientVs(float4 position : POSITION) {
    AmbientVertex o;
    o.position = mul(position, WorldViewProj);
    o.colour = MaterialAmbient;
    return o;
}

float4 AmbientPs(float4 colour : COLOR0) : COLOR { return colour; }

struct DiffuseVertex {
    float4 position : POSITION;
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float2 uv : TEXCOORD0;
};

DiffuseVertex DiffuseVs(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    DiffuseVertex o;
    float3 worldPosition = WorldPosition(position);
    o.position = mul(position, WorldViewProj);
    o.diffuse = float4(MaterialDiffuse.rgb * Facing(WorldNormal(normal), ToLight(worldPosition)), MaterialDiffuse.a);
    o.specular = Zero;
    o.uv = uv;
    return o;
}

float4 DiffusePs(float4 diffuse : COLOR0, float2 uv : TEXCOORD0) : COLOR { return tex2D(Texture0, uv) * diffuse; }

DiffuseVertex DiffuseSpecularVs(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    DiffuseVertex o = DiffuseVs(position, normal, uv);
    float3 worldPosition = WorldPosition(position);
    float highlight =
        Highlight(WorldNormal(normal), ToLight(worldPosition), ToEye(worldPosition), SpecularPower.x);
    o.specular = float4(MaterialSpecular.rgb * highlight, 0.0);
    return o;
}

struct SpecularVertex {
    float4 position : POSITION;
    float3 normal : TEXCOORD0;
    float3 toLight : TEXCOORD1;
    float3 toEye : TEXCOORD2;
};

SpecularVertex SpecularVs(float4 position : POSITION, float3 normal : NORMAL) {
    SpecularVertex o;
    float3 worldPosition = WorldPosition(position);
    o.position = mul(position, WorldViewProj);
    o.normal = WorldNormal(normal);
    o.toLight = ToLight(worldPosition);
    o.toEye = ToEye(worldPosition);
    return o;
}

float4 SpecularPs(float3 normal : TEXCOORD0, float3 toLight : TEXCOORD1, float3 toEye : TEXCOORD2) : COLOR {
    float highlight = Highlight(normalize(normal), toLight, toEye, PsSpecularPower.x);
    return float4(PsSpecular.rgb * highlight, PsSpecular.a);
}
