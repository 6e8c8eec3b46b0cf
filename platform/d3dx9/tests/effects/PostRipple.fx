// PostRipple.fx: the picture seen through rippling water, moved by the
// time the player hands over; at time 0 the ripples stand still and only
// the tint shows.
#include "PostCommon.fxh"

float Time : TIME < string UIWidget = "None"; > = 0;
float Amplitude = 0.01, Frequency = 20, Speed = 2;
float3 WaterTint : COLOR < string UIWidget = "Color"; > = { 0.5, 0.75, 1 };

float4 RipplePS(float2 uv : TEXCOORD0) : COLOR
{
    float2 offset = float2(sin(uv.y * Frequency + Time * Speed), cos(uv.x * Frequency + Time * Speed)) * Amplitude * sin(Time);
    return float4(tex2D(InputSampler, uv + offset).rgb * WaterTint, 1);
}

technique Ripple < string Script = "Pass=Water;"; >
{
    pass Water < string Script = "Draw=Buffer;"; >
    {
        VertexShader = compile vs_2_0 QuadVS();
        PixelShader = compile ps_2_0 RipplePS();
        CullMode = None; ZEnable = false; AlphaBlendEnable = true; SrcBlend = One; DestBlend = Zero;
    }
}
