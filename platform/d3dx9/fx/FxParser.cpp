/*
 * A recursive-descent parser that turns the preprocessor's token list into an FxEffect. Parse
 * walks the top-level declarations. Functions and structures are kept as source text in
 * m_effect.code for the later translation. Parameters, annotations, sampler states and pass states
 * are parsed into structured records, and their constant parts are evaluated at once through
 * Evaluate. The name callbacks used there look up earlier parameters or state value names.
 * m_parameters and m_structs index m_effect by name, so a reference resolves only to something
 * declared before it. Nested bounds recursion depth. Every error is thrown as an FxError at the
 * offending token's file and line.
 */
#include "d3dx9/fx/FxParser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxPreprocessor.h"
#include "d3dx9/fx/FxStateTables.h"

namespace plat::d3dx9::fx {
namespace {

// Largest element count of an array parameter, annotation or member.
constexpr double kLargestArray = 65536;
// Most components an initial value may have.
constexpr uint64_t kLargestValue = 65536;

// These range tests rely on the D3DXPARAMETER_TYPE values of the sampler types, and of the texture
// types, being consecutive.
bool IsShaderType(D3DXPARAMETER_TYPE type) { return type == D3DXPT_VERTEXSHADER || type == D3DXPT_PIXELSHADER; }
bool IsSamplerType(D3DXPARAMETER_TYPE type) { return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE; }
bool IsTextureType(D3DXPARAMETER_TYPE type) { return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE; }

// The value of a number's spelling (suffixes f, h, l, u allowed), or none.
std::optional<double> NumberValue(const std::string& text) {
    // Suffix letters are stripped from the end in any number, so "1.5f" gives 1.5 and "10ul" gives
    // 10. A hex spelling keeps f and h, because F is a hex digit: "0x1F" gives 31.
    size_t end = text.size();
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    while (end > 0 && (text[end - 1] == 'u' || text[end - 1] == 'U' || text[end - 1] == 'l' || text[end - 1] == 'L' ||
                       (!hex && (text[end - 1] == 'f' || text[end - 1] == 'F' || text[end - 1] == 'h' || text[end - 1] == 'H'))))
        --end;
    if (end == 0) return std::nullopt;
    if (hex) {
        uint64_t value = 0;
        const auto result = std::from_chars(text.data() + 2, text.data() + end, value, 16);
        // The whole remaining text must be consumed, so "0x" alone and "0x1G" give none.
        if (result.ec != std::errc() || result.ptr != text.data() + end || end == 2) return std::nullopt;
        return static_cast<double>(value);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + end, value);
    // Out-of-range or infinite spellings such as "1e999" give none, which Primary then treats as a
    // name.
    if (result.ec != std::errc() || result.ptr != text.data() + end || !std::isfinite(value)) return std::nullopt;
    return value;
}

struct ScalarName {
    const char* name;
    D3DXPARAMETER_TYPE type;
};

// Scalar bases in the order ReadType tries them as prefixes. uint and dword are read as INT, and
// half, double and fixed as FLOAT.
constexpr ScalarName kScalars[] = {{"bool", D3DXPT_BOOL},   {"int", D3DXPT_INT},    {"uint", D3DXPT_INT},
                                   {"dword", D3DXPT_INT},   {"half", D3DXPT_FLOAT}, {"float", D3DXPT_FLOAT},
                                   {"double", D3DXPT_FLOAT}, {"fixed", D3DXPT_FLOAT}};

struct ObjectName {
    const char* name;
    D3DXPARAMETER_TYPE type;
};

// Object type names, tried with SameName before any scalar or structure name.
constexpr ObjectName kObjects[] = {
    {"string", D3DXPT_STRING},
    {"texture", D3DXPT_TEXTURE},
    {"texture1D", D3DXPT_TEXTURE1D},
    {"texture2D", D3DXPT_TEXTURE2D},
    {"texture3D", D3DXPT_TEXTURE3D},
    {"textureCUBE", D3DXPT_TEXTURECUBE},
    {"sampler", D3DXPT_SAMPLER},
    {"sampler1D", D3DXPT_SAMPLER1D},
    {"sampler2D", D3DXPT_SAMPLER2D},
    {"sampler3D", D3DXPT_SAMPLER3D},
    {"samplerCUBE", D3DXPT_SAMPLERCUBE},
    {"PixelShader", D3DXPT_PIXELSHADER},
    {"VertexShader", D3DXPT_VERTEXSHADER},
};

// Owns the effect being built and a cursor m_next into the token list. Parse consumes the effect
// by moving it out, so it is called once per Parser.
class Parser {
public:
    explicit Parser(const FxSource& source) : m_source(source) {}

    // Stray ';' tokens at the top level are skipped. Everything that is not a technique, a struct
    // or an unsupported keyword is parsed as a parameter or function declaration.
    FxEffect Parse() {
        while (Peek().kind != FxTokenKind::End) {
            if (Accept(";")) continue;
            const FxToken& token = Peek();
            if (token.kind == FxTokenKind::Identifier && SameName(token.text, "technique")) {
                Technique();
            } else if (token.Is("struct")) {
                Struct();
            } else if (token.Is("typedef") || token.Is("cbuffer") || token.Is("tbuffer") || token.Is("namespace") ||
                       token.Is("interface") || token.Is("class") || SameName(token.text, "technique10") ||
                       SameName(token.text, "technique11")) {
                Fail(token, "'" + token.text + "' is not supported in effect files");
            } else {
                Declaration();
            }
        }
        // Entry points are checked only after the last token, so a technique may compile a
        // function defined further down the file.
        CheckEntryPoints();
        return std::move(m_effect);
    }

private:
    // Every compiled shader names a function defined in the effect.
    void CheckEntryPoints() const {
        auto check = [this](const FxShader& shader) {
            if (shader.kind == FxShader::Kind::Compile && !m_defined.count(shader.entry))
                throw FxError(shader.position.file, shader.position.line, "entry point '" + shader.entry + "' is not defined");
        };
        for (const FxParameter& parameter : m_effect.parameters)
            for (const FxShader& shader : parameter.shaders) check(shader);
        for (const FxTechnique& technique : m_effect.techniques)
            for (const FxPass& pass : technique.passes)
                for (const FxState& state : pass.states) check(state.shader);
    }

