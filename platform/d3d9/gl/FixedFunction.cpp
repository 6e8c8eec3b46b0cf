/*
 * Emulates the Direct3D 9 fixed-function pipeline with generated GLSL. VertexKeyOf and PixelKeyOf
 * reduce a DeviceState to small keys that hold only the settings that change shader text.
 * GenerateVertexStage and GeneratePixelStage turn a key into a shader model 3.0 ShaderDesc with
 * its source and its declared inputs and outputs. FillFixedUniforms writes the per-draw numbers
 * (matrices, material, lights, factors, viewport) into FixedUniforms, whose layout kUniformBlock
 * repeats in std140 form. Both the keys and the uniforms number lights through ForEachActiveLight,
 * so light i in the generated code reads slot i of every light array.
 */
#include "d3d9/gl/FixedFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "d3d9/Resources.h"

namespace plat::d3d9::gl {
namespace {

// Same as D3DVS_VERSION(3, 0): 0xFFFE0000 | 3 << 8. kPs30 is the pixel counterpart.
constexpr DWORD kVs30 = 0xFFFE0300;
constexpr DWORD kPs30 = 0xFFFF0300;

// Mirrors FixedUniforms.
constexpr const char* kUniformBlock =
    "layout(std140, binding = 0) uniform FixedFunction {\n"
    "    mat4 worldView;\n"
    "    mat4 projection;\n"
    "    mat4 normalMatrix;\n"
    "    mat4 texture[8];\n"
    "    vec4 materialDiffuse;\n"
    "    vec4 materialAmbient;\n"
    "    vec4 materialSpecular;\n"
    "    vec4 materialEmissive;\n"
    "    vec4 materialPower;\n"
    "    vec4 ambient;\n"
    "    vec4 lightDiffuse[8];\n"
    "    vec4 lightSpecular[8];\n"
    "    vec4 lightAmbient[8];\n"
    "    vec4 lightPosition[8];\n"
    "    vec4 lightDirection[8];\n"
    "    vec4 lightAttenuation[8];\n"
    "    vec4 lightSpot[8];\n"
    "    vec4 textureFactor;\n"
    "    vec4 stageConstant[8];\n"
    "    vec4 pointSize;\n"
    "    vec4 pointScale;\n"
    "    vec4 viewport;\n"
    "} ff;\n";

// In a row-major 4×4, elements 0, 5, 10 and 15 form the diagonal.
void Identity(float* out) {
    std::memset(out, 0, 16 * sizeof(float));
    for (int i = 0; i < 4; ++i) out[i * 5] = 1.0f;
}

// Returns null when no matrix was ever stored for that index. CopyTransform turns that case into
// identity.
const D3DMATRIX* TransformOf(const DeviceState& state, DWORD which) {
    const auto found = state.transforms.find(which);
    return found != state.transforms.end() ? &found->second : nullptr;
}

// If a transform was never set, the result is identity rather than zeros, so drawing before any
// SetTransform still gives a usable matrix.
void CopyTransform(const DeviceState& state, DWORD which, float* out) {
    const D3DMATRIX* matrix = TransformOf(state, which);
    if (matrix != nullptr)
        std::memcpy(out, matrix->m, 16 * sizeof(float));
    else
        Identity(out);
}

// Row-major product a·b.
void Multiply(const float* a, const float* b, float* out) {
    // out is written while a and b are still being read, so it must not alias either of them. With
    // row vectors, world·view applies world first.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + column];
            out[row * 4 + column] = sum;
        }
}

// The row vector (x, y, z, w)·m, its first three components.
void Transform(const float* m, const float v[4], float out[3]) {
    // Only three columns are produced and m's fourth column is ignored. With v[3] = 1 the
    // translation row adds in; with v[3] = 0 it drops out, which makes this work for directions
    // too.
    for (int column = 0; column < 3; ++column)
        out[column] = v[0] * m[column] + v[1] * m[4 + column] + v[2] * m[8 + column] + v[3] * m[12 + column];
}

// The inverse transpose of the upper 3×3 of m, as a 4×4 matrix; the matrix
// itself when it has no inverse.
void NormalMatrix(const float* m, float* out) {
    // The cyclic indices (row+1, row+2) give each cofactor its sign without a separate (−1)^(i+j).
    // For example, row 0, column 0 gives m11·m22 − m12·m21. The determinant is expanded along row
    // 0. For a uniform scale by 2, each diagonal cofactor is 4 and the determinant is 8, so the
    // output diagonal is 0.5. The shader normalises only when asked.
    const auto at = [m](int row, int column) { return m[row * 4 + column]; };
    float cofactor[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
            cofactor[row][column] = at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
        }
    const float determinant = at(0, 0) * cofactor[0][0] + at(0, 1) * cofactor[0][1] + at(0, 2) * cofactor[0][2];
    // Resets row 3 and column 3 to identity, because the loop fills only the upper 3×3.
    Identity(out);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            // (A^-1)^T = cofactor matrix / determinant.
            out[row * 4 + column] =
                std::fabs(determinant) > 1e-20f ? cofactor[row][column] / determinant : at(row, column);
}

void CopyColor(const D3DCOLORVALUE& color, float out[4]) {
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

// D3DCOLOR packs 0xAARRGGBB. For example, 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502). The alpha
// shift needs no mask because the top byte is all that remains.
void CopyArgb(D3DCOLOR color, float out[4]) {
    out[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(color & 0xFF) / 255.0f;
    out[3] = static_cast<float>(color >> 24) / 255.0f;
}

// The lights that take part, in index order: enabled, at most kMaxLights.
template <class Visit>
void ForEachActiveLight(const DeviceState& state, Visit&& visit) {
    // i passed to visit is the compacted position, not the light's own index. If light 0 is
    // disabled and light 3 is enabled, visit sees (0, light 3). Once kMaxLights have been visited,
    // any later enabled lights are dropped.
    UINT count = 0;
    for (const auto& [index, slot] : state.lights) {
        if (!slot.enabled) continue;
        if (count == kMaxLights) break;
        visit(count++, slot.light);
    }
}

// Dereferences state.declaration, so a declaration must be set. Returns the first element that
// matches both usage and index.
const D3DVERTEXELEMENT9* FindElement(const DeviceState& state, BYTE usage, BYTE index) {
    for (const D3DVERTEXELEMENT9& element : state.declaration->Elements())
        if (element.Usage == usage && element.UsageIndex == index) return &element;
    return nullptr;
}

// Every type not listed counts as 4 components.
uint8_t ComponentsOf(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 1;
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_SHORT2: return 2;
        case D3DDECLTYPE_FLOAT3: return 3;
        default: return 4;
    }
}

std::string Index(UINT i) { return std::to_string(i); }

// FixedStageKey::texture of each kind of texture.
constexpr uint8_t kTexture2D = 1;
constexpr uint8_t kTextureCube = 2;
constexpr uint8_t kTextureVolume = 3;

// Every resource type except cube and volume maps to 2D. The value 0 is kept for "no texture",
// which PixelKeyOf writes when nothing is bound.
uint8_t TextureKind(D3DRESOURCETYPE type) {
    switch (type) {
        case D3DRTYPE_CUBETEXTURE: return kTextureCube;
        case D3DRTYPE_VOLUMETEXTURE: return kTextureVolume;
        default: return kTexture2D;
    }
}

// The vertex stage's texture coordinate of a set: components after the
// set's own are 1 for the first, 0 for the rest, as the texture transform
// expects them.
std::string VertexTexCoord(const FixedVertexKey& key, UINT set) {
    // A set the declaration lacks, or a set at or beyond kVertexTexCoordSets, yields (0, 0, 0, 1).
    // A 2-component set gives (u, v, 1, 0), so the third row of the texture matrix acts as its
    // translation.
    const std::string in = "in_TEXCOORD" + Index(set);
    switch (set < kVertexTexCoordSets ? key.texCoordSize[set] : 0) {
        case 0: return "vec4(0.0, 0.0, 0.0, 1.0)";
        case 1: return "vec4(" + in + ".x, 1.0, 0.0, 0.0)";
        case 2: return "vec4(" + in + ".xy, 1.0, 0.0)";
        case 3: return "vec4(" + in + ".xyz, 1.0)";
        default: return in;
    }
}

// which follows the order diffuse, ambient, specular, emissive, as in the sources array of
// VertexKeyOf. VertexKeyOf has already replaced a colour source the vertices lack with
// D3DMCS_MATERIAL.
std::string MaterialSource(const FixedVertexKey& key, int which, const char* material) {
    switch (key.materialSource[which]) {
        case D3DMCS_COLOR1: return "diffuseIn";
        case D3DMCS_COLOR2: return "specularIn";
        default: return std::string("ff.") + material;
    }
}

// Emits one light's block. The block uses eye, normal, toViewer and the three sums, so
// GenerateVertexStage must declare those first. For point and spot lights, attenuation is 1/(a.x +
// a.y·d + a.z·d²) with the divisor floored at 1e-20. It is zero beyond the range, which
// FillFixedUniforms stores in lightPosition.w. With a = (1, 0.5, 0) and d = 2 the attenuation is
// 0.5.
std::string LightTerm(const FixedVertexKey& key, UINT i) {
    const std::string n = Index(i);
    std::string text = "    {\n        vec3 toLight;\n        float attenuation = 1.0;\n";
    if (key.lightType[i] == D3DLIGHT_DIRECTIONAL) {
        text += "        toLight = -ff.lightDirection[" + n + "].xyz;\n";
    } else {
        text += "        vec3 offset = ff.lightPosition[" + n +
                "].xyz - eye.xyz;\n"
                "        float distance = length(offset);\n"
                "        toLight = distance > 0.0 ? offset / distance : vec3(0.0, 0.0, -1.0);\n"
                "        vec4 a = ff.lightAttenuation[" +
                n +
                "];\n"
                "        attenuation = distance > ff.lightPosition[" +
                n +
                "].w ? 0.0\n"
                "            : 1.0 / max(a.x + a.y * distance + a.z * distance * distance, 1e-20);\n";
        // Relies on the a declared in this branch. cone.x is cos(Theta/2) and cone.y is
        // cos(Phi/2), and a.w holds the falloff. With cone (0.9, 0.7), rho 0.8 and falloff 1, the
        // spot factor is 0.5.
        if (key.lightType[i] == D3DLIGHT_SPOT)
            text += "        float rho = dot(ff.lightDirection[" + n +
                    "].xyz, -toLight);\n"
                    "        vec4 cone = ff.lightSpot[" +
                    n +
                    "];\n"
                    "        attenuation *= rho > cone.x ? 1.0 : rho <= cone.y ? 0.0\n"
                    "            : pow(max((rho - cone.y) / (cone.x - cone.y), 0.0), a.w);\n";
    }
    text +=
        "        float lambert = max(dot(normal, toLight), 0.0);\n"
        "        ambientSum += attenuation * ff.lightAmbient[" +
        n +
        "].rgb;\n"
        "        diffuseSum += attenuation * lambert * ff.lightDiffuse[" +
        n + "].rgb;\n";
    // Uses a Blinn-Phong halfway vector. The lambert > 0 test keeps surfaces that face away from
    // the light free of highlights.
    if (key.specularEnable)
        text +=
            "        vec3 halfway = normalize(toViewer + toLight);\n"
            "        float facing = max(dot(normal, halfway), 0.0);\n"
            "        if (lambert > 0.0 && facing > 0.0)\n"
            "            specularSum += attenuation * pow(facing, ff.materialPower.x) *\n"
            "                           ff.lightSpecular[" +
            n + "].rgb;\n";
    return text + "    }\n";
}

// Any selector not listed, including the stage constant, reads ff.stageConstant[stage]. Alpha
// replication is applied before complement, so both flags on a texture argument give (1.0 -
// texel.aaaa).
std::string StageArgument(UINT stage, uint8_t argument) {
    std::string value;
    switch (argument & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: value = "diffuse"; break;
        case D3DTA_CURRENT: value = "current"; break;
        case D3DTA_TEXTURE: value = "texel"; break;
        case D3DTA_TFACTOR: value = "ff.textureFactor"; break;
        case D3DTA_SPECULAR: value = "specular"; break;
        case D3DTA_TEMP: value = "temp"; break;
        default: value = "ff.stageConstant[" + Index(stage) + "]"; break;
    }
    if (argument & D3DTA_ALPHAREPLICATE) value = value + ".aaaa";
    if (argument & D3DTA_COMPLEMENT) value = "(1.0 - " + value + ")";
    return value;
}

// The operation on the arguments as a vec4; ops meant for colour only
// (the MODULATE..._ADD family) select argument 1 when given as alpha
// operation, as do PREMODULATE and the bump-mapping operations (which act
// on the current value).
std::string StageOperation(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                           bool alpha) {
    // a0 is read only by MULTIPLYADD and LERP. mix(a2, a1, t) is a1·t + a2·(1−t). SELECTARG1 and
    // any unlisted op fall through to a1. DOTPRODUCT3 with both arguments white gives 4·3·0.25 = 3
    // in every channel, which the stage clamp later cuts to 1.
    switch (op) {
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return a1 + " * " + a2;
        case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
        case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
        case D3DTOP_ADD: return a1 + " + " + a2;
        case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
        case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
        case D3DTOP_SUBTRACT: return a1 + " - " + a2;
        case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", texel.a)";
        case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", ff.textureFactor.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - texel.a)";
        case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            if (!alpha) return a1 + " + " + a1 + ".a * " + a2;
            break;
        case D3DTOP_MODULATECOLOR_ADDALPHA:
            if (!alpha) return a1 + " * " + a2 + " + " + a1 + ".a";
            break;
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            if (!alpha) return a1 + " + (1.0 - " + a1 + ".a) * " + a2;
            break;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            if (!alpha) return "(1.0 - " + a1 + ") * " + a2 + " + " + a1 + ".a";
            break;
        case D3DTOP_BUMPENVMAP:
        case D3DTOP_BUMPENVMAPLUMINANCE: return "current";
        case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
        case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
        case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default: break;
    }
    return a1;
}

}  // namespace

// Hashes the raw object bytes, so two keys hash alike only when every byte matches, including any
// padding.
size_t FixedKeyHash::Bytes(const void* data, size_t size) {
    // FNV-1a.
    size_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    return hash;
}

// Returns false when no declaration is set.
bool IsPretransformed(const DeviceState& state) {
    return state.declaration && FindElement(state, D3DDECLUSAGE_POSITIONT, 0) != nullptr;
}

// Fields that only matter for lit, transformed vertices keep their defaults when the key returns
// early.
FixedVertexKey VertexKeyOf(const DeviceState& state) {
    const auto& rs = state.renderStates;
    FixedVertexKey key;
    key.pretransformed = IsPretransformed(state);
    key.normal = FindElement(state, D3DDECLUSAGE_NORMAL, 0) != nullptr;
    key.diffuse = FindElement(state, D3DDECLUSAGE_COLOR, 0) != nullptr;
    key.specular = FindElement(state, D3DDECLUSAGE_COLOR, 1) != nullptr;
    key.pointSize = FindElement(state, D3DDECLUSAGE_PSIZE, 0) != nullptr;
    for (UINT set = 0; set < kVertexTexCoordSets; ++set) {
        const D3DVERTEXELEMENT9* element = FindElement(state, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set));
        key.texCoordSize[set] = element != nullptr ? ComponentsOf(element->Type) : 0;
    }
    // Point scaling is skipped for pretransformed vertices, which are already in screen units.
    key.pointScale = !key.pretransformed && rs[D3DRS_POINTSCALEENABLE] != FALSE;
    for (UINT stage = 0; stage < kStageCount; ++stage) {
        const DWORD index = state.stageStates[stage][D3DTSS_TEXCOORDINDEX];
        // Bits 16–17 of the coordinate index select generation, which GenerateVertexStage compares
        // against the D3DTSS_TCI_* values shifted by 16. Pretransformed vertices force 0, the
        // plain pass-through. The low three bits pick the coordinate set.
        key.coordSource[stage] = key.pretransformed ? 0 : static_cast<uint8_t>((index >> 16) & 3);
        key.coordSet[stage] = static_cast<uint8_t>(index & 7);
        const DWORD flags = state.stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        // The count is capped at 4 and taken from the low byte only, so the projected flag does
        // not affect it. COUNT3 | PROJECTED gives 3.
        key.transformCount[stage] = key.pretransformed ? 0 : static_cast<uint8_t>(std::min<DWORD>(flags & 0xFF, 4));
    }
    // Without lighting, the key leaves lighting at its default, the material sources unset and
    // lightCount at its default.
    if (key.pretransformed || rs[D3DRS_LIGHTING] == FALSE) return key;
    key.lighting = 1;
    key.specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
    key.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
    key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != FALSE;
    // A vertex colour is a source only when the vertices carry it.
    const DWORD sources[4] = {rs[D3DRS_DIFFUSEMATERIALSOURCE], rs[D3DRS_AMBIENTMATERIALSOURCE],
                              rs[D3DRS_SPECULARMATERIALSOURCE], rs[D3DRS_EMISSIVEMATERIALSOURCE]};
    for (int i = 0; i < 4; ++i) {
        // For example, if the diffuse source is COLOR2 but the declaration has no COLOR
        // usage-index-1 element, the diffuse source falls back to the material.
        const bool usable = rs[D3DRS_COLORVERTEX] != FALSE && ((sources[i] == D3DMCS_COLOR1 && key.diffuse) ||
                                                               (sources[i] == D3DMCS_COLOR2 && key.specular));
        key.materialSource[i] = static_cast<uint8_t>(usable ? sources[i] : DWORD{D3DMCS_MATERIAL});
    }
    // lightCount ends as the last visited index plus one, which is the number of active lights,
    // never above kMaxLights.
    ForEachActiveLight(state, [&](UINT i, const D3DLIGHT9& light) {
        key.lightType[i] = static_cast<uint8_t>(light.Type);
        key.lightCount = static_cast<uint8_t>(i + 1);
    });
    return key;
}

