/*
 * Wraps translated D3D shader text, which defines _entry, into complete GLSL 450 stages and links
 * them. Each stage declares its inputs, outputs and constant-register arrays at the layer's fixed
 * locations, zeroes every output, calls _entry, then applies D3D's rules: colours saturated below
 * model 3, the half-pixel offset and point-size clamp, alpha test, written depth. On failure
 * CompileStage returns 0 and LinkProgram an empty program, with the GL info log in error. A linked
 * program records each register array's active size.
 */
#include "d3d9/gl/GlPrograms.h"

#include <algorithm>
#include <vector>

#include "d3d9/Semantics.h"

namespace plat::d3d9::gl {
namespace {

// Usage name followed by the index, so index 2 of a usage named TEXCOORD gives TEXCOORD2.
std::string Name(const ShaderSemantic& semantic) {
    return std::string(UsageName(semantic.usage)) + std::to_string(semantic.index);
}

std::string VaryingName(int location) {
    ShaderSemantic semantic;
    VaryingAt(location, semantic.usage, semantic.index);
    return Name(semantic);
}

// The register count an array needs: up to the end of the furthest range.
UINT ArraySize(const std::vector<RegisterRange>& ranges) {
    // Starts at 1 so a stage without ranges still declares a legal one-element array; ranges
    // {start 0, count 4} and {start 10, count 2} give 12.
    UINT size = 1;
    for (const RegisterRange& range : ranges) size = std::max(size, range.start + range.count);
    return size;
}

void DeclareRegisters(std::string& text, const ShaderDesc& desc, bool vertex) {
    const char* prefix = vertex ? "vs" : "ps";
    // Selects the stage's three consecutive kConstantLocations entries, taken in the table's
    // order: float, int, bool.
    const int first = vertex ? kVertexFloats : kPixelFloats;
    const struct {
        const char* type;
        const char* suffix;
        const std::vector<RegisterRange>& ranges;
    } files[] = {{"vec4", "_c", desc.floatRegisters}, {"ivec4", "_i", desc.intRegisters}, {"bool", "_b", desc.boolRegisters}};
    for (int file = 0; file < 3; ++file)
        text += "layout(location = " + std::to_string(kConstantLocations[first + file]) + ") uniform " +
                files[file].type + " " + prefix + files[file].suffix + "[" +
                std::to_string(ArraySize(files[file].ranges)) + "];\n";
}

std::string VertexSource(const ShaderDesc& desc) {
    std::string text = "#version 450 core\n";
    for (const ShaderSemantic& input : desc.inputs)
        text += "layout(location = " + std::to_string(VertexInputLocation(input.usage, input.index)) +
                ") in vec4 in_" + Name(input) + ";\n";
    // Every value the pixel stage may read is passed, so that any pair links.
    for (int location = 0; location < kVaryingCount; ++location)
        text += "layout(location = " + std::to_string(location) + ") out vec4 out_" + VaryingName(location) + ";\n";
    // Plain globals, not shader outputs: the entry writes them and main copies them into
    // gl_Position and gl_PointSize.
    text += "vec4 out_POSITION0;\nfloat out_PSIZE0;\n";
    DeclareRegisters(text, desc, true);
    text += "layout(location = " + std::to_string(kPixelOffsetLocation) + ") uniform vec2 d3d_pixelOffset;\n";
    text += "layout(location = " + std::to_string(kPointSizeLocation) + ") uniform vec3 d3d_pointSize;\n";
    text += "#line 1\n" + desc.source + "\nvoid main() {\n    out_POSITION0 = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // x of d3d_pointSize is the default size, which stands unless the entry writes PSIZE; y and z
    // are the clamp range applied below.
    text += std::string("    out_PSIZE0 = d3d_pointSize.x;\n");
    for (int location = 0; location < kVaryingCount; ++location)
        text += "    out_" + VaryingName(location) + " = vec4(0.0);\n";
    text += "    _entry();\n";
    // Below shader model 3 colours leave the vertex stage saturated.
    if (desc.MajorVersion() < 3) text += "    out_COLOR0 = clamp(out_COLOR0, 0.0, 1.0);\n    out_COLOR1 = clamp(out_COLOR1, 0.0, 1.0);\n";
    // The offset is scaled by w so that it survives the perspective divide: with w = 2 and offset
    // (0.001, 0), x grows by 0.002 and moves 0.001 after division.
    text +=
        "    gl_Position = out_POSITION0;\n"
        "    gl_Position.xy += gl_Position.w * d3d_pixelOffset;\n"
        "    gl_PointSize = clamp(out_PSIZE0, d3d_pointSize.y, d3d_pointSize.z);\n"
        "}\n";
    return text;
}

std::string PixelSource(const ShaderDesc& desc) {
    std::string text = "#version 450 core\n";
    for (const ShaderSemantic& input : desc.inputs)
        text += "layout(location = " + std::to_string(VaryingLocation(input.usage, input.index)) + ") in vec4 in_" +
                Name(input) + ";\n";
    // Records whether any colour output has index 0, the only one the alpha test reads.
    bool color0 = false;
    for (const ShaderSemantic& output : desc.outputs) {
        if (output.usage == D3DDECLUSAGE_DEPTH) {
            text += "float out_DEPTH0;\n";
            continue;
        }
        color0 = color0 || output.index == 0;
        text += "layout(location = " + std::to_string(PixelOutputLocation(output.usage, output.index)) +
                ") out vec4 out_" + Name(output) + ";\n";
    }
    // gl_FragCoord names pixel centres at .5, so subtracting 0.5 makes VPOS the pixel's corner:
    // pixel (3, 7) reads (3, 7).
    if (desc.readsVPos) text += "#define in_VPOS (gl_FragCoord.xy - 0.5)\n";
    if (desc.readsVFace) text += "#define in_VFACE (gl_FrontFacing ? 1.0 : -1.0)\n";
    DeclareRegisters(text, desc, false);
    // x holds the D3DCMP function and y the reference on the 0–255 scale. Alpha 0.5 becomes
    // floor(127.5 + 0.5) = 128. Functions outside 1..7, such as 8, pass.
    text += "layout(location = " + std::to_string(kAlphaTestLocation) + ") uniform vec2 d3d_alphaTest;\n";
    // round(alpha × 255) against the reference by D3DCMP function.
    text +=
        "bool d3d_alphaPasses(float alpha) {\n"
        "    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
        "    float r = d3d_alphaTest.y;\n"
        "    switch (int(d3d_alphaTest.x)) {\n"
        "        case 1: return false;\n"
        "        case 2: return a < r;\n"
        "        case 3: return a == r;\n"
        "        case 4: return a <= r;\n"
        "        case 5: return a > r;\n"
        "        case 6: return a != r;\n"
        "        case 7: return a >= r;\n"
        "        default: return true;\n"
        "    }\n"
        "}\n";
    text += "#line 1\n" + desc.source + "\nvoid main() {\n";
    // Depth starts as the rasterised depth, so an entry that never sets it keeps that value.
    for (const ShaderSemantic& output : desc.outputs)
        text += output.usage == D3DDECLUSAGE_DEPTH ? "    out_DEPTH0 = gl_FragCoord.z;\n"
                                                   : "    out_" + Name(output) + " = vec4(0.0);\n";
    text += "    _entry();\n";
    // Runs after the entry on the written colour 0 and discards the fragment when the test fails.
    if (color0) text += "    if (!d3d_alphaPasses(out_COLOR0.a)) discard;\n";
    if (desc.Writes(D3DDECLUSAGE_DEPTH)) text += "    gl_FragDepth = out_DEPTH0;\n";
    text += "}\n";
    return text;
}

std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so the buffer is valid when the log is empty; the trailing NUL GL writes
    // is cut off below.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

}  // namespace

std::string StageSource(const ShaderDesc& desc) { return desc.IsVertexShader() ? VertexSource(desc) : PixelSource(desc); }

GLuint CompileStage(const ShaderDesc& desc, std::string& error) {
    const std::string source = StageSource(desc);
    const GLuint stage = glCreateShader(desc.IsVertexShader() ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(stage, 1, &text, nullptr);
    glCompileShader(stage);
    GLint compiled = GL_FALSE;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &compiled);
    if (compiled) return stage;
    error = "GLSL does not compile: " + InfoLog(stage, false);
    glDeleteShader(stage);
    return 0;
}

LinkedProgram LinkProgram(GLuint vertexStage, GLuint pixelStage, std::string& error) {
    LinkedProgram linked;
    linked.program = glCreateProgram();
    glAttachShader(linked.program, vertexStage);
    glAttachShader(linked.program, pixelStage);
    glLinkProgram(linked.program);
    // GL keeps a linked program usable after its stages are detached, so the stages stay with
    // their owners.
    glDetachShader(linked.program, vertexStage);
    glDetachShader(linked.program, pixelStage);
    GLint done = GL_FALSE;
    glGetProgramiv(linked.program, GL_LINK_STATUS, &done);
    if (!done) {
        error = "shaders do not link: " + InfoLog(linked.program, true);
        glDeleteProgram(linked.program);
        return {};
    }
    // GL names an array uniform by its first element. An array the linker removed has no index and
    // is left as LinkedProgram holds it.
    static const char* const kArrays[kConstantFiles] = {"vs_c[0]", "vs_i[0]", "vs_b[0]", "ps_c[0]", "ps_i[0]", "ps_b[0]"};
    for (int file = 0; file < kConstantFiles; ++file) {
        const GLuint index = glGetProgramResourceIndex(linked.program, GL_UNIFORM, kArrays[file]);
        if (index == GL_INVALID_INDEX) continue;
        const GLenum property = GL_ARRAY_SIZE;
        glGetProgramResourceiv(linked.program, GL_UNIFORM, index, 1, &property, 1, nullptr, &linked.registers[file]);
    }
    return linked;
}

}  // namespace plat::d3d9::gl
