// The demo's post-processing: the finished picture graded by "Amount",
// either faded towards "Colour" or turned into its negative.
texture INPUT_TEXTURE;
float INPUT_TEXTURE_TEXEL_OFFSET_X;
float INPUT_TEXTURE_TEXEL_OFFSET_Y;
float Amount < float minVal = 0; float maxVal = 1; > = 0;
float4 Colour = float4(0, 0, 0, 1);

sampler2D Picture = sampler_state { Texture = <INPUT_TEXTURE>; MinFilter = Linear; MagFilter = Linear;
                                    MipFilter = None; AddressU = Clamp; AddressV = Clamp; };

void Screen(float4 position : POSITION, float2 uv : TEXCOORD0,
            out float4 screenPosition : POSITION, out float2 screenUv : TEXCOORD0) {
    screenPosition = position;
    screenUv = uv;
}

// The picture's texel under the pixel: the quad's corners are the picture's
// edges, so the texel centres lie half a texel further in.
float3 Sample(float2 uv) {
    return tex2D(Picture, uv + 0.5 * float2(INPUT_TEXTURE_TEXEL_OFFSET_X, INPUT_TEXTURE_TEXEL_OFFSET_Y)).rgb;
}

float4 Fade(float2 uv : TEXCOORD0) : COLOR { return float4(lerp(Sample(uv), Colour.rgb, Amount), 1); }

float4 Negative(float2 uv : TEXCOORD0) : COLOR {
    float3 colour = Sample(uv);
    return float4(lerp(colour, 1 - colour, Amount), 1);
}

technique Fade {
    pass Grade {
        CullMode = None;
        AlphaBlendEnable = false;
        ZEnable = false;
        VertexShader = compile vs_2_0 Screen();
        PixelShader = compile ps_2_0 Fade();
    }
}

technique Negative {
    pass Grade {
        CullMode = None;
        AlphaBlendEnable = false;
        ZEnable = false;
        VertexShader = compile vs_2_0 Screen();
        PixelShader = compile ps_2_0 Negative();
    }
}