    // Counts the nesting of the recursive parts of the grammar, and the
    // operators of a chain, each of which puts the expression's tree a level
    // deeper: 1+1+1 is (1+1)+1. Every walk of the tree is as deep.
    class Nested {
    public:
        // Each level is added through Deeper, so the depth limit is checked once per level. The
        // destructor gives back exactly the levels this object added.
        explicit Nested(Parser& parser, int levels = 1) : m_parser(parser) {
            for (int level = 0; level < levels; ++level) Deeper();
        }
        ~Nested() { m_parser.m_depth -= m_levels; }
        // Each call counts one more level, and all of them are released together when the object
        // goes out of scope. For example, the chain 1+1+1 calls this twice.
        void Deeper() {
            ++m_levels;
            if (++m_parser.m_depth > FxLimits::kNesting) m_parser.Fail(m_parser.Peek(), "expression nested too deeply");
        }
        // Copying is deleted so that no two objects give back the same levels.
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& m_parser;
        int m_levels = 0;
    };

    struct Modifiers {
        bool isStatic = false;
        bool isConst = false;
        bool isShared = false;
        bool rowMajor = false;
        bool columnMajor = false;
    };

    // Lookahead past the end is clamped to the last token, which ParseEffect ensures is End.
    const FxToken& Peek(size_t ahead = 0) const {
        const size_t at = std::min(m_next + ahead, m_source.tokens.size() - 1);
        return m_source.tokens[at];
    }

    // Never advances past End, so a loop that calls Next at the end keeps seeing End and can
    // report it.
    const FxToken& Next() {
        const FxToken& token = Peek();
        if (token.kind != FxTokenKind::End) ++m_next;
        return token;
    }

    bool Accept(std::string_view spelling) {
        if (!Peek().Is(spelling)) return false;
        ++m_next;
        return true;
    }

    bool AcceptName(std::string_view name) {
        if (Peek().kind != FxTokenKind::Identifier || !SameName(Peek().text, name)) return false;
        ++m_next;
        return true;
    }

    void Expect(std::string_view spelling) {
        if (!Accept(spelling)) Fail(Peek(), "'" + std::string(spelling) + "' expected, not " + Describe(Peek()));
    }

    const FxToken& ExpectIdentifier(const char* what) {
        if (Peek().kind != FxTokenKind::Identifier) Fail(Peek(), std::string(what) + " expected, not " + Describe(Peek()));
        return Next();
    }

    static std::string Describe(const FxToken& token) {
        return token.kind == FxTokenKind::End ? "the end of the file" : "'" + token.text + "'";
    }

    // The token's file field indexes m_source.files, so each message names the file the token came
    // from.
    [[noreturn]] void Fail(const FxToken& at, const std::string& text) const {
        throw FxError(m_source.files[static_cast<size_t>(at.file)], at.line, text);
    }

    FxPosition Position(const FxToken& token) const { return {m_source.files[static_cast<size_t>(token.file)], token.line}; }

    // The tokens [begin, end) joined by spaces: the text of an argument.
    std::string Spelling(size_t begin, size_t end) const {
        std::string text;
        for (size_t i = begin; i < end; ++i) text += (i > begin ? " " : "") + m_source.tokens[i].text;
        return text;
    }

    // The tokens [begin, end) as source text for the translation: line
    // breaks as written, a #line directive where the file changes, the line
    // goes back or jumps far.
    std::string SourceText(size_t begin, size_t end) const {
        std::string text;
        int file = m_source.tokens[begin].file;
        int line = m_source.tokens[begin].line;
        for (size_t i = begin; i < end; ++i) {
            const FxToken& token = m_source.tokens[i];
            if (i > begin) {
                if (token.file != file || token.line < line || token.line > line + 8) {
                    file = token.file;
                    line = token.line;
                    text += "\n#line " + std::to_string(line) + " " + StringLiteral(m_source.files[static_cast<size_t>(file)]) + "\n";
                } else if (token.line > line) {
                    text += std::string(static_cast<size_t>(token.line - line), '\n');
                    line = token.line;
                } else {
                    text += ' ';
                }
            }
            text += token.text;
        }
        return text;
    }

    const FxParameter* FindParameter(const std::string& name) const {
        const auto found = m_parameters.find(name);
        return found == m_parameters.end() ? nullptr : &m_effect.parameters[found->second];
    }

    const FxStruct* FindStruct(const std::string& name) const {
        const auto found = m_structs.find(name);
        return found == m_structs.end() ? nullptr : &m_effect.structs[found->second];
    }

    // Loops so that modifiers may come in any order and repeat. Only five are recorded; the other
    // listed keywords are consumed and ignored.
    Modifiers ReadModifiers() {
        Modifiers modifiers;
        while (true) {
            if (Accept("static"))
                modifiers.isStatic = true;
            else if (Accept("const"))
                modifiers.isConst = true;
            else if (Accept("shared"))
                modifiers.isShared = true;
            else if (Accept("row_major"))
                modifiers.rowMajor = true;
            else if (Accept("column_major"))
                modifiers.columnMajor = true;
            else if (!(Accept("uniform") || Accept("extern") || Accept("volatile") || Accept("inline") || Accept("precise") ||
                       Accept("linear") || Accept("centroid") || Accept("nointerpolation") || Accept("noperspective")))
                return modifiers;
        }
    }

    // Whether #pragma pack_matrix makes matrices declared at the token row-major.
    bool RowMajorAt(size_t token) const {
        const auto& packing = m_source.matrixPacking;
        const auto after = std::upper_bound(packing.begin(), packing.end(), token,
                                            [](size_t at, const std::pair<size_t, bool>& pragma) { return at < pragma.first; });
        return after != packing.begin() && std::prev(after)->second;
    }

