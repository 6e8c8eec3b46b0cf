// VertexColours.fx -- vertex-coloured geometry under three lights declared
// by the shared header's macro, each with its own colour; the lights'
// count is chosen by a preprocessor switch.
#include "Lighting.fxh"
#define LIGHT_COUNT 3

DECLARE_LIGHT(0, float3(0, 0, 1), float4(0.5, 0, 0, 1))
DECLARE_LIGHT(1, float3(0, 0, 1), float4(0, 0.25, 0, 1))
#if LIGHT_COUNT > 2
DECLARE_LIGHT(2, float3(1, 0, 0), float4(0, 0, 1, 1))
#endif

#define ADD_LIGHT(n) total += Diffuse(normal, -LightDirection##n, LightColour##n).rgb;

struct ColourIn { float4 position : POSITION; float3 normal : NORMAL; float4 colour : COLOR0; };
struct ColourOut { float4 position : POSITION; float4 colour : COLOR0; float4 extra : COLOR1; };

ColourOut ColourVS(ColourIn v)
{
    ColourOut o;
    o.position = mul(v.position, WorldViewProjection);
    float3 normal = mul(v.normal, (float3x3)World), total = 0;
    ADD_LIGHT(0)
    ADD_LIGHT(1)
#if LIGHT_COUNT > 2
    ADD_LIGHT(2)
#endif
    o.colour = float4(v.colour.rgb * total, 1);
    o.extra = float4(0.25, 0.25, 0.25, 0);
    return o;
}

float4 ColourPS(float4 colour : COLOR0, float4 extra : COLOR1) : COLOR { return colour + extra; }
float4 PlainPS(ColourOut o) : COLOR { return o.colour; }

technique WithExtra { pass P0 { VertexShader = compile vs_1_1 ColourVS(); PixelShader = compile ps_1_1 ColourPS(); } }
technique Plain { pass P0 { VertexShader = compile vs_1_1 ColourVS(); PixelShader = compile ps_2_0 PlainPS(); } }
