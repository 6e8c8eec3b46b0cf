/*
 * Turns trace arguments into text and splits Direct3D structures into one argument per field, so a
 * recorded call is a flat list of numbers.
 */
#include "d3d9/Trace.h"

#include <cstdio>

#include "d3d9/Object.h"

namespace plat::d3d9 {

// Floats print with %g, for example 0.5 as "0.5" and 1e20 as "1e+20"; objects print as "#" plus
// the id, or "null" for id 0.
std::string TraceArg::Text() const {
    switch (kind) {
        case Kind::Float: {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", real);
            return text;
        }
        case Kind::Object: return integer == 0 ? "null" : "#" + std::to_string(integer);
        default: return std::to_string(integer);
    }
}

// dynamic_cast yields null both for a null pointer and for objects that do not derive from
// DeviceChild, so both get id 0.
uint32_t ObjectIdOf(const IUnknown* object) {
    const auto* child = dynamic_cast<const DeviceChild*>(object);
    return child != nullptr ? child->Id() : 0;
}

// A null pointer adds a single null object in place of the four fields, so the argument count
// differs from a non-null call.
void TraceArgs::AddFields(const RECT* rect) {
    if (rect == nullptr) return AddNull();
    for (const LONG value : {rect->left, rect->top, rect->right, rect->bottom}) Add(value);
}

void TraceArgs::AddFields(const D3DRECT* rect) {
    if (rect == nullptr) return AddNull();
    for (const LONG value : {rect->x1, rect->y1, rect->x2, rect->y2}) Add(value);
}

void TraceArgs::AddFields(const D3DBOX* box) {
    if (box == nullptr) return AddNull();
    for (const UINT value : {box->Left, box->Top, box->Right, box->Bottom, box->Front, box->Back}) Add(value);
}

void TraceArgs::AddFields(const D3DVIEWPORT9* viewport) {
    if (viewport == nullptr) return AddNull();
    for (const DWORD value : {viewport->X, viewport->Y, viewport->Width, viewport->Height}) Add(value);
    Add(viewport->MinZ);
    Add(viewport->MaxZ);
}

// Sixteen float arguments, row by row.
void TraceArgs::AddFields(const D3DMATRIX* matrix) {
    if (matrix == nullptr) return AddNull();
    for (const auto& row : matrix->m)
        for (const float value : row) Add(value);
}

}  // namespace plat::d3d9
