// The blurs along one axis. The vertex programs place the screen quad with
// the projection and move the quad's coordinates by the tap offsets.
//
// The four-tap blur gives each of the four texture stages one tap; its pixel
// program adds the four samples, each times its weight, and takes the
// subtract colour off.
//
// The eight-tap blur samples stage 0 only: the four taps of the offsets and
// four further out, one and two texel steps beyond the outer taps on either
// side (the step is the distance of the first two offsets). Its second four
// weights are the components of c5.
//
// The glare is the four-tap blur of stage 0 over a bright pass: the subtract
// colour is taken off every sample before it is weighted, so only what is
// brighter than it spreads.
float4 TapOffset[4] : register(c0);
float4x4 Projection : register(c4);

float4 Weight[4] : register(c0);
float4 SubtractColour : register(c4);
float4 FarWeight : register(c5);
sampler2D Tap0 : register(s0);
sampler2D Tap1 : register(s1);
sampler2D Tap2 : register(s2);
sampler2D Tap3 : register(s3);

struct BlurVertex {
    float4 position : POSITION;
    float2 uv0 : TEXCOORD0;
    float2 uv1 : TEXCOORD1;
    float2 uv2 : TEXCOORD2;
    float2 uv3 : TEXCOORD3;
};

BlurVertex BlurVs(float4 position : POSITION, float2 uv : TEXCOORD0) {
    BlurVertex o;
    // The projection is loaded as the device keeps it, row by row.
    o.position = mul(Projection, position);
    o.uv0 = uv + TapOffset[0].xy;
    o.uv1 = uv + TapOffset[1].xy;
    o.uv2 = uv + TapOffset[2].xy;
    o.uv3 = uv + TapOffset[3].xy;
    return o;
}

float4 BlurPs(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2, float2 uv3 : TEXCOORD3) : COLOR {
    float4 sum = tex2D(Tap0, uv0) * Weight[0] + tex2D(Tap1, uv1) * Weight[1] + tex2D(Tap2, uv2) * Weight[2] +
                 tex2D(Tap3, uv3) * Weight[3];
    return sum - SubtractColour;
}

struct Blur8Vertex {
    float4 position : POSITION;
    float2 uv[8] : TEXCOORD0;
};

Blur8Vertex Blur8Vs(float4 position : POSITION, float2 uv : TEXCOORD0) {
    Blur8Vertex o;
    o.position = mul(Projection, position);
    for (int k = 0; k < 4; k++) o.uv[k] = uv + TapOffset[k].xy;
    // Outwards from the outer taps: offset 1 lies one step beyond offset 0,
    // offset 3 one beyond offset 2.
    o.uv[4] = uv + 2.0 * TapOffset[1].xy - TapOffset[0].xy;
    o.uv[5] = uv + 3.0 * TapOffset[1].xy - 2.0 * TapOffset[0].xy;
    o.uv[6] = uv + 2.0 * TapOffset[3].xy - TapOffset[2].xy;
    o.uv[7] = uv + 3.0 * TapOffset[3].xy - 2.0 * TapOffset[2].xy;
    return o;
}

float4 Blur8Ps(float2 uv[8] : TEXCOORD0) : COLOR {
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 4; k++) sum += tex2D(Tap0, uv[k]) * Weight[k];
    sum += tex2D(Tap0, uv[4]) * FarWeight.x + tex2D(Tap0, uv[5]) * FarWeight.y + tex2D(Tap0, uv[6]) * FarWeight.z +
           tex2D(Tap0, uv[7]) * FarWeight.w;
    return sum - SubtractColour;
}

float4 GlarePs(float2 uv0 : TEXCOORD0, float2 uv1 : TEXCOORD1, float2 uv2 : TEXCOORD2, float2 uv3 : TEXCOORD3) : COLOR {
    return saturate(tex2D(Tap0, uv0) - SubtractColour) * Weight[0] + saturate(tex2D(Tap0, uv1) - SubtractColour) * Weight[1] +
           saturate(tex2D(Tap0, uv2) - SubtractColour) * Weight[2] + saturate(tex2D(Tap0, uv3) - SubtractColour) * Weight[3];
}
