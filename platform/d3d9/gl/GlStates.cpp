/*
 * Turns the device's render and sampler states into GL calls. Each Apply function reads one group
 * of states from the full render-state array and issues the GL calls for it, converting each D3D
 * enum through the private mapping functions below. Values outside the named cases map to a fixed
 * fallback instead of failing. The calls act on whatever GL context is current, so the device's
 * context must be bound first. ColorOf, AddressMode and the filter functions are also used outside
 * this file for blend colours and sampler parameters.
 */
#include "d3d9/gl/GlStates.h"

namespace plat::d3d9::gl {
namespace {

void Enable(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Values outside the named cases, D3DCMP_ALWAYS among them, fall to GL_ALWAYS.
GLenum Compare(DWORD function) {
    switch (function) {
        case D3DCMP_NEVER: return GL_NEVER;
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_EQUAL: return GL_EQUAL;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATER: return GL_GREATER;
        case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// INCRSAT and DECRSAT clamp like GL_INCR and GL_DECR, while plain INCR and DECR wrap around.
// D3DSTENCILOP_KEEP and unknown values keep the stored value.
GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// destination says which slot the factor fills, and it changes the result only for SRCALPHASAT and
// the BOTH factors. D3DBLEND_ONE and unknown values give GL_ONE.
GLenum BlendFactor(DWORD blend, bool destination) {
    switch (blend) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        // GL saturates the source factor only.
        case D3DBLEND_SRCALPHASAT: return destination ? GL_ONE : GL_SRC_ALPHA_SATURATE;
        // A BOTH factor gives the source the named alpha and the destination its complement.
        case D3DBLEND_BOTHSRCALPHA: return destination ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        case D3DBLEND_BOTHINVSRCALPHA: return destination ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// The BOTH factors set the source and the destination together.
void BlendPair(DWORD source, DWORD dest, GLenum& glSource, GLenum& glDest) {
    glSource = BlendFactor(source, false);
    // When the source is a BOTH factor, the destination state is ignored. For example, SRCBLEND =
    // BOTHINVSRCALPHA with any DESTBLEND yields GL_ONE_MINUS_SRC_ALPHA and GL_SRC_ALPHA.
    glDest = source == D3DBLEND_BOTHSRCALPHA || source == D3DBLEND_BOTHINVSRCALPHA ? BlendFactor(source, true)
                                                                                   : BlendFactor(dest, true);
}

}  // namespace

void ApplyDepth(const RenderStates& states) {
    // Any Z-enable value other than D3DZB_FALSE, D3DZB_USEW included, turns on the ordinary depth
    // test.
    Enable(GL_DEPTH_TEST, states[D3DRS_ZENABLE] != D3DZB_FALSE);
    glDepthMask(states[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(Compare(states[D3DRS_ZFUNC]));
}

void ApplyBlend(const RenderStates& states) {
    Enable(GL_BLEND, states[D3DRS_ALPHABLENDENABLE] != FALSE);
    GLenum source, dest, alphaSource, alphaDest;
    BlendPair(states[D3DRS_SRCBLEND], states[D3DRS_DESTBLEND], source, dest);
    // Without separate alpha blending, the alpha channel reuses the colour factors and the colour
    // equation, so both GL slots get the same values.
    const bool separate = states[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
    if (separate)
        BlendPair(states[D3DRS_SRCBLENDALPHA], states[D3DRS_DESTBLENDALPHA], alphaSource, alphaDest);
    else
        alphaSource = source, alphaDest = dest;
    glBlendFuncSeparate(source, dest, alphaSource, alphaDest);
    const GLenum equation = BlendEquation(states[D3DRS_BLENDOP]);
    glBlendEquationSeparate(equation, separate ? BlendEquation(states[D3DRS_BLENDOPALPHA]) : equation);
    // The blend factor state is a packed D3DCOLOR, which ColorOf unpacks into GL's constant
    // colour.
    const auto factor = ColorOf(states[D3DRS_BLENDFACTOR]);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
}

void ApplyStencil(const RenderStates& states) {
    Enable(GL_STENCIL_TEST, states[D3DRS_STENCILENABLE] != FALSE);
    // Only the low 8 bits of the reference are used, and the same reference and read mask serve
    // both faces.
    const auto reference = static_cast<GLint>(states[D3DRS_STENCILREF] & 0xFF);
    const GLuint mask = states[D3DRS_STENCILMASK];
    glStencilFuncSeparate(GL_FRONT, Compare(states[D3DRS_STENCILFUNC]), reference, mask);
    glStencilOpSeparate(GL_FRONT, StencilOp(states[D3DRS_STENCILFAIL]), StencilOp(states[D3DRS_STENCILZFAIL]),
                        StencilOp(states[D3DRS_STENCILPASS]));
    const bool twoSided = states[D3DRS_TWOSIDEDSTENCILMODE] != FALSE;
    // base + 1 and base + 2 rely on the Z-fail and pass states following the fail state directly,
    // in both the ordinary and the CCW_ groups of the render-state enum. Outside two-sided mode
    // the back face repeats the front's function and ops.
    const UINT base = twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL;
    glStencilFuncSeparate(GL_BACK, Compare(states[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), reference,
                          mask);
    glStencilOpSeparate(GL_BACK, StencilOp(states[base]), StencilOp(states[base + 1]), StencilOp(states[base + 2]));
    // glStencilMask sets the write mask for both faces at once.
    glStencilMask(states[D3DRS_STENCILWRITEMASK]);
}

void ApplyRaster(const RenderStates& states, UINT depthBits) {
    const DWORD fill = states[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    const DWORD cull = states[D3DRS_CULLMODE];
    // D3DCULL_NONE and unknown values disable culling.
    Enable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
    // Clockwise is GL's front face here.
    glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
    const float bias = FloatOfState(states[D3DRS_DEPTHBIAS]);
    const float slope = FloatOfState(states[D3DRS_SLOPESCALEDEPTHBIAS]);
    // Offset is switched on for fill, line and point rasterisation together, so the bias applies
    // whatever the fill mode.
    const bool offset = bias != 0.0f || slope != 0.0f;
    Enable(GL_POLYGON_OFFSET_FILL, offset);
    Enable(GL_POLYGON_OFFSET_LINE, offset);
    Enable(GL_POLYGON_OFFSET_POINT, offset);
    // D3D's bias is a depth difference, GL's counts the format's steps.
    glPolygonOffset(slope, bias * static_cast<float>(1u << (depthBits != 0 ? depthBits : 24)));
    Enable(GL_SCISSOR_TEST, states[D3DRS_SCISSORTESTENABLE] != FALSE);
    Enable(GL_MULTISAMPLE, states[D3DRS_MULTISAMPLEANTIALIAS] != FALSE);
    // Each D3DCOLORWRITEENABLE bit enables one GL channel, so 0x0F writes all four.
    const DWORD mask = states[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
}

// Bits 16–23, 8–15, 0–7 and 24–31 are red, green, blue and alpha, each divided by 255. For
// example, 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502).
std::array<float, 4> ColorOf(D3DCOLOR color) {
    return {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
            (color >> 24) / 255.0f};
}

// D3DTADDRESS_WRAP and unknown modes repeat.
GLint AddressMode(DWORD mode) {
    switch (mode) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

// Anisotropic filtering is treated as linear, while point and any other value give nearest.
GLint MagFilter(DWORD filter) { return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC ? GL_LINEAR : GL_NEAREST; }

// filter picks linear or nearest sampling within a level, and mipFilter picks how levels are used.
// NONE samples without mipmaps, POINT takes the nearest level, and LINEAR or any other value
// blends two levels. For example, LINEAR with POINT gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilter(DWORD filter, DWORD mipFilter) {
    const bool linear = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
    switch (mipFilter) {
        case D3DTEXF_NONE: return linear ? GL_LINEAR : GL_NEAREST;
        case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

}  // namespace plat::d3d9::gl
