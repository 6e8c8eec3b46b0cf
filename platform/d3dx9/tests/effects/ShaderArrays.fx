//-----------------------------------------------------------------------------
// ShaderArrays.fx
// One look written for every pixel shader model, with the vertex shader
// chosen from an array by the number of lights the application sets.
//-----------------------------------------------------------------------------
#include "Matrices.fxh"

int    g_nNumLights = 1;
float4 g_vLightColours[3] = { { 0.25, 0, 0, 1 }, { 0, 0.25, 0, 1 }, { 0, 0, 0.25, 1 } };
float4 g_vBase = { 0.25, 0.25, 0.25, 1 };

struct VSOUT
{
    float4 Pos     : POSITION;
    float4 Colour  : COLOR0;
    float2 Tex     : TEXCOORD0;
};

VSOUT SceneVS(float4 Pos : POSITION, float2 Tex : TEXCOORD0, uniform int nLights)
{
    VSOUT Out;
    Out.Pos = mul(Pos, WorldViewProjection);
    float4 c = g_vBase, extra = 0;
    for (int i = 0; i < nLights; ++i) extra += g_vLightColours[i];
    Out.Colour = float4((c + extra).rgb, 1);
    Out.Tex = Tex;
    return Out;
}

VertexShader g_VSArray[3] = { compile vs_1_1 SceneVS(1),
                              compile vs_2_0 SceneVS(2),
                              compile vs_2_0 SceneVS(3) };

float4 ScenePS(VSOUT In, uniform float fScale) : COLOR { return In.Colour * fScale; }

technique Scene_ps_3_0
{
    pass P0 { VertexShader = (g_VSArray[g_nNumLights]); PixelShader = compile ps_3_0 ScenePS(1.0); }
}

technique Scene_ps_2_0
{
    pass P0 { VertexShader = (g_VSArray[g_nNumLights - 1]); PixelShader = compile ps_2_0 ScenePS(1.0); }
}

technique Scene_ps_1_4
{
    pass P0 { VertexShader = (g_VSArray[0]); PixelShader = compile ps_1_4 ScenePS(2.0); }
}

technique Scene_ps_1_1
{
    pass P0 { VertexShader = compile vs_1_1 SceneVS(0); PixelShader = compile ps_1_1 ScenePS(1.0); }
}
