/*
 * Translates one compiled shader of an effect pass into GLSL plus a device shader description. A
 * Translator, built for each call, runs fixed steps. It lexes the effect's code, keeps what the
 * entry point reaches, and screens it against an allowed subset, swapping in private intrinsics.
 * It then reads the entry's signature, places numeric parameters in float, int and bool registers
 * and samplers in sampler registers, and writes HLSL of cbuffers, samplers, the kept code and a
 * d3d_entry wrapper giving each semantic a fixed location, which glslang compiles. Each step reads
 * members the earlier ones filled, and every HLSL line keeps its author's position for error
 * messages.
 */
#include "d3dx9/fx/FxTranslator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "d3d9/Semantics.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxGlslang.h"
#include "d3dx9/fx/FxToken.h"

namespace plat::d3dx9::fx {
namespace {

using d3d9::ShaderSemantic;

// A token of shader code with the place its author wrote it.
struct Tok {
    FxTokenKind kind = FxTokenKind::End;
    std::string text;
    FxPosition at;
};

// The tokens of a function or structure, #line directives resolved into
// positions. The text was read whole with the effect: here only the limit
// on the tokens handed to the shader compiler can stop it, which is told
// at the code's first line.
std::vector<Tok> CodeTokens(const std::string& text, const FxPosition& start) {
    std::vector<FxToken> raw;
    try {
        // The lexer gets file index 0 and the code's file name, and the shared token limit;
        // positions are rebuilt below from start rather than taken from the lexer's lines.
        Lex(text, 0, start.file, FxTranslationLimits::kTokens, raw);
    } catch (const FxError&) {
        throw FxError(start.file, start.line,
                      "shader code too long: more than " + std::to_string(FxTranslationLimits::kTokens) + " tokens");
    }
    std::vector<Tok> tokens;
    std::string file = start.file;
    int base = start.line;
    int baseTextLine = 1;
    for (size_t i = 0; i < raw.size(); ++i) {
        const FxToken& token = raw[i];
        if (token.kind == FxTokenKind::End) break;
        // Only a '#' that begins a line and is followed by line, a number and a string is a
        // directive; any other '#' stays a token, which Screen refuses since it is no allowed
        // punctuator.
        if (token.Is("#") && token.lineStart && i + 3 < raw.size() && raw[i + 1].Is("line") &&
            raw[i + 2].kind == FxTokenKind::Number && raw[i + 3].kind == FxTokenKind::String) {
            base = std::atoi(raw[i + 2].text.c_str());
            file = StringValue(raw[i + 3]);
            baseTextLine = token.line + 1;
            // Skips line, the number and the string; the loop's own increment then steps past the
            // last of them.
            i += 3;
            continue;
        }
        tokens.push_back({token.kind, token.text, {file, base + (token.line - baseTextLine)}});
    }
    return tokens;
}

// Names the shader code may not use: our own prefix, GL's, and language
// that glslang's HLSL front end takes but D3D9 shaders never had, so that
// glslang only ever sees the subset that real effect files use.
bool ForbiddenName(const std::string& name) {
    static const std::set<std::string> kForbidden = {
        "asm", "asm_fragment", "cbuffer", "tbuffer", "namespace", "class", "interface", "template", "typename",
        "register", "packoffset", "technique", "technique10", "technique11", "pass", "compile", "sampler_state",
        "this", "export", "groupshared", "globallycoherent", "Buffer", "ByteAddressBuffer", "RWByteAddressBuffer",
        "StructuredBuffer", "RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer", "Texture1D",
        "Texture1DArray", "Texture2D", "Texture2DArray", "Texture2DMS", "Texture2DMSArray", "Texture3D", "TextureCube",
        "TextureCubeArray", "RWTexture1D", "RWTexture1DArray", "RWTexture2D", "RWTexture2DArray", "RWTexture3D",
        "SamplerState", "SamplerComparisonState", "ConstantBuffer", "InputPatch", "OutputPatch", "PointStream",
        "LineStream", "TriangleStream", "subpassinput", "SubpassInput", "SubpassInputMS", "texture", "Texture",
        "string", "vertexshader", "pixelshader", "VertexShader", "PixelShader"};
    // The d3d_ prefix is kept for generated names such as d3d_lit, d3d_a0 and d3d_result, so user
    // code cannot collide with them.
    return kForbidden.count(name) || name.rfind("d3d_", 0) == 0 || name.rfind("gl_", 0) == 0 ||
           name.rfind("__", 0) == 0;
}

bool AllowedPunctuator(const std::string& text) {
    static const std::set<std::string> kAllowed = {
        "{", "}", "(", ")", "[", "]", ";", ",", ".", ":", "?", "+", "-", "*", "/", "%", "<", ">", "=", "!", "&", "|",
        "^", "~", "++", "--", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "==", "!=", "<=", ">=",
        "&&", "||", "<<", ">>"};
    // Leaves out '#', '##', '::', '->' and '..', so preprocessing leftovers, scope operators and
    // arrows are refused.
    return kAllowed.count(text) > 0;
}

// Loop and branch hints, dropped: unrolling is how a small file would make
// the compiler's work huge.
bool IsHint(const std::string& name) {
    static const std::set<std::string> kHints = {"unroll", "loop", "branch", "flatten", "fastopt", "forcecase",
                                                 "call", "isolate", "maxInstructionCount", "allow_uav_condition"};
    return kHints.count(name) > 0;
}

// The spelling the compiler is handed for a type name, or empty when it
// stays: a one-component vector is its scalar ("float1" gives "float"), and
// fixed, the low-precision type of shader model 1 tools, is float
// ("fixed3x3" gives "float3x3"). Handed on as a vector, an array of
// one-component vectors met with a wider value crashed the compiler's code
// generation; glslang does not know fixed.
std::string CompilerTypeName(const std::string& name) {
    // A one-component type keeps its scalar, except that fixed1 gives float: half1 becomes half,
    // int1 becomes int.
    for (const char* scalar : {"float", "half", "double", "int", "uint", "dword", "bool", "fixed"})
        if (name == std::string(scalar) + "1") return name.rfind("fixed", 0) == 0 ? "float" : scalar;
    if (name.rfind("fixed", 0) != 0) return {};
    const std::string rest = name.substr(5);
    const auto dimension = [&rest](size_t at) { return rest[at] >= '1' && rest[at] <= '4'; };
    // The size checks come before rest is indexed: fixed, fixed3 and fixed4x4 become float, float3
    // and float4x4, while a spelling like fixed5 is left unchanged.
    if (rest.empty() || (rest.size() == 1 && dimension(0)) || (rest.size() == 3 && dimension(0) && rest[1] == 'x' && dimension(2)))
        return "float" + rest;
    return {};
}

// Checks the code against the subset the compiler is handed, drops loop and
// branch hints and respells the types CompilerTypeName names. Throws
// FxError at the first token refused.
void Screen(std::vector<Tok>& tokens) {
    // Tokens are copied into kept rather than edited in place, so that a recognised hint is
    // dropped simply by skipping it.
    std::vector<Tok> kept;
    kept.reserve(tokens.size());
    // One running product for each open '[': the magnitude of every number inside it, each counted
    // as at least 1. So [64 * 64] is checked as 4096, while in a[8][8] each bracket is checked
    // alone.
    std::vector<double> bracketProduct;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Tok& token = tokens[i];
        if (token.kind == FxTokenKind::String)
            throw FxError(token.at.file, token.at.line, "strings are not allowed in shader code");
        if (token.kind == FxTokenKind::Identifier && ForbiddenName(token.text))
            throw FxError(token.at.file, token.at.line, "'" + token.text + "' is not supported in shader code");
        if (token.kind == FxTokenKind::Number && token.text.size() > 40)
            throw FxError(token.at.file, token.at.line, "number too long");
        if (token.kind == FxTokenKind::Punctuator && !AllowedPunctuator(token.text))
            throw FxError(token.at.file, token.at.line, "unexpected '" + token.text + "' in shader code");
        if (token.text == "[" && i + 2 < tokens.size() && tokens[i + 1].kind == FxTokenKind::Identifier &&
            IsHint(tokens[i + 1].text)) {
            // [hint] or [hint(number)]
            size_t end = i + 2;
            // Takes the form with a numeric argument such as [unroll(4)]; any other '[' followed
            // by a hint name is kept as an ordinary bracket.
            if (tokens[end].text == "(" && end + 2 < tokens.size() && tokens[end + 1].kind == FxTokenKind::Number &&
                tokens[end + 2].text == ")")
                end += 3;
            if (end < tokens.size() && tokens[end].text == "]") {
                i = end;
                continue;
            }
        }
        if (token.text == "(" || token.text == "[" || token.text == "{") {
            // Round, square and curly brackets share one depth; kinds are not matched against each
            // other, and only the total count is bounded and kept from going below zero.
            if (++depth > FxTranslationLimits::kNesting)
                throw FxError(token.at.file, token.at.line, "shader code nested too deeply");
            if (token.text == "[") bracketProduct.push_back(1);
        } else if (token.text == ")" || token.text == "]" || token.text == "}") {
            if (--depth < 0) throw FxError(token.at.file, token.at.line, "unbalanced '" + token.text + "'");
            if (token.text == "]" && !bracketProduct.empty()) bracketProduct.pop_back();
        } else if (token.kind == FxTokenKind::Number && !bracketProduct.empty()) {
            const double value = std::strtod(token.text.c_str(), nullptr);
            bracketProduct.back() *= std::max(1.0, std::fabs(value));
            // Written as a negated comparison so that an infinite product, as from a number like
            // 1e999, is refused too.
            if (!(bracketProduct.back() <= FxTranslationLimits::kLargestArray))
                throw FxError(token.at.file, token.at.line, "array size or index too large");
        }
        kept.push_back(token);
        if (token.kind == FxTokenKind::Identifier)
            if (std::string spelling = CompilerTypeName(token.text); !spelling.empty()) kept.back().text = std::move(spelling);
    }
    tokens = std::move(kept);
}

// A scalar, vector, matrix or structure type as written in code.
struct TypeInfo {
    std::string base;  // float, int, bool; empty for a structure
    UINT rows = 1;
    UINT columns = 1;
    bool matrix = false;
    const FxStruct* structure = nullptr;

