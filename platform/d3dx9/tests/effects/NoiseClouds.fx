//-----------------------------------------------------------------------------
// NoiseClouds.fx
//
// Clouds over a sky from a volume of noise that a texture function fills
// when the effect loads, in the way of the SDK's effect samples: the
// texture names its function and the size the sample viewer fills it at
// (width, height, depth); ResourceType and Dimensions are what the player
// fills it by. The vertex shader is written for the first vertex shader
// model.
//-----------------------------------------------------------------------------

float4x4 WorldViewProj : WORLDVIEWPROJECTION;

float4 SkyColour = { 0.25, 0.5, 1.0, 1.0 };
float4 CloudColour = { 1.0, 1.0, 1.0, 1.0 };
float NoiseFrequency = 4.0;
// The centre of the middle slice of the volume.
float Slice = 0.53125;

float4 noise_3d(float3 Pos : POSITION, float3 Size : PSIZE) : COLOR
{
    float n = noise(Pos * NoiseFrequency) * 0.5 + 0.5;
    return float4(n, n, n, 1);
}

texture3D Noise < string function = "noise_3d"; int width = 16, height = 16, depth = 16;
                  string ResourceType = "3D"; float3 Dimensions = { 16, 16, 16 }; >;

sampler3D NoiseSampler = sampler_state
{
    Texture = <Noise>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
    AddressW = Wrap;
};

struct VS_OUTPUT
{
    float4 Pos : POSITION;
    float3 Tex : TEXCOORD0;
};

VS_OUTPUT main(float4 Pos : POSITION, float2 Tex : TEXCOORD0)
{
    VS_OUTPUT Out = (VS_OUTPUT)0;
    Out.Pos = mul(Pos, WorldViewProj);
    Out.Tex = float3(Tex, Slice);
    return Out;
}

float4 CloudsPS(float3 Tex : TEXCOORD0) : COLOR
{
    return lerp(SkyColour, CloudColour, tex3D(NoiseSampler, Tex).r);
}

technique Clouds
{
    pass P0
    {
        VertexShader = compile vs_1_0 main();
        PixelShader = compile ps_1_1 CloudsPS();
    }
}
