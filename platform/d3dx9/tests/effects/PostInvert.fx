/*********************************************************************
 * PostInvert.fx - negative and grey picture, in the tools' scripted
 * style: the global script names the technique, each technique and
 * pass says where it draws.
 *********************************************************************/
#include "PostCommon.fxh"

float Script : STANDARDSGLOBAL <
    string UIWidget = "None";
    string ScriptClass = "scene";
    string ScriptOrder = "postprocess";
    string ScriptOutput = "color";
    string Script = "Technique=Invert;";
> = 0.8;

float4 ClearColour < string UIWidget = "Color"; > = { 0, 0, 0, 1 };

float4 InvertPS(QuadVertex IN) : COLOR
{
    float4 c = tex2D(InputSampler, IN.UV);
    return float4(1.0 - c.rgb, c.a);
}

float4 GreyPS(QuadVertex IN) : COLOR
{
    const float3 luminance = { 0.299, 0.587, 0.114 };
    float grey = dot(tex2D(InputSampler, IN.UV).rgb, luminance);
    return float4(grey.xxx, 1);
}

technique Invert <
    string Script = "RenderColorTarget0=;"
                    "ClearSetColor=ClearColour;"
                    "Clear=Color;"
                    "ScriptExternal=color;"
                    "Pass=p0;";
> {
    pass p0 < string Script = "RenderColorTarget0=;" "Draw=Buffer;"; >
    {
        VertexShader = compile vs_1_1 QuadVS();
        PixelShader = compile ps_2_0 InvertPS();
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
    }
}

technique Grey < string Script = "Pass=p0;"; >
{
    pass p0 < string Script = "Draw=Buffer;"; >
    {
        VertexShader = compile vs_1_1 QuadVS();
        PixelShader = compile ps_2_0 GreyPS();
        ZEnable = false;
        CullMode = None;
    }
}
