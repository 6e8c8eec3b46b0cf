// PostQuad.fx: the picture's colour channels turned round (red shows as
// green, green as blue, blue as red), and a dimmed copy drawn through a
// target of its own; drawn on the full-screen quad of Quad.fxh, whose
// macro declares the target with its format in parentheses, as users of
// the header pass it.
#include "PostCommon.fxh"
#include "Quad.fxh"

QUAD_TEX(Turned, TurnedSampler, ("A8R8G8B8"))

float Dim < string UIName = "Dim"; float UIMin = 0.0; float UIMax = 1.0; > = 0.5;

float4 TurnPS(QuadVertexOutput IN) : COLOR
{
    return tex2D(InputSampler, IN.UV).brga;
}

float4 DimPS(QuadVertexOutput IN) : COLOR
{
    return float4(tex2D(TurnedSampler, IN.UV).rgb * Dim, 1);
}

technique Turn
{
    pass P0
    {
        VertexShader = compile vs_2_0 ScreenQuadVS();
        PixelShader = compile ps_2_0 TurnPS();
        ZEnable = false;
    }
}

technique TurnDimmed < string Script = "Pass=Turn;" "Pass=Dim;"; >
{
    pass Turn < string Script = "RenderColorTarget0=Turned;" "Draw=Buffer;"; >
    {
        VertexShader = compile vs_2_0 ScreenQuadVS();
        PixelShader = compile ps_2_0 TurnPS();
        ZEnable = false;
    }
    pass Dim < string Script = "RenderColorTarget0=;" "Draw=Buffer;"; >
    {
        VertexShader = compile vs_2_0 ScreenQuadVS();
        PixelShader = compile ps_2_0 DimPS();
        ZEnable = false;
    }
}
