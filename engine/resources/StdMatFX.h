/*
 * HLSL effect source held in a raw string constant. StdVS projects each vertex to clip space,
 * passes the texture coordinate through, and hands the pixel stage the world-space position and
 * the normal turned by WorldInverseTranspose, which keeps it perpendicular to the surface under
 * non-uniform scale. Both techniques share StdVS and Shade and differ only in the specular scale:
 * 0 for Diffuse and 1 for DiffuseSpecular. The colour map multiplies the ambient plus diffuse
 * light, and the specular map multiplies the highlights. The colour map's own alpha is not used.
 */
#pragma once

// The standard material effect "StdMatFX.fx" that the player holds: a
// textured material lit by up to four point lights, with a diffuse-only
// technique and one that adds specular highlights scaled by a specular map.
// Material files and scripts refer to its parameter, sampler and technique
// names.
namespace vorlak {

// Shade always runs four light iterations and weights each one by 1 below numLights and by 0 from
// there on. So numLights 0 leaves only the ambient term, and values above 4 act as 4. Highlights
// use the half vector between light and eye and are dropped wherever the lambert term is 0. With
// shininess 30, a half-vector cosine of 0.9 gives 0.9^30, about 0.042. Output alpha is alpha times
// matDiffuse.a times the alpha map's alpha, for example 0.5 × 1 × 0.8 = 0.4.
inline constexpr char kStdMatFX[] = R"FX(
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float4x4 World : WORLD;
float4x4 WorldInverseTranspose : WORLDINVERSETRANSPOSE;
float4x4 ViewInverse : VIEWINVERSE;

texture colorTexture < string ResourceName = "default_color.dds"; >;
texture specTexture < string ResourceName = "default_color.dds"; >;
texture alphaTexture < string ResourceName = "default_color.dds"; >;

sampler2D colorTextureSampler = sampler_state {
    Texture = <colorTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};
sampler2D specTextureSampler = sampler_state {
    Texture = <specTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};
sampler2D alphaMapSampler = sampler_state {
    Texture = <alphaTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
};

float shininess < string UIWidget = "slider"; float minVal = 1.0; float maxVal = 128.0; > = 30.0;
float alpha < string UIWidget = "slider"; float minVal = 0.0; float maxVal = 1.0; > = 1.0;

float4 lightPos[4] : POSITION;
float4 lightColorDiffuse[4] : LIGHTCOLOR;
float4 lightColorSpec[4];
float4 ambientEmissiveCombined = {0.1, 0.1, 0.1, 1.0};
float4 matDiffuse = {1.0, 1.0, 1.0, 1.0};
float4 matSpecular = {1.0, 1.0, 1.0, 1.0};
int numLights = 1;
float4 eyepos : WORLD_CAMERA_POSITION;

struct VSIn {
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct VSOut {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 worldPos : TEXCOORD1;
    float3 normal : TEXCOORD2;
};

struct PSIn {
    float2 uv : TEXCOORD0;
    float3 worldPos : TEXCOORD1;
    float3 normal : TEXCOORD2;
};

VSOut StdVS(VSIn input) {
    VSOut output;
    output.position = mul(input.position, WorldViewProjection);
    output.uv = input.uv;
    output.worldPos = mul(input.position, World).xyz;
    output.normal = mul(float4(input.normal, 0.0), WorldInverseTranspose).xyz;
    return output;
}

float4 Shade(PSIn input, float specularScale) {
    float3 n = normalize(input.normal);
    float3 toEye = normalize(eyepos.xyz - input.worldPos);
    float4 texel = tex2D(colorTextureSampler, input.uv);
    float4 specMap = tex2D(specTextureSampler, input.uv);
    float3 diffuse = ambientEmissiveCombined.rgb;
    float3 specular = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < 4; i++) {
        float on = i < numLights ? 1.0 : 0.0;
        float3 toLight = normalize(lightPos[i].xyz - input.worldPos);
        float lambert = saturate(dot(n, toLight));
        diffuse += on * lambert * lightColorDiffuse[i].rgb * matDiffuse.rgb;
        float3 halfway = normalize(toLight + toEye);
        float highlight = pow(saturate(dot(n, halfway)), shininess) * (lambert > 0.0 ? 1.0 : 0.0);
        specular += on * specularScale * highlight * lightColorSpec[i].rgb * matSpecular.rgb;
    }
    float a = alpha * matDiffuse.a * tex2D(alphaMapSampler, input.uv).a;
    return float4(diffuse * texel.rgb + specular * specMap.rgb, a);
}

float4 DiffusePS(PSIn input) : COLOR { return Shade(input, 0.0); }
float4 DiffuseSpecularPS(PSIn input) : COLOR { return Shade(input, 1.0); }

technique Diffuse {
    pass P0 {
        VertexShader = compile vs_2_0 StdVS();
        PixelShader = compile ps_2_0 DiffusePS();
    }
}

technique DiffuseSpecular {
    pass P0 {
        VertexShader = compile vs_2_0 StdVS();
        PixelShader = compile ps_2_0 DiffuseSpecularPS();
    }
}
)FX";

}  // namespace vorlak