    // A structure gives its name; a matrix gives base, rows, 'x', columns (float3x4); a one-column
    // vector gives the bare scalar.
    std::string Spelling() const {
        if (structure) return structure->name;
        if (matrix) return base + std::to_string(rows) + "x" + std::to_string(columns);
        return columns > 1 ? base + std::to_string(columns) : base;
    }
};

// Structures are looked up first, so a structure named like a built-in type wins. Scalars, vectors
// and matrices are read by prefix: float2x3 is the prefix float and rest 2x3, giving rows 2 and
// columns 3; rest must be empty, one digit 1 to 4, or digit-x-digit.
std::optional<TypeInfo> TypeFromName(const std::string& name, const FxEffect& effect) {
    for (const FxStruct& structure : effect.structs)
        if (structure.name == name) return TypeInfo{"", 1, 1, false, &structure};
    static const std::pair<const char*, const char*> kScalars[] = {
        {"float", "float"}, {"half", "float"}, {"double", "float"}, {"fixed", "float"}, {"int", "int"},
        {"uint", "int"},    {"dword", "int"},  {"bool", "bool"}};
    // The bare vector and matrix keywords are float4 and float4x4.
    if (name == "vector") return TypeInfo{"float", 1, 4, false, nullptr};
    if (name == "matrix") return TypeInfo{"float", 4, 4, true, nullptr};
    for (const auto& [spelling, base] : kScalars) {
        const std::string prefix = spelling;
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        TypeInfo type{base, 1, 1, false, nullptr};
        if (rest.empty()) return type;
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            type.columns = static_cast<UINT>(rest[0] - '0');
            return type;
        }
        if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4') {
            type.rows = static_cast<UINT>(rest[0] - '0');
            type.columns = static_cast<UINT>(rest[2] - '0');
            type.matrix = true;
            return type;
        }
    }
    return std::nullopt;
}

TypeInfo TypeFromDesc(const FxTypeDesc& desc, const FxEffect& effect) {
    // The structure named in the description must be one of the effect's, since the optional is
    // dereferenced unchecked.
    if (desc.Class == D3DXPC_STRUCT) return *TypeFromName(desc.structName, effect);
    TypeInfo type;
    type.base = desc.Type == D3DXPT_INT ? "int" : desc.Type == D3DXPT_BOOL ? "bool" : "float";
    // Rows and columns are at least 1, so a description with zeros still gives a scalar.
    type.rows = std::max<UINT>(1, desc.Rows);
    type.columns = std::max<UINT>(1, desc.Columns);
    type.matrix = desc.Class == D3DXPC_MATRIX_ROWS || desc.Class == D3DXPC_MATRIX_COLUMNS;
    return type;
}

// A semantic: a declaration usage and index, or VPOS / VFACE.
struct Semantic {
    enum class Kind { Usage, VPos, VFace } kind = Kind::Usage;
    BYTE usage = 0;
    BYTE index = 0;

    std::string Name() const {
        if (kind == Kind::VPos) return "VPOS";
        if (kind == Kind::VFace) return "VFACE";
        // The usage's name followed by its index, the form ParseSemantic reads back.
        return std::string(d3d9::UsageName(usage)) + std::to_string(index);
    }
    bool operator==(const Semantic& other) const {
        return kind == other.kind && usage == other.usage && index == other.index;
    }
};

std::optional<Semantic> ParseSemantic(const std::string& text) {
    // Splits off trailing digits as the index: TEXCOORD12 gives TEXCOORD and 12. At most three
    // digits and values up to 255 are taken; no digits means index 0.
    size_t digits = text.size();
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
    const std::string name = text.substr(0, digits);
    const std::string number = text.substr(digits);
    if (number.size() > 3) return std::nullopt;
    const int index = number.empty() ? 0 : std::atoi(number.c_str());
    if (index > 255) return std::nullopt;
    // VPOS and VFACE stand alone: VPOS1 is refused rather than read as an index.
    if (SameName(name, "VPOS") && number.empty()) return Semantic{Semantic::Kind::VPos, 0, 0};
    if (SameName(name, "VFACE") && number.empty()) return Semantic{Semantic::Kind::VFace, 0, 0};
    // The system values that later compilers take in the 2.0 and 3.0
    // profiles, by their D3D9 meaning.
    if (name.size() > 3 && SameName(name.substr(0, 3), "SV_")) {
        const std::string value = name.substr(3);
        if (SameName(value, "Position")) return Semantic{Semantic::Kind::Usage, D3DDECLUSAGE_POSITION, static_cast<BYTE>(index)};
        if (SameName(value, "Target")) return Semantic{Semantic::Kind::Usage, D3DDECLUSAGE_COLOR, static_cast<BYTE>(index)};
        if (SameName(value, "Depth") && number.empty()) return Semantic{Semantic::Kind::Usage, D3DDECLUSAGE_DEPTH, 0};
        if (SameName(value, "IsFrontFace") && number.empty()) return Semantic{Semantic::Kind::VFace, 0, 0};
        return std::nullopt;
    }
    // Compared without case against every usage up to D3DDECLUSAGE_SAMPLE; usages without a name
    // are passed over.
    for (int usage = 0; usage <= D3DDECLUSAGE_SAMPLE; ++usage) {
        const char* usageName = d3d9::UsageName(static_cast<BYTE>(usage));
        if (usageName && SameName(name, usageName))
            return Semantic{Semantic::Kind::Usage, static_cast<BYTE>(usage), static_cast<BYTE>(index)};
    }
    return std::nullopt;
}

// One scalar or vector that crosses the stage boundary.
struct Leaf {
    std::string path;
    TypeInfo type;
    Semantic semantic;
};

struct Profile {
    // vertex picks vs over ps; texture marks tx_1_0, for which vertex stays false.
    bool vertex = false;
    bool texture = false;
    DWORD version = 0;
};

// Example: ps_2_a has '_' at positions 2 and 4, major '2' and minor a read as 1, giving the pixel
// base with 0x0200 and 1 set; vs_3_0 gives the vertex base with 0x0300.
Profile ParseProfile(const FxShader& shader) {
    const std::string& name = shader.profile;
    Profile profile;
    auto fail = [&] { throw FxError(shader.position.file, shader.position.line, "unknown profile '" + name + "'"); };
    if (SameName(name, "tx_1_0")) {
        profile.texture = true;
        profile.version = d3d9::kTextureShaderVersion;
        return profile;
    }
    if (name.size() < 6 || name[2] != '_' || name[4] != '_') fail();
    if (SameName(name.substr(0, 2), "vs"))
        profile.vertex = true;
    else if (!SameName(name.substr(0, 2), "ps"))
        fail();
    const char major = name[3];
    const std::string minor = name.substr(5);
    if (major < '1' || major > '3') fail();
    DWORD minorNumber = 0;
    // Minor 0 to 4 is taken literally; a, b and sw all count as minor 1.
    if (minor.size() == 1 && minor[0] >= '0' && minor[0] <= '4')
        minorNumber = static_cast<DWORD>(minor[0] - '0');
    else if (SameName(minor, "a") || SameName(minor, "b") || SameName(minor, "sw"))
        minorNumber = 1;
    else
        fail();
    profile.version = (profile.vertex ? d3d9::kVertexShaderVersionBase : d3d9::kPixelShaderVersionBase) |
                      (static_cast<DWORD>(major - '0') << 8) | minorNumber;
    return profile;
}

// Nine significant digits, the float precision printf can round-trip. ".0" is added only when
// there is no point, exponent or 'n', so 3 becomes "3.0", a float literal, while "inf" and "nan"
// are left as they are.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    std::string out = text;
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

// The private versions of intrinsics that glslang gets wrong or lacks.
const char* const kLit =
    "float4 d3d_lit(float n_dot_l, float n_dot_h, float m) {\n"
    "    return float4(1.0, max(n_dot_l, 0.0), (n_dot_l < 0.0 || n_dot_h < 0.0) ? 0.0 : pow(n_dot_h, m), 1.0);\n"
    "}\n";

// Uses the truncating quotient, so the result keeps the sign of x: d3d_fmod(-5.0, 3.0) is -5 - 3 *
// trunc(-1.67) = -5 + 3 = -2.
std::string FmodShim() {
    std::string text;
    for (const char* type : {"float", "float2", "float3", "float4"})
        text += std::string(type) + " d3d_fmod(" + type + " x, " + type + " y) { return x - y * trunc(x / y); }\n";
    return text;
}

// Three families of overloads: component-wise t for scalars and vectors, a scalar t for vectors,
// and every matrix size from 2x2 to 4x4 with a matrix or scalar t.
std::string LerpShim() {
    std::string text;
    for (const char* type : {"float", "float2", "float3", "float4"})
        text += std::string(type) + " d3d_lerp(" + type + " a, " + type + " b, " + type + " t) { return lerp(a, b, t); }\n";
    for (const char* type : {"float2", "float3", "float4"})
        text += std::string(type) + " d3d_lerp(" + type + " a, " + type + " b, float t) { return lerp(a, b, t); }\n";
    for (int rows = 2; rows <= 4; ++rows)
        for (int columns = 2; columns <= 4; ++columns) {
            // Row by row: glslang has no element-wise arithmetic of matrices.
            const std::string type = "float" + std::to_string(rows) + "x" + std::to_string(columns);
            std::string byMatrix, byScalar;
            for (int row = 0; row < rows; ++row) {
                const std::string r = "[" + std::to_string(row) + "]";
                byMatrix += std::string(row ? ", " : "") + "lerp(a" + r + ", b" + r + ", t" + r + ")";
                byScalar += std::string(row ? ", " : "") + "lerp(a" + r + ", b" + r + ", t)";
            }
            // For float2x3 this writes float2x3(lerp(a[0], b[0], t[0]), lerp(a[1], b[1], t[1])).
            text += type + " d3d_lerp(" + type + " a, " + type + " b, " + type + " t) { return " + type + "(" + byMatrix + "); }\n";
            text += type + " d3d_lerp(" + type + " a, " + type + " b, float t) { return " + type + "(" + byScalar + "); }\n";
        }
    return text;
}