// Stages are scanned until the first disabled or out-of-range colour op. Every stage after it
// keeps its default key, and GeneratePixelStage stops at the first one whose colorOp is 0.
FixedPixelKey PixelKeyOf(const DeviceState& state) {
    FixedPixelKey key;
    for (UINT stage = 0; stage < kStageCount; ++stage) {
        const auto& ss = state.stageStates[stage];
        if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE || ss[D3DTSS_COLOROP] > D3DTOP_LERP) break;
        FixedStageKey& out = key.stages[stage];
        out.colorOp = static_cast<uint8_t>(ss[D3DTSS_COLOROP]);
        // An alpha op past LERP becomes DISABLE, which GeneratePixelStage treats as "keep current
        // alpha".
        out.alphaOp = static_cast<uint8_t>(ss[D3DTSS_ALPHAOP] <= D3DTOP_LERP ? ss[D3DTSS_ALPHAOP] : D3DTOP_DISABLE);
        const DWORD colorArgs[3] = {ss[D3DTSS_COLORARG0], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2]};
        const DWORD alphaArgs[3] = {ss[D3DTSS_ALPHAARG0], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]};
        for (int i = 0; i < 3; ++i) {
            out.colorArg[i] = static_cast<uint8_t>(colorArgs[i] & 0x3F);
            out.alphaArg[i] = static_cast<uint8_t>(alphaArgs[i] & 0x3F);
        }
        out.resultTemp = (ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        const TextureStorage* storage = state.textures[stage].storage;
        out.texture = storage == nullptr ? 0 : TextureKind(storage->Desc().type);
        const DWORD flags = ss[D3DTSS_TEXTURETRANSFORMFLAGS];
        const DWORD count = flags & 0xFF;
        // Projection is kept only for counts 2–4 with the projected flag set. COUNT3 | PROJECTED
        // stores 3, so the pixel stage divides by the coordinate's third component.
        out.projectedCount = (flags & D3DTTFF_PROJECTED) && count >= 2 && count <= 4 ? static_cast<uint8_t>(count) : 0;
    }
    key.specularAdd = state.renderStates[D3DRS_SPECULARENABLE] != FALSE;
    key.pointSprite = state.renderStates[D3DRS_POINTSPRITEENABLE] != FALSE;
    return key;
}

