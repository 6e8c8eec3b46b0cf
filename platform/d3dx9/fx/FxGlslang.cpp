/*
 * Turns DX9 HLSL into GLSL for the device in three stages. glslang parses the HLSL to SPIR-V,
 * spirv-tools legalises and validates it, and SPIRV-Cross emits GLSL in which interface variables,
 * samplers and constant blocks take the names given in FxGlslNames. For CompileHlslToGlsl, the
 * first two stages run in a child process through IsolatedWorker. ToSpirv encodes the request and
 * decodes the answer as byte strings, and CompileRequest is the child-side handler. A timeout,
 * crash or malformed answer becomes an ordinary failure. WithoutDeclarations then removes the
 * declarations the device supplies, and wraps the entry point when there is a bool block.
 */
#include "d3dx9/fx/FxGlslang.h"

#include "os/Isolated.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross/spirv_glsl.hpp>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <sstream>

namespace plat::d3dx9::fx {
namespace {

// One message set is shared by parse and link: SPIR-V and Vulkan rules, HLSL input, DX9
// compatibility and legalisation-friendly output.
constexpr EShMessages kMessages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                           EShMsgHlslDX9Compatible | EShMsgHlslLegalization);

// The first "ERROR: name:line: text" of a glslang log.
FxGlslFailure FirstError(const std::string& log) {
    FxGlslFailure failure;
    std::istringstream lines(log);
    std::string line;
    static const std::regex kError(R"(^ERROR: [^:]*:(\d+): (.*)$)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, kError)) {
            failure.line = std::atoi(match[1].str().c_str());
            failure.text = match[2].str();
            return failure;
        }
    }
    // When no line matches, the first line of the log is used, or a generic text if the log is
    // empty, and the line stays 0.
    failure.text = log.empty() ? "the shader does not compile" : log.substr(0, log.find('\n'));
    if (failure.text.rfind("ERROR: ", 0) == 0) failure.text.erase(0, 7);
    return failure;
}

// The text is handed over as a single string named "shader", so glslang's log lines take the
// "ERROR: shader:N:" form that FirstError matches. The target is Vulkan 1.0 and SPIR-V 1.0. The
// program must be linked before its intermediate tree can be converted. The SPIR-V optimiser is
// disabled here because Legalise runs its passes afterwards.
bool ParseToSpirv(const std::string& hlsl, bool vertex, const std::string& entry, std::vector<unsigned>& spirv,
                  FxGlslFailure& failure) {
    const EShLanguage language = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    const char* text = hlsl.c_str();
    const int length = static_cast<int>(hlsl.size());
    const char* name = "shader";
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    if (!shader.parse(GetDefaultResources(), 100, false, kMessages)) {
        failure = FirstError(shader.getInfoLog());
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(kMessages)) {
        failure = FirstError(program.getInfoLog());
        return false;
    }
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
    return true;
}

// Legalisation (glslang's HLSL output needs it before it is valid), debug
// names dropped, then validation under Vulkan rules.
bool Legalise(std::vector<unsigned>& spirv, FxGlslFailure& failure) {
    // The consumer keeps only the first message at error severity or worse, and that message is
    // attached to the failure text of either step.
    std::string messages;
    const auto consumer = [&messages](spv_message_level_t level, const char*, const spv_position_t&,
                                      const char* message) {
        if (level <= SPV_MSG_ERROR && messages.empty()) messages = message;
    };
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_0);
    optimizer.SetMessageConsumer(consumer);
    optimizer.RegisterLegalizationPasses();
    optimizer.RegisterPass(spvtools::CreateStripDebugInfoPass());
    std::vector<unsigned> legal;
    // The result goes into a separate vector, so spirv is replaced only once both optimisation and
    // validation succeed.
    if (!optimizer.Run(spirv.data(), spirv.size(), &legal)) {
        failure.text = "the shader cannot be legalised: " + messages;
        return false;
    }
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    tools.SetMessageConsumer(consumer);
    if (!tools.Validate(legal)) {
        failure.text = "the compiled shader is not valid: " + messages;
        return false;
    }
    spirv = std::move(legal);
    return true;
}

