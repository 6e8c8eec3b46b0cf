// VolumeMarble.fx: solid marble. The surface reads a volume of noise at its
// object-space position, the noise made by a texture function; the veins
// come from a colour ramp read by a 1D sampler.
#include "Matrices.fxh"

texture3D NoiseVolume < string function = "MakeNoise"; string ResourceType = "3D"; float3 Dimensions = { 16, 16, 16 }; >;
texture RampTexture < string function = "MakeRamp"; string ResourceType = "2D"; float2 Dimensions = { 16, 1 }; >;

sampler3D NoiseSampler = sampler_state
{
    Texture = <NoiseVolume>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Linear;
    AddressU = Wrap; AddressV = Wrap; AddressW = Wrap;
};
sampler1D RampSampler = sampler_state { Texture = <RampTexture>; MinFilter = Point; MagFilter = Point; AddressU = Clamp; };

float4 VeinColour = { 0.2, 0.1, 0.05, 1 }, StoneColour = { 0.9, 0.85, 0.8, 1 };
float NoiseScale = 2.0, VeinFrequency = 1.0, NoiseFrequency = 4.0;

float4 MakeNoise(float3 position : POSITION, float3 texelSize : PSIZE) : COLOR
{
    float n = noise(position * NoiseFrequency) * 0.5 + 0.5;
    return float4(n, n, n, 1);
}

float4 MakeRamp(float2 position : POSITION, float2 texelSize : PSIZE) : COLOR
{
    return lerp(StoneColour, VeinColour, position.x);
}

struct MarbleV2P { float4 hpos : POSITION; float3 objectPos : TEXCOORD0; };

MarbleV2P MarbleVS(float4 position : POSITION)
{
    MarbleV2P o;
    o.hpos = mul(position, WorldViewProjection);
    o.objectPos = position.xyz * NoiseScale;
    return o;
}

float4 MarblePS(MarbleV2P i) : COLOR
{
    float noise = tex3D(NoiseSampler, i.objectPos).r;
    float vein = abs(sin((i.objectPos.x + noise) * VeinFrequency * 3.14159265));
    return tex1D(RampSampler, saturate(noise * 4) * vein);
}

technique Marble { pass P0 { VertexShader = compile vs_2_0 MarbleVS(); PixelShader = compile ps_2_0 MarblePS(); } }
