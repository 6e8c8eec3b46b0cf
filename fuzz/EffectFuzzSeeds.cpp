// Writes the seed corpus of the effect front end into the given folder: a
// few small effect files with macros, includes (after the NUL byte, the
// included file), parameters, samplers, techniques, shaders and procedural
// textures, one of which names a function the file lacks; then every
// effect file of our test corpus, followed by its folder's shared headers
// as the content of its includes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

// One seed file: its name inside the output folder and the exact bytes it is written with.
struct Seed {
    const char* name;
    // Built from "sv" literals, so the length counts every byte, including an embedded NUL and all
    // that follows it; a plain character pointer would end at the first NUL.
    std::string_view content;
};

// Each entry is written verbatim. In include.fx the bytes after the NUL are what the effect fuzz
// targets hand back for any include name, so the include defines COMMON and the main file uses it.
const Seed kSeeds[] = {
    {"parameters.fx",
     "float4x4 WorldViewProj : WORLDVIEWPROJECTION;\n"
     "row_major float4x3 Bones[4];\n"
     "int Count = 2; bool Fog = true;\n"
     "half Alpha < string UIName = \"a; b\"; float UIMin = 0; > = 0.5;\n"
     "float4 Colours[2] = { {1, 0, 0, 1}, float4(0, 1, 0, 1) };\n"
     "static const float Scale = 2 * (1 + 0.5);\n"
     "string Name = \"x\";\n"sv},
    {"samplers.fx",
     "texture Map : DIFFUSE < string ResourceName = \"a.dds\"; >;\n"
     "sampler2D S = sampler_state { Texture = <Map>; MinFilter = Linear; AddressU = Clamp; MipMapLodBias = -0.5; };\n"
     "samplerCUBE C { Texture = (Map); };\n"sv},
    {"techniques.fx",
     "#define N 2\n#define TECH(n, e) technique n { pass { PixelShader = compile ps_2_0 e(N); } }\n"
     "#if defined(N) && N > 1\nint Lights = N;\n#else\n#error no\n#endif\n"
     "struct O { float4 p : POSITION; };\n"
     "O VS(float4 p : POSITION, uniform int n) { O o; o.p = p * n; return o; }\n"
     "float4 PS(uniform int n) : COLOR { return n; }\n"
     "VertexShader V[2] = { compile vs_1_1 VS(1), compile vs_2_0 VS(Lights + 1) };\n"
     "Technique T < string s = \"p; q\"; > { pass P0 { VertexShader = (V[Lights - 1]); ZEnable = true; "
     "SrcBlend = SrcAlpha; ColorOp[1] = Modulate; Texture[0] = NULL; AlphaRef = (Lights); }\n"
     "PASS { VertexShader = compile vs_2_0 VS(3); PixelShader = asm { ps.1.1 mov r0, v0 }; } }\n"
     "TECH(Glow, PS)\n"sv},
    {"shaders.fx",
     "float4x4 M : register(vs, c4); row_major float4x3 B[2]; float4 K; int N = 2;\n"
     "textureCUBE Sky; sampler Env = sampler_state { Texture = <Sky>; };\nsampler2D Map : register(s2);\n"
     "struct VO { float4 p : POSITION; float4 c : COLOR0; float2 uv[2] : TEXCOORD1; float s : PSIZE; };\n"
     "float4 Shade(float3 n) { return lit(dot(n, K.xyz), 0.5, 8) + fmod(-n.xyzz, 2); }\n"
     "VO VS(float4 p : POSITION, float3 n : NORMAL, uniform float k) { VO o; o.p = mul(p, M) * k;\n"
     "  o.c = Shade(n); o.uv[0] = p.xy; o.uv[1] = mul(p, B[1]).xy; o.s = 2; return o; }\n"
     "struct PI { float2 b : TEXCOORD2; float4 c : COLOR0; };\n"
     "float4 PS(PI i, float2 v : VPOS, float f : VFACE) : COLOR {\n"
     "  float2x2 m = lerp(float2x2(0, 1, 2, 3), float2x2(1, 1, 1, 1), i.c.x);\n"
     "  [unroll] for (int j = 0; j < 2; ++j) m[j] += v * f;\n"
     "  return texCUBE(Env, i.c.xyz) + tex2D(Map, i.b) * m[0].x; }\n"
     "technique T { pass P { VertexShader = compile vs_2_0 VS(N * 0.5); PixelShader = compile ps_3_0 PS(); } }\n"sv},
    {"registers.fx",
     "struct In { float2 uv; bool on; }; struct L { float3 c; row_major float3x4 r; float w[2]; In i; };\n"
     "L Lamp; L Two[2] : register(c40); int4 Count : register(i1); bool Lit; bool Fog : register(b3);\n"
     "float4 VS(float4 p : POSITION) : POSITION { float4 o = p;\n"
     "  for (int i = 0; i < Count.x; i++) o += float4(Lamp.c, Lamp.w[1]) * Two[1].i.on;\n"
     "  if (Lit || Fog) o.xy += Lamp.i.uv; return o + float4(mul(Lamp.r, p), 0); }\n"
     "technique T { pass P { VertexShader = compile vs_3_0 VS(); LightType[0] = Point; "
     "LightDiffuse[0] = {1, 1, 1, 1}; MaterialPower = 8; VertexShaderConstantB[0] = {true}; } }\n"sv},
    {"texture-functions.fx",
     "texture Gen < string function = \"NoSuchFunction\"; string ResourceType = \"2D\"; "
     "float2 Dimensions = {64, 64}; >;\n"
     "texture Noise < string function = \"MakeNoise\"; string ResourceType = \"2D\"; "
     "float2 Dimensions = {256, 128}; >;\n"
     "texture Sky < string function = \"MakeSky\"; string ResourceType = \"3D\"; float2 Dimensions = {32, 32}; >;\n"
     "float4 MakeNoise(float2 p : POSITION, float2 s : PSIZE) : COLOR { return noise(p * 8) * 0.5 + 0.5 + s.x; }\n"
     "float4 MakeSky(float3 d : POSITION, float3 s : PSIZE) : COLOR { return float4(normalize(d) * 0.5 + 0.5, 1); }\n"
     "sampler Map = sampler_state { Texture = <Noise>; };\n"
     "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Map, uv); }\n"
     "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n"sv},
    {"include.fx",
     "#include \"C:\\fx\\common.fxh\"\nfloat f = COMMON;\n\0#define COMMON 1\nfloat g;\n"sv},
};