// std::call_once makes concurrent first callers wait until InitializeProcess has finished. Every
// path that parses calls this first.
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// glslang's HLSL front end dereferences null on some malformed shaders (a
// postfix increment of a value, a broken parameter list) and the effect
// files are the demo makers'. Parsing, legalising and validating therefore
// run in a child process: a shader that crashes them, runs them past a
// minute or makes them take more than a gigabyte of memory fails to compile
// like any other.
//
// Request: the stage ('V' or 'P'), the entry point, NUL, the HLSL text.
// Answer: 'S' and the SPIR-V words, or 'F', the line and the message.
std::string CompileRequest(const std::string& request) {
    // The request layout is byte 0 for the stage, the entry point up to the first NUL, then the
    // HLSL. For example, "Vmain", NUL, text selects the vertex stage with entry "main". The
    // failure answer carries the raw bytes of the int line number, so parent and child must share
    // one byte layout.
    const size_t entryEnd = request.find('\0');
    std::vector<unsigned> words;
    FxGlslFailure failed;
    if (!ParseToSpirv(request.substr(entryEnd + 1), request[0] == 'V', request.substr(1, entryEnd - 1), words,
                      failed) ||
        !Legalise(words, failed)) {
        // The string is created filled with 'F' only to size it. The bytes after the first are
        // then overwritten with the line number, and the message follows.
        std::string answer(1 + sizeof failed.line, 'F');
        std::memcpy(answer.data() + 1, &failed.line, sizeof failed.line);
        return answer + failed.text;
    }
    std::string answer(1 + words.size() * sizeof(unsigned), 'S');
    std::memcpy(answer.data() + 1, words.data(), words.size() * sizeof(unsigned));
    return answer;
}

bool ToSpirv(const std::string& hlsl, bool vertex, const std::string& entry, std::vector<unsigned>& spirv,
             FxGlslFailure& failure) {
    InitialiseOnce();
    // The worker is created on first use and reused. Each run is limited to one minute and 2^30
    // bytes of memory.
    static plat::os::IsolatedWorker compiler(CompileRequest, std::chrono::minutes(1), uint64_t{1} << 30);
    const plat::os::IsolatedResult result = compiler.Run((vertex ? "V" : "P") + entry + '\0' + hlsl);
    const std::string& answer = result.output;
    if (result.outcome == plat::os::IsolatedOutcome::TimedOut) {
        failure.text = "the shader compiler ran for over a minute on this shader";
        return false;
    }
    // A failure answer must have room for the line number, and a success answer must hold whole
    // SPIR-V words. Any other answer is treated below as a crash.
    const bool failed = !answer.empty() && answer[0] == 'F' && answer.size() >= 1 + sizeof failure.line;
    const bool compiled = !answer.empty() && answer[0] == 'S' && (answer.size() - 1) % sizeof(unsigned) == 0;
    // Any outcome other than Done, or an answer of neither shape, is reported as a crash or a
    // memory overrun.
    if (result.outcome != plat::os::IsolatedOutcome::Done || (!failed && !compiled)) {
        failure.text = "the shader compiler crashed on this shader or needed more than 1 GiB of memory";
        return false;
    }
    if (failed) {
        std::memcpy(&failure.line, answer.data() + 1, sizeof failure.line);
        failure.text = answer.substr(1 + sizeof failure.line);
        return false;
    }
    // The word count follows from the length after the 'S' byte. For example, 9 bytes after 'S'
    // would fail the earlier check, while 8 bytes give two words.
    spirv.resize((answer.size() - 1) / sizeof(unsigned));
    std::memcpy(spirv.data(), answer.data() + 1, answer.size() - 1);
    return true;
}

// Linear search that returns the first name registered at the location, or null when the location
// has none.
const std::string* NameAt(const std::vector<std::pair<unsigned, std::string>>& names, unsigned location) {
    for (const auto& [at, name] : names)
        if (at == location) return &name;
    return nullptr;
}