    // A count of vector components or matrix rows, 1 to 4.
    UINT Dimension(const std::string& text, size_t at) const {
        return at < text.size() && text[at] >= '1' && text[at] <= '4' ? static_cast<UINT>(text[at] - '0') : 0;
    }

    // A type name at the current token (and its template arguments), or none.
    std::optional<FxTypeDesc> ReadType() {
        const FxToken& token = Peek();
        if (token.kind != FxTokenKind::Identifier) return std::nullopt;
        const std::string& name = token.text;
        FxTypeDesc type;
        for (const ObjectName& object : kObjects)
            if (SameName(name, object.name)) {
                ++m_next;
                type.Class = D3DXPC_OBJECT;
                type.Type = object.type;
                return type;
            }
        if (name == "void") {
            ++m_next;
            return type;
        }
        // A bare vector is float4 and a bare matrix is a 4×4 float matrix. The template form
        // overrides these, so vector<float,3> has 3 columns and matrix<half,2,3> has 2 rows and 3
        // columns.
        if (name == "vector" || name == "matrix") {
            ++m_next;
            type.Type = D3DXPT_FLOAT;
            type.Class = name == "vector" ? D3DXPC_VECTOR : D3DXPC_MATRIX_COLUMNS;
            type.Rows = name == "vector" ? 1 : 4;
            type.Columns = 4;
            if (!Accept("<")) return type;
            const FxToken& scalar = Next();
            bool known = false;
            for (const ScalarName& s : kScalars)
                if (scalar.text == s.name) {
                    type.Type = s.type;
                    type.half = scalar.text == "half";
                    known = true;
                }
            if (!known) Fail(scalar, "scalar type expected, not " + Describe(scalar));
            for (UINT* size :
                 name == "vector" ? std::vector<UINT*>{&type.Columns} : std::vector<UINT*>{&type.Rows, &type.Columns}) {
                Expect(",");
                const FxToken& count = Next();
                *size = count.text.size() == 1 ? Dimension(count.text, 0) : 0;
                if (*size == 0) Fail(count, "a size from 1 to 4 expected, not " + Describe(count));
            }
            Expect(">");
            return type;
        }
        // After the prefix, the remaining length picks the shape: float is a scalar, float3 is a
        // 1×3 vector, float4x3 has 4 rows and 3 columns. Any other suffix moves on to the next
        // base, so a longer name such as "float4y" is not a type.
        for (const ScalarName& scalar : kScalars) {
            const std::string base = scalar.name;
            if (name.compare(0, base.size(), base) != 0) continue;
            const size_t rest = name.size() - base.size();
            type.Type = scalar.type;
            type.half = base == "half";
            if (rest == 0) {
                type.Class = D3DXPC_SCALAR;
                type.Rows = type.Columns = 1;
            } else if (rest == 1 && Dimension(name, base.size())) {
                type.Class = D3DXPC_VECTOR;
                type.Rows = 1;
                type.Columns = Dimension(name, base.size());
            } else if (rest == 3 && Dimension(name, base.size()) && name[base.size() + 1] == 'x' &&
                       Dimension(name, base.size() + 2)) {
                type.Class = D3DXPC_MATRIX_COLUMNS;
                type.Rows = Dimension(name, base.size());
                type.Columns = Dimension(name, base.size() + 2);
            } else {
                continue;
            }
            ++m_next;
            return type;
        }
        if (FindStruct(name)) {
            ++m_next;
            type.Class = D3DXPC_STRUCT;
            type.Type = D3DXPT_VOID;
            type.structName = name;
            return type;
        }
        return std::nullopt;
    }

    FxTypeDesc ExpectType() {
        const FxToken& at = Peek();
        std::optional<FxTypeDesc> type = ReadType();
        if (!type) Fail(at, at.kind == FxTokenKind::Identifier ? "unknown type '" + at.text + "'" : "unexpected " + Describe(at));
        return *type;
    }

    // Adjacent string literals, joined as C joins them: long script
    // annotations are written over several lines so.
    std::string Strings() {
        std::string value;
        while (Peek().kind == FxTokenKind::String) value += StringValue(Next());
        return value;
    }

    // A constant whole number (array sizes, state indices).
    double ConstantCount(const char* what) {
        const FxToken& at = Peek();
        // Constants declared before may size arrays: "float4 Tints[Layers]".
        const std::vector<double> value =
            Constant(Expression(false), at, what, [this](const std::string& name) -> std::optional<std::vector<double>> {
                const FxParameter* parameter = FindParameter(name);
                if (!parameter || !parameter->isConst || !parameter->initialised || parameter->type.Class != D3DXPC_SCALAR)
                    return std::nullopt;
                return parameter->values;
            });
        if (value.size() != 1 || value[0] != std::floor(value[0])) Fail(at, std::string(what) + " is not a whole number");
        return value[0];
    }

    // Turns an evaluation error into an FxError at the expression's first token. Fail never
    // returns, so there is no return after the catch.
    std::vector<double> Constant(const FxExpression& expression, const FxToken& at, const std::string& what,
                                 const FxNameValues& names) {
        try {
            return Evaluate(expression, names);
        } catch (const std::invalid_argument& error) {
            Fail(at, what + ": " + error.what());
        }
    }

    // [n] after a name; 0 when there is none.
    UINT ArraySize() {
        if (!Accept("[")) return 0;
        const FxToken& at = Peek();
        const double count = ConstantCount("array size");
        if (count < 1 || count > kLargestArray) Fail(at, "array size must be 1 to 65536");
        Expect("]");
        if (Peek().Is("[")) Fail(Peek(), "arrays of arrays are not supported");
        return static_cast<UINT>(count);
    }

