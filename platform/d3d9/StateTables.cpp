/*
 * Supplies the starting values of render, texture-stage and sampler states, the change-mask group
 * each render state feeds, and the mapping between Direct3D sampler numbers and storage slots.
 * Render-state data is written once as a short list and expanded on first use into two arrays
 * indexed by state number, so each lookup is a bounds check and an index. Stage and sampler
 * defaults come from switches instead. SamplerSlot and SamplerNumber undo each other for slots 0
 * to 20.
 */
#include "d3d9/StateTables.h"

namespace plat::d3d9 {
namespace {

// States that hold floats store the bit pattern, which FloatOfState reads back, so float defaults
// are written as the bits of the values these names give; POINTSIZE_MAX starts at the 64 one.
constexpr DWORD kFloatOne = 0x3F800000;
constexpr DWORD kFloat64 = 0x42800000;

// One row of kRenderStates: the state number used as an array index, its starting value, and the
// group bit it marks when changed.
struct RenderStateEntry {
    UINT state;
    DWORD value;
    StateGroup group;
};

// Every state whose default is not 0 or that the back end realises; any other
// number defaults to 0 and is only stored.
constexpr RenderStateEntry kRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE, kGroupDepth},
    {D3DRS_FILLMODE, D3DFILL_SOLID, kGroupRaster},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, kGroupRaster},
    {D3DRS_ZWRITEENABLE, TRUE, kGroupDepth},
    {D3DRS_ALPHATESTENABLE, FALSE, kGroupAlphaTest},
    {D3DRS_LASTPIXEL, TRUE, kGroupNone},
    {D3DRS_SRCBLEND, D3DBLEND_ONE, kGroupBlend},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO, kGroupBlend},
    {D3DRS_CULLMODE, D3DCULL_CCW, kGroupRaster},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL, kGroupDepth},
    {D3DRS_ALPHAREF, 0, kGroupAlphaTest},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS, kGroupAlphaTest},
    {D3DRS_ALPHABLENDENABLE, FALSE, kGroupBlend},
    {D3DRS_SPECULARENABLE, FALSE, kGroupFixedFunction},
    {D3DRS_FOGEND, kFloatOne, kGroupNone},
    {D3DRS_FOGDENSITY, kFloatOne, kGroupNone},
    {D3DRS_STENCILENABLE, FALSE, kGroupStencil},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP, kGroupStencil},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP, kGroupStencil},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP, kGroupStencil},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS, kGroupStencil},
    {D3DRS_STENCILREF, 0, kGroupStencil},
    {D3DRS_STENCILMASK, 0xFFFFFFFF, kGroupStencil},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF, kGroupStencil},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF, kGroupFixedFunction},
    {D3DRS_CLIPPING, TRUE, kGroupNone},
    {D3DRS_LIGHTING, TRUE, kGroupFixedFunction},
    {D3DRS_AMBIENT, 0, kGroupFixedFunction},
    {D3DRS_COLORVERTEX, TRUE, kGroupFixedFunction},
    {D3DRS_LOCALVIEWER, TRUE, kGroupFixedFunction},
    {D3DRS_NORMALIZENORMALS, FALSE, kGroupFixedFunction},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1, kGroupFixedFunction},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2, kGroupFixedFunction},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, kGroupFixedFunction},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, kGroupFixedFunction},
    {D3DRS_POINTSIZE, kFloatOne, kGroupPoint},
    {D3DRS_POINTSIZE_MIN, kFloatOne, kGroupPoint},
    {D3DRS_POINTSPRITEENABLE, FALSE, kGroupPoint},
    {D3DRS_POINTSCALEENABLE, FALSE, kGroupPoint},
    {D3DRS_POINTSCALE_A, kFloatOne, kGroupPoint},
    {D3DRS_POINTSCALE_B, 0, kGroupPoint},
    {D3DRS_POINTSCALE_C, 0, kGroupPoint},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE, kGroupRaster},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF, kGroupNone},
    {D3DRS_POINTSIZE_MAX, kFloat64, kGroupPoint},
    {D3DRS_COLORWRITEENABLE, 0xF, kGroupRaster},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD, kGroupBlend},
    {D3DRS_POSITIONDEGREE, 3, kGroupNone},
    {D3DRS_NORMALDEGREE, 1, kGroupNone},
    {D3DRS_SCISSORTESTENABLE, FALSE, kGroupRaster},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0, kGroupRaster},
    {D3DRS_MINTESSELLATIONLEVEL, kFloatOne, kGroupNone},
    {D3DRS_MAXTESSELLATIONLEVEL, kFloatOne, kGroupNone},
    {D3DRS_ADAPTIVETESS_Z, kFloatOne, kGroupNone},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE, kGroupStencil},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP, kGroupStencil},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP, kGroupStencil},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP, kGroupStencil},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS, kGroupStencil},
    {D3DRS_COLORWRITEENABLE1, 0xF, kGroupNone},
    {D3DRS_COLORWRITEENABLE2, 0xF, kGroupNone},
    {D3DRS_COLORWRITEENABLE3, 0xF, kGroupNone},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF, kGroupBlend},
    {D3DRS_DEPTHBIAS, 0, kGroupRaster},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE, kGroupBlend},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE, kGroupBlend},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO, kGroupBlend},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD, kGroupBlend},
};

