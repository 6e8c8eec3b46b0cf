// FixedFunction.fx: passes without pixel shaders, set up through the
// device's stages as the old exporters wrote them. States of other tools
// are skipped with a warning.
#include "Matrices.fxh"

texture BaseTexture;
dword Factor = 0x7F7F7F7F;

struct VOUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };

VOUT ColourVS(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VOUT o = { mul(pos, WorldViewProjection), float4(0.25, 0.5, 0.75, 1), uv };
    return o;
}

technique Modulated
{
    pass P0
    {
        VertexShader = NULL;
        PixelShader = NULL;
        WorldTransform[0] = <World>;
        ViewTransform = <View>;
        Lighting = false;
        ZEnable = false;
        CullMode = None;
        Texture[0] = <BaseTexture>;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Texture;
        TextureFactor = <Factor>;
        ColorOp[1] = Disable;
        ExporterRevision = 3;
    }
}

technique VertexColour
{
    pass P0
    {
        VertexShader = compile vs_1_1 ColourVS();
        PixelShader = NULL;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        EditorLayer[2] = { 1, 2 };
    }
}
