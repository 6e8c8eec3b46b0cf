/*
 * Maps D3D declaration usages and indices to GL locations through fixed rules and one lookup
 * table. The varying table's position is the location, so VaryingLocation and VaryingAt are
 * inverses over its eleven entries.
 */
#include "d3d9/Semantics.h"

namespace plat::d3d9 {

int VertexInputLocation(BYTE usage, BYTE index) {
    // TEXCOORD and COLOR take a range of indices, so TEXCOORD3 gives 9 + 3 = 12. TEXCOORD7 has no
    // vertex input even though it is a varying.
    if (usage == D3DDECLUSAGE_TEXCOORD) return index <= 6 ? 9 + index : kNoLocation;
    if (usage == D3DDECLUSAGE_COLOR) return index <= 1 ? 5 + index : kNoLocation;
    // Every other usage has only index 0.
    if (index != 0) return kNoLocation;
    switch (usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT: return 0;
        case D3DDECLUSAGE_BLENDWEIGHT: return 1;
        case D3DDECLUSAGE_BLENDINDICES: return 2;
        case D3DDECLUSAGE_NORMAL: return 3;
        case D3DDECLUSAGE_PSIZE: return 4;
        case D3DDECLUSAGE_TANGENT: return 7;
        case D3DDECLUSAGE_BINORMAL: return 8;
        default: return kNoLocation;
    }
}

namespace {

struct Varying {
    BYTE usage;
    BYTE index;
};

constexpr Varying kVaryings[kVaryingCount] = {
    {D3DDECLUSAGE_COLOR, 0},    {D3DDECLUSAGE_COLOR, 1},    {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_TEXCOORD, 1},
    {D3DDECLUSAGE_TEXCOORD, 2}, {D3DDECLUSAGE_TEXCOORD, 3}, {D3DDECLUSAGE_TEXCOORD, 4}, {D3DDECLUSAGE_TEXCOORD, 5},
    {D3DDECLUSAGE_TEXCOORD, 6}, {D3DDECLUSAGE_TEXCOORD, 7}, {D3DDECLUSAGE_FOG, 0}};

}  // namespace

int VaryingLocation(BYTE usage, BYTE index) {
    // A linear search: the first matching entry's position is the location, so TEXCOORD1 is at 3.
    for (int location = 0; location < kVaryingCount; ++location)
        if (kVaryings[location].usage == usage && kVaryings[location].index == index) return location;
    return kNoLocation;
}

void VaryingAt(int location, BYTE& usage, BYTE& index) {
    usage = kVaryings[location].usage;
    index = kVaryings[location].index;
}

int PixelOutputLocation(BYTE usage, BYTE index) {
    return usage == D3DDECLUSAGE_COLOR && index <= 3 ? index : kNoLocation;
}

const char* UsageName(BYTE usage) {
    static constexpr const char* kNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",   "PSIZE",
                                             "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                             "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    // The names sit at their D3DDECLUSAGE values, POSITION 0 through SAMPLE 13, so any usage from
    // 14 up gives null.
    return usage < sizeof(kNames) / sizeof(kNames[0]) ? kNames[usage] : nullptr;
}

}  // namespace plat::d3d9
