// The bump programs. The vertex program gives the pixel program the
// directions to the light and the half-way direction between light and eye
// in the surface's tangent frame (tangent, binormal, normal taken to the
// world), which the normalisation cube turns into unit vectors; the pixel
// program reads the surface normal from the bump map (0..1 standing for
// -1..1), its slopes scaled by the bump scale (c42). For the reflecting
// programs it also gives the tangent frame and the direction to the eye in
// the world, where the bumped normal reflects the view ray into the
// environment cube.
//
// Stages, in the order the material's layers hold them:
// bump: bump map, normalisation cube. The diffuse term times the light's
//   cosine on the bumped normal.
// bump_diffuse: diffuse map, bump map, cube. The same on the diffuse map.
// bump_diffuse_specular: diffuse map, bump map, cube, cube. bump_diffuse
//   plus the specular term times the highlight of the pixel power (c5).
// bump_specular: bump map, cube. The highlight alone.
// bump_env: bump map, cube, cube, environment. The lit bump mixed towards
//   the reflection by the stage's blend factor (pixel c6).
// fake_bump_env_diffuse: environment, bump map, cube, diffuse map. The lit
//   diffuse map mixed towards the reflection by the blend factor.
#include "surface.hlsli"

sampler2D Map0 : register(s0);
sampler2D Map1 : register(s1);
sampler2D Map3 : register(s3);
samplerCUBE Cube0 : register(s0);
samplerCUBE Cube1 : register(s1);
samplerCUBE Cube2 : register(s2);
samplerCUBE Cube3 : register(s3);

struct BumpPixel {
    float2 uv : TEXCOORD0;
    float3 toLight : TEXCOORD1;   // tangent frame
    float3 halfway : TEXCOORD2;   // tangent frame
    float3 scale : TEXCOORD3;     // the bump scale for the slopes, 1 for the height
    float3 tangent : TEXCOORD4;   // world
    float3 binormal : TEXCOORD5;  // world
    float3 normal : TEXCOORD6;    // world
    float3 toEye : TEXCOORD7;     // world
};

// What the vertex program writes: the position and the pixel program's
// inputs.
struct BumpVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 toLight : TEXCOORD1;
    float3 halfway : TEXCOORD2;
    float3 scale : TEXCOORD3;
    float3 tangent : TEXCOORD4;
    float3 binormal : TEXCOORD5;
    float3 normal : TEXCOORD6;
    float3 toEye : TEXCOORD7;
};

float3 InFrame(float3 v, float3 tangent, float3 binormal, float3 normal) {
    return float3(dot(v, tangent), dot(v, binormal), dot(v, normal));
}

BumpVertex BumpVs(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0,
                  float3 tangent : TANGENT, float3 binormal : BINORMAL) {
    BumpVertex o;
    float3 worldPosition = WorldPosition(position);
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    o.tangent = normalize(mul(tangent, (float3x3)World));
    o.binormal = normalize(mul(binormal, (float3x3)World));
    o.normal = WorldNormal(normal);
    o.toEye = ToEye(worldPosition);
    float3 toLight = normalize(ToLight(worldPosition));
    o.toLight = InFrame(toLight, o.tangent, o.binormal, o.normal);
    o.halfway = InFrame(toLight + normalize(o.toEye), o.tangent, o.binormal, o.normal);
    o.scale = float3(BumpScale.x, BumpScale.x, 1.0);
    return o;
}

float3 Unpacked(float4 texel) { return 2.0 * texel.rgb - 1.0; }

float3 BumpedNormal(float4 texel, float3 scale) { return normalize(Unpacked(texel) * scale); }

float4 Diffuse(float3 normal, samplerCUBE cube, float3 toLight) {
    return float4(PsDiffuse.rgb * saturate(dot(normal, Unpacked(texCUBE(cube, toLight)))), PsDiffuse.a);
}

float4 Specular(float3 normal, samplerCUBE cube, float3 halfway, float3 toLight) {
    float highlight = pow(max(dot(normal, Unpacked(texCUBE(cube, halfway))), 1e-7), PsSpecularPower.x);
    return float4(PsSpecular.rgb * (dot(normal, toLight) > 0.0 ? highlight : 0.0), 0.0);
}

float3 Reflected(float3 normal, BumpPixel v) {
    float3 world = normalize(normal.x * v.tangent + normal.y * v.binormal + normal.z * v.normal);
    return Reflection(world, v.toEye);
}

float4 MixedReflection(float4 lit, samplerCUBE environment, float3 reflection) {
    return float4(lerp(lit.rgb, texCUBE(environment, reflection).rgb, PsBlendFactor.x), lit.a);
}

float4 BumpPs(BumpPixel v) : COLOR { return Diffuse(BumpedNormal(tex2D(Map0, v.uv), v.scale), Cube1, v.toLight); }

float4 BumpDiffusePs(BumpPixel v) : COLOR {
    return tex2D(Map0, v.uv) * Diffuse(BumpedNormal(tex2D(Map1, v.uv), v.scale), Cube2, v.toLight);
}

float4 BumpDiffuseSpecularPs(BumpPixel v) : COLOR {
    float3 normal = BumpedNormal(tex2D(Map1, v.uv), v.scale);
    return tex2D(Map0, v.uv) * Diffuse(normal, Cube2, v.toLight) + Specular(normal, Cube3, v.halfway, v.toLight);
}

float4 BumpSpecularPs(BumpPixel v) : COLOR {
    float4 specular = Specular(BumpedNormal(tex2D(Map0, v.uv), v.scale), Cube1, v.halfway, v.toLight);
    return float4(specular.rgb, PsSpecular.a);
}

float4 BumpEnvPs(BumpPixel v) : COLOR {
    float3 normal = BumpedNormal(tex2D(Map0, v.uv), v.scale);
    return MixedReflection(Diffuse(normal, Cube1, v.toLight), Cube3, Reflected(normal, v));
}

float4 FakeBumpEnvDiffusePs(BumpPixel v) : COLOR {
    float3 normal = BumpedNormal(tex2D(Map1, v.uv), v.scale);
    return MixedReflection(tex2D(Map3, v.uv) * Diffuse(normal, Cube2, v.toLight), Cube0, Reflected(normal, v));
}