// The name the flattened bool block has in the text: a private copy of the
// bool registers as the block's uvec4 layout reads them.
const char* const kBoolCopy = "d3d_bool_registers";

// Drops the lines that declare what the device declares itself; a bool
// block's declaration becomes a private array that the new _entry() fills
// from the bool registers before it runs the shader.
std::string WithoutDeclarations(const std::string& glsl, const FxGlslNames& names) {
    // Only interface declarations whose variables are named in_… or out_… are dropped. kBoolBlock
    // matches the declaration that flattening the block named kBoolCopy produces, and captures its
    // register count.
    static const std::regex kInterface(R"(^layout\(location = \d+\) (in|out) \w+ (in|out)_\w+;$)");
    static const std::regex kBoolBlock(R"(^uniform uvec4 d3d_bool_registers\[(\d+)\];$)");
    std::istringstream lines(glsl);
    std::string line, out;
    const std::string floatLine = "uniform vec4 " + names.registers + "[";
    const std::string intLine = "uniform ivec4 " + names.intRegisters + "[";
    int bools = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("#version", 0) == 0) continue;
        // The float and int register prefixes are checked only when a name is given. An empty name
        // would otherwise make the prefix "uniform vec4 [".
        if (!names.registers.empty() && line.rfind(floatLine, 0) == 0) continue;
        if (!names.intRegisters.empty() && line.rfind(intLine, 0) == 0) continue;
        if (std::regex_match(line, kInterface)) continue;
        std::smatch match;
        // Removing "uniform" turns the flattened bool block into a private global array of the
        // same name and size.
        if (std::regex_match(line, match, kBoolBlock)) {
            bools = std::atoi(match[1].str().c_str());
            line = line.substr(std::string("uniform ").size());
        }
        if (line == "void main()") line = "void _entry()";
        out += line;
        out += '\n';
    }
    // A second pass renames the shader's _entry to d3d_main and appends a new _entry. For example,
    // with 2 registers the new _entry loops i < 2, sets d3d_bool_registers[i] to uvec4(1u or 0u,
    // 0u, 0u, 0u) from the bool register, then calls d3d_main.
    if (bools > 0) {
        const std::string count = std::to_string(bools);
        std::string renamed;
        std::istringstream again(out);
        while (std::getline(again, line)) {
            if (line == "void _entry()") line = "void d3d_main()";
            renamed += line;
            renamed += '\n';
        }
        out = renamed + "void _entry()\n{\n    for (int i = 0; i < " + count + "; i++)\n        " + kBoolCopy +
              "[i] = uvec4(" + names.boolRegisters + "[i] ? 1u : 0u, 0u, 0u, 0u);\n    d3d_main();\n}\n";
    }
    return out;
}

}  // namespace

