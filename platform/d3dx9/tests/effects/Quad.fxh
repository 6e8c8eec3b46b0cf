// Quad.fxh: the full-screen quad that post effects draw on, as the tools'
// shared header offers it: a macro that declares a render target the size
// of the viewport with the sampler that reads it texel for texel, and the
// quad's vertex shader.
#ifndef QUAD_FXH
#define QUAD_FXH

#define QUAD_TEX(T, S, Fmt) \
    texture T : RENDERCOLORTARGET < float2 ViewportRatio = { 1.0, 1.0 }; int MipLevels = 1; \
                                    string Format = Fmt; string UIWidget = "None"; >; \
    sampler2D S = sampler_state { Texture = <T>; AddressU = Clamp; AddressV = Clamp; \
                                  MinFilter = Point; MagFilter = Point; MipFilter = None; };

struct QuadVertexOutput
{
    float4 Position : POSITION;
    float2 UV       : TEXCOORD0;
};

QuadVertexOutput ScreenQuadVS(float3 Position : POSITION, float2 TexCoord : TEXCOORD0)
{
    QuadVertexOutput OUT;
    OUT.Position = float4(Position, 1);
    OUT.UV = TexCoord;
    return OUT;
}

#endif
