// The four-tap blur along one axis. The vertex program places the screen
// quad with the projection and gives each of the four texture stages the
// quad's coordinates moved by its tap offset; the pixel program adds the
// four samples, each times its weight, and takes the subtract colour off.
float4 TapOffset[4] : register(c0);
float4x4 Projection : register(c4);

float4 Weight[4] : register(c0);
float4 SubtractColour : register(c4);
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