// Ken Perlin's improved noise in three dimensions (range about -1 to 1),
// with lower-dimensional forms; deterministic on every device.
const char* const kNoise =
    "static const int d3d_perm[256] = {151,160,137,91,90,15,131,13,201,95,96,53,194,233,7,225,140,36,103,30,69,142,"
    "8,99,37,240,21,10,23,190,6,148,247,120,234,75,0,26,197,62,94,252,219,203,117,35,11,32,57,177,33,88,237,149,56,"
    "87,174,20,125,136,171,168,68,175,74,165,71,134,139,48,27,166,77,146,158,231,83,111,229,122,60,211,133,230,220,"
    "105,92,41,55,46,245,40,244,102,143,54,65,25,63,161,1,216,80,73,209,76,132,187,208,89,18,169,200,196,135,130,"
    "116,188,159,86,164,100,109,198,173,186,3,64,52,217,226,250,124,123,5,202,38,147,118,126,255,82,85,212,207,206,"
    "59,227,47,16,58,17,182,189,28,42,223,183,170,213,119,248,152,2,44,154,163,70,221,153,101,155,167,43,172,9,129,"
    "22,39,253,19,98,108,110,79,113,224,232,178,185,112,104,218,246,97,228,251,34,242,193,238,210,144,12,191,179,"
    "162,241,81,51,145,235,249,14,239,107,49,192,214,31,181,199,106,157,184,84,204,176,115,121,50,45,127,4,150,254,"
    "138,236,205,93,222,114,67,29,24,72,243,141,128,195,78,66,215,61,156,180};\n"
    "int d3d_p(int i) { return d3d_perm[i & 255]; }\n"
    "float d3d_fade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }\n"
    "float d3d_grad(int hash, float x, float y, float z) {\n"
    "    int h = hash & 15;\n"
    "    float u = h < 8 ? x : y;\n"
    "    float v = h < 4 ? y : ((h == 12 || h == 14) ? x : z);\n"
    "    return (((h & 1) == 0) ? u : -u) + (((h & 2) == 0) ? v : -v);\n"
    "}\n"
    "float d3d_noise(float3 p) {\n"
    "    float3 f = floor(p);\n"
    "    int X = int(f.x) & 255; int Y = int(f.y) & 255; int Z = int(f.z) & 255;\n"
    "    float x = p.x - f.x; float y = p.y - f.y; float z = p.z - f.z;\n"
    "    float u = d3d_fade(x); float v = d3d_fade(y); float w = d3d_fade(z);\n"
    "    int A = d3d_p(X) + Y; int AA = d3d_p(A) + Z; int AB = d3d_p(A + 1) + Z;\n"
    "    int B = d3d_p(X + 1) + Y; int BA = d3d_p(B) + Z; int BB = d3d_p(B + 1) + Z;\n"
    "    return lerp(lerp(lerp(d3d_grad(d3d_p(AA), x, y, z), d3d_grad(d3d_p(BA), x - 1.0, y, z), u),\n"
    "                     lerp(d3d_grad(d3d_p(AB), x, y - 1.0, z), d3d_grad(d3d_p(BB), x - 1.0, y - 1.0, z), u), v),\n"
    "                lerp(lerp(d3d_grad(d3d_p(AA + 1), x, y, z - 1.0), d3d_grad(d3d_p(BA + 1), x - 1.0, y, z - 1.0), u),\n"
    "                     lerp(d3d_grad(d3d_p(AB + 1), x, y - 1.0, z - 1.0), d3d_grad(d3d_p(BB + 1), x - 1.0, y - 1.0, z - 1.0), u), v), w);\n"
    "}\n"
    "float d3d_noise(float2 p) { return d3d_noise(float3(p, 0.0)); }\n"
    "float d3d_noise(float p) { return d3d_noise(float3(p, 0.0, 0.0)); }\n"
    "float d3d_noise(float4 p) { return d3d_noise(p.xyz); }\n";

// 1D samplers read the middle of row 0 of a 2D texture (D3D9 has no 1D
// textures; its 1D samplers read 2D ones so).
const std::pair<const char*, const char*> kTex1DShims[] = {
    {"tex1D",
     "float4 d3d_tex1D(sampler2D s, float t) { return tex2D(s, float2(t, 0.5)); }\n"
     "float4 d3d_tex1D(sampler2D s, float t, float dx, float dy) {\n"
     "    return tex2Dgrad(s, float2(t, 0.5), float2(dx, 0.0), float2(dy, 0.0)); }\n"},
    {"tex1Dbias", "float4 d3d_tex1Dbias(sampler2D s, float4 t) { return tex2Dbias(s, float4(t.x, 0.5, 0.0, t.w)); }\n"},
    {"tex1Dgrad",
     "float4 d3d_tex1Dgrad(sampler2D s, float t, float dx, float dy) {\n"
     "    return tex2Dgrad(s, float2(t, 0.5), float2(dx, 0.0), float2(dy, 0.0)); }\n"},
    {"tex1Dlod", "float4 d3d_tex1Dlod(sampler2D s, float4 t) { return tex2Dlod(s, float4(t.x, 0.5, 0.0, t.w)); }\n"},
    {"tex1Dproj", "float4 d3d_tex1Dproj(sampler2D s, float4 t) { return tex2D(s, float2(t.x / t.w, 0.5)); }\n"},
};

// Whether the text uses the identifier.
bool Mentions(const std::string& text, const std::string& identifier) {
    const auto isIdentifierChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // Each hit must stand as a whole word: in_COLOR0 is not found inside in_COLOR01, and the
    // search resumes one character after each rejected hit.
    for (size_t at = text.find(identifier); at != std::string::npos; at = text.find(identifier, at + 1)) {
        const size_t end = at + identifier.size();
        if ((at == 0 || !isIdentifierChar(text[at - 1])) && (end == text.size() || !isIdentifierChar(text[end]))) return true;
    }
    return false;
}

// Relies on the sampler types lying consecutively in D3DXPARAMETER_TYPE, from D3DXPT_SAMPLER to
// D3DXPT_SAMPLERCUBE.
bool IsSampler(D3DXPARAMETER_TYPE type) { return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE; }

