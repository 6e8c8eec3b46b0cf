// PostTonemap.fx -- tone mapping written with the system-value names of the
// later compilers, which take them in the 2.0 and 3.0 profiles too.
#include "PostCommon.fxh"

float Exposure = 1.0;

struct VSOut
{
    float4 pos : SV_POSITION;
    float2 tex : TEXCOORD0;
};

VSOut TonemapVS(float4 pos : SV_Position, float2 tex : TEXCOORD0)
{
    VSOut o = (VSOut)0;
    o.pos = pos;
    o.tex = tex;
    return o;
}

float4 ReinhardPS(VSOut i) : SV_Target
{
    float3 c = tex2D(InputSampler, i.tex).rgb * Exposure;
    return float4(c / (1 + c), 1);
}

void SplitPS(VSOut i, out float4 colour : SV_Target0, out float4 glow : SV_Target1)
{
    float3 c = tex2D(InputSampler, i.tex).rgb;
    colour = float4(c * 0.25 + 0.25, 1);
    glow = float4(c, 1);
}

technique Reinhard
{
    pass P0 { VertexShader = compile vs_2_0 TonemapVS(); PixelShader = compile ps_2_0 ReinhardPS(); }
}

technique Split
{
    pass P0 { VertexShader = compile vs_3_0 TonemapVS(); PixelShader = compile ps_3_0 SplitPS(); }
}
