// The FX material of the stage's ring: a surface of "Colour" that glows
// towards "Rim" where it turns away from the eye, pulsing with the time.
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float4x4 World : WORLD;
float4x4 ViewInverse : VIEWINVERSE;
float Time : TIME;
float4 Colour = float4(0.1, 0.8, 0.3, 1);
float4 Rim = float4(1, 1, 0.6, 1);
float Pulse < float minVal = 0; float maxVal = 1; > = 0.3;

struct Lit {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

Lit Surface(float4 position : POSITION, float3 normal : NORMAL) {
    Lit lit;
    lit.position = mul(position, WorldViewProjection);
    float3 worldNormal = normalize(mul(normal, (float3x3)World));
    float3 toEye = normalize(ViewInverse[3].xyz - mul(position, World).xyz);
    float rim = 1 - saturate(dot(worldNormal, toEye));
    float pulse = Pulse * (0.5 + 0.5 * sin(Time * 6.2831853));
    lit.colour = float4(lerp(Colour.rgb, Rim.rgb, saturate(rim * rim + pulse)), 1);
    return lit;
}

float4 Shade(float4 colour : COLOR0) : COLOR { return colour; }

technique Glow {
    pass Surface {
        CullMode = CCW;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        VertexShader = compile vs_2_0 Surface();
        PixelShader = compile ps_2_0 Shade();
    }
}
