//--------------------------------------------------------------------------------------
// PostCommon.fxh: what every post effect of the pack shares. The player hands
// the picture to draw as INPUT_TEXTURE, with its size and texel offsets.
//--------------------------------------------------------------------------------------
#ifndef POST_COMMON_FXH
#define POST_COMMON_FXH

#define QUOTE(x) #x

// A render target of the tools' kind: ratio of the viewport, format as a string.
#define DECLARE_TARGET(name, fmt) \
    texture name : RENDERCOLORTARGET < float2 ViewportRatio = { 1.0, 1.0 }; int MipLevels = 1; \
                                       string Format = fmt; string UIWidget = "None"; >; \
    sampler2D name##Sampler = sampler_state { Texture = <name>; MinFilter = Linear; MagFilter = Linear; \
                                              MipFilter = None; AddressU = Clamp; AddressV = Clamp; };

texture INPUT_TEXTURE : RENDERCOLORTARGET < string UIWidget = "None"; >;
float INPUT_TEXTURE_SIZE_X = 256, INPUT_TEXTURE_SIZE_Y = 256;
float INPUT_TEXTURE_TEXEL_OFFSET_X = 1.0 / 256, INPUT_TEXTURE_TEXEL_OFFSET_Y = 1.0 / 256;

sampler2D InputSampler = sampler_state
{
    Texture = <INPUT_TEXTURE>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

struct QuadVertex
{
    float4 Position : POSITION;
    float2 UV       : TEXCOORD0;
};

QuadVertex QuadVS(float3 position : POSITION, float2 uv : TEXCOORD0)
{
    QuadVertex o;
    o.Position = float4(position, 1);
    o.UV = uv;
    return o;
}

#define TEXEL float2(INPUT_TEXTURE_TEXEL_OFFSET_X, INPUT_TEXTURE_TEXEL_OFFSET_Y)
#define TAP(s, uv, dx, dy, weight) (tex2D(s, (uv) + float2(dx, dy) * TEXEL) * (weight))

#endif
