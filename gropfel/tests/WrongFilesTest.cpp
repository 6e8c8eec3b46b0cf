#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
// material of a scene file), and a texture that does not decode. Each is
// reported, in a message box (which a player without a display writes to
// standard error) or in Error.log by the file's name, and the player goes
// on: it answers the next commands, draws and ends as asked.

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One of the demo's effect files, with a procedural texture whose function
// the file does not hold.
std::string DemoEffectWithoutItsTextureFunction(const std::string& name) {
    std::ifstream file(std::string(DEMO_EFFECTS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()) +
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

}  // namespace