    // : SEMANTIC, : register(...), : packoffset(...), in any number.
    void Semantics(std::string& semantic, std::vector<FxRegister>* registers) {
        while (Accept(":")) {
            const FxToken& name = ExpectIdentifier("semantic");
            if (registers && (name.Is("register") || name.Is("packoffset"))) {
                FxRegister location;
                location.keyword = name.text;
                Expect("(");
                const size_t begin = m_next;
                while (!Peek().Is(")") && Peek().kind != FxTokenKind::End && m_next - begin < 8) Next();
                std::vector<std::string> parts(1);
                for (size_t i = begin; i < m_next; ++i) {
                    if (m_source.tokens[i].Is(","))
                        parts.emplace_back();
                    else
                        parts.back() += m_source.tokens[i].text;
                }
                if (parts.size() > 2 || parts.back().empty()) Fail(name, "invalid " + name.text + " clause");
                if (parts.size() == 2) location.profile = parts[0];
                location.location = parts.back();
                Expect(")");
                registers->push_back(location);
            } else {
                semantic = name.text;
            }
        }
    }

    // A structure's count comes from its own record. ReadType yields STRUCT only for known names,
    // so FindStruct finds it.
    uint64_t Components(const FxTypeDesc& type) const {
        return type.Class == D3DXPC_STRUCT ? FindStruct(type.structName)->components : fx::Components(type, m_effect);
    }

    // Values of an initialiser checked against the type: a scalar fills every
    // component of a single value.
    std::vector<double> Values(const FxExpression& expression, const FxToken& at, const std::string& name, const FxTypeDesc& type,
                               UINT elements) {
        std::vector<double> values =
            Constant(expression, at, "initial value of '" + name + "'",
                     [this](const std::string& reference) -> std::optional<std::vector<double>> {
                         const FxParameter* parameter = FindParameter(reference);
                         if (!parameter || !parameter->initialised || parameter->type.Class == D3DXPC_OBJECT) return std::nullopt;
                         return parameter->values;
                     });
        const uint64_t expected = Components(type) * std::max<UINT>(1, elements);
        if (expected > kLargestValue) Fail(at, "'" + name + "' is too large to take an initial value");
        // A single scalar is spread only over a non-array, so "float4 c = 0.5" gives four 0.5
        // values while "float4 c[2] = 0.5" fails.
        if (values.size() == 1 && elements == 0) values.resize(expected, values[0]);
        if (values.size() != expected)
            Fail(at, "initial value of '" + name + "' has " + std::to_string(values.size()) + " components, not " +
                         std::to_string(expected));
        // INT values truncate toward zero, so 2.7 gives 2 and -2.7 gives -2. BOOL values become 0
        // or 1.
        if (type.Type == D3DXPT_INT)
            for (double& value : values) value = std::trunc(value);
        if (type.Type == D3DXPT_BOOL)
            for (double& value : values) value = value != 0;
        return values;
    }

    // A string value, also in parentheses: the macros of shared headers
    // pass formats as ("A8R8G8B8"). None when the value is no string.
    std::optional<std::string> ParenthesisedStrings() {
        // The parentheses are only counted until a string is seen, so a value that is no string
        // leaves the cursor where it was. Each counted '(' then needs a ')'.
        size_t open = 0;
        while (Peek(open).Is("(")) ++open;
        if (Peek(open).kind != FxTokenKind::String) return std::nullopt;
        m_next += open;
        std::string value = Strings();
        for (; open > 0; --open) Expect(")");
        return value;
    }

    // < declarations >, each of a type and one or more names with values:
    // "int width = 64, height = 64;".
    std::vector<FxAnnotation> Annotations() {
        std::vector<FxAnnotation> annotations;
        if (!Accept("<")) return annotations;
        while (!Accept(">")) {
            const FxToken& start = Peek();
            const FxTypeDesc type = ExpectType();
            if (type.Class == D3DXPC_OBJECT && type.Type != D3DXPT_STRING)
                Fail(start, "annotations of type '" + start.text + "' are not supported");
            do {
                FxAnnotation annotation;
                const FxToken& name = ExpectIdentifier("annotation name");
                annotation.position = Position(name);
                annotation.type = type;
                annotation.name = name.text;
                annotation.elements = ArraySize();
                Expect("=");
                const FxToken& at = Peek();
                if (type.Type == D3DXPT_STRING) {
                    std::optional<std::string> value = annotation.elements ? std::nullopt : ParenthesisedStrings();
                    if (!value) Fail(at, "annotation '" + annotation.name + "' needs a string");
                    annotation.string = std::move(*value);
                } else {
                    annotation.values = Values(Expression(true), at, annotation.name, type, annotation.elements);
                }
                annotations.push_back(std::move(annotation));
            } while (Accept(","));
            Expect(";");
        }
        return annotations;
    }

    // Structures share one name space with parameters. A structure is registered only after its
    // closing ';', so no member can use its own structure type.
    void Struct() {
        const size_t begin = m_next;
        const FxToken& keyword = Next();
        FxStruct type;
        type.position = Position(keyword);
        const FxToken& name = ExpectIdentifier("structure name");
        type.name = name.text;
        if (FindStruct(type.name) || FindParameter(type.name)) Fail(name, "'" + type.name + "' is declared twice");
        Expect("{");
        while (!Accept("}")) {
            const size_t memberBegin = m_next;
            const Modifiers modifiers = ReadModifiers();
            FxTypeDesc memberType = ExpectType();
            // A row-major matrix member lies in registers row by row.
            if (memberType.Class == D3DXPC_MATRIX_COLUMNS &&
                (modifiers.rowMajor || (!modifiers.columnMajor && RowMajorAt(memberBegin))))
                memberType.Class = D3DXPC_MATRIX_ROWS;
            do {
                FxMember member;
                member.type = memberType;
                member.name = ExpectIdentifier("member name").text;
                member.elements = ArraySize();
                Semantics(member.semantic, nullptr);
                type.members.push_back(std::move(member));
            } while (Accept(","));
            Expect(";");
        }
        // A structure definition cannot declare a variable at the same time; the ';' must follow
        // '}' directly.
        if (!Peek().Is(";")) Fail(Peek(), "';' expected after the structure '" + type.name + "'");
        Next();
        if (type.members.empty()) Fail(name, "structure '" + type.name + "' has no members");
        // Members are no larger than 65536 × 16 components and structures
        // hold only those defined before, so the sum is capped rather than
        // allowed to wrap.
        for (const FxMember& member : type.members)
            type.components = std::min<uint64_t>(type.components + Components(member.type) * std::max<UINT>(1, member.elements),
                                                 uint64_t{1} << 40);
        // The text from the keyword through the ';' is stored for the translation, in declaration
        // order with the functions.
        m_effect.code.push_back({FxCode::Kind::Struct, type.name, SourceText(begin, m_next), type.position});
        m_structs[type.name] = m_effect.structs.size();
        m_effect.structs.push_back(std::move(type));
    }