// Inputs list only the elements the key says the vertices carry, so the shader declares exactly
// what the declaration supplies.
ShaderDesc GenerateVertexStage(const FixedVertexKey& key) {
    ShaderDesc desc;
    desc.version = kVs30;
    desc.outputs = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_COLOR, 0}, {D3DDECLUSAGE_COLOR, 1}};
    desc.inputs = {{key.pretransformed ? BYTE{D3DDECLUSAGE_POSITIONT} : BYTE{D3DDECLUSAGE_POSITION}, 0}};
    if (key.normal) desc.inputs.push_back({D3DDECLUSAGE_NORMAL, 0});
    if (key.diffuse) desc.inputs.push_back({D3DDECLUSAGE_COLOR, 0});
    if (key.specular) desc.inputs.push_back({D3DDECLUSAGE_COLOR, 1});
    if (key.pointSize) desc.inputs.push_back({D3DDECLUSAGE_PSIZE, 0});
    for (UINT set = 0; set < kVertexTexCoordSets; ++set)
        if (key.texCoordSize[set] != 0) desc.inputs.push_back({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set)});

    std::string& text = desc.source;
    text = kUniformBlock;
    text += "void _entry() {\n";
    text += std::string("    vec4 diffuseIn = ") + (key.diffuse ? "in_COLOR0" : "vec4(1.0)") + ";\n";
    text += std::string("    vec4 specularIn = ") + (key.specular ? "in_COLOR1" : "vec4(0.0)") + ";\n";
    text += std::string("    float size = ") + (key.pointSize ? "in_PSIZE0.x" : "ff.pointSize.x") + ";\n";
    // With viewport (0, 0, 640, 480) and rhw 1, pixel (320, 240) maps to clip (0, 0). Multiplying
    // by w lets the perspective divide restore those values. If rhw is not positive, w is taken as
    // 1.
    if (key.pretransformed) {
        // Target pixels to clip space; w from the reciprocal of rhw.
        text +=
            "    vec4 p = in_POSITIONT0;\n"
            "    float w = p.w > 0.0 ? 1.0 / p.w : 1.0;\n"
            "    out_POSITION0 = vec4((2.0 * (p.x - ff.viewport.x) / ff.viewport.z - 1.0) * w,\n"
            "                         (1.0 - 2.0 * (p.y - ff.viewport.y) / ff.viewport.w) * w, p.z * w, w);\n"
            "    out_COLOR0 = diffuseIn;\n"
            "    out_COLOR1 = specularIn;\n";
        // Pretransformed vertices get no generation and no texture transform; each stage's
        // coordinates come straight from its coordinate set.
        for (UINT stage = 0; stage < kStageCount; ++stage)
            text += "    out_TEXCOORD" + Index(stage) + " = " + VertexTexCoord(key, key.coordSet[stage]) + ";\n";
        text += "    out_PSIZE0 = size;\n}\n";
        return desc;
    }
    // The D3D row-major matrices land unchanged in GLSL's column-major mat4, which transposes
    // them. So matrix * vector here computes the D3D row-vector product.
    text +=
        "    vec4 eye = ff.worldView * vec4(in_POSITION0.xyz, 1.0);\n"
        "    out_POSITION0 = ff.projection * eye;\n";
    text += std::string("    vec3 normal = ") +
            (key.normal ? "(ff.normalMatrix * vec4(in_NORMAL0.xyz, 0.0)).xyz" : "vec3(0.0)") + ";\n";
    // The length test keeps normalize away from a zero normal, for example when the vertices carry
    // no normal.
    if (key.normalizeNormals) text += "    normal = length(normal) > 0.0 ? normalize(normal) : normal;\n";
    // From the vertex to the viewer; along the view axis without a local
    // viewer.
    text += std::string("    vec3 toViewer = ") +
            (key.localViewer ? "length(eye.xyz) > 0.0 ? -normalize(eye.xyz) : vec3(0.0, 0.0, -1.0)"
                             : "vec3(0.0, 0.0, -1.0)") +
            ";\n";
    if (key.lighting) {
        text += "    vec4 diffuseMaterial = " + MaterialSource(key, 0, "materialDiffuse") + ";\n";
        text += "    vec4 ambientMaterial = " + MaterialSource(key, 1, "materialAmbient") + ";\n";
        text += "    vec4 specularMaterial = " + MaterialSource(key, 2, "materialSpecular") + ";\n";
        text += "    vec4 emissiveMaterial = " + MaterialSource(key, 3, "materialEmissive") + ";\n";
        text +=
            "    vec3 ambientSum = ff.ambient.rgb;\n"
            "    vec3 diffuseSum = vec3(0.0);\n"
            "    vec3 specularSum = vec3(0.0);\n";
        for (UINT i = 0; i < key.lightCount; ++i) text += LightTerm(key, i);
        // Both outputs are clamped to 0–1, and alpha comes from the diffuse material alone.
        text +=
            "    out_COLOR0 = clamp(vec4(emissiveMaterial.rgb + ambientMaterial.rgb * ambientSum +\n"
            "                            diffuseMaterial.rgb * diffuseSum, diffuseMaterial.a), 0.0, 1.0);\n";
        text += key.specularEnable ? "    out_COLOR1 = clamp(vec4(specularMaterial.rgb * specularSum,\n"
                                     "                            specularMaterial.a), 0.0, 1.0);\n"
                                   : "    out_COLOR1 = vec4(0.0);\n";
    } else {
        text += "    out_COLOR0 = diffuseIn;\n    out_COLOR1 = specularIn;\n";
    }
    for (UINT stage = 0; stage < kStageCount; ++stage) {
        const std::string out = "out_TEXCOORD" + Index(stage);
        switch (key.coordSource[stage]) {
            case D3DTSS_TCI_CAMERASPACENORMAL >> 16: text += "    " + out + " = vec4(normal, 1.0);\n"; break;
            case D3DTSS_TCI_CAMERASPACEPOSITION >> 16: text += "    " + out + " = vec4(eye.xyz, 1.0);\n"; break;
            case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16:
                // Reflects the viewer vector about the normal: 2(v·n)n − v.
                text += "    " + out + " = vec4(2.0 * dot(toViewer, normal) * normal - toViewer, 1.0);\n";
                break;
            default: text += "    " + out + " = " + VertexTexCoord(key, key.coordSet[stage]) + ";\n"; break;
        }
        // The texture matrix is applied after generation, so it also transforms generated
        // coordinates.
        if (key.transformCount[stage] != 0)
            text += "    " + out + " = ff.texture[" + Index(stage) + "] * " + out + ";\n";
    }
    // size = viewport height · size · sqrt(1/(A + B·d + C·d²)), with the height in pointScale.w.
    // With A = 1, B = C = 0, height 480 and size 1, the size becomes 480.
    if (key.pointScale)
        text +=
            "    float distance = length(eye.xyz);\n"
            "    size = ff.pointScale.w * size * sqrt(1.0 / max(ff.pointScale.x + ff.pointScale.y * distance +\n"
            "                                                   ff.pointScale.z * distance * distance, 1e-20));\n";
    text += "    out_PSIZE0 = size;\n}\n";
    return desc;
}

