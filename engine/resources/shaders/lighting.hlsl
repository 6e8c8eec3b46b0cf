// Per-vertex ambient and diffuse lighting by one to five point lights. The
// colour is the material's emissive term, its ambient term times the sum of
// the lights' ambient colours and its diffuse term times the lights' diffuse
// colours, each weighted by the cosine of the angle between the world normal
// and the direction to the light; the alpha is the diffuse term's. The
// textured programs pass their texture coordinates on.
//
// amb_diffuse lights by as many lights as i0.x counts (at most the five the
// registers hold). Its skinned variant first moves the vertex and its
// normal by its bones (skinning.hlsli).
//
// The alpha-map pairs draw transparent surfaces lit by all lights at once:
// the alpha is the map's times the material's alpha (pixel c9). The colour
// is the lit colour times the map's colour (a diffuse map), or for the
// alpha map made of one texture, whose colour is only a copy of the
// diffuse colour, the lit colour alone, so that changes of the material's
// colours show.
#include "registers.hlsli"
#include "skinning.hlsli"

sampler2D Texture0 : register(s0);

struct LitVertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

struct LitVertexNoTex {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

float4 Light(float4 position, float3 normal, int lights) {
    float3 worldPosition = mul(position, World).xyz;
    float3 worldNormal = normalize(mul(normal, (float3x3)World));
    float3 diffuse = Zero.xyz;
    float3 ambient = Zero.xyz;
    for (int k = 0; k < lights; k++) {
        float3 toLight = normalize(LightPosition[k].xyz - worldPosition);
        diffuse += max(dot(worldNormal, toLight), 0.0) * LightDiffuse[k].xyz;
        ambient = AmbientSum[k].rgb;
    }
    float4 colour;
    colour.rgb = MaterialEmissive.rgb + MaterialAmbient.rgb * ambient + MaterialDiffuse.rgb * diffuse;
    colour.a = MaterialDiffuse.a;
    return colour;
}

LitVertex Lit(float4 position, float3 normal, float2 uv, int lights) {
    LitVertex o;
    o.position = mul(position, WorldViewProj);
    o.colour = Light(position, normal, lights);
    o.uv = uv;
    return o;
}

LitVertexNoTex LitNoTex(float4 position, float3 normal, int lights) {
    LitVertexNoTex o;
    o.position = mul(position, WorldViewProj);
    o.colour = Light(position, normal, lights);
    return o;
}

LitVertex Lit1(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) { return Lit(p, n, uv, 1); }
LitVertex Lit2(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) { return Lit(p, n, uv, 2); }
LitVertex Lit3(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) { return Lit(p, n, uv, 3); }
LitVertex Lit4(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) { return Lit(p, n, uv, 4); }
LitVertex Lit5(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) { return Lit(p, n, uv, 5); }
LitVertexNoTex Lit1NoTex(float4 p : POSITION, float3 n : NORMAL) { return LitNoTex(p, n, 1); }
LitVertexNoTex Lit2NoTex(float4 p : POSITION, float3 n : NORMAL) { return LitNoTex(p, n, 2); }
LitVertexNoTex Lit3NoTex(float4 p : POSITION, float3 n : NORMAL) { return LitNoTex(p, n, 3); }
LitVertexNoTex Lit4NoTex(float4 p : POSITION, float3 n : NORMAL) { return LitNoTex(p, n, 4); }
LitVertexNoTex Lit5NoTex(float4 p : POSITION, float3 n : NORMAL) { return LitNoTex(p, n, 5); }

int CountedLights() { return clamp(LightCount.x, 0, 5); }

LitVertex AmbDiffuseVs(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) {
    return Lit(p, n, uv, CountedLights());
}

LitVertex SkinnedVs(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0, float4 weights : BLENDWEIGHT,
                    float4 indices : BLENDINDICES) {
    Skin(p, n, weights, indices);
    return Lit(p, n, uv, CountedLights());
}

float4 AlphaMapPs(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    float4 map = tex2D(Texture0, uv);
    return float4(colour.rgb * map.rgb, map.a * PsAlpha.x);
}

float4 AlphaMapNoTexPs(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return float4(colour.rgb, tex2D(Texture0, uv).a * PsAlpha.x);
}
