//--------------------------------------------------------------------------------------
// PostGrade.fx
//
// Colour grading of the finished picture: sepia, desaturation and contrast,
// written with the low-precision types of the shader model 1 tools.
//--------------------------------------------------------------------------------------
#include "PostCommon.fxh"

//--------------------------------------------------------------------------------------
// Global variables
//--------------------------------------------------------------------------------------
static const half3x3 g_mSepia = { 0.393, 0.349, 0.272,
                                  0.769, 0.686, 0.534,
                                  0.189, 0.168, 0.131 };
half g_fDesaturation < string UIName = "Desaturation"; > = 0.5;
fixed g_fContrast = 2.0;
uniform extern fixed4 g_vTint : TINT = { 1.0, 1.0, 1.0, 1.0 };

//--------------------------------------------------------------------------------------
// Pixel shaders
//--------------------------------------------------------------------------------------
fixed4 SepiaPS(QuadVertex In) : COLOR0
{
    fixed3 c = tex2D(InputSampler, In.UV).rgb;
    return fixed4(saturate(mul(c, g_mSepia)), 1) * g_vTint;
}

half4 DesaturatePS(QuadVertex In) : COLOR0
{
    half4 c = tex2D(InputSampler, In.UV);
    half grey = dot(c.rgb, half3(0.3, 0.59, 0.11));
    return half4(lerp(c.rgb, grey.xxx, g_fDesaturation), 1);
}

float4 ContrastPS(QuadVertex In) : COLOR0
{
    float3 c = tex2D(InputSampler, In.UV).rgb;
    return float4(saturate((c - 0.5) * g_fContrast + 0.5) * 0.5 + 0.25, 1);
}

//--------------------------------------------------------------------------------------
// Techniques
//--------------------------------------------------------------------------------------
technique Sepia
{
    pass P0
    {
        VertexShader = compile vs_1_1 QuadVS();
        PixelShader  = compile ps_1_4 SepiaPS();
    }
}

technique Desaturate
{
    pass P0
    {
        VertexShader = compile vs_1_1 QuadVS();
        PixelShader  = compile ps_2_0 DesaturatePS();
    }
}

technique Contrast
{
    pass P0
    {
        VertexShader = compile vs_1_1 QuadVS();
        PixelShader  = compile ps_2_0 ContrastPS();
    }
}