ShaderDesc GeneratePixelStage(const FixedPixelKey& key) {
    ShaderDesc desc;
    desc.version = kPs30;
    desc.inputs = {{D3DDECLUSAGE_COLOR, 0}, {D3DDECLUSAGE_COLOR, 1}};
    desc.outputs = {{D3DDECLUSAGE_COLOR, 0}};
    std::string& text = desc.source;
    text = kUniformBlock;
    std::string body;
    // Each stage body is built in a separate string because sampler declarations must go into text
    // above _entry as stages are met. The body is appended only after the opening lines of _entry.
    for (UINT stage = 0; stage < kStageCount && key.stages[stage].colorOp != 0; ++stage) {
        const FixedStageKey& s = key.stages[stage];
        const std::string n = Index(stage);
        std::string texel = "vec4(1.0)";
        if (s.texture != 0) {
            const bool flat = s.texture == kTexture2D;
            const char* sampler = flat ? "2D" : s.texture == kTextureCube ? "Cube" : "3D";
            text += "layout(binding = " + n + ") uniform sampler" + sampler + " s" + n + ";\n";
            std::string coord = "in_TEXCOORD" + n;
            // Point sprites take their coordinates from gl_PointCoord, so no TEXCOORD input is
            // declared for that stage.
            if (key.pointSprite) {
                coord = "vec4(gl_PointCoord, 0.0, 1.0)";
            } else {
                desc.inputs.push_back({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(stage)});
                // Divides by component count−1: with a count of 3, coordinates are divided by
                // their index-2 component.
                if (s.projectedCount != 0)
                    coord = "(" + coord + " / " + coord + "[" + Index(s.projectedCount - 1) + "])";
            }
            texel = "texture(s" + n + ", " + coord + (flat ? ".xy)" : ".xyz)");
        }
        // Each stage is wrapped in braces so its texel and result locals do not clash across
        // stages. texel stays vec4(1.0) when no texture is bound.
        body += "    {\n        vec4 texel = " + texel + ";\n";
        const auto arg = [&](const uint8_t* args, int i) { return StageArgument(stage, args[i]); };
        const std::string color =
            StageOperation(s.colorOp, arg(s.colorArg, 0), arg(s.colorArg, 1), arg(s.colorArg, 2), false);
        body += "        vec4 result;\n        result.rgb = (" + color + ").rgb;\n";
        // DOTPRODUCT3 copies its result into alpha as well, whatever the alpha op is.
        if (s.colorOp == D3DTOP_DOTPRODUCT3)
            body += "        result.a = result.r;\n";
        else if (s.alphaOp == D3DTOP_DISABLE)
            body += "        result.a = current.a;\n";
        else
            body += "        result.a = (" +
                    StageOperation(s.alphaOp, arg(s.alphaArg, 0), arg(s.alphaArg, 1), arg(s.alphaArg, 2), true) +
                    ").a;\n";
        // Every stage result is clamped before it goes to temp or current, so later stages see
        // values in the 0–1 range.
        body += std::string("        ") + (s.resultTemp ? "temp" : "current") + " = clamp(result, 0.0, 1.0);\n    }\n";
    }
    text +=
        "void _entry() {\n"
        "    vec4 diffuse = in_COLOR0;\n"
        "    vec4 specular = in_COLOR1;\n"
        "    vec4 current = diffuse;\n"
        "    vec4 temp = vec4(0.0);\n" +
        body;
    // Specular is added once, after all stages, and clamped again.
    if (key.specularAdd) text += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    text += "    out_COLOR0 = current;\n}\n";
    return desc;
}

