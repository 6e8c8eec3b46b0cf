// The demo's blur for the ps 2.0 blur modifier, its three techniques in the
// order it runs them: a horizontal pass and a vertical pass, each weighing
// five texels "Spread" texels apart by 1, 4, 6, 4 and 1 sixteenths, and a
// final pass that draws the blurred picture, opaque.
texture INPUT_TEXTURE;
float INPUT_TEXTURE_TEXEL_OFFSET_X;
float INPUT_TEXTURE_TEXEL_OFFSET_Y;
float Spread < float minVal = 0; float maxVal = 8; > = 1;

sampler2D Input = sampler_state { Texture = <INPUT_TEXTURE>; MinFilter = Linear; MagFilter = Linear;
                                  MipFilter = None; AddressU = Clamp; AddressV = Clamp; };

// The quad comes in clip space; a pixel samples its texel's centre.
void Screen(float4 position : POSITION, float2 uv : TEXCOORD0,
            out float4 screenPosition : POSITION, out float2 screenUv : TEXCOORD0) {
    screenPosition = position;
    screenUv = uv + 0.5 * float2(INPUT_TEXTURE_TEXEL_OFFSET_X, INPUT_TEXTURE_TEXEL_OFFSET_Y);
}

float4 Along(float2 uv, float2 step) {
    return (tex2D(Input, uv - 2 * step) + 4 * tex2D(Input, uv - step) + 6 * tex2D(Input, uv) +
            4 * tex2D(Input, uv + step) + tex2D(Input, uv + 2 * step)) / 16;
}

float4 Horizontal(float2 uv : TEXCOORD0) : COLOR {
    return Along(uv, float2(Spread * INPUT_TEXTURE_TEXEL_OFFSET_X, 0));
}

float4 Vertical(float2 uv : TEXCOORD0) : COLOR {
    return Along(uv, float2(0, Spread * INPUT_TEXTURE_TEXEL_OFFSET_Y));
}

float4 Final(float2 uv : TEXCOORD0) : COLOR {
    return float4(tex2D(Input, uv).rgb, 1);
}

technique Horizontal {
    pass Blur {
        CullMode = None;
        AlphaBlendEnable = false;
        ZEnable = false;
        VertexShader = compile vs_2_0 Screen();
        PixelShader = compile ps_2_0 Horizontal();
    }
}

technique Vertical {
    pass Blur {
        CullMode = None;
        AlphaBlendEnable = false;
        ZEnable = false;
        VertexShader = compile vs_2_0 Screen();
        PixelShader = compile ps_2_0 Vertical();
    }
}

technique Final {
    pass Draw {
        CullMode = None;
        ZEnable = false;
        VertexShader = compile vs_2_0 Screen();
        PixelShader = compile ps_2_0 Final();
    }
}
