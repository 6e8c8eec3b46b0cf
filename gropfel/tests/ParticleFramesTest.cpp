#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "SceneFramesTestSupport.h"
#include "scene/SceneWriter.h"

// The particle-system modifiers made, set and connected over the protocol:
// every kind into the particle-system manager, the force and the 3D
// billboard beside them, and the frame the manager draws through its own
// camera; a system in a scene, below one of its mesh instances, and the
// frame the scene draws of it through the scene's camera.

namespace {

using ParticleFrames = SceneCommands;

// Every kind connects into the manager's inputs, one input each; the splash
// emits on its own in the manager, all its splashes at the origin, which
// the manager's camera at (0, 3, -20) sees in the middle of the picture:
// white splashes there over the black, black in the corners. (The other
// kinds draw only through the camera of a scene they are in.)
TEST_F(ParticleFrames, EveryKindConnectsIntoTheManagerWhichDrawsThroughItsCamera) {
    std::string manager = Create("PSys\\Particle System Manager", "manager");
    const char* const kinds[] = {"PSys\\Particle System (Splash)", "PSys\\Particle System (Basic)",
                                 "PSys\\Particle System (Rain)", "PSys\\Particle System (Sparks)",
                                 "PSys\\Particle System (Smoke)"};
    const std::string splash = Create(kinds[0], "splash");
    Set("splash", splash, {{"Emission Radius", "0"}, {"Particles size", "2"}, {"Ending splash size", "1"}});
    for (int input = 0; input < 5; ++input) {
        const std::string name = "system" + std::to_string(input);
        const std::string complex = input == 0 ? splash : Create(kinds[input], name);
        EXPECT_EQ(m_player.Command("conmods", {input == 0 ? "splash" : name, complex, "0", "manager", manager,
                                               std::to_string(input)}),
                  kOk)
            << kinds[input];
        manager = complex;
    }
    const std::string force = Create("PSys\\Force", "wind");
    Set("wind", force, {{"Type", "Gravity"}, {"Y-Pos", "-1"}, {"Strength (radius)", "2"}});
    const std::string billboard = Create("Scene Part\\Billboard", "board");
    Set("board", billboard, {{"X-Pos", "1"}, {"Enable Alphablending", "true"}});

    const Picture picture = Drawn({manager});
    ASSERT_EQ(picture.rows.size(), size_t{(kWidth * 3 + 3) & ~3} * kHeight);
    // The splashes lie flat in the plane y = 0, a few rows above and below
    // the middle, up to 38 pixels to either side.
    for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, {kWidth / 2, kHeight / 2 - 3},
                               {kWidth / 2, kHeight / 2 + 3}, {kWidth / 2 - 25, kHeight / 2}}) {
        const uint32_t pixel = picture.At(x, y);
        for (int shift : {0, 8, 16}) EXPECT_GT(static_cast<int>(pixel >> shift & 0xFF), 200) << x << "," << y << ": " << Hex(pixel);
    }
    ExpectProbes(picture, {{5, 5, kBlack}, {kWidth - 5, kHeight - 5, kBlack}, {kWidth / 2, 20, kBlack}, {kWidth / 2 - 60, kHeight / 2, kBlack}});
}

// A 3D billboard put into a scene that draws into a render texture is drawn
// into that texture with the rest of the scene: the picture shows the
// texture squeezed into its left half, the green billboard beside the
// orange box, and nothing of either where the scene would lie on the back
// buffer.
TEST_F(ParticleFrames, ABillboardInASceneDrawsIntoTheScenesRenderTexture) {
    Texture("green.png", Tools::Texture::Solid(8, 8, kGreen));
    const std::string scene = Scene("box.vlk", StillBox(false));
    const std::string board = Create("Scene Part\\Billboard", "board");
    Set("board", board, {{"Filename", "green.png"}, {"X-Pos", "2.5"}});
    // Outputs: the modifier, the box, the camera, the light, the material
    // manager, the scene.
    Connect("scene", scene, "board", board, 5, 0);
    const std::string target = Create("RenderTexture", "target");
    const std::string shown = Create("Overlay", "shown");
    Set("target", target, {{"Width", std::to_string(kWidth)}, {"Height", std::to_string(kHeight)}, {"Z-Buffer", "true"}});
    Set("shown", shown, {{"X-Scale", "0.5"}, {"X-Scale Center", "1"}});
    Connect("scene", scene, "target", target);
    Connect("scene", scene, "shown", shown);
    const int boardX = PixelX(2.5, 10.0), boxX = PixelX(0.0), y = PixelY(0.0);
    ExpectProbes(Drawn({scene}), {{boardX / 2, y, kGreen},
                                  {boxX / 2, y, kOrange},
                                  {boardX, y, kBlack},
                                  {boxX + kWidth / 2, y, kBlack},
                                  {kWidth - 10, 10, kBlack}});
}

