// Helpers of the programs that light a surface by the first light (c21) as
// seen from the camera (c16), in world space.
#include "registers.hlsli"

float3 WorldPosition(float4 position) { return mul(position, World).xyz; }

float3 WorldNormal(float3 normal) { return normalize(mul(normal, (float3x3)InverseWorld)); }

float3 ToLight(float3 worldPosition) { return LightPosition[0].xyz - worldPosition; }

float3 ToEye(float3 worldPosition) { return CameraPosition.xyz - worldPosition; }

// The cosine of the angle between the unit normal and the direction to the
// light, none when the light is behind.
float Facing(float3 normal, float3 toLight) { return saturate(dot(normal, normalize(toLight))); }

// The highlight of the half-way direction between light and eye raised to
// the power, none where the light is behind the surface.
float Highlight(float3 normal, float3 toLight, float3 toEye, float power) {
    float3 l = normalize(toLight);
    float3 h = normalize(l + normalize(toEye));
    float highlight = pow(max(dot(normal, h), 1e-7), power);
    return dot(normal, l) > 0.0 ? highlight : 0.0;
}

// The reflection of the view ray at the unit normal: where an environment
// cube is sampled.
float3 Reflection(float3 normal, float3 toEye) { return reflect(-normalize(toEye), normal); }