// The entries spread over all state numbers, for lookups on every set.
struct RenderStateTable {
    // Zero-initialised, so a state missing from kRenderStates defaults to 0 with group kGroupNone;
    // every listed state number has to be below kRenderStateCount, since the build indexes with it
    // unchecked.
    DWORD defaults[kRenderStateCount] = {};
    StateGroup groups[kRenderStateCount] = {};
};

// Built on the first call and only once, as a function-local static; a state listed twice would
// take its later row.
const RenderStateTable& Table() {
    static const RenderStateTable s_table = [] {
        RenderStateTable table;
        for (const RenderStateEntry& entry : kRenderStates) {
            table.defaults[entry.state] = entry.value;
            table.groups[entry.state] = entry.group;
        }
        return table;
    }();
    return s_table;
}

}  // namespace

// ZENABLE overrides its table row: with autoDepth false it starts as D3DZB_FALSE. Numbers at or
// past kRenderStateCount return 0 instead of indexing the arrays, so state 300 gives 0, while
// D3DRS_FOGEND gives the bits of 1.0f.
DWORD DefaultRenderState(UINT state, bool autoDepth) {
    if (state == D3DRS_ZENABLE) return autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    return state < kRenderStateCount ? Table().defaults[state] : 0;
}

// Stage 0 starts modulating colour and selecting argument 1 for alpha, and later stages start
// disabled. TEXCOORDINDEX defaults to the stage's own number, so stage 3 reads coordinate set 3.
// The stage is not range-checked, and types not listed give 0.
DWORD DefaultStageState(UINT stage, UINT type) {
    switch (type) {
        case D3DTSS_COLOROP: return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        case D3DTSS_ALPHAOP: return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        case D3DTSS_COLORARG1:
        case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG2:
        case D3DTSS_COLORARG0:
        case D3DTSS_ALPHAARG0:
        case D3DTSS_RESULTARG: return D3DTA_CURRENT;
        case D3DTSS_TEXCOORDINDEX: return stage;
        default: return 0;
    }
}

// Every sampler starts the same, so no sampler index is taken: wrap addressing, point min and mag
// filtering, anisotropy 1, and 0 for all other types.
DWORD DefaultSamplerState(UINT type) {
    switch (type) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW: return D3DTADDRESS_WRAP;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
        case D3DSAMP_MAXANISOTROPY: return 1;
        default: return 0;
    }
}

StateGroup GroupOfRenderState(UINT state) {
    return state < kRenderStateCount ? Table().groups[state] : kGroupNone;
}

// Decided apart from the table, so CLIPPING keeps its stored TRUE default all the same.
bool IsIgnoredRenderState(UINT state) { return state == D3DRS_DITHERENABLE || state == D3DRS_CLIPPING; }

// Realised means the row carries a group bit: FOGEND has a default but kGroupNone, so it is not
// realised.
bool IsRealisedRenderState(UINT state) { return GroupOfRenderState(state) != kGroupNone; }

// For example, 5 gives 5, D3DVERTEXTEXTURESAMPLER2 gives 18, D3DDMAPSAMPLER gives 20, and any
// other number, such as 16 or 261, gives kSamplerSlots (21), one past the last slot.
UINT SamplerSlot(DWORD sampler) {
    if (sampler < 16) return sampler;
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return 16 + (sampler - D3DVERTEXTEXTURESAMPLER0);
    return sampler == D3DDMAPSAMPLER ? kSamplerUnits : kSamplerSlots;
}

// Slots 16–19 become D3DVERTEXTEXTURESAMPLER0–3 and slot 20 D3DDMAPSAMPLER; slots of 21 and above
// also yield D3DDMAPSAMPLER, so only slots below kSamplerSlots round-trip.
DWORD SamplerNumber(UINT slot) {
    if (slot < 16) return slot;
    return slot < kSamplerUnits ? D3DVERTEXTEXTURESAMPLER0 + (slot - 16) : D3DDMAPSAMPLER;
}

}  // namespace plat::d3d9