    // Skips from an opening bracket to its partner.
    void SkipBalanced(const char* open, const char* close, const FxToken& owner, const std::string& what) {
        int depth = 0;
        do {
            const FxToken& token = Next();
            if (token.kind == FxTokenKind::End) Fail(owner, "unterminated " + what);
            if (token.Is(open)) ++depth;
            if (token.Is(close)) --depth;
        } while (depth > 0);
    }

    // Parameter lists and bodies are skipped, not parsed. A prototype ending in ';' is recorded as
    // code but not as defined, so compiling it fails in CheckEntryPoints.
    void Function(size_t begin, const FxToken& name) {
        SkipBalanced("(", ")", name, "parameter list of '" + name.text + "'");
        std::string semantic;
        Semantics(semantic, nullptr);
        const bool body = !Accept(";");
        if (body) {
            if (!Peek().Is("{")) Fail(Peek(), "'{' expected, not " + Describe(Peek()));
            SkipBalanced("{", "}", name, "body of '" + name.text + "'");
            m_defined.insert(name.text);
        }
        m_effect.code.push_back({FxCode::Kind::Function, name.text, SourceText(begin, m_next), Position(m_source.tokens[begin])});
    }

    // A name followed by '(' is a function. Otherwise the names separated by commas are separate
    // parameters that share the modifiers and type, and each has its own array size, semantics,
    // annotations and initial value.
    void Declaration() {
        const size_t begin = m_next;
        const Modifiers modifiers = ReadModifiers();
        const FxTypeDesc type = ExpectType();
        const FxToken* name = &ExpectIdentifier("name");
        if (Peek().Is("(")) {
            Function(begin, *name);
            return;
        }
        while (true) {
            FxParameter parameter;
            parameter.position = Position(*name);
            parameter.name = name->text;
            parameter.type = type;
            parameter.isStatic = modifiers.isStatic;
            parameter.isConst = modifiers.isConst;
            parameter.isShared = modifiers.isShared;
            parameter.isRowMajor = modifiers.rowMajor || (!modifiers.columnMajor && RowMajorAt(begin));
            if (parameter.isRowMajor && type.Class == D3DXPC_MATRIX_COLUMNS) parameter.type.Class = D3DXPC_MATRIX_ROWS;
            if (FindParameter(parameter.name) || FindStruct(parameter.name))
                Fail(*name, "'" + parameter.name + "' is declared twice");
            parameter.elements = ArraySize();
            Semantics(parameter.semantic, &parameter.registers);
            parameter.annotations = Annotations();
            // A sampler may take its state block directly after the name, without "=
            // sampler_state".
            if (IsSamplerType(type.Type) && Peek().Is("{")) {
                parameter.samplerStates = SamplerStates(parameter);
                parameter.initialised = true;
            } else if (Accept("=")) {
                Initialiser(parameter);
            }
            // The parameter is registered only after its initial value has been parsed, so the
            // value cannot name the parameter itself.
            m_parameters[parameter.name] = m_effect.parameters.size();
            m_effect.parameters.push_back(std::move(parameter));
            if (!Accept(",")) break;
            name = &ExpectIdentifier("name");
        }
        Expect(";");
    }

    void Initialiser(FxParameter& parameter) {
        const FxToken& at = Peek();
        parameter.initialised = true;
        const D3DXPARAMETER_TYPE type = parameter.type.Type;
        if (IsSamplerType(type)) {
            if (!AcceptName("sampler_state")) Fail(at, "'sampler_state' expected, not " + Describe(at));
            parameter.samplerStates = SamplerStates(parameter);
        } else if (IsShaderType(type)) {
            // An array of shaders needs a braced list, which may end with a comma, and exactly as
            // many shaders as elements. For example, a 2-element array with 3 shaders fails.
            if (parameter.elements == 0) {
                parameter.shaders.push_back(Shader(type));
                return;
            }
            Expect("{");
            do parameter.shaders.push_back(Shader(type));
            while (Accept(",") && !Peek().Is("}"));
            Expect("}");
            if (parameter.shaders.size() != parameter.elements)
                Fail(at, "'" + parameter.name + "' has " + std::to_string(parameter.elements) + " elements but " +
                             std::to_string(parameter.shaders.size()) + " shaders");
        } else if (type == D3DXPT_STRING) {
            if (at.kind != FxTokenKind::String || parameter.elements) Fail(at, "'" + parameter.name + "' needs a string");
            parameter.string = Strings();
        } else if (IsTextureType(type)) {
            Fail(at, "texture '" + parameter.name + "' takes no initial value");
        } else {
            parameter.values = Values(Expression(false), at, parameter.name, parameter.type, parameter.elements);
        }
    }

    // State(true) fails instead of returning none, so each result it returns holds a state.
    std::vector<FxState> SamplerStates(const FxParameter& sampler) {
        if (sampler.elements) Fail(Peek(), "sampler arrays are not supported");
        Expect("{");
        std::vector<FxState> states;
        while (!Accept("}")) states.push_back(*State(true));
        return states;
    }

    void Technique() {
        const FxToken& keyword = Next();
        FxTechnique technique;
        technique.position = Position(keyword);
        // A technique's name is optional; the body may contain passes only.
        if (Peek().kind == FxTokenKind::Identifier) technique.name = Next().text;
        technique.annotations = Annotations();
        Expect("{");
        while (!Accept("}")) {
            const FxToken& pass = Peek();
            if (!AcceptName("pass")) Fail(pass, "'pass' expected, not " + Describe(pass));
            technique.passes.push_back(Pass(pass));
        }
        m_effect.techniques.push_back(std::move(technique));
    }

