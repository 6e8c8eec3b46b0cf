// PostEdges.fx
//   Sobel edges of the picture's luminance, shown on their own or over the
//   picture. Samplers are declared without a state block's '=' and read
//   through a helper taking a generic sampler.
#include "PostCommon.fxh"

sampler PointInput { Texture = <INPUT_TEXTURE>; MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; };
float EdgeScale = 4, Overlay = 0.5;
float4 EdgeColour : COLOR = { 1, 1, 0, 1 };

float Luma(sampler s, float2 uv, float dx, float dy)
{
    return dot(tex2D(s, uv + float2(dx, dy) * TEXEL).rgb, float3(0.3, 0.59, 0.11));
}

float Sobel(sampler s, float2 uv)
{
    float tl = Luma(s, uv, -1, -1), t = Luma(s, uv, 0, -1), tr = Luma(s, uv, 1, -1);
    float l = Luma(s, uv, -1, 0), r = Luma(s, uv, 1, 0);
    float bl = Luma(s, uv, -1, 1), b = Luma(s, uv, 0, 1), br = Luma(s, uv, 1, 1);
    float gx = (tr + 2 * r + br) - (tl + 2 * l + bl);
    float gy = (bl + 2 * b + br) - (tl + 2 * t + tr);
    return saturate(sqrt(gx * gx + gy * gy) * EdgeScale);
}

float4 EdgesPS(float2 uv : TEXCOORD0) : COLOR
{
    return float4(Sobel(PointInput, uv).xxx, 1);
}

float4 OverlayPS(float2 uv : TEXCOORD0) : COLOR
{
    float edge = Sobel(PointInput, uv);
    float4 picture = tex2D(InputSampler, uv) * Overlay;
    return lerp(float4(picture.rgb, 1), EdgeColour, edge);
}

technique Edges
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader = compile ps_3_0 EdgesPS();
    }
}

technique Overlay
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader = compile ps_3_0 OverlayPS();
    }
}
