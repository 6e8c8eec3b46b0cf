// The environment programs: the view ray reflected at the surface samples an
// environment cube; the stage's blend factor (pixel c6) mixes it in.
//
// envmap: the reflection (stage 0) times the blend factor.
// envmap_diffuse: the diffuse map (stage 0) lit by the first light, mixed
//   towards the reflection (stage 1) by the blend factor.
// envmap_specular: the reflection (stage 0) times the blend factor plus the
//   specular term (pixel c1) times the highlight of the pixel power (c5).
// envmap_diffuse_specular (vertex program only): the lit diffuse colour,
//   the highlight of the power in c15 as the second colour, the texture
//   coordinates for stage 0 and the reflection for stage 1, for the fixed
//   texture stages to combine.
#include "surface.hlsli"

sampler2D Texture0 : register(s0);
samplerCUBE Environment0 : register(s0);
samplerCUBE Environment1 : register(s1);

struct EnvmapVertex {
    float4 position : POSITION;
    float3 reflection : TEXCOORD0;
};

EnvmapVertex EnvmapVs(float4 position : POSITION, float3 normal : NORMAL) {
    EnvmapVertex o;
    o.position = mul(position, WorldViewProj);
    o.reflection = Reflection(WorldNormal(normal), ToEye(WorldPosition(position)));
    return o;
}

float4 EnvmapPs(float3 reflection : TEXCOORD0) : COLOR {
    float4 environment = texCUBE(Environment0, reflection);
    return float4(environment.rgb * PsBlendFactor.x, environment.a);
}

struct EnvmapDiffuseVertex {
    float4 position : POSITION;
    float4 diffuse : COLOR0;
    float4 specular : COLOR1;
    float2 uv : TEXCOORD0;
    float3 reflection : TEXCOORD1;
};

EnvmapDiffuseVertex EnvmapDiffuseVs(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    EnvmapDiffuseVertex o;
    float3 worldPosition = WorldPosition(position);
    float3 worldNormal = WorldNormal(normal);
    o.position = mul(position, WorldViewProj);
    o.diffuse = float4(MaterialDiffuse.rgb * Facing(worldNormal, ToLight(worldPosition)), MaterialDiffuse.a);
    o.specular = Zero;
    o.uv = uv;
    o.reflection = Reflection(worldNormal, ToEye(worldPosition));
    return o;
}

float4 EnvmapDiffusePs(float4 diffuse : COLOR0, float2 uv : TEXCOORD0, float3 reflection : TEXCOORD1) : COLOR {
    float4 lit = tex2D(Texture0, uv) * diffuse;
    float4 environment = texCUBE(Environment1, reflection);
    return float4(lerp(lit.rgb, environment.rgb, PsBlendFactor.x), lit.a);
}

EnvmapDiffuseVertex EnvmapDiffuseSpecularVs(float4 position : POSITION, float3 normal : NORMAL,
                                            float2 uv : TEXCOORD0) {
    EnvmapDiffuseVertex o = EnvmapDiffuseVs(position, normal, uv);
    float3 worldPosition = WorldPosition(position);
    float highlight =
        Highlight(WorldNormal(normal), ToLight(worldPosition), ToEye(worldPosition), SpecularPower.x);
    o.specular = float4(MaterialSpecular.rgb * highlight, 0.0);
    return o;
}

struct EnvmapSpecularVertex {
    float4 position : POSITION;
    float3 reflection : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 toLight : TEXCOORD2;
    float3 toEye : TEXCOORD3;
};

EnvmapSpecularVertex EnvmapSpecularVs(float4 position : POSITION, float3 normal : NORMAL) {
    EnvmapSpecularVertex o;
    float3 worldPosition = WorldPosition(position);
    o.position = mul(position, WorldViewProj);
    o.normal = WorldNormal(normal);
    o.toLight = ToLight(worldPosition);
    o.toEye = ToEye(worldPosition);
    o.reflection = Reflection(o.normal, o.toEye);
    return o;
}

float4 EnvmapSpecularPs(float3 reflection : TEXCOORD0, float3 normal : TEXCOORD1, float3 toLight : TEXCOORD2,
                        float3 toEye : TEXCOORD3) : COLOR {
    float4 environment = texCUBE(Environment0, reflection);
    float highlight = Highlight(normalize(normal), toLight, toEye, PsSpecularPower.x);
    return float4(environment.rgb * PsBlendFactor.x + PsSpecular.rgb * highlight, environment.a);
}
