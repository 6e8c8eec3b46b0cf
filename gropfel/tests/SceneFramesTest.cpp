#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SceneFramesTestSupport.h"
#include "scene/SceneWriter.h"
#include "tune/TuneWriter.h"

// Scenes of our writer brought into productions by the scene modifier and
// its scene-part modifiers, made and set by command, and the frames the
// player records of them: where the scene's boxes stand at the time each
// frame was drawn, what the parts' modifiers and a wobbler change, and what
// a failed load leaves. Scripts, which run whole before the first frame, draw frame k at
// k × 1000 / 60 ms; over the editor's connection the frames that are probed
// show still scenes.

namespace {

using Tools::Scene::CKey;
using Tools::Scene::CMaterialRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::CVec3;

// A unit box at height y, moving along x from -4 to 4 over the scene's
// length in seconds.
CSceneRecipe Mover(float length, float y = 0.0f, uint32_t colour = kOrange) {
    CSceneRecipe recipe;
    recipe.length = length;
    recipe.materials = {Glowing("Glow", colour)};
    recipe.meshes.resize(1);
    recipe.meshes[0].name = "Mover";
    recipe.meshes[0].materials = {"Glow"};
    CKey from, to;
    from.position = {-4.0f, y, 0.0f};
    to.time = length;
    to.position = {4.0f, y, 0.0f};
    recipe.meshes[0].keys = {from, to};
    return recipe;
}

// The box of Mover at height y stands at the scene time: its colour at its
// centre, black beside it.
void ExpectMoverAt(const Picture& picture, double seconds, double length, double y, uint32_t colour,
                   const std::string& what) {
    SCOPED_TRACE(what + " at " + std::to_string(seconds) + " s");
    const double x = -4.0 + 8.0 * seconds / length;
    std::vector<Probe> probes = {{PixelX(x), PixelY(y), colour}};
    for (const int beside : {PixelX(x) - 45, PixelX(x) + 45})
        if (beside >= 0 && beside < kWidth) probes.push_back({beside, PixelY(y), kBlack});
    ExpectProbes(picture, probes);
}

// The pictures a script recorded at 320 × 200, every frame of its timeline;
// the files are put into the folder first.
std::vector<Picture> ScriptFrames(const std::string& script,
                                  const std::vector<std::pair<std::string, std::string>>& files,
                                  plat::vfw::testing::AviContents& avi) {
    const plat::os::testing::TemporaryDirectory folder;
    folder.AddFile("script.txt", script);
    for (const auto& [name, bytes] : files) folder.AddFile(name, bytes);
    const ProgramRun run = RunProgram(PlayerProgram(),
                                      {"-i", "FILE", "script.txt", "-s", "-w", "-dim", std::to_string(kWidth),
                                       std::to_string(kHeight), "-multisampling", "0", "-video"},
                                      folder);
    EXPECT_EQ(run.status, 0) << run.errorOutput;
    EXPECT_EQ(LoggedLines(folder.ReadFile("Error.log")), "") << run.errorOutput;
    std::vector<Picture> pictures;
    const std::string problem = plat::vfw::testing::ReadAvi(folder / "bla.01.avi", avi);
    EXPECT_EQ(problem, "") << run.errorOutput;
    if (!problem.empty() || avi.streams.empty()) return pictures;
    for (const std::vector<uint8_t>& rows : avi.streams[0].chunks)
        pictures.push_back({static_cast<int>(avi.width), static_cast<int>(avi.height), rows});
    return pictures;
}

// The time frame k of a recording shows, in milliseconds.
int FrameTime(size_t k) { return static_cast<int>(k * 1000 / 60); }

std::string Command(const std::string& name, const std::vector<std::string>& arguments = {}) {
    return PlayerProcess::Framed(name, arguments);
}

// A script that creates a tune and a scene modifier and places the scene on
// the timeline plays the scene in time with the music: every recorded frame
// shows the box where the scene's keys place it at the frame's time, and
// the click the tune has at 0.5 s sounds in the recording where the frame
// of 0.5 s shows the box in the middle.
TEST(SceneFrames, AScriptPlaysALoadedSceneInTimeWithTheMusic) {
    Tools::Tune::CTuneRecipe tune;
    tune.seconds = 2.0;
    tune.amplitude = 0.1;
    tune.clicks = {0.5};
    const std::string script = Command("setdemolength", {"1000"}) + Command("createmodifier", {"OGG Tune", "tune"}) +
                               Command("setparam", {"FileName", "tune.ogg"}) +
                               Command("createmodifier", {"Scene", "scene"}) +
                               Command("setparam", {"FileName", "mover.vlk"}) +
                               Command("nsi", {"0", "Complex 1", "0", "1000"}) +
                               Command("selectentity", {"tune", "Complex 0"}) +
                               Command("setparam", {"Playing", "true"});
    plat::vfw::testing::AviContents avi;
    const std::vector<Picture> frames = ScriptFrames(
        script, {{"tune.ogg", Tools::Tune::EncodeTune(tune)}, {"mover.vlk", Tools::Scene::WriteScene(Mover(1.0f))}},
        avi);
    ASSERT_EQ(frames.size(), 60u);
    for (size_t k = 0; k < frames.size(); k += 5)
        ExpectMoverAt(frames[k], FrameTime(k) / 1000.0, 1.0, 0.0, kOrange, "frame " + std::to_string(k));

    ASSERT_EQ(avi.streams.size(), 2u);
    std::vector<int16_t> sound;
    for (const std::vector<uint8_t>& chunk : avi.streams[1].chunks) {
        const size_t at = sound.size();
        sound.resize(at + chunk.size() / 2);
        std::memcpy(sound.data() + at, chunk.data(), chunk.size() / 2 * 2);
    }
    size_t loudest = 0;
    for (size_t i = 0; i < sound.size(); ++i)
        if (std::abs(sound[i]) > std::abs(sound[loudest])) loudest = i;
    EXPECT_NEAR(static_cast<double>(loudest / 2) / 44100.0, 0.5, 0.002);
}

// Five scenes at once, each on a row of its own, placed 2.5 s before the
// timeline starts: at speed 100 the first frame shows 2.5 s, at speed 50
// 1.25 s; a scene of 2 s shows 0.5 s looping and its last millisecond
// without; "Current Time" set to 300 shows 0.3 s in the first frame only.
TEST(SceneFrames, EachFrameShowsTheSceneTimeOfItsSpeedLoopAndJump) {
    struct Row {
        float length;
        const char* speed;
        bool loop;
        int jump;
        double firstFrame, secondFrame;
    };
    const Row rows[] = {
        {4.0f, "100", false, -1, 2.5, 2.516},  {4.0f, "50", false, -1, 1.25, 1.258},
        {2.0f, "100", true, -1, 0.5, 0.516},   {2.0f, "100", false, -1, 1.999, 1.999},
        {4.0f, "100", false, 300, 0.3, 2.516},
    };
    std::string script = Command("setdemolength", {"30"}) + Command("ssc", {"5"});
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const std::string file = "row" + std::to_string(i) + ".vlk";
        files.emplace_back(file, Tools::Scene::WriteScene(Mover(row.length, 2.0f - static_cast<float>(i))));
        script += Command("createmodifier", {"Scene", "scene" + std::to_string(i)}) +
                  Command("setparam", {"FileName", file}) + Command("setparam", {"Playback Speed", row.speed}) +
                  Command("setparam", {"Loop Playback", row.loop ? "true" : "false"});
        if (row.jump >= 0) script += Command("setparam", {"Current Time", std::to_string(row.jump)});
        script += Command("nsi", {std::to_string(i), "Complex " + std::to_string(i), "-2500", "100000"});
    }
    plat::vfw::testing::AviContents avi;
    const std::vector<Picture> frames = ScriptFrames(script, files, avi);
    ASSERT_EQ(frames.size(), 2u);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const double y = 2.0 - static_cast<double>(i);
        ExpectMoverAt(frames[0], row.firstFrame, row.length, y, kOrange, "row " + std::to_string(i));
        ExpectMoverAt(frames[1], row.secondFrame, row.length, y, kOrange, "row " + std::to_string(i));
    }
}