// Each stage input and output is renamed by its location. A location missing from names fails the
// compile instead of keeping a generated name.
bool CompileHlslToGlsl(const std::string& hlsl, bool vertex, const std::string& entry, const FxGlslNames& names,
                       FxGlslResult& result, FxGlslFailure& failure) {
    std::vector<unsigned> spirv;
    if (!ToSpirv(hlsl, vertex, entry, spirv, failure)) return false;
    try {
        spirv_cross::CompilerGLSL compiler(std::move(spirv));
        const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
        for (const auto& input : resources.stage_inputs) {
            const std::string* name = NameAt(names.inputs, compiler.get_decoration(input.id, spv::DecorationLocation));
            if (!name) throw spirv_cross::CompilerError("an input has no place");
            compiler.set_name(input.id, *name);
        }
        for (const auto& output : resources.stage_outputs) {
            const std::string* name = NameAt(names.outputs, compiler.get_decoration(output.id, spv::DecorationLocation));
            if (!name) throw spirv_cross::CompilerError("an output has no place");
            compiler.set_name(output.id, *name);
        }
        // At most three blocks are accepted, one for each register-file binding, each mapped to
        // its name below.
        if (resources.uniform_buffers.size() > 3) throw spirv_cross::CompilerError("too many constant blocks");
        for (const auto& block : resources.uniform_buffers) {
            const unsigned binding = compiler.get_decoration(block.id, spv::DecorationBinding);
            // An unknown binding throws from inside the conditional, so every accepted block is
            // named after its register file.
            const std::string name = binding == kIntRegisterBlock    ? names.intRegisters
                                      : binding == kBoolRegisterBlock ? std::string(kBoolCopy)
                                      : binding == kFloatRegisterBlock ? names.registers
                                                                       : throw spirv_cross::CompilerError("an unknown constant block");
            // Both the variable and its type are named, because flattening emits a plain array
            // named after the block. Binding and set are removed because the text is not Vulkan
            // GLSL.
            compiler.set_name(block.id, name);
            compiler.set_name(block.base_type_id, name);
            compiler.unset_decoration(block.id, spv::DecorationBinding);
            compiler.unset_decoration(block.id, spv::DecorationDescriptorSet);
            compiler.flatten_buffer_block(block.id);
        }
        // Only combined image-samplers are allowed, which covers DX9 samplers. Storage resources
        // and separate images or samplers are rejected.
        if (!resources.storage_buffers.empty() || !resources.storage_images.empty() ||
            !resources.separate_images.empty() || !resources.separate_samplers.empty())
            throw spirv_cross::CompilerError("only DX9 samplers are supported");
        result.samplers.clear();
        for (const auto& sampler : resources.sampled_images) {
            const unsigned binding = compiler.get_decoration(sampler.id, spv::DecorationBinding);
            const std::pair<std::string, unsigned>* target = nullptr;
            // The loop does not stop at a match, so if a binding appears twice in names.samplers
            // the last entry wins.
            for (const auto& [at, named] : names.samplers)
                if (at == binding) target = &named;
            if (!target) throw spirv_cross::CompilerError("a sampler has no register");
            compiler.set_name(sampler.id, target->first);
            // The SPIR-V binding is rewritten to the unit. info.binding keeps the original
            // register binding so the caller can match samplers by register.
            compiler.set_decoration(sampler.id, spv::DecorationBinding, target->second);
            compiler.unset_decoration(sampler.id, spv::DecorationDescriptorSet);
            const spirv_cross::SPIRType& type = compiler.get_type(sampler.type_id);
            FxGlslSampler info;
            info.binding = binding;
            // Any dimension other than cube or 3D is reported as Tex2D.
            info.dimension = type.image.dim == spv::DimCube ? FxGlslSampler::Dimension::Cube
                             : type.image.dim == spv::Dim3D  ? FxGlslSampler::Dimension::Volume
                                                             : FxGlslSampler::Dimension::Tex2D;
            result.samplers.push_back(info);
        }
        spirv_cross::CompilerGLSL::Options options;
        // Desktop GLSL 4.50 without Vulkan semantics, matching the header's description of
        // FxGlslResult.
        options.version = 450;
        options.es = false;
        options.vulkan_semantics = false;
        compiler.set_common_options(options);
        result.glsl = WithoutDeclarations(compiler.compile(), names);
    } catch (const spirv_cross::CompilerError& error) {
        failure.text = std::string("the shader cannot be turned into GLSL: ") + error.what();
        return false;
    }
    return true;
}

// Runs in this process without isolation, renaming or declaration stripping. The reason for a
// failure is discarded.
bool CompileHlslPlain(const std::string& hlsl, bool vertex, const std::string& entry, std::string& glsl) {
    std::vector<unsigned> spirv;
    FxGlslFailure failure;
    InitialiseOnce();
    if (!ParseToSpirv(hlsl, vertex, entry, spirv, failure) || !Legalise(spirv, failure)) return false;
    try {
        spirv_cross::CompilerGLSL compiler(std::move(spirv));
        glsl = compiler.compile();
    } catch (const spirv_cross::CompilerError&) {
        return false;
    }
    return true;
}

}  // namespace plat::d3dx9::fx
