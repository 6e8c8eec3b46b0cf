#pragma once

#include "d3d9/d3d9types.h"

// Where each D3D semantic lives in GL: the attribute location of a vertex
// input, the location of a value passed from the vertex to the pixel stage,
// the colour output of the pixel stage. One table for declarations, shaders
// and the generated fixed-function programs, so that every pair meets.
namespace plat::d3d9 {

constexpr int kNoLocation = -1;

// POSITION0/POSITIONT0 0, BLENDWEIGHT0 1, BLENDINDICES0 2, NORMAL0 3,
// PSIZE0 4, COLOR0 5, COLOR1 6, TANGENT0 7, BINORMAL0 8, TEXCOORD0–6 9–15.
int VertexInputLocation(BYTE usage, BYTE index);

// COLOR0 0, COLOR1 1, TEXCOORD0–7 2–9, FOG0 10; and the semantic at a
// location.
int VaryingLocation(BYTE usage, BYTE index);
constexpr int kVaryingCount = 11;
void VaryingAt(int location, BYTE& usage, BYTE& index);

// COLOR0–3 0–3.
int PixelOutputLocation(BYTE usage, BYTE index);

// "POSITION", "TEXCOORD", ...; null for numbers without a name.
const char* UsageName(BYTE usage);

}  // namespace plat::d3d9