// The scene modifier offers itself, the mesh instances, the cameras, the
// lights, the material manager and the scene, in this order and nothing
// beyond.
TEST_F(SceneCommands, TheSceneOffersItsPartsInOrder) {
    CSceneRecipe recipe = StillBox(false);
    recipe.meshes.push_back(recipe.meshes[0]);
    recipe.meshes[1].name = "Second";
    recipe.lights.push_back(recipe.lights[0]);
    recipe.lights[1].name = "Back";
    Scene("two.vlk", recipe);
    const std::vector<std::string> types = {
        "class vorlak::IAbstractRenderableModifier", "class vorlak::MeshInstance",
        "class vorlak::MeshInstance",                "class vorlak::Camera",
        "class vorlak::Light",                       "class vorlak::Light",
        "class CResourceManagerModifierData",        "class vorlak::Scene",
    };
    for (size_t slot = 0; slot <= types.size(); ++slot) {
        const Replies replies = m_player.Command("osi", {"scene", std::to_string(slot)});
        ASSERT_EQ(replies.size(), 1u);
        const std::string expected = slot < types.size() ? types[slot] + ";" : "<N/A>;";
        EXPECT_EQ(replies[0].text.substr(0, expected.size()), expected) << slot << ": " << replies[0].text;
    }
}

