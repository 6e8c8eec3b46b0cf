// Phong.fx
// Per-pixel Phong and Blinn-Phong shading of a textured surface, the
// light and the material from the exporter's shared headers.
#include "Lighting.fxh"

DECLARE_LIGHT(0, float3(0, 0, 1), float4(1, 1, 1, 1))

float4 AmbientColour : AMBIENT = { 0.1, 0.1, 0.1, 1 }, SpecularColour : SPECULAR = { 1, 1, 1, 1 };
float SpecularPower < string UIName = "Shininess"; float UIMin = 1; float UIMax = 128; > = 32, SpecularScale = 0.25;
float3 EyePosition : CAMERAPOSITION = { 0, 0, -10 };

texture DiffuseTexture : DIFFUSE < string ResourceName = "default_color.dds"; string ResourceType = "2D"; >;
sampler2D DiffuseSampler = sampler_state { Texture = <DiffuseTexture>; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };

struct AppData { float3 Position : POSITION; float3 Normal : NORMAL; float2 UV : TEXCOORD0; };
struct Interpolants
{
    float4 HPosition : POSITION;
    float2 UV : TEXCOORD0;
    float3 WorldNormal : TEXCOORD1, WorldView : TEXCOORD2;
};

Interpolants PhongVS(AppData IN)
{
    Interpolants OUT;
    float4 position = float4(IN.Position, 1);
    OUT.HPosition = mul(position, WorldViewProjection);
    OUT.UV = IN.UV;
    OUT.WorldNormal = mul(float4(IN.Normal, 0), WorldInverseTranspose).xyz;
    OUT.WorldView = EyePosition - mul(position, World).xyz;
    return OUT;
}

float4 PhongPS(Interpolants IN, uniform bool blinn) : COLOR
{
    float3 n = normalize(IN.WorldNormal), l = normalize(-LightDirection0), v = normalize(IN.WorldView);
    float specular;
    if (blinn)
        specular = pow(saturate(dot(n, normalize(l + v))), SpecularPower);
    else
        specular = pow(saturate(dot(reflect(-l, n), v)), SpecularPower);
    float4 texel = tex2D(DiffuseSampler, IN.UV);
    float3 colour = texel.rgb * (AmbientColour.rgb + Diffuse(n, l, LightColour0).rgb) * 0.5
                    + SpecularColour.rgb * specular * SpecularScale;
    return float4(colour, 1);
}

technique Phong < string Script = "Pass=p0;"; >
{
    pass p0 < string Script = "Draw=geometry;"; >
    {
        VertexShader = compile vs_2_0 PhongVS();
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = None;
        PixelShader = compile ps_2_0 PhongPS(false);
    }
}

technique Blinn < string Script = "Pass=p0;"; >
{
    pass p0 < string Script = "Draw=geometry;"; >
    {
        VertexShader = compile vs_2_0 PhongVS();
        ZEnable = true;
        CullMode = None;
        PixelShader = compile ps_3_0 PhongPS(true);
    }
}
