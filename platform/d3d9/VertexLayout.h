#pragma once

#include <string>
#include <vector>

#include "d3d9/d3d9types.h"

// Vertex layouts: the elements of a declaration, checked, and the layout a
// flexible vertex format stands for.
namespace plat::d3d9 {

constexpr UINT kStreamCount = 16;

// Bytes an element of the type takes; 0 for types the device cannot read.
UINT ElementSize(BYTE type);

// The elements up to D3DDECL_END, checked: streams below 16, types the
// device reads, the default method, semantics with an attribute location, no
// semantic twice. False with a reason otherwise.
bool ReadDeclaration(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& layout, std::string& error);

// Stream 0 in the format's order: position (XYZ FLOAT3 POSITION, XYZRHW
// FLOAT4 POSITIONT), NORMAL, PSIZE, DIFFUSE (COLOR0), SPECULAR (COLOR1),
// texture sets (FLOAT1–4 by their size bits). False for formats with parts
// the device does not know (blend weights, XYZW).
bool LayoutFromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& layout);

}  // namespace plat::d3d9
