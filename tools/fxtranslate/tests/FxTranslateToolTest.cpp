#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "d3d9/ShaderBlob.h"
#include "kProgramPs.h"
#include "kProgramVs.h"

// Programs the build translated, read back as the device reads them; and the
// tool's refusal of a broken program, which is what fails a build.

namespace {

using plat::d3d9::ShaderDesc;

ShaderDesc Parse(const std::uint32_t* blob) {
    ShaderDesc desc;
    std::string error;
    EXPECT_TRUE(plat::d3d9::ParseShaderBlob(reinterpret_cast<const DWORD*>(blob), desc, error)) << error;
    return desc;
}

// Each stage keeps the registers its clauses give it: the matrix at c0, the
// tint at c12 for the vertex stage and c3 for the pixel stage; the sampler
// at s1.
TEST(FxTranslateTool, BuildTranslatesWithTheRegisterPlan) {
    const ShaderDesc vs = Parse(kProgramVs);
    EXPECT_TRUE(vs.IsVertexShader());
    EXPECT_EQ(vs.MajorVersion(), 2u);
    ASSERT_EQ(vs.floatRegisters.size(), 2u);
    EXPECT_EQ(vs.floatRegisters[0].start, 0u);
    EXPECT_EQ(vs.floatRegisters[0].count, 4u);
    EXPECT_EQ(vs.floatRegisters[1].start, 12u);
    ASSERT_EQ(vs.inputs.size(), 2u);
    EXPECT_EQ(vs.inputs[1].usage, D3DDECLUSAGE_TEXCOORD);

    const ShaderDesc ps = Parse(kProgramPs);
    EXPECT_TRUE(ps.IsPixelShader());
    ASSERT_EQ(ps.floatRegisters.size(), 1u);
    EXPECT_EQ(ps.floatRegisters[0].start, 3u);
    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(ps.samplers[0].registerIndex, 1u);
    EXPECT_NE(ps.source.find("binding = 1"), std::string::npos) << ps.source;
}

struct ToolRun {
    int status = 0;
    std::string output;
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    std::FILE* pipe = popen((std::string(FXTRANSLATE) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    run.status = pclose(pipe);
    return run;
}

TEST(FxTranslateTool, RefusesABrokenProgramWithFileAndLine) {
    const std::string out = ::testing::TempDir() + "broken.h";
    const ToolRun broken = RunTool(std::string(FIXTURES) + "/broken.hlsl MainPs ps_2_0 kBroken " + out);
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.output.find("broken.hlsl(3): error:"), std::string::npos) << broken.output;
    EXPECT_NE(broken.output.find("missing_value"), std::string::npos) << broken.output;

    const ToolRun stageless = RunTool(std::string(FIXTURES) + "/program.hlsl MainPs xs_2_0 kBroken " + out);
    EXPECT_NE(stageless.status, 0);
    EXPECT_NE(stageless.output.find("unknown profile 'xs_2_0'"), std::string::npos) << stageless.output;
}

}  // namespace
