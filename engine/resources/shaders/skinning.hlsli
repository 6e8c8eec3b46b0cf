// Skinning by up to four bones a vertex (their indices and weights in the
// blend streams, the bones' matrices in the registers of registers.hlsli,
// which the including program includes first): the vertex and its normal
// move by the bones' matrices, the weights taken as shares of their sum. A
// vertex without weights stays where it is.
void Skin(inout float4 p, inout float3 n, float4 weights, float4 indices) {
    float4 position = Zero;
    float3 normal = Zero.xyz;
    float total = 0.0;
    for (int k = 0; k < 4; k++) {
        float4x4 bone = Bones[clamp((int)indices[k], 0, 47)];
        position += weights[k] * mul(p, bone);
        normal += weights[k] * mul(n, (float3x3)bone);
        total += weights[k];
    }
    if (total > 0.0) {
        p = float4(position.xyz / total, 1.0);
        n = normal;
    }
}
