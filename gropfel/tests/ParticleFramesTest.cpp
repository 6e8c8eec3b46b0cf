#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RecordedFramesTestSupport.h"

// The particle-system modifiers made, set and connected over the protocol:
// every kind into the particle-system manager, the force and the 3D
// billboard beside them, and the frame the manager draws through its own
// camera.

namespace {

using ParticleFrames = RecordedFrames;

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

}  // namespace