    // Unknown pass states come back as none and are left out of the pass.
    FxPass Pass(const FxToken& keyword) {
        FxPass pass;
        pass.position = Position(keyword);
        if (Peek().kind == FxTokenKind::Identifier) pass.name = Next().text;
        pass.annotations = Annotations();
        Expect("{");
        while (!Accept("}"))
            if (std::optional<FxState> state = State(false)) pass.states.push_back(std::move(*state));
        return pass;
    }

    // A parameter named by a state's value: <p>, (p) or p.
    std::optional<std::string> Reference() {
        // Nothing is consumed unless the form is complete, so the caller can parse an expression
        // instead. A bare name must be followed by ';'. For example, "(Light)" advances 3 tokens
        // and returns the middle one. Only the angle form fails on an unknown name.
        const bool angle = Peek().Is("<");
        const bool parenthesis = Peek().Is("(");
        const size_t name = angle || parenthesis ? 1 : 0;
        if (Peek(name).kind != FxTokenKind::Identifier || !FindParameter(Peek(name).text)) {
            if (angle) Fail(Peek(1), "unknown parameter " + Describe(Peek(1)));
            return std::nullopt;
        }
        const char* close = angle ? ">" : parenthesis ? ")" : nullptr;
        if (close && !Peek(2).Is(close)) return std::nullopt;
        if (!close && !Peek(1).Is(";")) return std::nullopt;
        m_next += close ? 3 : 1;
        return m_source.tokens[m_next - (close ? 2 : 1)].text;
    }

    // Skips an assignment to its ';', brackets balanced.
    void SkipState(const FxToken& name) {
        int depth = 0;
        while (depth > 0 || !Peek().Is(";")) {
            const FxToken& token = Next();
            if (token.kind == FxTokenKind::End) Fail(name, "';' expected after the state '" + name.text + "'");
            if (token.Is("(") || token.Is("[") || token.Is("{")) ++depth;
            if ((token.Is(")") || token.Is("]") || token.Is("}")) && --depth < 0)
                Fail(token, "unbalanced '" + token.text + "' in the state '" + name.text + "'");
        }
        Next();
    }

    // At most 100 warnings are kept, plus one notice that more were left out. Later ones are
    // dropped.
    void Warn(const FxToken& at, const std::string& text) {
        constexpr size_t kMostWarnings = 100;
        std::vector<std::string>& warnings = m_effect.warnings;
        if (warnings.size() < kMostWarnings)
            warnings.push_back(FxMessage(m_source.files[static_cast<size_t>(at.file)], at.line, "warning", text));
        else if (warnings.size() == kMostWarnings)
            warnings.push_back(FxMessage(m_source.files[static_cast<size_t>(at.file)], at.line, "warning",
                                         "further warnings left out"));
    }

    // A pass state or a sampler_state state; none for an unknown pass state,
    // which is skipped with a warning.
    std::optional<FxState> State(bool samplerBlock) {
        // Sampler blocks use the sampler state table and fail on unknown names. Passes use the
        // pass state table and only warn.
        const FxToken& name = Peek();
        if (name.kind != FxTokenKind::Identifier) Fail(name, "state name expected, not " + Describe(name));
        const FxStateName* entry = samplerBlock ? FindSamplerState(name.text) : FindPassState(name.text);
        if (!entry && samplerBlock) Fail(name, "unknown sampler state '" + name.text + "'");
        Next();
        if (!entry) {
            // States of other runtimes and tools: the pass works without.
            Warn(name, "unknown state '" + name.text + "' skipped");
            SkipState(name);
            return std::nullopt;
        }
        FxState state;
        state.kind = entry->kind;
        state.state = entry->state;
        state.name = entry->name;
        state.position = Position(name);
        // An index is read only in passes and only for states that have indices. It must be below
        // entry->indices. For sampler-like states, 16 to 255 are also excluded, so index 20 fails
        // whatever the table allows.
        if (!samplerBlock && entry->indices && Accept("[")) {
            const FxToken& at = Peek();
            const double index = ConstantCount("state index");
            // Samplers are numbered 0–15 and 256–260.
            const bool sampler = entry->kind == FxStateKind::Sampler || entry->kind == FxStateKind::Texture ||
                                 entry->kind == FxStateKind::SamplerObject;
            if (index < 0 || index >= entry->indices || (sampler && index >= 16 && index < 256))
                Fail(at, "index of state '" + std::string(entry->name) + "' out of range");
            state.index = static_cast<UINT>(index);
            Expect("]");
        }
        // For indexed transform states the index is added to the base state value, so the stored
        // state already names the indexed transform.
        if (entry->kind == FxStateKind::Transform && entry->indices) state.state += state.index;
        Expect("=");
        StateValue(state, *entry);
        Expect(";");
        return state;
    }

