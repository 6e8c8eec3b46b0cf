// Lighting.fxh - lights as the exporter writes them, and the usual helpers.
#pragma once
#include "Matrices.fxh"

#define DECLARE_LIGHT(n, dir, colour) \
    float3 LightDirection##n : DIRECTION < string Object = "DirectionalLight" #n; string Space = "World"; > = dir; \
    float4 LightColour##n : LIGHTCOLOR < string Object = "DirectionalLight" #n; > = colour;

#define SATURATE_DOT(a, b) saturate(dot(normalize(a), normalize(b)))

half4 Diffuse(half3 normal, half3 toLight, half4 colour) { return colour * SATURATE_DOT(normal, toLight); }