// Returns the file's bytes unchanged (binary mode, no newline translation). A file that cannot be
// opened yields nothing to copy, so the result is an empty string rather than an error.
std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Binary mode keeps NUL bytes and line endings as they are. Returns false when the file cannot be
// opened, when fewer bytes than the content's size were written, or when closing fails.
bool Write(const std::string& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // The close comes first in the condition, so it runs even after a short write and the handle
    // is released in every case.
    return std::fclose(file) == 0 && written;
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 at the first failed write (later seeds are not written), 0 when
// every file was written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: effect_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The built-in seeds go first, named as listed, e.g. FOLDER/include.fx.
    for (const Seed& seed : kSeeds)
        if (!Write(folder + "/" + seed.name, seed.content)) return 1;
    // Entries ending in ".fx" become effect seeds; every other entry of the corpus folder counts
    // as a header.
    std::vector<std::filesystem::path> effects, headers;
    for (const auto& entry : std::filesystem::directory_iterator(GROPFEL_EFFECT_CORPUS))
        (entry.path().extension() == ".fx" ? effects : headers).push_back(entry.path());
    // Directory order is unspecified, so the headers are sorted by path and their concatenation
    // stays the same from run to run.
    std::sort(headers.begin(), headers.end());
    std::string included;
    // All headers are joined into one string that every corpus seed shares as its include content,
    // since the fuzz targets answer any include name with the same bytes.
    for (const auto& header : headers) included += Read(header);
    // Each corpus seed is the effect's bytes, one NUL, then the joined headers; for example, an
    // effect water.fx is written as FOLDER/corpus-water.fx, and the prefix keeps it apart from the
    // built-in names.
    for (const auto& effect : effects)
        if (!Write(folder + "/corpus-" + effect.filename().string(), Read(effect) + '\0' + included)) return 1;
    return 0;
}