// "Number Of Particles" beyond the bound reads back as the bound, with one
// error line; a system connected to two of the manager's inputs leaves both
// when the connection is deleted.
TEST_F(ParticleFrames, TheEditorReadsTheCapacityTakenAndTheConnectionsGo) {
    const std::string sparks = Create("PSys\\Particle System (Sparks)", "sparks");
    Set("sparks", sparks, {{"Number Of Particles", "4294967295"}});
    EXPECT_EQ(GetParam(m_player, "Number Of Particles"), "1048576");
    Set("sparks", sparks, {{"Number Of Particles", "0"}});
    EXPECT_EQ(GetParam(m_player, "Number Of Particles"), "1");

    const std::string manager = Create("PSys\\Particle System Manager", "manager");
    EXPECT_EQ(m_player.Command("conmods", {"sparks", sparks, "0", "manager", manager, "0"}), kOk);
    EXPECT_EQ(m_player.Command("conmods", {"sparks", sparks, "0", "manager", sparks, "7"}), kOk);
    // Connected within one complex, the complex is named unused, as the
    // editor names it.
    EXPECT_EQ(m_player.Command("delcon", {"sparks", "manager", "__unused__"}), kOk);
    EXPECT_EQ(m_player.Command("delen", {"sparks", "__unused__"}), kOk);
    EXPECT_EQ(m_player.Quit(), 0);
    const std::string errors = m_player.Folder().ReadFile("Error.log");
    EXPECT_NE(errors.find("A capacity of 4294967295 particles is outside 1 to 1048576; 1048576 is used."),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("Particlesystem to remove"), std::string::npos) << errors;
}

// A basic system whose particles neither spread nor move, all at "Position
// x" 2, put into the scene through the scene's output: the scene draws them
// through its camera at (2, 0, 0), white over the black. Below the scene's
// box as well, turned a quarter about z and moved to (-3, -1, 0), the spawn
// point turns with the box but does not move with it (the system takes only
// its parent's rotation and scale): the particles stand at (2, 0, 0) times
// the box's matrix without its translation, where the box's key puts them.
struct ParticleCase {
    const char* name;
    bool parent;
};

class ParticlesInAScene : public ParticleFrames, public ::testing::WithParamInterface<ParticleCase> {};

TEST_P(ParticlesInAScene, TheSceneDrawsItsSystemWhereTheSpawnPointTurnedByItsParentLies) {
    Tools::Scene::CSceneRecipe recipe = StillBox(false);
    Tools::Scene::CKey key;
    key.position = {-3.0f, -1.0f, 0.0f};
    key.axis = {0.0f, 0.0f, 1.0f};
    key.angle = 1.5707964f;
    recipe.meshes[0].keys = {key};
    const std::string scene = Scene("box.vlk", recipe);
    const std::string system = Create("PSys\\Particle System (Basic)", "system");
    // Outputs: the modifier, the box, the camera, the light, the material
    // manager, the scene.
    Connect("scene", scene, "system", system, 5, 0);
    // Connected within one complex, the complex is named unused, as the
    // editor names it.
    std::string complex = scene;
    if (GetParam().parent) {
        Connect("scene", scene, "system", scene, 1, 1);
        complex = "__unused__";
    }
    Set("system", complex, {{"Pos Rand x", "0"}, {"Position x", "2"}, {"Spawn Dir y", "0"}, {"Rand x", "0"},
                          {"Rand y", "0"}, {"Rand z", "0"}, {"Particles size", "0.5"}, {"Emission rate", "600"}});

    std::array<double, 3> at = {2.0, 0.0, 0.0};
    if (GetParam().parent) {
        const std::array<float, 16> m = Tools::Scene::KeyMatrix(key);
        for (int column = 0; column < 3; ++column) at[column] = 2.0 * m[column];
    }
    const int x = PixelX(at[0], 10.0 + at[2]), y = PixelY(at[1], 10.0 + at[2]);
    const Picture picture = Drawn({complex});
    ASSERT_EQ(picture.rows.size(), size_t{(kWidth * 3 + 3) & ~3} * kHeight);
    // The sprites are half a unit wide: 8 pixels at the distance 10 in the
    // 166 rows of the picture.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {3, 3}, {-3, -3}}) {
        const uint32_t pixel = picture.At(x + dx, y + dy);
        for (int shift : {0, 8, 16})
            EXPECT_GT(static_cast<int>(pixel >> shift & 0xFF), 200) << x + dx << "," << y + dy << ": " << Hex(pixel);
    }
    ExpectProbes(picture, {{x + 9, y, kBlack}, {x - 9, y, kBlack}, {x, y + 9, kBlack}, {kWidth - x, kHeight - y, kBlack},
                           {PixelX(-3.0), PixelY(-1.0), kOrange}});
}

INSTANTIATE_TEST_SUITE_P(ParticleFrames, ParticlesInAScene,
                         ::testing::Values(ParticleCase{"InTheScene", false}, ParticleCase{"BelowATurnedBox", true}),
                         [](const ::testing::TestParamInfo<ParticleCase>& info) { return std::string(info.param.name); });

}  // namespace

