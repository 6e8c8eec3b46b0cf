//------------------------------------------------------------------------------
// CubeReflect.fx
// Environment mapping: reflection and refraction of the view through a cube
// map, mixed with the surface colour by a Fresnel term.
//------------------------------------------------------------------------------
#include "Matrices.fxh"

texture EnvironmentMap : ENVIRONMENT < string ResourceName = "sky.dds"; string ResourceType = "Cube"; >;
samplerCUBE EnvironmentSampler = sampler_state
{
    Texture = <EnvironmentMap>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Linear;
    AddressU = Clamp; AddressV = Clamp; AddressW = Clamp;
};

float4 SurfaceColour = { 0.2, 0.2, 0.2, 1 };
float Reflectivity = 0.75, RefractionIndex = 1.0;
// An orthographic camera looking along +z.
float3 ViewDirection = { 0, 0, 1 };

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float3 Normal : TEXCOORD0;
    float3 View : TEXCOORD1;
};

VS_OUTPUT EnvVS(float4 Pos : POSITION, float3 Normal : NORMAL)
{
    VS_OUTPUT Out = (VS_OUTPUT)0;
    Out.Position = mul(Pos, WorldViewProjection);
    Out.Normal = mul(Normal, (float3x3)WorldInverseTranspose);
    Out.View = mul(ViewDirection, (float3x3)ViewInverse);
    return Out;
}

float4 ReflectPS(VS_OUTPUT In) : COLOR
{
    float3 r = reflect(normalize(In.View), normalize(In.Normal));
    return lerp(SurfaceColour, texCUBE(EnvironmentSampler, r), Reflectivity);
}

float4 RefractPS(VS_OUTPUT In) : COLOR
{
    float3 t = refract(normalize(In.View), normalize(In.Normal), 1.0 / RefractionIndex);
    return texCUBE(EnvironmentSampler, t);
}

technique Reflect
{
    pass P0 { VertexShader = compile vs_2_0 EnvVS(); PixelShader = compile ps_2_0 ReflectPS(); }
}

technique Refract
{
    pass P0 { VertexShader = compile vs_2_0 EnvVS(); PixelShader = compile ps_2_0 RefractPS(); }
}
