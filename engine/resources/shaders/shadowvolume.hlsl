// Extrudes a stencil shadow volume. Every vertex carries the normal of its
// triangle; a vertex whose triangle faces away from the light (c21, in the
// world) is pushed away from the light by the extrusion length, which turns
// the degenerate quads along shared edges into the sides of the volume. The
// view and projection then take the world position to the screen. The
// colour is white: the volume marks only the stencil buffer.
#include "registers.hlsli"

static const float ExtrusionLength = 1000.0;

struct VolumeVertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

VolumeVertex ShadowVolumeVs(float4 position : POSITION, float3 normal : NORMAL) {
    float3 worldPosition = mul(position, World).xyz;
    float3 worldNormal = mul(normal, (float3x3)World);
    float3 fromLight = worldPosition - LightPosition[0].xyz;
    if (dot(worldNormal, fromLight) > 0.0)
        worldPosition += normalize(fromLight) * ExtrusionLength;
    VolumeVertex o;
    o.position = mul(float4(worldPosition, 1.0), ViewProj);
    o.colour = One;
    return o;
}