// The sampler type names of shader code (their case as D3D9's compiler
// takes them).
bool IsSamplerTypeName(const std::string& name) {
    for (const char* type : {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"})
        if (SameName(name, type)) return true;
    return false;
}

// The sampler type that reads a texture of the device's kind.
const char* SamplerTypeName(DWORD type) {
    // Anything not cube or volume is read as a 2D sampler.
    return type == d3d9::kSamplerCube ? "samplerCUBE" : type == d3d9::kSamplerVolume ? "sampler3D" : "sampler2D";
}
bool IsNumeric(D3DXPARAMETER_TYPE type) {
    return type == D3DXPT_BOOL || type == D3DXPT_INT || type == D3DXPT_FLOAT;
}

// Registers of one element of a parameter: one per vector, a column-major
// matrix one per column, a row-major one per row.
UINT RegistersPerElement(const FxParameter& parameter) {
    const FxTypeDesc& type = parameter.type;
    if (type.Class == D3DXPC_MATRIX_ROWS) return type.Rows;
    if (type.Class == D3DXPC_MATRIX_COLUMNS) return type.Columns;
    return 1;
}

// Flattens a structure into leaves, each remembering its first component and register counted from
// the outer structure's start. Paths are built from prefix: an array member of a nested structure
// gives paths like .light[1].color.
void LayOut(const FxEffect& effect, const std::string& name, const std::string& prefix, const FxPosition& at,
            int depth, FxStructLayout& layout) {
    constexpr UINT kMost = 4096;
    if (depth > 8) throw FxError(at.file, at.line, "structures nested too deeply");
    const FxStruct* structure = nullptr;
    // There is no break, so among structures of one name the last one wins.
    for (const FxStruct& candidate : effect.structs)
        if (candidate.name == name) structure = &candidate;
    if (!structure) throw FxError(at.file, at.line, "unknown structure '" + name + "'");
    for (const FxMember& member : structure->members) {
        const UINT elements = std::max<UINT>(1, member.elements);
        // A nested structure is laid out inline, once for each array element with the index in its
        // path; an array of scalars, vectors or matrices stays one leaf with its element count.
        if (member.type.Class == D3DXPC_STRUCT) {
            for (UINT e = 0; e < elements; ++e)
                LayOut(effect, member.type.structName,
                       prefix + "." + member.name + (member.elements ? "[" + std::to_string(e) + "]" : ""), at, depth + 1,
                       layout);
            continue;
        }
        FxStructLeaf leaf;
        leaf.path = prefix + "." + member.name;
        leaf.type = member.type;
        leaf.elements = member.elements;
        leaf.component = layout.components;
        leaf.registerOffset = layout.registers;
        // Example: a column-major float3x4 member with 2 elements takes 4 registers each, 8 in
        // all, and its component count multiplied by 2.
        const UINT perElement = member.type.Class == D3DXPC_MATRIX_ROWS      ? member.type.Rows
                                : member.type.Class == D3DXPC_MATRIX_COLUMNS ? member.type.Columns
                                                                             : 1;
        layout.components += Components(member.type, effect) * elements;
        layout.registers += std::max<UINT>(1, perElement) * elements;
        layout.leaves.push_back(std::move(leaf));
        // Checked after every member, so a structure is refused as soon as it passes 4096
        // registers or leaves, before it can grow further.
        if (layout.registers > kMost || layout.leaves.size() > kMost)
            throw FxError(at.file, at.line, "structure '" + name + "' is too large for registers");
    }
}

// Translates one shader once: the constructor only stores its arguments, and Run performs the
// whole work, so effect and shader must outlive it and each instance serves a single Run.
class Translator {
public:
    Translator(const FxEffect& effect, const FxShader& shader, const std::string& pass)
        : m_effect(effect), m_shader(shader), m_pass(pass) {}

    // The steps run in this order because each reads what the ones before filled: the profile
    // decides the stage, Prune decides which code and parameters count, ScreenAndRename rewrites
    // the tokens ParseEntry and Emit read, and the register steps feed Emit and Compile.
    FxTranslatedShader Run() {
        // Asm and other non-Compile kinds are refused before any code is read.
        if (m_shader.kind == FxShader::Kind::Asm)
            Fail(m_shader.position, "pass '" + m_pass + "': assembly shaders are not supported, write the shader in HLSL");
        if (m_shader.kind != FxShader::Kind::Compile)
            Fail(m_shader.position, "pass '" + m_pass + "': not a compiled shader");
        m_profile = ParseProfile(m_shader);
        m_vertex = m_profile.vertex;
        LoadCode();
        Prune();
        ScreenAndRename();
        ParseEntry();
        AllocateRegisters();
        AllocateSamplers();
        Emit();
        return Compile();
    }

private:
    // One code block of the effect with its tokens; used is set by Prune when the entry point
    // reaches it, and only used blocks are emitted.
    struct Item {
        const FxCode* code;
        std::vector<Tok> tokens;
        bool used = false;
    };
    // in is true unless the parameter is only out; elements 0 means no array.
    struct EntryParameter {
        bool in = true;
        bool out = false;
        bool uniform = false;
        // A sampler: uniform, handed the sampler its argument names.
        bool sampler = false;
        TypeInfo type;
        std::string typeText;
        std::string name;
        UINT elements = 0;
        std::string semantic;
        std::vector<Tok> defaultValue;
        FxPosition at;
    };

    [[noreturn]] static void Fail(const FxPosition& at, const std::string& text) { throw FxError(at.file, at.line, text); }

    void LoadCode() {
        // Every code block of the effect is lexed, used or not, so errors of any block surface
        // here; the compile(...) arguments have no position of their own and take the shader's.
        for (const FxCode& code : m_effect.code) m_items.push_back({&code, CodeTokens(code.text, code.position), false});
        for (const FxArgument& argument : m_shader.arguments)
            m_arguments.push_back(CodeTokens(argument.text, m_shader.position));
    }

    // Marks the entry's call tree and the structures it names; collects the
    // names read.
    void Prune() {
        // A worklist of names starting from the entry and every identifier in the compile
        // arguments.
        std::vector<std::string> pending = {m_shader.entry};
        for (const auto& argument : m_arguments)
            for (const Tok& token : argument)
                if (token.kind == FxTokenKind::Identifier) pending.push_back(token.text);
        bool entryDefined = false;
        for (const Item& item : m_items)
            if (item.code->name == m_shader.entry && item.code->kind == FxCode::Kind::Function) entryDefined = true;
        if (!entryDefined)
            Fail(m_shader.position, "pass '" + m_pass + "': entry point '" + m_shader.entry + "' is not defined");
        size_t total = 0;
        while (!pending.empty()) {
            const std::string name = pending.back();
            pending.pop_back();
            // Names seen before are skipped; every name met, even a local or an intrinsic, stays
            // in m_names, which AllocateRegisters uses to pick the parameters the shader mentions.
            if (!m_names.insert(name).second) continue;
            // A structure parameter brings its structure's definition.
            for (const FxParameter& parameter : m_effect.parameters)
                if (parameter.name == name && parameter.type.Class == D3DXPC_STRUCT) pending.push_back(parameter.type.structName);
            // Marks every block of that name, so overloads, forward declarations and the
            // definition are all kept; the token count over all marked blocks is bounded.
            for (Item& item : m_items) {
                if (item.used || item.code->name != name) continue;
                item.used = true;
                total += item.tokens.size();
                if (total > FxTranslationLimits::kTokens)
                    Fail(m_shader.position, "pass '" + m_pass + "': the shader's source is too large");
                for (const Tok& token : item.tokens)
                    if (token.kind == FxTokenKind::Identifier && !m_names.count(token.text)) pending.push_back(token.text);
            }
        }
    }

    // Counts unused blocks too, so a user function named like an intrinsic keeps that intrinsic
    // from being replaced even if unreached.
    bool Defined(const std::string& name) const {
        return std::any_of(m_items.begin(), m_items.end(), [&](const Item& item) { return item.code->name == name; });
    }

    void ScreenAndRename() {
        std::vector<std::vector<Tok>*> all;
        for (Item& item : m_items)
            if (item.used) all.push_back(&item.tokens);
        for (auto& argument : m_arguments) all.push_back(&argument);
        // The intrinsics called (a variable may have an intrinsic's name).
        std::set<std::string> called;
        // An identifier followed by '(' counts as called, so a variable named lerp or noise brings
        // no shim.
        for (const std::vector<Tok>* tokens : all)
            for (size_t i = 0; i + 1 < tokens->size(); ++i)
                if ((*tokens)[i].kind == FxTokenKind::Identifier && (*tokens)[i + 1].text == "(") called.insert((*tokens)[i].text);
        for (const char* intrinsic : {"lit", "fmod", "lerp", "noise", "tex1D", "tex1Dbias", "tex1Dgrad", "tex1Dlod", "tex1Dproj"})
            if (called.count(intrinsic) && !Defined(intrinsic)) m_shims.insert(intrinsic);
        if (m_shims.count("noise") && !m_profile.texture)
            Fail(m_shader.position, "pass '" + m_pass + "': noise() is available to texture shaders only");
        // Screening comes before the renaming below, since ForbiddenName refuses the d3d_ prefix
        // the renaming adds.
        for (std::vector<Tok>* tokens : all) Screen(*tokens);
        TypeSamplerParameters();
        // Only call sites are renamed: lerp(a, b, t) becomes d3d_lerp(a, b, t), while any other
        // use of the name is left alone.
        for (std::vector<Tok>* tokens : all) {
            for (size_t i = 0; i < tokens->size(); ++i) {
                Tok& token = (*tokens)[i];
                if (token.kind == FxTokenKind::Identifier && m_shims.count(token.text) && i + 1 < tokens->size() &&
                    (*tokens)[i + 1].text == "(")
                    token.text = "d3d_" + token.text;
            }
        }
    }

    // Where a token stands in a call: the index of the bracket it is
    // inside and the number of the argument; kNone outside brackets.
    struct CallSite {
        size_t open;
        size_t argument;
    };
    static constexpr size_t kNone = ~size_t{0};

    // Gives each token its innermost open bracket and argument number. In f(a, g(b)), a is
    // argument 0 and g argument 1 of the first '(', b argument 0 of the second; a bracket token
    // gets the site around it, as does a closing bracket.
    static std::vector<CallSite> CallSites(const std::vector<Tok>& tokens) {
        std::vector<CallSite> sites(tokens.size(), {kNone, 0});
        std::vector<CallSite> open;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& text = tokens[i].text;
            if (text == ")" || text == "]" || text == "}") {
                if (!open.empty()) open.pop_back();
            } else if (text == "," && !open.empty()) {
                ++open.back().argument;
            }
            if (!open.empty()) sites[i] = open.back();
            if (text == "(" || text == "[" || text == "{") open.push_back({i, 0});
        }
        return sites;
    }

    // The parameters of a function: the indices of each one's type and
    // name tokens.
    struct ParameterTokens {
        size_t type;
        size_t name;
    };

    // Starts after the first 'name (' in the block and stops at the matching ')'. In each
    // comma-separated parameter the first identifier that is no qualifier is taken as the type,
    // and it is recorded only when an identifier, the name, follows it.
    static std::vector<ParameterTokens> Parameters(const Item& item) {
        static const std::set<std::string> kQualifiers = {"in",       "out",           "inout",  "uniform", "const",
                                                          "linear",   "centroid",      "sample", "precise", "nointerpolation",
                                                          "noperspective"};
        const std::vector<Tok>& tokens = item.tokens;
        std::vector<ParameterTokens> parameters;
        size_t i = 0;
        while (i + 1 < tokens.size() && !(tokens[i].text == item.code->name && tokens[i + 1].text == "(")) ++i;
        bool start = true;
        int depth = 0;
        for (i += 2; i + 1 < tokens.size(); ++i) {
            const std::string& text = tokens[i].text;
            if (depth == 0 && text == ")") break;
            if (text == "(" || text == "[" || text == "{") ++depth;
            if (text == ")" || text == "]" || text == "}") --depth;
            if (depth == 0 && text == ",") {
                start = true;
            } else if (start && depth == 0 && tokens[i].kind == FxTokenKind::Identifier && !kQualifiers.count(text)) {
                if (tokens[i + 1].kind == FxTokenKind::Identifier) parameters.push_back({i, i + 1});
                start = false;
            }
        }
        return parameters;
    }

    static std::optional<DWORD> DimensionOfType(const std::string& type) {
        if (SameName(type, "samplerCUBE")) return d3d9::kSamplerCube;
        if (SameName(type, "sampler3D")) return d3d9::kSamplerVolume;
        // sampler1D is read as 2D.
        if (SameName(type, "sampler2D") || SameName(type, "sampler1D")) return d3d9::kSampler2D;
        return std::nullopt;
    }

    // The dimension the sampler called name is read with in tokens: that of
    // the tex* function it is handed to, or of the sampler parameter of
    // one of the effect's functions it is passed to; none when nothing
    // reads it there.
    std::optional<DWORD> ReadDimension(const std::string& name, const std::vector<Tok>& tokens) {
        const std::vector<CallSite> sites = CallSites(tokens);
        // Starts at 1 and needs the token after, since the sampler must stand alone as an
        // argument: preceded by '(' or ',' and followed by ')' or ','; site.open 0 is passed over
        // so the function name before it exists.
        for (size_t i = 1; i + 1 < tokens.size(); ++i) {
            const CallSite& site = sites[i];
            if (tokens[i].text != name || site.open == kNone || site.open == 0 || tokens[site.open].text != "(") continue;
            if (!(tokens[i - 1].text == "(" || tokens[i - 1].text == ",") ||
                !(tokens[i + 1].text == ")" || tokens[i + 1].text == ","))
                continue;
            std::string function = tokens[site.open - 1].text;
            // The d3d_ prefix is stripped because this runs both before and after ScreenAndRename
            // renames shimmed calls such as tex1D.
            if (function.rfind("d3d_", 0) == 0) function.erase(0, 4);
            // Only the first argument of a tex* call is a sampler; prefixes cover the variants, so
            // tex2Dlod and texCUBEproj count. Other calls are followed into the effect's own
            // functions.
            if (site.argument == 0) {
                if (function.rfind("texCUBE", 0) == 0) return d3d9::kSamplerCube;
                if (function.rfind("tex3D", 0) == 0) return d3d9::kSamplerVolume;
                if (function.rfind("tex2D", 0) == 0 || function.rfind("tex1D", 0) == 0) return d3d9::kSampler2D;
            }
            if (std::optional<DWORD> dimension = ParameterDimension(function, site.argument)) return dimension;
        }
        return std::nullopt;
    }

    // The dimension of a function's sampler parameter: its type's, or for
    // a generic sampler the one it is read with.
    std::optional<DWORD> ParameterDimension(const std::string& function, size_t index) {
        // Memoised by function and parameter index. The entry is set to none before searching, so
        // a call cycle meeting the same key again gets none instead of recursing; when the depth
        // cap stops a search, that none stays as the answer.
        const auto key = std::make_pair(function, index);
        if (const auto known = m_parameterDimensions.find(key); known != m_parameterDimensions.end()) return known->second;
        // Also what a cycle of calls finds while it is being worked out; a
        // chain of calls deeper than shader code nests is not followed.
        m_parameterDimensions[key] = std::nullopt;
        if (m_dimensionDepth >= FxTranslationLimits::kNesting) return std::nullopt;
        ++m_dimensionDepth;
        std::optional<DWORD> dimension;
        for (const Item& item : m_items) {
            if (!item.used || item.code->kind != FxCode::Kind::Function || item.code->name != function) continue;
            const std::vector<ParameterTokens> parameters = Parameters(item);
            if (index >= parameters.size()) continue;
            const std::string& type = item.tokens[parameters[index].type].text;
            // A generic sampler parameter is looked up by how its own name is read inside that
            // function's body; a typed one is decided by its type name alone.
            dimension = type == "sampler" ? ReadDimension(item.tokens[parameters[index].name].text, item.tokens)
                                          : DimensionOfType(type);
            if (dimension) break;
        }
        --m_dimensionDepth;
        m_parameterDimensions[key] = dimension;
        return dimension;
    }

    // Samplers handed to functions get the type of their dimension: a
    // generic sampler parameter the one it is read with (2D when nothing
    // tells), a 1D one reads a 2D texture.
    void TypeSamplerParameters() {
        // Dimensions are all worked out before any type is rewritten, so each is found from the
        // code as written. The pointers into item.tokens stay valid because no tokens are added or
        // removed in between.
        std::vector<std::pair<std::string*, DWORD>> types;
        for (Item& item : m_items) {
            if (!item.used || item.code->kind != FxCode::Kind::Function) continue;
            const std::vector<ParameterTokens> parameters = Parameters(item);
            for (size_t k = 0; k < parameters.size(); ++k) {
                std::string& type = item.tokens[parameters[k].type].text;
                // Example: in float4 f(sampler s, float3 d) { return texCUBE(s, d); } s becomes
                // samplerCUBE; a sampler1D parameter, or a generic one nothing reads, becomes
                // sampler2D.
                if (type == "sampler" || SameName(type, "sampler1D"))
                    types.push_back({&type, ParameterDimension(item.code->name, k).value_or(d3d9::kSampler2D)});
            }
        }
        for (const auto& [type, dimension] : types) *type = SamplerTypeName(dimension);
    }

    // Reads the entry's signature.
    void ParseEntry() {
        const Item* entry = nullptr;
        // Takes the last block of that name with a body, so a forward declaration before the
        // definition is passed over.
        for (const Item& item : m_items)
            if (item.code->name == m_shader.entry && item.code->kind == FxCode::Kind::Function) {
                // The definition (with a body), not a declaration.
                if (std::any_of(item.tokens.begin(), item.tokens.end(), [](const Tok& t) { return t.text == "{"; }))
                    entry = &item;
            }
        if (!entry) Fail(m_shader.position, "pass '" + m_pass + "': entry point '" + m_shader.entry + "' has no body");
        const std::vector<Tok>& tokens = entry->tokens;
        size_t i = 0;
        while (i < tokens.size() && tokens[i].text != m_shader.entry) ++i;
        if (i == 0 || i + 1 >= tokens.size() || tokens[i + 1].text != "(")
            Fail(entry->code->position, "cannot read the signature of '" + m_shader.entry + "'");
        // The return type is the single token before the name, as in float4 main(.
        m_returnType = tokens[i - 1].text;
        m_entryAt = tokens[i].at;
        i += 2;
        std::vector<Tok> parameter;
        int depth = 0;
        for (; i < tokens.size(); ++i) {
            const std::string& text = tokens[i].text;
            // Splits parameters at commas outside brackets, so an array size or default value with
            // parentheses stays within its parameter.
            if ((text == ")" && depth == 0) || (text == "," && depth == 0)) {
                if (!parameter.empty()) m_parameters.push_back(ReadParameter(parameter));
                parameter.clear();
                if (text == ")") break;
                continue;
            }
            if (text == "(" || text == "[" || text == "{") ++depth;
            if (text == ")" || text == "]" || text == "}") --depth;
            parameter.push_back(tokens[i]);
        }
        ++i;
        // A ':' after the closing parenthesis gives the return value's semantic.
        if (i + 1 < tokens.size() && tokens[i].text == ":") m_returnSemantic = tokens[i + 1].text;
        if (m_returnType != "void") {
            const auto type = TypeFromName(m_returnType, m_effect);
            if (!type) Fail(m_entryAt, "unknown return type '" + m_returnType + "' of '" + m_shader.entry + "'");
            m_returnInfo = *type;
        }
    }

    EntryParameter ReadParameter(const std::vector<Tok>& tokens) {
        EntryParameter parameter;
        parameter.at = tokens.front().at;
        size_t i = 0;
        bool explicitIn = false;
        static const std::set<std::string> kInterpolation = {"linear", "centroid", "nointerpolation", "noperspective",
                                                             "sample", "const", "precise"};
        // Leading qualifiers are read until the first token that is none of them, which must be
        // the type.
        for (; i < tokens.size(); ++i) {
            const std::string& text = tokens[i].text;
            if (text == "in") {
                explicitIn = true;
            } else if (text == "out") {
                parameter.out = true;
            } else if (text == "inout") {
                explicitIn = parameter.out = true;
            } else if (text == "uniform") {
                parameter.uniform = true;
            } else if (!kInterpolation.count(text)) {
                break;
            }
        }
        // Example: out float4 c : COLOR has in false and out true; inout sets both; no direction
        // at all means in.
        parameter.in = explicitIn || !parameter.out;
        if (i + 1 >= tokens.size()) Fail(parameter.at, "cannot read a parameter of '" + m_shader.entry + "'");
        parameter.typeText = tokens[i].text;
        if (IsSamplerTypeName(parameter.typeText)) {
            // A sampler type makes the parameter uniform even without the keyword; its TypeInfo
            // stays empty.
            parameter.sampler = parameter.uniform = true;
        } else {
            const auto type = TypeFromName(parameter.typeText, m_effect);
            if (!type) Fail(tokens[i].at, "unsupported parameter type '" + parameter.typeText + "' of '" + m_shader.entry + "'");
            parameter.type = *type;
        }
        parameter.name = tokens[++i].text;
        ++i;
        if (i < tokens.size() && tokens[i].text == "[") {
            if (i + 2 >= tokens.size() || tokens[i + 1].kind != FxTokenKind::Number || tokens[i + 2].text != "]")
                Fail(tokens[i].at, "array parameters of an entry point need a number of elements");
            // The array size must be a number from 1 to 16 written directly.
            parameter.elements = static_cast<UINT>(std::atoi(tokens[i + 1].text.c_str()));
            if (parameter.elements == 0 || parameter.elements > 16) Fail(tokens[i].at, "bad array size");
            i += 3;
        }
        if (i + 1 < tokens.size() && tokens[i].text == ":") {
            parameter.semantic = tokens[i + 1].text;
            i += 2;
        }
        // Everything after '=' is the default, used by EmitWrapper when no compile argument gives
        // a value.
        if (i < tokens.size() && tokens[i].text == "=") parameter.defaultValue.assign(tokens.begin() + static_cast<long>(i) + 1, tokens.end());
        return parameter;
    }

    // Expands a value crossing the stage boundary into its leaves; a
    // semantic on a structure or array numbers the leaves consecutively.
    void Leaves(const TypeInfo& type, UINT elements, const std::string& semantic, const std::string& path,
                const FxPosition& at, std::vector<Leaf>& out, int depth) {
        if (depth > 8) Fail(at, "structures nested too deeply");
        std::optional<Semantic> base;
        if (!semantic.empty()) {
            base = ParseSemantic(semantic);
            if (!base) Fail(at, "unknown semantic '" + semantic + "'");
        }
        const UINT count = std::max<UINT>(1, elements);
        for (UINT element = 0; element < count; ++element) {
            const std::string elementPath = elements ? path + "[" + std::to_string(element) + "]" : path;
            if (type.structure) {
                if (elements) Fail(at, "arrays of structures cannot cross stages");
                UINT next = 0;
                for (const FxMember& member : type.structure->members) {
                    const TypeInfo memberType = TypeFromDesc(member.type, m_effect);
                    std::string memberSemantic = member.semantic;
                    // Members without their own semantic are numbered on from the structure's: for
                    // {float4 a; float2 b[2]; float c;} with TEXCOORD1, a is TEXCOORD1, b
                    // TEXCOORD2 and TEXCOORD3, c TEXCOORD4. Members with their own semantic
                    // neither use nor advance the count.
                    if (memberSemantic.empty() && base) {
                        if (base->kind != Semantic::Kind::Usage) Fail(at, "'" + semantic + "' names one value");
                        // Built as text and parsed again by the recursive call, which also checks
                        // it.
                        memberSemantic = std::string(d3d9::UsageName(base->usage)) + std::to_string(base->index + next);
                        next += std::max<UINT>(1, member.elements);
                    }
                    if (memberSemantic.empty())
                        Fail(type.structure->position, "member '" + member.name + "' of '" + type.structure->name +
                                                           "' has no semantic");
                    Leaves(memberType, member.elements, memberSemantic, elementPath + "." + member.name, at, out,
                           depth + 1);
                }
                continue;
            }
            if (!base) Fail(at, "'" + path + "' of '" + m_shader.entry + "' has no semantic");
            if (type.matrix) Fail(at, "matrices cannot cross stages ('" + path + "')");
            Semantic semanticOf = *base;
            if (semanticOf.kind != Semantic::Kind::Usage && elements)
                Fail(at, "'" + semantic + "' names one value");
            // Array elements take consecutive indices from the semantic's: COLOR1 on a float4[2]
            // gives COLOR1 and COLOR2.
            if (base->index + element > 255) Fail(at, "semantic index too large");
            semanticOf.index = static_cast<BYTE>(base->index + element);
            out.push_back({elementPath, type, semanticOf});
        }
    }

    // The register file a numeric parameter lives in: a register(iN) or
    // register(bN) clause for this stage chooses the integer or bool file,
    // and so does being a bool scalar or bool array; everything else
    // (ints without a clause too) lives in the float registers.
    FxRegisterFile FileOf(const FxParameter& parameter) const {
        const FxTypeDesc& type = parameter.type;
        const bool vectorOrScalar = type.Class == D3DXPC_SCALAR || type.Class == D3DXPC_VECTOR;
        if (ExplicitRegister(parameter, 'i')) {
            if (type.Type != D3DXPT_INT || !vectorOrScalar)
                Fail(parameter.position, "'" + parameter.name + "' is not an int or int vector and cannot live in integer registers");
            return FxRegisterFile::Int;
        }
        const bool boolScalar = type.Type == D3DXPT_BOOL && type.Class == D3DXPC_SCALAR;
        if (ExplicitRegister(parameter, 'b')) {
            if (!boolScalar) Fail(parameter.position, "'" + parameter.name + "' is not a bool and cannot live in bool registers");
            return FxRegisterFile::Bool;
        }
        // A bool scalar with an explicit register(cN) stays in the float file; a structure, having
        // no bool class, always lands there too.
        if (boolScalar && !ExplicitRegister(parameter, 'c')) return FxRegisterFile::Bool;
        return FxRegisterFile::Float;
    }

    // Places every numeric parameter the shader mentions in two passes: first those with an
    // explicit register, in parameter order, with overlaps refused, then the rest by first fit in
    // parameter order around them. Initialised constants and statics become static declarations
    // instead.
    void AllocateRegisters() {
        struct File {
            UINT size;
            char letter;
            std::vector<int> owner;
        };
        // Indexed by the FxRegisterFile value below, so the order Float, Int, Bool must match that
        // enum's values.
        File files[3] = {{m_vertex ? d3d9::kVertexFloatRegisters : d3d9::kPixelFloatRegisters, 'c', {}},
                         {d3d9::kIntRegisters, 'i', {}},
                         {d3d9::kBoolRegisters, 'b', {}}};
        for (File& file : files) file.owner.assign(file.size, -1);
        struct Pending {
            size_t index;
            UINT count;
            FxRegisterFile file;
        };
        std::vector<Pending> implicit;
        for (size_t index = 0; index < m_effect.parameters.size(); ++index) {
            const FxParameter& parameter = m_effect.parameters[index];
            // Parameters the code never names are passed over entirely.
            if (!m_names.count(parameter.name)) continue;
            if (IsSampler(parameter.type.Type)) {
                m_samplerParameters.push_back(index);
                continue;
            }
            // Textures, strings and other objects take no registers.
            if (!IsNumeric(parameter.type.Type) && parameter.type.Class != D3DXPC_STRUCT) continue;
            if (parameter.isStatic || (parameter.isConst && parameter.initialised)) {
                m_statics.push_back(index);
                continue;
            }
            uint64_t perElement = 1;
            if (parameter.type.Class == D3DXPC_STRUCT) {
                const FxStructLayout layout = StructLayout(m_effect, parameter.type.structName, parameter.position);
                // Every leaf must be a number, because each is read from its own register.
                for (const FxStructLeaf& leaf : layout.leaves)
                    if (!IsNumeric(leaf.type.Type) || leaf.type.Class == D3DXPC_OBJECT)
                        Fail(parameter.position, "member '" + leaf.path.substr(1) + "' of '" + parameter.name +
                                                     "' is not a number and cannot be read by shaders");
                perElement = layout.registers;
                m_structLayouts[index] = layout;
            }
            const FxRegisterFile kind = FileOf(parameter);
            File& file = files[static_cast<int>(kind)];
            // Int and bool files take one register per element; float matrices one per row or
            // column. Example: a row_major float4x3 array of 2 takes 8 registers, a column-major
            // one 6.
            if (kind == FxRegisterFile::Float && parameter.type.Class != D3DXPC_STRUCT) perElement = RegistersPerElement(parameter);
            // Computed in 64 bits so a huge element count cannot wrap before the size check.
            const uint64_t count = perElement * std::max<UINT>(1, parameter.elements);
            if (count > file.size)
                Fail(parameter.position, "'" + parameter.name + "' needs more constant registers than there are");
            const std::optional<UINT> fixed = ExplicitRegister(parameter, file.letter);
            if (!fixed) {
                implicit.push_back({index, static_cast<UINT>(count), kind});
                continue;
            }
            if (*fixed + count > file.size)
                Fail(parameter.position, "'" + parameter.name + "' lies outside the constant registers");
            for (UINT r = *fixed; r < *fixed + count; ++r) {
                if (file.owner[r] >= 0)
                    Fail(parameter.position, "'" + parameter.name + "' overlaps '" +
                                                 m_effect.parameters[static_cast<size_t>(file.owner[r])].name +
                                                 "' in register " + file.letter + std::to_string(r));
                file.owner[r] = static_cast<int>(index);
            }
            m_constants.push_back({index, *fixed, static_cast<UINT>(count), kind});
        }
        // First fit: with c0 to c3 and c6 taken, a 3-register parameter tries 0, moves to 4 on
        // meeting c3, to 7 on meeting c6, and lands at c7. Each placement marks owner, so later
        // parameters go around it.
        for (const Pending& pending : implicit) {
            File& file = files[static_cast<int>(pending.file)];
            UINT start = 0;
            while (true) {
                if (start + pending.count > file.size)
                    Fail(m_effect.parameters[pending.index].position,
                         "pass '" + m_pass + "': the shader's constants do not fit the registers");
                UINT r = start;
                while (r < start + pending.count && file.owner[r] < 0) ++r;
                if (r == start + pending.count) break;
                start = r + 1;
            }
            for (UINT r = start; r < start + pending.count; ++r) file.owner[r] = static_cast<int>(pending.index);
            m_constants.push_back({pending.index, start, pending.count, pending.file});
        }
        // Sorted by file, then start; Emit writes the cbuffer members and Compile the register
        // ranges in this order.
        std::sort(m_constants.begin(), m_constants.end(), [](const FxConstantBinding& a, const FxConstantBinding& b) {
            return a.file != b.file ? a.file < b.file : a.start < b.start;
        });
    }

    // The register a register(...) clause gives for this stage, of the
    // given file letter.
    std::optional<UINT> ExplicitRegister(const FxParameter& parameter, char file) const {
        // The first register clause for this stage with this file letter wins. A clause naming a
        // profile counts only when its first two letters match the stage, so register(vs_3_0, c10)
        // gives 10 to vertex shaders only.
        for (const FxRegister& clause : parameter.registers) {
            if (clause.keyword != "register") continue;
            if (!clause.profile.empty() && !SameName(clause.profile.substr(0, 2), m_vertex ? "vs" : "ps")) continue;
            const std::string& location = clause.location;
            // OR-ing 0x20 folds an uppercase letter to lowercase, so C4 and c4 both match 'c'.
            if (location.size() < 2 || (location[0] | 0x20) != file) continue;
            const std::string digits = location.substr(1);
            if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
                Fail(parameter.position, "bad register '" + location + "'");
            return static_cast<UINT>(std::atoi(digits.c_str()));
        }
        return std::nullopt;
    }

    // Decided by the declared type first, then by the texture a sampler_state block binds, then by
    // the code that reads the sampler, with 2D last.
    DWORD SamplerType(const FxParameter& sampler) {
        switch (sampler.type.Type) {
            case D3DXPT_SAMPLER2D: return d3d9::kSampler2D;
            case D3DXPT_SAMPLERCUBE: return d3d9::kSamplerCube;
            case D3DXPT_SAMPLER3D: return d3d9::kSamplerVolume;
            // D3D9 has no 1D textures: a 1D sampler reads row 0 of a 2D one.
            case D3DXPT_SAMPLER1D: return d3d9::kSampler2D;
            default: break;
        }
        // A generic sampler: the texture it is bound to, else the functions
        // that read it.
        for (const FxState& state : sampler.samplerStates) {
            if (state.kind != FxStateKind::Texture || state.parameter.empty()) continue;
            for (const FxParameter& texture : m_effect.parameters)
                if (texture.name == state.parameter) {
                    if (texture.type.Type == D3DXPT_TEXTURECUBE) return d3d9::kSamplerCube;
                    if (texture.type.Type == D3DXPT_TEXTURE3D) return d3d9::kSamplerVolume;
                    if (texture.type.Type == D3DXPT_TEXTURE2D) return d3d9::kSampler2D;
                }
        }
        for (const Item& item : m_items)
            if (item.used)
                if (std::optional<DWORD> dimension = ReadDimension(sampler.name, item.tokens)) return *dimension;
        return d3d9::kSampler2D;
    }

    // Explicit s registers are placed first and refused when out of range or taken; the rest take
    // the lowest free register in parameter order.
    void AllocateSamplers() {
        const UINT size = m_vertex ? d3d9::kVertexSamplers : d3d9::kPixelSamplers;
        std::vector<bool> taken(size, false);
        std::vector<size_t> implicit;
        for (size_t index : m_samplerParameters) {
            const FxParameter& sampler = m_effect.parameters[index];
            const std::optional<UINT> fixed = ExplicitRegister(sampler, 's');
            if (!fixed) {
                implicit.push_back(index);
                continue;
            }
            if (*fixed >= size || taken[*fixed])
                Fail(sampler.position, "sampler register s" + std::to_string(*fixed) + " of '" + sampler.name +
                                           "' is taken or out of range");
            taken[*fixed] = true;
            m_samplers.push_back({index, *fixed, SamplerType(sampler)});
        }
        for (size_t index : implicit) {
            UINT r = 0;
            while (r < size && taken[r]) ++r;
            if (r == size) Fail(m_effect.parameters[index].position, "pass '" + m_pass + "': too many samplers");
            taken[r] = true;
            m_samplers.push_back({index, r, SamplerType(m_effect.parameters[index])});
        }
    }

    // Every HLSL line must pass through here, so that m_origin[k] always holds the position of
    // line k + 1, which Compile uses to place compiler errors.
    void Line(const std::string& text, const FxPosition& at) {
        m_hlsl += text;
        m_hlsl += '\n';
        m_origin.push_back(at);
    }

    // Writes one line per source line, tokens separated by spaces, so the compiler's line numbers
    // map back to the author's lines; a change of file or line starts a new line.
    void EmitTokens(const std::vector<Tok>& tokens) {
        std::string line;
        FxPosition at;
        for (const Tok& token : tokens) {
            if (!line.empty() && (token.at.line != at.line || token.at.file != at.file)) {
                Line(line, at);
                line.clear();
            }
            if (line.empty()) at = token.at;
            line += token.text;
            line += ' ';
        }
        if (!line.empty()) Line(line, at);
    }

    static std::string Join(const std::vector<Tok>& tokens) {
        std::string text;
        for (const Tok& token : tokens) text += token.text + " ";
        return text;
    }

    // Floats go through Number so they stay float literals; ints and bools are printed as whole
    // numbers, truncated by the cast.
    std::string ValueList(const FxParameter& parameter) const {
        std::string text;
        for (size_t i = 0; i < parameter.values.size(); ++i) {
            if (i) text += ", ";
            text += parameter.type.Type == D3DXPT_FLOAT ? Number(parameter.values[i])
                                                        : std::to_string(static_cast<long long>(parameter.values[i]));
        }
        return text;
    }

    // A structure parameter reaches the shader as one register variable per
    // leaf at its own register, so that the registers lie as D3D9 lays out
    // a structure; the wrapper copies them into a static of the
    // structure's type, which the shader code reads by the parameter's
    // name.
    void EmitStructRegisters(const FxConstantBinding& binding) {
        // Example: a two-element structure parameter at c10 whose layout takes 3 registers has its
        // leaves at c10 plus offset and c13 plus offset.
        const FxParameter& parameter = m_effect.parameters[binding.parameter];
        const FxStructLayout& layout = m_structLayouts.at(binding.parameter);
        const UINT elements = std::max<UINT>(1, parameter.elements);
        for (UINT e = 0; e < elements; ++e)
            for (const FxStructLeaf& leaf : layout.leaves) {
                // Numbered by the count of copy lines so far, which grows by at least one for each
                // leaf, so no two register variables share a name.
                const std::string name = "d3d_m" + std::to_string(m_structCopies.size());
                TypeInfo type = TypeFromDesc(leaf.type, m_effect);
                const std::string spelling = type.Spelling();
                // The register variable is read as float whatever the member's type; the copy
                // casts it back to the member's own spelling.
                type.base = "float";
                // Matrices keep their majority, so the registers read match how the layout counted
                // them.
                std::string text = type.matrix ? (leaf.type.Class == D3DXPC_MATRIX_ROWS ? "row_major " : "column_major ") : "";
                text += type.Spelling() + " " + name;
                if (leaf.elements) text += "[" + std::to_string(leaf.elements) + "]";
                text += " : packoffset(c" + std::to_string(binding.start + e * layout.registers + leaf.registerOffset) + ");";
                Line(text, parameter.position);
                const std::string target = parameter.name + (parameter.elements ? "[" + std::to_string(e) + "]" : "") + leaf.path;
                // A leaf array is copied element by element into the static structure.
                for (UINT k = 0; k < std::max<UINT>(1, leaf.elements); ++k) {
                    const std::string index = leaf.elements ? "[" + std::to_string(k) + "]" : "";
                    m_structCopies.push_back(target + index + " = (" + spelling + ")(" + name + index + ");");
                }
            }
    }

    // Writes HLSL in the order its parts depend on each other: shims before the code that calls
    // them, register blocks and samplers, structure definitions before the statics and copies of
    // their types, the kept code, and the wrapper last since it calls the entry.
    void Emit() {
        const FxPosition& at = m_shader.position;
        if (m_shims.count("lit")) Lines(kLit, at);
        if (m_shims.count("fmod")) Lines(FmodShim(), at);
        if (m_shims.count("lerp")) Lines(LerpShim(), at);
        if (m_shims.count("noise")) Lines(kNoise, at);
        for (const auto& [name, text] : kTex1DShims)
            if (m_shims.count(name)) Lines(text, at);
        // One block per register file, told apart by its binding; each is
        // flattened into the device's register array of that file.
        const struct {
            FxRegisterFile file;
            const char* name;
            unsigned binding;
        } blocks[] = {{FxRegisterFile::Float, "d3d_floats", kFloatRegisterBlock},
                      {FxRegisterFile::Int, "d3d_ints", kIntRegisterBlock},
                      {FxRegisterFile::Bool, "d3d_bools", kBoolRegisterBlock}};
        for (const auto& block : blocks) {
            bool opened = false;
            for (const FxConstantBinding& binding : m_constants) {
                if (binding.file != block.file) continue;
                // A file without constants gets no block at all.
                if (!opened)
                    Line(std::string("cbuffer ") + block.name + " : register(b" + std::to_string(block.binding) + ") {", at);
                opened = true;
                const FxParameter& parameter = m_effect.parameters[binding.parameter];
                if (parameter.type.Class == D3DXPC_STRUCT) {
                    EmitStructRegisters(binding);
                    continue;
                }
                TypeInfo type = TypeFromDesc(parameter.type, m_effect);
                // Ints and bools in float registers are read as floats.
                if (block.file == FxRegisterFile::Float) type.base = "float";
                std::string text = type.matrix ? (parameter.type.Class == D3DXPC_MATRIX_ROWS ? "row_major " : "column_major ")
                                               : "";
                text += type.Spelling() + " " + parameter.name;
                if (parameter.elements) text += "[" + std::to_string(parameter.elements) + "]";
                // packoffset numbers the register within its own block, so int and bool members
                // are placed with c offsets too.
                text += " : packoffset(c" + std::to_string(binding.start) + ");";
                Line(text, parameter.position);
            }
            if (opened) Line("};", at);
        }
        for (const FxSamplerBinding& binding : m_samplers) {
            const FxParameter& sampler = m_effect.parameters[binding.parameter];
            // Samplers are declared with the type decided in AllocateSamplers, not as written.
            Line(std::string(SamplerTypeName(binding.type)) + " " + sampler.name + " : register(s" + std::to_string(binding.registerIndex) + ");",
                 sampler.position);
        }
        // Structure definitions come first: the copies of structure
        // parameters and the statics may be of their types.
        for (const Item& item : m_items)
            if (item.used && item.code->kind == FxCode::Kind::Struct) EmitTokens(item.tokens);
        for (const auto& [index, layout] : m_structLayouts) {
            const FxParameter& parameter = m_effect.parameters[index];
            Line("static " + parameter.type.structName + " " + parameter.name +
                     (parameter.elements ? "[" + std::to_string(parameter.elements) + "]" : "") + ";",
                 parameter.position);
        }
        for (size_t index : m_statics) {
            const FxParameter& parameter = m_effect.parameters[index];
            std::string text = parameter.isConst ? "static const " : "static ";
            text += TypeFromDesc(parameter.type, m_effect).Spelling() + " " + parameter.name;
            if (parameter.elements) text += "[" + std::to_string(parameter.elements) + "]";
            // Arrays and multi-value initialisers get braces; a single value is assigned bare.
            if (parameter.initialised && !parameter.values.empty()) {
                const bool braces = parameter.elements || parameter.values.size() > 1;
                text += braces ? " = { " + ValueList(parameter) + " }" : " = " + ValueList(parameter);
            }
            Line(text + ";", parameter.position);
        }
        for (const Item& item : m_items)
            if (item.used && item.code->kind != FxCode::Kind::Struct) EmitTokens(item.tokens);
        EmitWrapper();
    }

    // Splits on newlines, each line getting the same position; a final newline ends the text
    // without adding an empty line.
    void Lines(const std::string& text, const FxPosition& at) {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            Line(text.substr(start, end - start), at);
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }

    // The GL location a semantic is declared at in the wrapper, or -1 when
    // the stage has no place for it; VPOS, VFACE, POSITION, PSIZE and DEPTH
    // get places past the varyings (the device maps them to built-ins).
    int InputLocation(const Semantic& semantic) const {
        // Vertex inputs are declaration usages only; in a pixel shader VPOS and VFACE take 20 and
        // 21. A texture shader reads POSITION0 and PSIZE0 as the TEXCOORD0 and TEXCOORD1 varyings.
        if (m_vertex) {
            if (semantic.kind != Semantic::Kind::Usage) return -1;
            return d3d9::VertexInputLocation(semantic.usage, semantic.index);
        }
        if (semantic.kind == Semantic::Kind::VPos) return 20;
        if (semantic.kind == Semantic::Kind::VFace) return 21;
        if (m_profile.texture && semantic.index == 0 &&
            (semantic.usage == D3DDECLUSAGE_POSITION || semantic.usage == D3DDECLUSAGE_PSIZE))
            return d3d9::VaryingLocation(D3DDECLUSAGE_TEXCOORD, semantic.usage == D3DDECLUSAGE_POSITION ? 0 : 1);
        return d3d9::VaryingLocation(semantic.usage, semantic.index);
    }

    // The location of an input: its own, or for a value this stage has no
    // place for a spare one past them. Structures shared between the
    // stages hold such values; Compile refuses the shader when its code
    // reads one, and the stage does without the inputs it does not read.
    int InputPlace(const Semantic& semantic) {
        // Places from 24 up are given out in order of first request, and the same semantic always
        // gets the same place: the first unplaced one is 24, the next 25.
        constexpr int kFirstSpare = 24;
        const int location = InputLocation(semantic);
        if (location >= 0) return location;
        const auto known = std::find(m_unplaced.begin(), m_unplaced.end(), semantic);
        if (known == m_unplaced.end()) m_unplaced.push_back(semantic);
        return kFirstSpare + static_cast<int>(std::find(m_unplaced.begin(), m_unplaced.end(), semantic) - m_unplaced.begin());
    }

    // Places 20 and 21 are the built-ins: vertex POSITION0 and PSIZE0, and pixel DEPTH0.
    // EmitWrapper treats places from 20 up as scalars except the vertex position.
    int OutputLocation(const Semantic& semantic) const {
        if (semantic.kind != Semantic::Kind::Usage) return -1;
        if (m_vertex) {
            if (semantic.index == 0 && semantic.usage == D3DDECLUSAGE_POSITION) return 20;
            if (semantic.index == 0 && semantic.usage == D3DDECLUSAGE_PSIZE) return 21;
            return d3d9::VaryingLocation(semantic.usage, semantic.index);
        }
        if (semantic.usage == D3DDECLUSAGE_DEPTH && semantic.index == 0) return 20;
        return d3d9::PixelOutputLocation(semantic.usage, semantic.index);
    }

    // The device's name of an input or output.
    std::string InterfaceName(const Semantic& semantic, bool input) const {
        // In a texture shader the POSITION0 input is named in_TEXCOORD0 and other index-0 inputs
        // in_TEXCOORD1, matching the locations InputLocation gives.
        if (m_profile.texture && input && semantic.kind == Semantic::Kind::Usage && semantic.index == 0)
            return semantic.usage == D3DDECLUSAGE_POSITION ? "in_TEXCOORD0" : "in_TEXCOORD1";
        return std::string(input ? "in_" : "out_") + semantic.Name();
    }

    // Narrows a float4 input to the width the leaf reads: 2 gives value.xy, 4 leaves it whole.
    static std::string Components(const std::string& value, UINT count) {
        static const char* const kSwizzles[] = {"", ".x", ".xy", ".xyz", ""};
        return value + kSwizzles[count];
    }

    // Builds d3d_entry, whose parameters are the interface variables at fixed locations. Its body
    // first fills structure parameters from their registers, then sets a local for each entry
    // parameter, from inputs or compile arguments, calls the entry, and finally writes every
    // output leaf.
    void EmitWrapper() {
        const FxPosition at = m_entryAt;
        std::vector<std::string> declarations;
        std::vector<std::string> body;
        std::vector<std::string> outputs;
        std::vector<Semantic> inputsSeen;
        std::vector<Semantic> outputsSeen;
        auto input = [&](const Leaf& leaf) -> std::string {
            Semantic semantic = leaf.semantic;
            // A pixel shader's POSITION (a structure shared with the vertex
            // shader holds it) is the pixel's position, as VPOS gives it.
            if (!m_vertex && !m_profile.texture && semantic.kind == Semantic::Kind::Usage &&
                semantic.usage == D3DDECLUSAGE_POSITION && semantic.index == 0)
                semantic = Semantic{Semantic::Kind::VPos, 0, 0};
            const int location = InputPlace(semantic);
            const std::string name = InterfaceName(semantic, true);
            // Each semantic is declared once however many leaves read it; two different semantics
            // mapped to one place are refused.
            if (std::find(inputsSeen.begin(), inputsSeen.end(), semantic) == inputsSeen.end()) {
                for (const Semantic& other : inputsSeen)
                    if (InputPlace(other) == location)
                        Fail(at, "'" + m_shader.entry + "' reads " + semantic.Name() + " and " + other.Name() +
                                     ", which share one place");
                inputsSeen.push_back(semantic);
                const char* type = semantic.kind == Semantic::Kind::VPos    ? "float2"
                                   : semantic.kind == Semantic::Kind::VFace ? "float"
                                                                            : "float4";
                // The D3DIN number only makes each declaration's semantic unique; the location is
                // what binds it.
                declarations.push_back("[[vk::location(" + std::to_string(location) + ")]] in " + type + " " + name +
                                       " : D3DIN" + std::to_string(inputsSeen.size()));
            }
            const UINT count = leaf.type.columns;
            std::string value;
            if (semantic.kind == Semantic::Kind::VFace) {
                // Front-facing is a positive face; a bool is true there.
                value = leaf.type.base == "bool" ? "(" + name + " > 0.0)" : name;
                if (count > 1) value = leaf.type.Spelling() + "(" + value + ")";
            } else if (semantic.kind == Semantic::Kind::VPos) {
                // VPOS holds two floats, widened with zeros: a float3 leaf reads float3(in_VPOS,
                // 0.0).
                value = count == 1 ? name + ".x" : count == 2 ? name : count == 3 ? "float3(" + name + ", 0.0)"
                                                                                   : "float4(" + name + ", 0.0, 0.0)";
            } else {
                value = Components(name, count);
            }
            // The final cast gives the leaf its own type, so an int or bool leaf reads the float
            // input converted.
            return "(" + leaf.type.Spelling() + ")(" + value + ")";
        };
        auto output = [&](const Leaf& leaf, const std::string& value) {
            const int location = OutputLocation(leaf.semantic);
            if (location < 0)
                Fail(at, "'" + m_shader.entry + "' writes " + leaf.semantic.Name() + ", which this stage has not");
            if (std::find(outputsSeen.begin(), outputsSeen.end(), leaf.semantic) != outputsSeen.end())
                Fail(at, "'" + m_shader.entry + "' writes " + leaf.semantic.Name() + " twice");
            outputsSeen.push_back(leaf.semantic);
            // Places from 20 up are built-ins written as a single float; everything else as
            // float4.
            const bool scalar = location >= 20;
            const std::string name = InterfaceName(leaf.semantic, false);
            declarations.push_back("[[vk::location(" + std::to_string(location) + ")]] out " +
                                   (scalar ? "float " : "float4 ") + name + " : D3DOUT" +
                                   std::to_string(outputsSeen.size()));
            const UINT count = leaf.type.columns;
            const std::string floats = "(float" + (count > 1 ? std::to_string(count) : std::string()) + ")(" + value + ")";
            std::string widened;
            // Narrower values are padded with 0 and a final 1: a float2 becomes float4(x, y, 0.0,
            // 1.0). A scalar built-in keeps only x of a wider value.
            if (scalar && !(m_vertex && leaf.semantic.usage == D3DDECLUSAGE_POSITION))
                widened = count == 1 ? floats : floats + ".x";
            else if (count == 4)
                widened = floats;
            else if (count == 3)
                widened = "float4(" + floats + ", 1.0)";
            else if (count == 2)
                widened = "float4(" + floats + ", 0.0, 1.0)";
            else
                widened = "float4(" + floats + ", 0.0, 0.0, 1.0)";
            // The vertex position sits at place 20 yet needs all four components, so its
            // declaration is rewritten as float4 and its value padded like a varying.
            if (m_vertex && leaf.semantic.usage == D3DDECLUSAGE_POSITION) {
                declarations.back() = "[[vk::location(20)]] out float4 " + name + " : D3DOUT" + std::to_string(outputsSeen.size());
            }
            outputs.push_back(name + " = " + widened + ";");
        };

        // The structure copies come first, so static structure parameters are filled before the
        // entry reads them.
        body = m_structCopies;
        size_t uniformIndex = 0;
        std::vector<std::string> callArguments;
        for (size_t p = 0; p < m_parameters.size(); ++p) {
            const EntryParameter& parameter = m_parameters[p];
            const std::string local = "d3d_a" + std::to_string(p);
            const std::string arraySuffix = parameter.elements ? "[" + std::to_string(parameter.elements) + "]" : "";
            callArguments.push_back(local);
            const std::string declared = parameter.type.Spelling() + " " + local + arraySuffix;
            // Uniform parameters take the compile arguments in order, then their defaults; a
            // sampler is passed on by the name given rather than copied.
            if (parameter.uniform) {
                std::string value;
                if (uniformIndex < m_arguments.size())
                    value = Join(m_arguments[uniformIndex]);
                else if (!parameter.defaultValue.empty())
                    value = Join(parameter.defaultValue);
                else
                    Fail(m_shader.position, "pass '" + m_pass + "': '" + m_shader.entry + "' needs a value for '" +
                                                parameter.name + "'");
                ++uniformIndex;
                // A sampler is passed on as the sampler named: shader code
                // keeps no samplers in variables.
                if (parameter.sampler)
                    callArguments.back() = value;
                else
                    body.push_back(declared + " = " + value + ";");
                continue;
            }
            body.push_back(declared + ";");
            std::vector<Leaf> leaves;
            // Leaves are rooted at the local, giving paths such as d3d_a0.pos, which the input and
            // output statements assign.
            Leaves(parameter.type, parameter.elements, parameter.semantic, local, parameter.at, leaves, 0);
            if (parameter.in)
                for (const Leaf& leaf : leaves) body.push_back(leaf.path + " = " + input(leaf) + ";");
            if (parameter.out)
                for (const Leaf& leaf : leaves) output(leaf, leaf.path);
        }
        // Extra compile arguments, left over once every uniform parameter has one, are refused.
        if (uniformIndex < m_arguments.size())
            Fail(m_shader.position, "pass '" + m_pass + "': '" + m_shader.entry + "' takes " + std::to_string(uniformIndex) +
                                        " uniform arguments, not " + std::to_string(m_arguments.size()));
        std::string call = m_shader.entry + "(";
        for (size_t i = 0; i < callArguments.size(); ++i) call += (i ? ", " : "") + callArguments[i];
        call += ")";
        if (m_returnType != "void") {
            body.push_back(m_returnInfo.Spelling() + " d3d_result = " + call + ";");
            std::vector<Leaf> leaves;
            // The return value crosses the boundary through its semantic like an out parameter.
            Leaves(m_returnInfo, 0, m_returnSemantic, "d3d_result", at, leaves, 0);
            for (const Leaf& leaf : leaves) output(leaf, leaf.path);
        } else {
            body.push_back(call + ";");
        }
        std::string signature = "void d3d_entry(";
        for (size_t i = 0; i < declarations.size(); ++i) signature += (i ? ", " : "") + declarations[i];
        Line(signature + ") {", at);
        for (const std::string& line : body) Line("    " + line, at);
        for (const std::string& line : outputs) Line("    " + line, at);
        Line("}", at);
        m_inputs = inputsSeen;
        m_outputs = outputsSeen;
    }

    FxTranslatedShader Compile() {
        FxGlslNames names;
        for (const Semantic& semantic : m_inputs)
            names.inputs.push_back({static_cast<unsigned>(InputPlace(semantic)), InterfaceName(semantic, true)});
        for (const Semantic& semantic : m_outputs)
            names.outputs.push_back({static_cast<unsigned>(OutputLocation(semantic)), InterfaceName(semantic, false)});
        names.registers = m_vertex ? "vs_c" : "ps_c";
        names.intRegisters = m_vertex ? "vs_i" : "ps_i";
        names.boolRegisters = m_vertex ? "vs_b" : "ps_b";
        for (const FxSamplerBinding& sampler : m_samplers)
            names.samplers.push_back({sampler.registerIndex,
                                      {"d3d_s" + std::to_string(sampler.registerIndex),
                                       sampler.registerIndex + (m_vertex ? d3d9::kFirstVertexSamplerUnit : 0)}});
        FxGlslResult result;
        FxGlslFailure failure;
        if (!CompileHlslToGlsl(m_hlsl, m_vertex, "d3d_entry", names, result, failure)) {
            // The compiler's 1-based line indexes m_origin; a line outside it falls back to the
            // shader's position.
            const FxPosition at = failure.line >= 1 && static_cast<size_t>(failure.line) <= m_origin.size()
                                      ? m_origin[static_cast<size_t>(failure.line) - 1]
                                      : m_shader.position;
            Fail(at, "pass '" + m_pass + "', entry '" + m_shader.entry + "': " + failure.text);
        }
        // Only the inputs the compiled code still reads are the stage's.
        std::vector<Semantic> read;
        // Inputs the generated GLSL no longer names are dropped; one still read that has only a
        // spare place is refused here.
        for (const Semantic& semantic : m_inputs) {
            if (!Mentions(result.glsl, InterfaceName(semantic, true))) continue;
            if (InputLocation(semantic) < 0)
                Fail(m_entryAt, "'" + m_shader.entry + "' reads " + semantic.Name() + ", which this stage has not");
            read.push_back(semantic);
        }
        m_inputs = std::move(read);
        FxTranslatedShader translated;
        translated.hlsl = m_hlsl;
        d3d9::ShaderDesc& desc = translated.desc;
        // A texture shader runs as a pixel shader of version 3.0.
        desc.version = m_profile.texture ? (d3d9::kPixelShaderVersionBase | 0x0300) : m_profile.version;
        for (const Semantic& semantic : m_inputs) {
            if (semantic.kind == Semantic::Kind::VPos) {
                desc.readsVPos = true;
            } else if (semantic.kind == Semantic::Kind::VFace) {
                desc.readsVFace = true;
            } else if (m_profile.texture) {
                // A texture shader's inputs map to TEXCOORD0 for POSITION and TEXCOORD1 otherwise,
                // as InputLocation placed them.
                desc.inputs.push_back({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(semantic.usage == D3DDECLUSAGE_POSITION ? 0 : 1)});
            } else {
                desc.inputs.push_back({semantic.usage, semantic.index});
            }
        }
        for (const Semantic& semantic : m_outputs) desc.outputs.push_back({semantic.usage, semantic.index});
        // Register ranges cover every constant placed, whether or not the compiled code still
        // reads it.
        for (const FxConstantBinding& binding : m_constants) {
            std::vector<d3d9::RegisterRange>& ranges = binding.file == FxRegisterFile::Int    ? desc.intRegisters
                                                       : binding.file == FxRegisterFile::Bool ? desc.boolRegisters
                                                                                              : desc.floatRegisters;
            ranges.push_back({binding.start, binding.count});
        }
        // Only the samplers the compiled code still reads are bound.
        for (const FxSamplerBinding& sampler : m_samplers)
            for (const FxGlslSampler& used : result.samplers)
                if (used.binding == sampler.registerIndex) {
                    desc.samplers.push_back({sampler.registerIndex, sampler.type});
                    translated.samplers.push_back(sampler);
                }
        desc.source = result.glsl;
        translated.constants = m_constants;
        translated.blob = d3d9::BuildShaderBlob(desc);
        return translated;
    }

    const FxEffect& m_effect;
    const FxShader& m_shader;
    std::string m_pass;
    Profile m_profile;
    bool m_vertex = false;
    std::vector<Item> m_items;
    // One token list per compile argument, in order.
    std::vector<std::vector<Tok>> m_arguments;
    // Every identifier reachable from the entry and the arguments, as Prune collected them.
    std::set<std::string> m_names;
    // Intrinsics replaced by private d3d_ versions.
    std::set<std::string> m_shims;
    std::vector<EntryParameter> m_parameters;
    std::string m_returnType;
    std::string m_returnSemantic;
    TypeInfo m_returnInfo;
    FxPosition m_entryAt;
    std::vector<FxConstantBinding> m_constants;
    std::vector<size_t> m_samplerParameters;
    std::vector<FxSamplerBinding> m_samplers;
    // Indices of parameters emitted as static declarations rather than registers.
    std::vector<size_t> m_statics;
    // Keyed by parameter index, so Emit declares structure statics in parameter order.
    std::map<size_t, FxStructLayout> m_structLayouts;
    // The dimensions of functions' sampler parameters by name and index,
    // none while unknown.
    std::map<std::pair<std::string, size_t>, std::optional<DWORD>> m_parameterDimensions;
    int m_dimensionDepth = 0;
    // The wrapper's first lines: structure parameters copied from their
    // registers.
    std::vector<std::string> m_structCopies;
    std::string m_hlsl;
    std::vector<FxPosition> m_origin;
    std::vector<Semantic> m_inputs;
    std::vector<Semantic> m_outputs;
    // Inputs this stage has no place for, in the order of their spare
    // places.
    std::vector<Semantic> m_unplaced;
};

}  // namespace

bool IsVertexProfile(const FxShader& shader) { return ParseProfile(shader).vertex; }
bool IsTextureProfile(const FxShader& shader) { return ParseProfile(shader).texture; }

FxStructLayout StructLayout(const FxEffect& effect, const std::string& name, const FxPosition& at) {
    FxStructLayout layout;
    // The empty prefix makes every leaf path start with '.', which is why errors strip its first
    // character.
    LayOut(effect, name, "", at, 0, layout);
    return layout;
}

FxTranslatedShader TranslateShader(const FxEffect& effect, const FxShader& shader, const std::string& pass) {
    // A fresh Translator for each call, so no state carries over between shaders.
    return Translator(effect, shader, pass).Run();
}

}  // namespace plat::d3dx9::fx