// A camera modifier on the scene's camera moves the view: offsets of 2
// along x for the camera and its target show the box 2 units further
// left; "Static" at (0, 2, -10) looking at (0, 2, 0) shows it 2 lower.
struct CameraCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    double x, y;
};

class CameraView : public SceneCommands, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraView, ACameraModifierMovesTheView) {
    const CameraCase& test = GetParam();
    const std::string scene = Scene("box.vlk", StillBox(false));
    const std::string camera = Create("Scene Part\\Camera", "camera");
    Connect("scene", scene, "camera", camera, 2);
    Set("camera", scene, test.values);
    ExpectProbes(Drawn({scene}), {{PixelX(test.x), PixelY(test.y), kOrange},
                                  {PixelX(-test.x), PixelY(-test.y), kBlack},
                                  {kWidth / 2, kHeight / 2, kBlack}});
}

INSTANTIATE_TEST_SUITE_P(
    SceneCommands, CameraView,
    ::testing::Values(CameraCase{"Offset", {{"X-Pos", "2"}, {"Target-XPos", "2"}}, -2.0, 0.0},
                      CameraCase{"Static",
                                 {{"Static", "true"}, {"X-Pos", "0"}, {"Y-Pos", "2"}, {"Z-Pos", "-10"}, {"Target-YPos", "2"}},
                                 0.0,
                                 -2.0}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

// A light modifier on the scene's light recolours it: the white box lit by
// a light made red shows red, where the white light shows it grey.
class LightColour : public SceneCommands, public ::testing::WithParamInterface<bool> {};

TEST_P(LightColour, ALightModifierRecoloursTheLight) {
    const bool red = GetParam();
    const std::string scene = Scene("lit.vlk", StillBox(true));
    if (red) {
        const std::string light = Create("Scene Part\\Light", "light");
        Connect("scene", scene, "light", light, 3);
        Set("light", scene, {{"Diffuse", std::to_string(kRed)}});
    }
    const uint32_t lit = Drawn({scene}).At(kWidth / 2, kHeight / 2);
    EXPECT_GT(lit >> 16 & 0xFF, 0x80u) << Hex(lit);
    if (red) {
        EXPECT_LT(lit >> 8 & 0xFF, 0x08u) << Hex(lit);
        EXPECT_LT(lit & 0xFF, 0x08u) << Hex(lit);
    } else {
        EXPECT_GT(lit & 0xFF, 0x80u) << Hex(lit);
    }
}

INSTANTIATE_TEST_SUITE_P(SceneCommands, LightColour, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Red" : "White"; });

// A file that is no scene fails the change with its text and the scene
// loaded before keeps drawing.
TEST_F(SceneCommands, AFailedLoadKeepsThePreviousSceneDrawing) {
    const std::string scene = Scene("box.vlk", StillBox(false));
    m_player.Folder().AddFile("bad.vlk", "no scene at all");
    ASSERT_EQ(m_player.Command("selectentity", {"scene", scene}), kOk);
    EXPECT_EQ(m_player.Command("setparam", {"FileName", "bad.vlk"}),
              (Replies{{1, "FAILED: [ScenePlugin]: Loading scene 'bad.vlk' failed."}}));
    ExpectProbes(Drawn({scene}), {{kWidth / 2, kHeight / 2, kOrange}, {20, 20, kBlack}});
}

// "expsc" writes the scene as a scene file that loads again: plain, the
// file of the scene loaded from it is the same to the byte; compressed, the
// scene loaded from it shows its boxes where the keys place them.
TEST_F(SceneCommands, AnExportedSceneLoadsAgainAsItWas) {
    // A box keyed from (-2, 1) to (2, 1) over 4 s, and the still box.
    CSceneRecipe recipe = Mover(4.0f, 1.0f);
    recipe.meshes[0].keys[0].position = {-2.0f, 1.0f, 0.0f};
    recipe.meshes[0].keys[1].position = {2.0f, 1.0f, 0.0f};
    recipe.meshes.push_back(StillBox(false).meshes[0]);
    recipe.materials.push_back(StillBox(false).materials[0]);
    recipe.lights = StillBox(false).lights;
    const std::string scene = Scene("mover.vlk", recipe);
    for (const auto& [file, flag] : {std::pair{"plain.vlk", "false"}, std::pair{"packed.vlk", "True"}})
        EXPECT_EQ(m_player.Command("expsc", {"scene", scene, file, flag}), kOk) << file;
    const std::string plain = m_player.Folder().ReadFile("plain.vlk");
    const std::string packed = m_player.Folder().ReadFile("packed.vlk");
    // The int32 21, the magic and the version byte.
    EXPECT_EQ(plain.substr(0, 26), std::string("\x15\0\0\0VORLAK_MODEL_EXPORTER\x23", 26));
    EXPECT_EQ(packed.substr(0, 26), plain.substr(0, 26));
    EXPECT_LT(packed.size(), plain.size());

    Set("scene", scene, {{"FileName", "plain.vlk"}});
    EXPECT_EQ(m_player.Command("expsc", {"scene", scene, "again.vlk", "false"}), kOk);
    EXPECT_EQ(m_player.Folder().ReadFile("again.vlk"), plain);

    // The compressed copy alone, held at its start.
    const std::string copy = Create("Scene", "copy");
    Set("copy", copy, {{"FileName", "packed.vlk"}, {"Playback Speed", "0"}});
    ExpectProbes(Drawn({copy}), {{PixelX(-2.0), PixelY(1.0), kOrange},
                                 {PixelX(2.0), PixelY(1.0), kBlack},
                                 {kWidth / 2, PixelY(0.0), kOrange},
                                 {kWidth / 2, PixelY(-1.0), kBlack}});
}

// A file name that would leave the player's folder or name a drive is
// refused and nothing is written; one of plain parts makes its folders.
TEST_F(SceneCommands, AnExportStaysInsideThePlayersFolder) {
    const std::string scene = Scene("box.vlk", StillBox(false));
    for (const std::string name : {"../gropfel-expsc-escape.vlk", "/tmp/gropfel-expsc-escape.vlk",
                                   "sub/../../gropfel-expsc-escape.vlk", "..\\gropfel-expsc-escape.vlk",
                                   "C:\\gropfel-expsc-escape.vlk", "", "sub//x.vlk", "./x.vlk"}) {
        EXPECT_EQ(m_player.Command("expsc", {"scene", scene, name, "True"}),
                  (Replies{{1, "Error exporting scene: the file name '" + name + "' leaves the player's folder."}}))
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(m_player.Folder() / "../gropfel-expsc-escape.vlk"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/gropfel-expsc-escape.vlk"));
    EXPECT_EQ(m_player.Command("expsc", {"scene", scene, "sub\\dir/box.vlk", "True"}), kOk);
    EXPECT_NE(m_player.Folder().ReadFile("sub/dir/box.vlk"), "");

    const std::string empty = Create("Scene", "empty");
    EXPECT_EQ(m_player.Command("expsc", {"empty", empty, "empty.vlk", "True"}),
              (Replies{{1, "Error exporting scene: the scene modifier has no scene loaded."}}));
    EXPECT_FALSE(std::filesystem::exists(m_player.Folder() / "empty.vlk"));
}

// The material files of our effect corpus (platform/d3dx9/tests/effects),
// the techniques each lists, and the values that let it show on a lit box:
// the technique, a white picture for a texture read from a file.
struct EffectMaterialCase {
    const char* file;
    const char* techniques;
    std::vector<std::pair<std::string, std::string>> values;
};

const EffectMaterialCase kEffectMaterials[] = {
    {"BasicLit.fx", "OneLightTextured,TwoLightsTextured,OneLightPlain", {{"techniques", "OneLightPlain"}}},
    {"Checker.fx", "Once,OneAndAHalf", {}},
    {"CubeReflect.fx", "Reflect,Refract", {}},
    {"FixedFunction.fx", "Modulated,VertexColour", {{"BaseTexture", "white.png"}}},
    {"NoiseClouds.fx", "Clouds", {}},
    {"NormalMapped.fx", "Bump,ShowNormals", {}},
    {"Phong.fx", "Phong,Blinn", {{"DiffuseTexture", "white.png"}}},
    {"ProceduralSky.fx", "Mirror,Horizon", {}},
    {"ShaderArrays.fx", "Scene_ps_3_0,Scene_ps_2_0,Scene_ps_1_4,Scene_ps_1_1", {}},
    {"ToolMaterial.fx", "Main", {{"UseTexture", "false"}}},
    {"Toon.fx", "Cel,OnPaper", {}},
    {"VertexColours.fx", "WithExtra,Plain", {}},
    {"VolumeMarble.fx", "Marble", {}},
};

std::string Corpus(const std::string& name) {
    std::ifstream file(std::string(GROPFEL_EFFECT_CORPUS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The place i of a grid of four columns 2 apart and four rows 1.2 apart,
// which the picture shows whole.
std::pair<double, double> GridPlace(size_t i) {
    return {static_cast<double>(i % 4) * 2.0 - 3.0, 1.8 - static_cast<double>(i / 4) * 1.2};
}

// Boxes in the grid, lit by one white light in front: one box for each
// entry of the placing, at the grid's place the entry names, wearing the
// material of that place; the materials' records are written in the
// placing's order.
CSceneRecipe Boxes(const std::vector<CMaterialRecipe>& materials, const std::vector<size_t>& placing) {
    CSceneRecipe recipe = StillBox(false);
    recipe.materials.clear();
    recipe.meshes.resize(placing.size());
    for (size_t k = 0; k < placing.size(); ++k) {
        const size_t i = placing[k];
        recipe.materials.push_back(materials[i]);
        recipe.meshes[k].name = "Box" + std::to_string(i);
        recipe.meshes[k].materials = {materials[i].name};
        recipe.meshes[k].keys.resize(1);
        const auto [x, y] = GridPlace(i);
        recipe.meshes[k].keys[0].position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    }
    return recipe;
}

// The centre of the box at place i of Boxes.
Probe BoxCentre(size_t i) {
    const auto [x, y] = GridPlace(i);
    return {PixelX(x), PixelY(y), 0};
}

class EffectMaterials : public SceneCommands {
public:
    void SetUp() override {
        SceneCommands::SetUp();
        for (const char* header : {"Matrices.fxh", "Lighting.fxh"}) m_player.Folder().AddFile(header, Corpus(header));
        Texture("white.png", Tools::Texture::Quarters(4, 4, kWhite, kWhite, kWhite, kWhite));
    }
    // Makes the scene of the boxes of the corpus's materials at the places
    // of the placing and edits each material through an FX-material modifier
    // of its own, reached through the material manager (whose outputs follow
    // the materials' names, here the corpus's order): checks the techniques
    // the modifier lists and sets the case's values. The scene's complex.
    std::string EditedScene(const std::vector<size_t>& placing) {
        std::vector<CMaterialRecipe> materials(std::size(kEffectMaterials));
        for (size_t i = 0; i < materials.size(); ++i) {
            m_player.Folder().AddFile(kEffectMaterials[i].file, Corpus(kEffectMaterials[i].file));
            materials[i].name = "M" + std::string(1, static_cast<char>('a' + i));
            materials[i].effect = true;
            materials[i].effectFile = kEffectMaterials[i].file;
        }
        const CSceneRecipe recipe = Boxes(materials, placing);
        const std::string scene = Scene("boxes.vlk", recipe);
        const std::string manager = Create("Misc\\Material Manager", "manager");
        // The scene offers itself, its mesh instances, its cameras and
        // lights, then the material manager.
        Connect("scene", scene, "manager", manager,
                static_cast<int>(1 + recipe.meshes.size() + recipe.cameras.size() + recipe.lights.size()));
        for (size_t k = 0; k < placing.size(); ++k) {
            const EffectMaterialCase& c = kEffectMaterials[placing[k]];
            const std::string name = "fx" + std::to_string(placing[k]);
            const std::string fx = Create("Scene Part\\FX Material", name);
            // A connected consumer joins its producer's complex; the
            // manager offers the materials by name.
            const auto byName = std::count_if(placing.begin(), placing.end(), [&](size_t i) { return i < placing[k]; });
            Connect("manager", scene, name, fx, static_cast<int>(byName));
            Set(name, scene, {});
            EXPECT_EQ(m_player.Command("gvs", {"techniques"}), (Replies{{1, c.techniques}})) << c.file;
            Set(name, scene, c.values);
        }
        return scene;
    }
};

// Each material of the corpus loads on a scene's box, lists its techniques
// through the FX-material modifier, draws, and shows where the box is: the
// box is neither the background nor the colour of the plain glowing box,
// and away from it the background stays.
class EffectMaterialFrame : public EffectMaterials, public ::testing::WithParamInterface<size_t> {};

TEST_P(EffectMaterialFrame, TheMaterialDrawsItsBox) {
    const size_t i = GetParam();
    const Picture drawn = Drawn({EditedScene({i})});
    ASSERT_EQ(drawn.rows.size(), size_t{(kWidth * 3 + 3) & ~3} * kHeight);
    const Probe centre = BoxCentre(i);
    const uint32_t box = drawn.At(centre.x, centre.y);
    EXPECT_FALSE(Near(box, kBlack, 4)) << Hex(box);
    EXPECT_FALSE(Near(box, kOrange, 4)) << Hex(box);
    ExpectProbes(drawn, {{(centre.x + kWidth / 2) % kWidth, centre.y, kBlack},
                         {centre.x, (centre.y + kHeight / 2) % kHeight, kBlack}});
    EXPECT_EQ(m_player.Folder().ReadFile("Error.log").find("renderqueue"), std::string::npos)
        << m_player.Folder().ReadFile("Error.log");
}

INSTANTIATE_TEST_SUITE_P(SceneCommands, EffectMaterialFrame, ::testing::Range(size_t{0}, std::size(kEffectMaterials)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             const std::string file = kEffectMaterials[info.param].file;
                             return file.substr(0, file.find('.'));
                         });

// All the materials in one scene draw each box as the material draws it
// alone, whichever order the scene's file lists them in: what one effect
// material's passes set is not left to the next. The test's player draws
// the scene in the corpus's order, then each material is drawn alone once,
// by a player of its own, and the scene in the reverse order by another.
TEST_F(EffectMaterials, EachMaterialDrawsAmongTheOthersAsItDoesAlone) {
    // A player of its own, driven as a test's fixture is.
    struct Fresh : EffectMaterials {
        void TestBody() override {}
    };
    std::vector<size_t> placing(std::size(kEffectMaterials));
    for (size_t i = 0; i < placing.size(); ++i) placing[i] = i;
    const Picture inOrder = Drawn({EditedScene(placing)});
    std::vector<Probe> alone;
    for (size_t i = 0; i < placing.size(); ++i) {
        Fresh player;
        player.SetUp();
        const Probe centre = BoxCentre(i);
        alone.push_back({centre.x, centre.y, player.Drawn({player.EditedScene({i})}).At(centre.x, centre.y)});
    }
    ExpectProbes(inOrder, alone);

    SCOPED_TRACE("in the reverse order");
    std::reverse(placing.begin(), placing.end());
    Fresh reversed;
    reversed.SetUp();
    ExpectProbes(reversed.Drawn({reversed.EditedScene(placing)}), alone);
}

// A box glowing orange that moves along x from -3 at 0 s to 3 at 1.5 s,
// whose material draws its trail copies in the transparent pass, lit as
// it glows, with the alpha of the copy times a white picture's.
CSceneRecipe Trailing() {
    CSceneRecipe recipe = Mover(1.5f);
    recipe.meshes[0].keys[0].position = {-3.0f, 0.0f, 0.0f};
    recipe.meshes[0].keys[1].position = {3.0f, 0.0f, 0.0f};
    recipe.materials[0].morePasses = {{6, "alphamap_notex.vsh", "white.png"}};
    recipe.lights = StillBox(false).lights;
    return recipe;
}

// The scene of Trailing, which the first frame drawn shows at 1.5 s (it
// jumps there, and stands still); the scene's complex.
class MotionBlurFrames : public SceneCommands {
public:
    std::string HeldScene() {
        Texture("white.png", Tools::Texture::Quarters(4, 4, kWhite, kWhite, kWhite, kWhite));
        const std::string scene = Scene("trail.vlk", Trailing());
        Set("scene", scene, {{"Playback Speed", "0"}, {"Current Time", "1500"}});
        return scene;
    }
    // The first frame that shows the complexes: the player draws frames of
    // its own as well, and those before the complexes were placed on the
    // timeline are empty.
    Picture First(const std::vector<std::string>& complexes) {
        for (Picture& picture : DrawnFrames(complexes))
            if (std::any_of(picture.rows.begin(), picture.rows.end(), [](uint8_t byte) { return byte != 0; }))
                return picture;
        return {};
    }
    // A motion blur of three copies 0.5 s apart on the scene's box.
    void Blur(const std::string& scene) {
        const std::string blur = Create("Effects\\Per-Mesh-Motionblur", "blur");
        Connect("scene", scene, "blur", blur, 1);
        Set("blur", scene, {{"Spacing", "0.5"}, {"# Frames", "3"}, {"Trail-Alpha", "0.3"}});
    }
};

// Three copies 0.5 s apart behind the box at 1.5 s lie where the box was at
// 0, 0.5 and 1 s (x -3, -1 and 1), the newest at alpha 0.3 and each older
// one 0.1 fainter, blended over the black background: orange times the
// alpha. Between the copies, above and below the path and where the box
// never was, the background stays.
TEST_F(MotionBlurFrames, CopiesFadeBehindTheMovingBox) {
    const std::string scene = HeldScene();
    Blur(scene);
    const auto faded = [](double alpha) {
        const auto channel = [alpha](uint32_t c) { return static_cast<uint32_t>(std::lround(c * alpha)); };
        return 0xFF000000 | channel(0xFF) << 16 | channel(0x80) << 8;
    };
    const Picture drawn = First({scene});
    std::vector<Probe> probes = {{PixelX(3.0), PixelY(0.0), kOrange}};
    for (const auto& [x, alpha] : {std::pair{-3.0, 0.1}, std::pair{-1.0, 0.2}, std::pair{1.0, 0.3}}) {
        probes.push_back({PixelX(x), PixelY(0.0), faded(alpha)});
        probes.push_back({PixelX(x), PixelY(1.2), kBlack});
        probes.push_back({PixelX(x), PixelY(-1.2), kBlack});
    }
    for (const double between : {-2.0, 0.0, 2.0}) probes.push_back({PixelX(between), PixelY(0.0), kBlack});
    ExpectProbes(drawn, probes);
}

// A motion blur disconnected from the box, or deleted, leaves no post
// effect on the scene: the frame is the scene's without it, to the byte.
class MotionBlurGone : public MotionBlurFrames, public ::testing::WithParamInterface<bool> {};

TEST_P(MotionBlurGone, TheSceneDrawsAsWithoutIt) {
    const std::string scene = HeldScene();
    Blur(scene);
    if (GetParam()) {
        // The complex of a deleted entity is named "__unused__" until the
        // editor names it.
        EXPECT_EQ(m_player.Command("delen", {"blur", scene}), kOk);
        EXPECT_EQ(m_player.Command("renamecplx", {"scene", scene}), kOk);
    } else
        EXPECT_EQ(m_player.Command("delcon", {"scene", "blur", scene}).back().text.substr(0, 2), "OK");
    const Picture drawn = First({scene});
    // The scene without the blur, drawn by a player of its own once the
    // test's player has ended: a player records frames as fast as it draws
    // them while it waits for commands.
    struct Plain : MotionBlurFrames {
        void TestBody() override {}
    } plain;
    plain.SetUp();
    const Picture without = plain.First({plain.HeldScene()});
    ASSERT_EQ(drawn.rows.size(), without.rows.size());
    EXPECT_TRUE(drawn.rows == without.rows);
    // The box itself is drawn, and the copies are gone.
    ExpectProbes(drawn, {{PixelX(3.0), PixelY(0.0), kOrange}, {PixelX(1.0), PixelY(0.0), kBlack}});
}

INSTANTIATE_TEST_SUITE_P(SceneCommands, MotionBlurGone, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Deleted" : "Disconnected"; });

// A mesh wobbler on the scene's mesh instance pushes each vertex of a ball
// of radius 1 along its normal by A cos(x X + P): with A 0.5, X π/2 and P
// −π/2 the right side swells by 0.5 and the left one shrinks by 0.5. The
// recorded frame shows the ball's edges in the middle row where the vertices
// so moved project, not where the ball's own vertices do, whether the ball
// is static or animated by vertex samples (which keep it its size here).
class WobbledBall : public SceneCommands, public ::testing::WithParamInterface<bool> {};

TEST_P(WobbledBall, AWobblerOnASceneMeshMovesItsSilhouette) {
    const Tools::Scene::CShapeRecipe ball = {Tools::Scene::EShape::Sphere, {1.0f, 1.0f, 1.0f}, 48, 24};
    CSceneRecipe recipe = StillBox(false);
    recipe.meshes[0].shape = ball;
    if (GetParam()) recipe.meshes[0].breathing = {{0.0f, 1.0f}, {5.0f, 1.0f}};
    const std::string scene = Scene("ball.vlk", recipe);
    const std::string wobbler = Create("Effects\\Mesh-Wobbel", "wobbler");
    Connect("scene", scene, "wobbler", wobbler, 1);
    const float amplitude = 0.5f, xInfluence = 1.5707964f, phase = -1.5707964f;
    Set("wobbler", scene, {{"Amplitude", "0.5"}, {"X Influence", "1.5707964"}, {"Phase", "-1.5707964"}});

    // The middle row shows the ball's cross-section in the plane y = 0: the
    // moved equator, from its leftmost to its rightmost pixel.
    double left = kWidth, right = 0;
    const Tools::Scene::CShape shape = Tools::Scene::MakeShape(ball);
    for (size_t i = 0; i < shape.positions.size(); ++i) {
        const CVec3& p = shape.positions[i];
        const CVec3& n = shape.normals[i];
        const float g = std::cos(p[0] * xInfluence + phase) * amplitude;
        const CVec3 moved = {p[0] + n[0] * g, p[1] + n[1] * g, p[2] + n[2] * g};
        if (std::abs(moved[1]) > 1e-4f) continue;
        const double x = kWidth / 2.0 * (1.0 + moved[0] * kFocal / (moved[2] + 10.0));
        left = std::min(left, x);
        right = std::max(right, x);
    }
    // Before the wobble the edges were 38 pixels from the middle.
    ASSERT_GT(right, PixelX(1.0, 10.0) + 12);
    ASSERT_LT(left, PixelX(-1.0, 10.0) + 25);
    const int row = kHeight / 2;
    ExpectProbes(Drawn({scene}), {{static_cast<int>(right) - 3, row, kOrange},
                                  {static_cast<int>(right) + 4, row, kBlack},
                                  {static_cast<int>(left) + 4, row, kOrange},
                                  {static_cast<int>(left) - 3, row, kBlack},
                                  {kWidth / 2, row, kOrange}});
}

INSTANTIATE_TEST_SUITE_P(SceneCommands, WobbledBall, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sampled" : "Static"; });

// A ribbon file's path along y = 1 from x -3 to 3, run through in 30 ms,
// drawn as a square tube of half-width 1 glowing white, put into the scene
// through the scene's output: the scene draws it through its camera above
// the box (moved down to y = -1.5), from one end of the path to the other.
// Disconnected or deleted, it has left the scene: the frame shows the box
// alone.
enum class ERibbonEnd { Connected, Disconnected, Deleted };

std::string RibbonEndName(ERibbonEnd end) {
    const char* const names[] = {"Connected", "Disconnected", "Deleted"};
    return names[static_cast<int>(end)];
}

class RibbonInAScene : public SceneCommands, public ::testing::WithParamInterface<ERibbonEnd> {};

TEST_P(RibbonInAScene, TheSceneDrawsTheRibbonAlongItsPathUntilItIsTakenOut) {
    CSceneRecipe box = StillBox(false);
    box.meshes[0].keys.resize(1);
    box.meshes[0].keys[0].position = {0.0f, -1.5f, 0.0f};
    const std::string scene = Scene("box.vlk", box);
    CSceneRecipe trail;
    trail.materials = {Glowing("Trail", kWhite)};
    trail.cameras.clear();
    trail.ribbons.resize(1);
    trail.ribbons[0].material = "Trail";
    trail.ribbons[0].points = {
        {0.0f, {-3.0f, 1.0f, 0.0f}}, {0.01f, {-1.0f, 1.0f, 0.0f}}, {0.02f, {1.0f, 1.0f, 0.0f}}, {0.03f, {3.0f, 1.0f, 0.0f}}};
    m_player.Folder().AddFile("trail.rbp", Tools::Scene::WriteRibbons(trail));
    const std::string ribbon = Create("Effects\\Ribbon", "ribbon");
    Set("ribbon", ribbon, {{"Filename", "trail.rbp"}, {"Ribbon Shape", "Quad"}});
    // Outputs: the modifier, the box, the camera, the light, the material
    // manager, the scene.
    Connect("scene", scene, "ribbon", ribbon, 5, 0);
    // The ribbon split off goes to a complex of its own; the complex of a
    // deleted entity is named unused, as the editor names it.
    std::string complex = scene;
    if (GetParam() == ERibbonEnd::Disconnected) {
        const Replies replies = m_player.Command("delcon", {"scene", "ribbon", scene});
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].text.rfind("OK;", 0), 0u) << replies[0].text;
    } else if (GetParam() == ERibbonEnd::Deleted) {
        EXPECT_EQ(m_player.Command("delen", {"ribbon", scene}), kOk);
        complex = "__unused__";
    }

    const uint32_t trailColour = GetParam() == ERibbonEnd::Connected ? kWhite : kBlack;
    // The tube's front side lies 9 in front of the camera.
    const int row = PixelY(1.0, 9.0);
    ExpectProbes(Drawn({complex}), {{PixelX(-2.5, 9.0), row, trailColour},
                                    {PixelX(0.0, 9.0), row, trailColour},
                                    {PixelX(2.5, 9.0), row, trailColour},
                                    {kWidth / 2, PixelY(1.9, 9.0), trailColour},
                                    {PixelX(-3.8, 9.0), row, kBlack},
                                    {PixelX(3.8, 9.0), row, kBlack},
                                    {kWidth / 2, PixelY(2.3, 9.0), kBlack},
                                    {kWidth / 2, PixelY(-0.3, 9.0), kBlack},
                                    {kWidth / 2, PixelY(-1.5), kOrange}});
}

INSTANTIATE_TEST_SUITE_P(SceneCommands, RibbonInAScene,
                         ::testing::Values(ERibbonEnd::Connected, ERibbonEnd::Disconnected, ERibbonEnd::Deleted),
                         [](const ::testing::TestParamInfo<ERibbonEnd>& info) { return RibbonEndName(info.param); });

}  // namespace
