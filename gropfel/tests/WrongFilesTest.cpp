#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "SceneFramesTestSupport.h"
#include "scene/SceneWriter.h"

// Files a demo maker can write by mistake, loaded over the editor's
// connection: a ribbon file whose ribbon names a material the file does not
// hold, effect files whose procedural texture names a function they do not
// hold (through the post-processing modifier, and as the effect-file
// material of a scene file), a texture that does not decode, and a named
// pipe where any kind of file is named. Each is reported, in a message box
// (which a player without a display writes to standard error) or in
// Error.log by the file's name, and the player goes on: it answers the next
// commands, draws and ends as asked.

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One of the demo's effect files.
std::string DemoEffect(const std::string& name) {
    std::ifstream file(std::string(DEMO_EFFECTS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One of the demo's effect files, with a procedural texture whose function
// the file does not hold.
std::string DemoEffectWithoutItsTextureFunction(const std::string& name) {
    return DemoEffect(name) +
           "texture Gen < string function = \"NoSuchFunction\"; string ResourceType = \"2D\"; "
           "float2 Dimensions = {64, 64}; >;\n";
}

// One ribbon of ten keys whose material the file does not hold.
Files RibbonWithoutItsMaterial() {
    Tools::Scene::CSceneRecipe recipe;
    recipe.ribbons.resize(1);
    recipe.ribbons[0].keys = 10;
    recipe.ribbons[0].material = "NoSuchMaterial";
    return {{"trail.rbp", Tools::Scene::WriteRibbons(recipe)}};
}

Files PostProcessingWithoutItsTextureFunction() {
    return {{"grade.fx", DemoEffectWithoutItsTextureFunction("Grade.fx")}};
}

// A box whose material is the demo's ring effect with the texture added.
Files SceneWithoutItsTextureFunction() {
    Tools::Scene::CSceneRecipe recipe = StillBox(false);
    recipe.materials[0].effect = true;
    recipe.materials[0].effectFile = "glow.fx";
    return {{"box.vlk", Tools::Scene::WriteScene(recipe)}, {"glow.fx", DemoEffectWithoutItsTextureFunction("Glow.fx")}};
}

// A PNG cut off inside its image data.
Files UndecodableTexture() {
    const std::vector<uint8_t> png =
        Tools::Texture::EncodePng(Tools::Texture::Quarters(16, 16, kRed, kGreen, kBlue, kWhite));
    return {{"cut.png", std::string(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))}};
}

struct WrongFileCase {
    const char* name;
    Files (*files)();
    // The modifier that loads the first file when its parameter names it.
    const char* kind;
    const char* parameter;
    // "stderr.txt" for message boxes, or "Error.log", and what it holds.
    const char* log;
    const char* reported;
};

const WrongFileCase kWrongFiles[] = {
    {"RibbonWithoutItsMaterial", RibbonWithoutItsMaterial, "Effects\\Ribbon", "Filename", "stderr.txt",
     "Message box - Error - Please read the message below. - Could not load material for ribbon..\n"},
    {"PostProcessingWithoutItsTextureFunction", PostProcessingWithoutItsTextureFunction, "Effects\\Post Processing",
     "Filename", "stderr.txt", "Message box - Texture function - Please read the message below.\n"},
    {"SceneWithoutItsTextureFunction", SceneWithoutItsTextureFunction, "Scene", "FileName", "stderr.txt",
     "Message box - Texture function - Please read the message below.\n"},
    {"UndecodableTexture", UndecodableTexture, "Overlay", "Filename", "Error.log",
     "Failed to create texture from file cut.png: a PNG chunk runs past the end of the file.\r\n"},
};

void PrintTo(const WrongFileCase& test, std::ostream* out) { *out << test.name; }

class WrongFiles : public RecordedFrames, public ::testing::WithParamInterface<WrongFileCase> {};

TEST_P(WrongFiles, AreReportedAndThePlayerGoesOn) {
    const WrongFileCase& test = GetParam();
    const Files files = test.files();
    for (const auto& [name, bytes] : files) m_player.Folder().AddFile(name, bytes);
    const std::string complex = Create(test.kind, "loader");
    Set("loader", complex, {{test.parameter, files[0].first}});
    EXPECT_FALSE(DrawnFrames({complex}).empty());
    const std::string log = m_player.Folder().ReadFile(test.log);
    EXPECT_NE(log.find(test.reported), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(WrongFiles, WrongFiles, ::testing::ValuesIn(kWrongFiles),
                         [](const ::testing::TestParamInfo<WrongFileCase>& info) { return info.param.name; });

// The text with each "missing" put as "pipe".
std::string AsPipe(std::string text) {
    for (size_t at = text.find("missing"); at != std::string::npos; at = text.find("missing", at))
        text.replace(at, 7, "pipe");
    return text;
}

// The name of a pipe "pipe..." as the missing file "missing...".
std::string AsMissing(const std::string& pipe) { return "missing" + pipe.substr(4); }

// A named pipe where a production names a file, for every kind of file the
// player loads: the open waited for a writer for ever, and the editor got no
// answer again. The pipe is refused at once as a missing file is: the
// replies and every line that reports the missing file report the pipe
// alike, and the player goes on drawing. An effect file that includes a
// pipe is read, and its include refused.
TEST_F(RecordedFrames, APipeNamedAsAFileIsRefusedAsAMissingFileIs) {
    struct PipeCase {
        const char* kind;
        const char* parameter;
        const char* file;  // named by the parameter
        const char* pipe;
    };
    const PipeCase cases[] = {
        {"Scene", "FileName", "pipe.vlk", "pipe.vlk"},
        {"Effects\\Ribbon", "Filename", "pipe.rbp", "pipe.rbp"},
        {"PSys\\Particle System (Smoke)", "VPos Filename", "pipe.vpos", "pipe.vpos"},
        {"Overlay", "Filename", "pipe.png", "pipe.png"},
        {"Effects\\Post Processing", "Filename", "pipe.fx", "pipe.fx"},
        {"Effects\\Post Processing", "Filename", "pipe-include.fx", "pipe.fxh"},
        {"OGG Tune", "FileName", "pipe.ogg", "pipe.ogg"},
    };
    const std::string grade = DemoEffect("Grade.fx");
    m_player.Folder().AddFile("pipe-include.fx", "#include \"pipe.fxh\"\n" + grade);
    m_player.Folder().AddFile("missing-include.fx", "#include \"missing.fxh\"\n" + grade);
    std::vector<std::string> complexes;
    std::vector<std::unique_ptr<plat::os::testing::NamedPipe>> pipes;
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.file);
        pipes.push_back(std::make_unique<plat::os::testing::NamedPipe>(m_player.Folder() / c.pipe));
        ASSERT_TRUE(pipes.back()->IsMade());
        const std::string loader = "loader" + std::to_string(complexes.size());
        complexes.push_back(Create(c.kind, loader));
        ASSERT_EQ(m_player.Command("selectentity", {loader, complexes.back()}), kOk);
        const Replies fromPipe = m_player.Command("setparam", {c.parameter, c.file});
        const Replies fromMissing = m_player.Command("setparam", {c.parameter, AsMissing(c.file)});
        ASSERT_EQ(fromMissing.size(), fromPipe.size());
        for (size_t reply = 0; reply < fromPipe.size(); ++reply)
            EXPECT_EQ(fromPipe[reply], (PlayerReply{fromMissing[reply].type, AsPipe(fromMissing[reply].text)}));
    }
    EXPECT_FALSE(DrawnFrames({complexes.front()}).empty());
    const std::string reports = m_player.Folder().ReadFile("stderr.txt") + m_player.Folder().ReadFile("Error.log");
    for (const PipeCase& c : cases) {
        const std::string missing = AsMissing(c.pipe);
        EXPECT_NE(reports.find(missing), std::string::npos) << missing << " is not reported:\n" << reports;
    }
    for (size_t at = 0; at < reports.size();) {
        const size_t end = std::min(reports.find('\n', at), reports.size());
        const std::string line = reports.substr(at, end - at);
        if (line.find("missing") != std::string::npos) {
            EXPECT_NE(reports.find(AsPipe(line)), std::string::npos) << "no report of the pipe like: " << line;
        }
        at = end + 1;
    }
}

}  // namespace