    void StateValue(FxState& state, const FxStateName& entry) {
        const FxToken& at = Peek();
        const std::string what = "value of state '" + std::string(entry.name) + "'";
        // Shader states take a shader of the stage the state kind names.
        if (entry.value == FxValueKind::Shader) {
            state.shader = Shader(entry.kind == FxStateKind::VertexShader ? D3DXPT_VERTEXSHADER : D3DXPT_PIXELSHADER);
            return;
        }
        // Texture and sampler references take NULL or a non-array parameter of the matching kind.
        // Reference returns only declared names, so the lookup finds it.
        if (entry.value == FxValueKind::TextureReference || entry.value == FxValueKind::SamplerReference) {
            if (AcceptName("NULL")) return;
            std::optional<std::string> reference = Reference();
            if (!reference) Fail(at, what + " must name a parameter");
            const FxParameter* parameter = FindParameter(*reference);
            const bool fits = entry.value == FxValueKind::TextureReference ? IsTextureType(parameter->type.Type)
                                                                           : IsSamplerType(parameter->type.Type);
            if (!fits || parameter->elements)
                Fail(at,
                     "'" + *reference + "' is not a " + (entry.value == FxValueKind::TextureReference ? "texture" : "sampler"));
            state.parameter = *reference;
            return;
        }
        // A known value name for this state takes precedence over a parameter of the same name,
        // and is evaluated as a constant below.
        const bool isValueName = at.kind == FxTokenKind::Identifier && FindStateValue(entry.value, at.text);
        if (!isValueName)
            if (std::optional<std::string> reference = Reference()) {
                if (IsShaderType(FindParameter(*reference)->type.Type) || IsSamplerType(FindParameter(*reference)->type.Type) ||
                    IsTextureType(FindParameter(*reference)->type.Type))
                    Fail(at, "'" + *reference + "' cannot be the " + what);
                state.parameter = *reference;
                return;
            }
        const FxValueKind kind = entry.value;
        const std::vector<double> values =
            Constant(Expression(false), at, what, [kind](const std::string& text) -> std::optional<std::vector<double>> {
                if (std::optional<DWORD> value = FindStateValue(kind, text))
                    return std::vector<double>{static_cast<double>(*value)};
                return std::nullopt;
            });
        // Vector states keep up to 16 components as written. Every other kind needs exactly one
        // component.
        if (kind == FxValueKind::Vector) {
            if (values.size() > 16) Fail(at, what + " has more than 16 components");
            state.values = values;
            return;
        }
        if (values.size() != 1) Fail(at, what + " must be a single value");
        if (kind == FxValueKind::Float) {
            // Float states store the bit pattern of the float: 1.0 becomes the DWORD whose bits
            // are those of 1.0f.
            state.value = std::bit_cast<DWORD>(static_cast<float>(values[0]));
            return;
        }
        // Integer states must be whole numbers from -2^31 up to 2^32. Negatives wrap to their
        // two's-complement pattern, so -1 becomes 0xFFFFFFFF.
        if (values[0] != std::floor(values[0]) || values[0] < -2147483648.0 || values[0] >= 4294967296.0)
            Fail(at, what + " must be a whole number");
        state.value = values[0] < 0 ? static_cast<DWORD>(static_cast<int64_t>(values[0])) : static_cast<DWORD>(values[0]);
    }

    FxShader Shader(D3DXPARAMETER_TYPE stage) {
        const FxToken& at = Peek();
        FxShader shader;
        shader.position = Position(at);
        const std::string stageName = stage == D3DXPT_VERTEXSHADER ? "vertex" : "pixel";
        // The profile must be a known one whose first two letters match the stage, so ps_2_0 for a
        // vertex shader fails. The arguments keep both the expression and its spelling.
        if (AcceptName("compile")) {
            shader.kind = FxShader::Kind::Compile;
            const FxToken& profile = ExpectIdentifier("shader profile");
            static const char* const kProfiles[] = {"vs_1_0", "vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0",
                                                    "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a",
                                                    "ps_2_b", "ps_2_sw", "ps_3_0"};
            bool known = false;
            for (const char* name : kProfiles) known = known || SameName(profile.text, name);
            if (!known) Fail(profile, "unknown shader profile '" + profile.text + "'");
            if (!SameName(profile.text.substr(0, 2), stage == D3DXPT_VERTEXSHADER ? "vs" : "ps"))
                Fail(profile, "profile '" + profile.text + "' does not compile a " + stageName + " shader");
            // vs_1_1 is the lowest profile HLSL compiles for: files of the
            // first vertex shader model are compiled for it.
            shader.profile = SameName(profile.text, "vs_1_0") ? "vs_1_1" : profile.text;
            shader.entry = ExpectIdentifier("entry point").text;
            Expect("(");
            if (!Accept(")")) {
                do {
                    const size_t begin = m_next;
                    FxArgument argument;
                    argument.expression = Expression(false);
                    argument.text = Spelling(begin, m_next);
                    shader.arguments.push_back(std::move(argument));
                } while (Accept(","));
                Expect(")");
            }
            return shader;
        }
        // NULL leaves the shader at its default kind, with only the position set.
        if (AcceptName("NULL")) return shader;
        if (AcceptName("asm")) {
            shader.kind = FxShader::Kind::Asm;
            if (!Peek().Is("{")) Fail(Peek(), "'{' expected, not " + Describe(Peek()));
            // An asm block is skipped; its text is not kept.
            SkipBalanced("{", "}", at, "asm block");
            return shader;
        }
        // Otherwise the shader is a reference to a shader parameter of the same stage, optionally
        // in < > or ( ). An array must be indexed and a non-array must not be. The index is kept
        // as an unevaluated expression.
        const bool angle = Accept("<");
        const bool parenthesis = !angle && Accept("(");
        const FxToken& name = ExpectIdentifier("shader");
        const FxParameter* parameter = FindParameter(name.text);
        if (!parameter) Fail(name, "unknown parameter '" + name.text + "'");
        if (parameter->type.Type != stage) Fail(name, "'" + name.text + "' is not a " + stageName + " shader");
        shader.kind = FxShader::Kind::Reference;
        shader.parameter = name.text;
        if (Accept("[")) {
            if (!parameter->elements) Fail(name, "'" + name.text + "' is not an array");
            shader.indexed = true;
            shader.index = Expression(false);
            Expect("]");
        } else if (parameter->elements) {
            Fail(name, "'" + name.text + "' is an array and needs an index");
        }
        if (angle) Expect(">");
        if (parenthesis) Expect(")");
        return shader;
    }

    // Higher numbers bind tighter, and 0 means the token ends the binary expression.
    static int Precedence(const FxToken& token, bool inAnnotation) {
        static const std::pair<const char*, int> kOperators[] = {
            {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7},  {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10},
        };
        if (token.kind != FxTokenKind::Punctuator) return 0;
        // Within < ... > a '>' closes the annotations.
        if (inAnnotation && (token.text == ">" || token.text == ">=" || token.text == ">>")) return 0;
        for (const auto& [spelling, precedence] : kOperators)
            if (token.text == spelling) return precedence;
        return 0;
    }