void FillFixedUniforms(const DeviceState& state, FixedUniforms& u) {
    const auto& rs = state.renderStates;
    float world[16], view[16];
    CopyTransform(state, D3DTS_WORLD, world);
    CopyTransform(state, D3DTS_VIEW, view);
    // world·view uses the row-vector order, so world applies first. The normal matrix is derived
    // from this product.
    Multiply(world, view, u.worldView);
    CopyTransform(state, D3DTS_PROJECTION, u.projection);
    NormalMatrix(u.worldView, u.normalMatrix);
    for (UINT stage = 0; stage < kStageCount; ++stage) {
        CopyTransform(state, D3DTS_TEXTURE0 + stage, u.texture[stage]);
        // Each stage constant is unpacked from its ARGB state, as StageArgument reads it.
        CopyArgb(state.stageStates[stage][D3DTSS_CONSTANT], u.stageConstant[stage]);
    }
    const D3DMATERIAL9& material = state.material;
    CopyColor(material.Diffuse, u.materialDiffuse);
    CopyColor(material.Ambient, u.materialAmbient);
    CopyColor(material.Specular, u.materialSpecular);
    CopyColor(material.Emissive, u.materialEmissive);
    // Only x carries the power; the generated specular term reads ff.materialPower.x.
    u.materialPower[0] = material.Power;
    u.materialPower[1] = u.materialPower[2] = u.materialPower[3] = 0.0f;
    CopyArgb(rs[D3DRS_AMBIENT], u.ambient);
    // Lights are moved into eye space with the view matrix alone, to match eye =
    // worldView·position in the shader. Position uses w = 1 so translation applies, while
    // direction uses w = 0 and is then normalised, with zero length giving a zero vector. Range
    // goes into w of the position, falloff into w of the attenuation, and the spot cone is stored
    // as cosines of half angles, e.g. Theta π/3 → cos(π/6) ≈ 0.866.
    ForEachActiveLight(state, [&](UINT i, const D3DLIGHT9& light) {
        CopyColor(light.Diffuse, u.lightDiffuse[i]);
        CopyColor(light.Specular, u.lightSpecular[i]);
        CopyColor(light.Ambient, u.lightAmbient[i]);
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        Transform(view, position, u.lightPosition[i]);
        u.lightPosition[i][3] = light.Range;
        const float direction[4] = {light.Direction.x, light.Direction.y, light.Direction.z, 0.0f};
        Transform(view, direction, u.lightDirection[i]);
        const float length = std::sqrt(u.lightDirection[i][0] * u.lightDirection[i][0] +
                                       u.lightDirection[i][1] * u.lightDirection[i][1] +
                                       u.lightDirection[i][2] * u.lightDirection[i][2]);
        for (int c = 0; c < 3; ++c) u.lightDirection[i][c] = length > 0.0f ? u.lightDirection[i][c] / length : 0.0f;
        u.lightDirection[i][3] = 0.0f;
        const float attenuation[4] = {light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Falloff};
        std::memcpy(u.lightAttenuation[i], attenuation, sizeof(attenuation));
        const float spot[4] = {std::cos(light.Theta / 2.0f), std::cos(light.Phi / 2.0f), 0.0f, 0.0f};
        std::memcpy(u.lightSpot[i], spot, sizeof(spot));
    });
    CopyArgb(rs[D3DRS_TEXTUREFACTOR], u.textureFactor);
    // Minimum and maximum go into y and z, but the generated vertex code reads only x.
    const float pointSize[4] = {FloatOfState(rs[D3DRS_POINTSIZE]), FloatOfState(rs[D3DRS_POINTSIZE_MIN]),
                                FloatOfState(rs[D3DRS_POINTSIZE_MAX]), 0.0f};
    std::memcpy(u.pointSize, pointSize, sizeof(pointSize));
    const D3DVIEWPORT9& viewport = state.viewport;
    // w holds the viewport height that the point-scale formula multiplies by.
    const float pointScale[4] = {FloatOfState(rs[D3DRS_POINTSCALE_A]), FloatOfState(rs[D3DRS_POINTSCALE_B]),
                                 FloatOfState(rs[D3DRS_POINTSCALE_C]), static_cast<float>(viewport.Height)};
    std::memcpy(u.pointScale, pointScale, sizeof(pointScale));
    // The pretransformed path maps pixel coordinates through x, y, width and height.
    const float area[4] = {static_cast<float>(viewport.X), static_cast<float>(viewport.Y),
                           static_cast<float>(viewport.Width), static_cast<float>(viewport.Height)};
    std::memcpy(u.viewport, area, sizeof(area));
}

}  // namespace plat::d3d9::gl
