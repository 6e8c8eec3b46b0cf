// The demo's mixer effect: the second picture laid over the first at
// "Weight" (0 shows the first, 1 the second).
texture INPUT_TEXTURE1;
texture INPUT_TEXTURE2;
float Weight < float minVal = 0; float maxVal = 1; > = 0.5;

sampler2D First = sampler_state { Texture = <INPUT_TEXTURE1>; MinFilter = Linear; MagFilter = Linear;
                                  MipFilter = None; AddressU = Clamp; AddressV = Clamp; };
sampler2D Second = sampler_state { Texture = <INPUT_TEXTURE2>; MinFilter = Linear; MagFilter = Linear;
                                   MipFilter = None; AddressU = Clamp; AddressV = Clamp; };

void Screen(float4 position : POSITION, float2 uv : TEXCOORD0,
            out float4 screenPosition : POSITION, out float2 screenUv : TEXCOORD0) {
    screenPosition = position;
    screenUv = uv;
}

float4 Crossfade(float2 uv : TEXCOORD0) : COLOR {
    return float4(lerp(tex2D(First, uv).rgb, tex2D(Second, uv).rgb, Weight), 1);
}

technique Crossfade {
    pass Mix {
        CullMode = None;
        AlphaBlendEnable = false;
        ZEnable = false;
        VertexShader = compile vs_2_0 Screen();
        PixelShader = compile ps_2_0 Crossfade();
    }
}