    // Each call adds a nesting level. The branches recurse through Expression, so a ? b : c ? d :
    // e groups as a ? b : (c ? d : e).
    FxExpression Expression(bool inAnnotation) {
        Nested nested(*this);
        FxExpression condition = Binary(1, inAnnotation);
        if (!Accept("?")) return condition;
        FxExpression select;
        select.kind = FxExpression::Kind::Select;
        select.operands.push_back(std::move(condition));
        select.operands.push_back(Expression(inAnnotation));
        Expect(":");
        select.operands.push_back(Expression(inAnnotation));
        return select;
    }

    // Recursion here is bounded by the operators' precedence levels.
    FxExpression Binary(int lowest, bool inAnnotation) {
        FxExpression left = Unary(inAnnotation);
        Nested chain(*this, 0);
        while (true) {
            const int precedence = Precedence(Peek(), inAnnotation);
            if (precedence == 0 || precedence < lowest) return left;
            chain.Deeper();
            FxExpression binary;
            binary.kind = FxExpression::Kind::Binary;
            binary.text = Next().text;
            binary.operands.push_back(std::move(left));
            binary.operands.push_back(Binary(precedence + 1, inAnnotation));
            left = std::move(binary);
        }
    }

    // Prefix operators recurse, and '+' is dropped. Postfix calls apply only to a bare name;
    // indexing and member access may follow anything. Call arguments and indices are parsed with
    // inAnnotation off.
    FxExpression Unary(bool inAnnotation) {
        Nested nested(*this);
        for (const char* op : {"-", "+", "!", "~"}) {
            if (!Accept(op)) continue;
            FxExpression operand = Unary(inAnnotation);
            if (std::string_view(op) == "+") return operand;
            FxExpression unary;
            unary.kind = FxExpression::Kind::Unary;
            unary.text = op;
            unary.operands.push_back(std::move(operand));
            return unary;
        }
        FxExpression expression = Primary(inAnnotation);
        while (true) {
            if (expression.kind == FxExpression::Kind::Name && Accept("(")) {
                expression.kind = FxExpression::Kind::Call;
                if (!Accept(")")) {
                    do expression.operands.push_back(Expression(false));
                    while (Accept(","));
                    Expect(")");
                }
            } else if (Accept("[")) {
                FxExpression index;
                index.kind = FxExpression::Kind::Index;
                index.operands.push_back(std::move(expression));
                index.operands.push_back(Expression(false));
                Expect("]");
                expression = std::move(index);
            } else if (Accept(".")) {
                FxExpression member;
                member.kind = FxExpression::Kind::Member;
                member.text = ExpectIdentifier("member name").text;
                member.operands.push_back(std::move(expression));
                expression = std::move(member);
            } else {
                return expression;
            }
        }
    }

    FxExpression Primary(bool inAnnotation) {
        const FxToken& token = Peek();
        FxExpression expression;
        switch (token.kind) {
            case FxTokenKind::Number:
                Next();
                // A number spelling that does not parse becomes a Name, which a state's value
                // callback may still resolve.
                if (std::optional<double> value = NumberValue(token.text)) {
                    expression.number = *value;
                } else {
                    // Value names such as 2WEIGHTS start with a digit.
                    expression.kind = FxExpression::Kind::Name;
                }
                expression.text = token.text;
                return expression;
            case FxTokenKind::String:
                expression.kind = FxExpression::Kind::String;
                expression.text = Strings();
                return expression;
            case FxTokenKind::Identifier:
                Next();
                expression.text = token.text;
                if (token.Is("true") || token.Is("false")) {
                    expression.kind = FxExpression::Kind::Boolean;
                    expression.number = token.Is("true");
                } else {
                    expression.kind = FxExpression::Kind::Name;
                }
                return expression;
            default:
                break;
        }
        // Parentheses restart with inAnnotation off, so inside them '>' is a comparison even
        // within an annotation: <int x = (a > b);>.
        if (Accept("(")) {
            expression = Expression(false);
            Expect(")");
            return expression;
        }
        // Elements are separated by commas and may end with one, so {1, 2,} has two elements.
        // Elements keep the inAnnotation setting.
        if (Accept("{")) {
            expression.kind = FxExpression::Kind::List;
            while (!Accept("}")) {
                expression.operands.push_back(Expression(inAnnotation));
                if (!Peek().Is("}")) Expect(",");
            }
            return expression;
        }
        Fail(token, "expression expected, not " + Describe(token));
    }

    const FxSource& m_source;
    size_t m_next = 0;
    // Shared with every live Nested object, which adds levels on construction and removes them on
    // destruction.
    int m_depth = 0;
    FxEffect m_effect;
    // Indices into the effect's parameters and structures by name.
    std::map<std::string, size_t> m_parameters;
    std::map<std::string, size_t> m_structs;
    // Functions with a body.
    std::set<std::string> m_defined;
};

}  // namespace

// Objects count as one component, and numeric types as rows × columns. Structures are found by a
// linear search, and an unknown structure name gives 0.
uint64_t Components(const FxTypeDesc& type, const FxEffect& effect) {
    if (type.Class == D3DXPC_OBJECT) return 1;
    if (type.Class != D3DXPC_STRUCT) return type.Rows * type.Columns;
    for (const FxStruct& structure : effect.structs)
        if (structure.name == type.structName) return structure.components;
    return 0;
}

// These checks ensure Peek can clamp to an End token and that every error can name a file.
FxEffect ParseEffect(const FxSource& source) {
    if (source.tokens.empty() || source.tokens.back().kind != FxTokenKind::End || source.files.empty())
        throw std::invalid_argument("preprocessed source without its end");
    return Parser(source).Parse();
}

// Preprocesses with the given include handler, then parses the resulting tokens.
FxEffect ReadEffect(const std::string& fileName, std::string_view source, ID3DXInclude* include) {
    return ParseEffect(FxPreprocessor(include).Run(fileName, source));
}

}  // namespace plat::d3dx9::fx
