/*
 * Checks vertex declarations and builds the element list a flexible vertex format stands for, both
 * as vectors of D3DVERTEXELEMENT9. ElementSize is shared: a size of zero rejects a declared type,
 * and nonzero sizes advance the offsets of FVF elements. VertexInputLocation decides which
 * semantics are accepted and, through equal locations, which count as given twice.
 */
#include "d3d9/VertexLayout.h"

#include "d3d9/Semantics.h"

namespace plat::d3d9 {
namespace {

// The high 16 bits hold two size bits for each texture set; any bit outside this mask fails
// LayoutFromFvf, while position codes inside the mask are checked separately.
constexpr DWORD kKnownFvfBits = D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                                D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | 0xFFFF0000;

// Set n's size bits sit at 16 + 2n, so set 2 uses bits 20–21; the two-float format has the value 0
// and is covered by the default branch.
BYTE TexCoordType(DWORD fvf, DWORD set) {
    switch ((fvf >> (16 + 2 * set)) & 3) {
        case D3DFVF_TEXTUREFORMAT1: return D3DDECLTYPE_FLOAT1;
        case D3DFVF_TEXTUREFORMAT3: return D3DDECLTYPE_FLOAT3;
        case D3DFVF_TEXTUREFORMAT4: return D3DDECLTYPE_FLOAT4;
        default: return D3DDECLTYPE_FLOAT2;
    }
}

}  // namespace

UINT ElementSize(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_D3DCOLOR:
        case D3DDECLTYPE_UBYTE4:
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_UBYTE4N: return 4;
        case D3DDECLTYPE_SHORT4: return 8;
        default: return 0;
    }
}

// The layout is cleared first, and on failure it keeps the elements accepted so far; the error
// names the failing element by its index, for example "element 2: stream 16".
bool ReadDeclaration(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& layout, std::string& error) {
    layout.clear();
    // A declaration of more elements than there are attribute locations
    // cannot be right; this also ends a list without its closing element.
    constexpr size_t kMaxElements = 16;
    for (const D3DVERTEXELEMENT9* element = elements; element->Stream != 0xFF; ++element) {
        const std::string where = "element " + std::to_string(layout.size());
        if (layout.size() == kMaxElements) {
            error = "more than 16 elements";
            return false;
        }
        if (element->Stream >= kStreamCount) {
            error = where + ": stream " + std::to_string(element->Stream);
            return false;
        }
        if (ElementSize(element->Type) == 0 || element->Method != D3DDECLMETHOD_DEFAULT) {
            error = where + ": type " + std::to_string(element->Type) + " method " + std::to_string(element->Method);
            return false;
        }
        const int location = VertexInputLocation(element->Usage, element->UsageIndex);
        if (location == kNoLocation) {
            error = where + ": semantic " + std::to_string(element->Usage) + "/" + std::to_string(element->UsageIndex);
            return false;
        }
        // Compares attribute locations rather than usage and index, so two different semantics
        // that share a location also conflict.
        for (const D3DVERTEXELEMENT9& earlier : layout)
            if (VertexInputLocation(earlier.Usage, earlier.UsageIndex) == location) {
                error = where + ": semantic given twice";
                return false;
            }
        layout.push_back(*element);
    }
    return true;
}

bool LayoutFromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& layout) {
    layout.clear();
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if ((fvf & ~kKnownFvfBits) != 0 || (position != 0 && position != D3DFVF_XYZ && position != D3DFVF_XYZRHW))
        return false;
    // Offsets follow the format's order with no padding: XYZ | DIFFUSE | TEX1 gives POSITION at 0,
    // COLOR0 at 12 and TEXCOORD0 (FLOAT2) at 16, a 24-byte vertex.
    WORD offset = 0;
    const auto add = [&](BYTE type, BYTE usage, BYTE index) {
        layout.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = static_cast<WORD>(offset + ElementSize(type));
    };
    if (position == D3DFVF_XYZ) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    if (position == D3DFVF_XYZRHW) add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // When the count check below fails, the layout still holds the elements already added.
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 7) return false;  // TEXCOORD7 has no attribute location
    for (DWORD set = 0; set < sets; ++set) add(TexCoordType(fvf, set), D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set));
    return true;
}

}  // namespace plat::d3d9
