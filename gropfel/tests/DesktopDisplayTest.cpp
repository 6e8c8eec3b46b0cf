#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerProcess.h"
#include "VirtualDisplay.h"
#include "texture/TextureWriter.h"

// The player on a desktop as a viewer starts it: a production packed into
// the program, started through the settings dialog or with -s, fullscreen
// or in a window, on a virtual X display with Debian's window manager and
// without one. What the viewer sees is read back from the X server: where
// the window lies, the production's picture on the screen, the mouse
// pointer; and the player ends as the viewer ends it.

namespace {

using plat::os::testing::TemporaryDirectory;
using plat::ui::testing::NearColour;
using plat::ui::testing::VirtualDisplay;

const char kPlayerWindow[] = "Gropfel.W32 - Ferngrau";
// Every wait: a sanitizer build's player on a loaded machine is slow.
constexpr int kPatience = 60000;

enum class Ending { kEscape, kWindowClosed, kDemoEnd };

// A rectangle in the player's window.
struct Area {
    int x, y, width, height;
};

struct DesktopCase {
    const char* name;
    bool windowManager;
    // What the user does in the settings dialog; null: skipped by -s.
    const char* dialog;
    std::vector<std::string> arguments;
    bool fullscreen;
    Ending ending;
    // The desktop's size.
    int screenWidth = VirtualDisplay::kScreenWidth;
    int screenHeight = VirtualDisplay::kScreenHeight;
    // Where the window shows the back buffer, between black bars where it
    // is of another shape; null: the whole window.
    std::optional<Area> picture = std::nullopt;
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

// A production of one overlay showing four coloured quarters over the
// whole picture, the whole demo long, packed into the player as "demo".
std::string PackedProduction(const TemporaryDirectory& folder, int length) {
    const std::vector<uint8_t> png = Tools::Texture::EncodePng(
        Tools::Texture::Quarters(16, 16, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF));
    folder.AddFile("assets/quarters.png", std::string(png.begin(), png.end()));
    const std::string end = std::to_string(length);
    folder.AddFile("assets/script.txt", PlayerProcess::Framed("setdemolength", {end}) +
                                            PlayerProcess::Framed("createmodifier", {"Overlay", "picture"}) +
                                            PlayerProcess::Framed("renamecplx", {"picture", "Picture"}) +
                                            PlayerProcess::Framed("selectentity", {"picture", "Picture"}) +
                                            PlayerProcess::Framed("setparam", {"Filename", "quarters.png"}) +
                                            PlayerProcess::Framed("nsi", {"0", "Picture", "0", end}) +
                                            PlayerProcess::Framed("play"));
    const ProgramRun pack = RunProgram(DEMOPACK_PROGRAM, {PlayerProgram(), "assets", "demo"}, folder);
    EXPECT_EQ(pack.status, 0) << pack.errorOutput;
    return folder / "demo";
}

std::string Hex(long colour) {
    if (colour < 0) return "nothing";
    char text[24];
    std::snprintf(text, sizeof text, "%06lX", colour);
    return text;
}

class DesktopDisplay : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopDisplay, TheViewerSeesTheProductionAndEndsIt) {
    const DesktopCase& c = GetParam();
    const VirtualDisplay display(c.windowManager, c.screenWidth, c.screenHeight);
    ASSERT_TRUE(display.IsRunning()) << "Xvfb" << (c.windowManager ? " with openbox" : "") << " did not start";
    TemporaryDirectory folder;
    // Ended by the viewer, the production outlasts the test; ending by
    // itself, it leaves a few seconds to see its window.
    const std::string program = PackedProduction(folder, c.ending == Ending::kDemoEnd ? 5000 : 3600000);
    std::vector<std::pair<std::string, std::string>> environment = OnDesktop(display.Name());
    if (c.dialog != nullptr) environment.emplace_back("GROPFEL_SETTINGS_ACTIONS", c.dialog);
    const auto player = StartProgram(program, c.arguments, folder, environment);
    const auto output = [&] { return folder.ReadFile("stderr.txt") + folder.ReadFile("Error.log"); };

    // Fullscreen covers the screen; a window has the chosen size.
    const VirtualDisplay::Place expected =
        c.fullscreen ? VirtualDisplay::Place{true, 0, 0, c.screenWidth, c.screenHeight}
                     : VirtualDisplay::Place{true, 0, 0, 640, 480};
    VirtualDisplay::Place place{};
    const bool placed = Within(kPatience, [&] {
        place = display.WindowPlace(kPlayerWindow, 0);
        return place.viewable && place.width == expected.width && place.height == expected.height &&
               (!c.fullscreen || (place.x == expected.x && place.y == expected.y));
    });
    // Nothing else can be seen of a window that is not.
    ASSERT_TRUE(placed) << "viewable " << place.viewable << " at " << place.x << ", " << place.y << " size "
                        << place.width << " x " << place.height << "\n"
                        << output();

    if (c.ending == Ending::kDemoEnd) {
        EXPECT_EQ(player->Wait(kPatience), 0) << output();
        return;
    }

    // The back buffer fills its place in the window, its picture
    // letterboxed to 1.6 inside the monitor's 4:3: the quarters between
    // black bars at the top and the bottom, wherever the window's size
    // differs from the back buffer's. Each quarter is probed near the
    // picture's corner and near its centre, where a picture cut off instead
    // of scaled shows another. Beside a back buffer narrower than the
    // desktop the bars are black, where a stretched one shows the quarters.
    const Area picture = c.picture.value_or(Area{0, 0, place.width, place.height});
    struct Probe {
        double x, y;
        uint32_t colour;
    };
    std::vector<Probe> probes{{0.07, 0.14, 0xFF0000}, {0.45, 0.45, 0xFF0000}, {0.93, 0.14, 0x00FF00},
                              {0.55, 0.45, 0x00FF00}, {0.07, 0.86, 0x0000FF}, {0.45, 0.55, 0x0000FF},
                              {0.93, 0.86, 0xFFFFFF}, {0.55, 0.55, 0xFFFFFF}, {0.5, 0.03, 0x000000},
                              {0.5, 0.97, 0x000000}};
    if (picture.x > 0) {
        // Halfway into each bar, as parts of the picture's width.
        const double bar = static_cast<double>(picture.x) / picture.width;
        for (const double y : {0.14, 0.86}) {
            probes.push_back({-bar / 2, y, 0x000000});
            probes.push_back({1.0 + bar / 2, y, 0x000000});
        }
    }
    std::vector<long> shown(probes.size(), -1);
    const auto pixelAt = [&](double x, double y) {
        return display.WindowPixel(kPlayerWindow, picture.x + static_cast<int>(x * picture.width),
                                   picture.y + static_cast<int>(y * picture.height), 0);
    };
    Within(kPatience, [&] {
        bool all = true;
        for (size_t i = 0; i < probes.size(); ++i) {
            shown[i] = pixelAt(probes[i].x, probes[i].y);
            all = all && NearColour(shown[i], probes[i].colour);
        }
        return all;
    });
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_TRUE(NearColour(shown[i], probes[i].colour))
            << "at " << probes[i].x << ", " << probes[i].y << ": " << Hex(shown[i]) << " instead of "
            << Hex(probes[i].colour);

    // Over a fullscreen player the mouse pointer is hidden; over a window it
    // stays.
    EXPECT_TRUE(display.MovePointer(kPlayerWindow, place.width / 2, place.height / 2, 0));
    if (c.fullscreen)
        EXPECT_TRUE(Within(kPatience, [&] { return !display.PointerShown(); })) << "the pointer is shown";
    else
        EXPECT_FALSE(Within(3000, [&] { return !display.PointerShown(); })) << "the pointer is hidden";

    if (c.ending == Ending::kEscape)
        EXPECT_EQ(display.PressKey(kPlayerWindow, "Escape", 0), 1);
    else
        EXPECT_EQ(display.CloseWindows(kPlayerWindow, 0), 1);
    EXPECT_EQ(player->Wait(kPatience), 0) << output();
}

// The dialog's "Start" takes its default, fullscreen; "Windowed" and a
// smaller resolution open a window. -s takes the same default, -w a window.
const char kDialogDefault[] = "1";
const char kDialogWindowed[] = "1016;1004=640 x 480;1";
const std::vector<std::string> kSkip{"-s"};
const std::vector<std::string> kSkipWindowed{"-s", "-w", "-dim", "640", "480"};

INSTANTIATE_TEST_SUITE_P(
    Viewers, DesktopDisplay,
    ::testing::Values(
        DesktopCase{"FullscreenByTheDialog", false, kDialogDefault, {}, true, Ending::kEscape},
        DesktopCase{"FullscreenByTheDialogWithAWindowManager", true, kDialogDefault, {}, true, Ending::kEscape},
        DesktopCase{"FullscreenSkippingTheDialog", false, nullptr, kSkip, true, Ending::kEscape},
        DesktopCase{"FullscreenSkippingTheDialogWithAWindowManager", true, nullptr, kSkip, true, Ending::kEscape},
        DesktopCase{"FullscreenWindowClosed", true, nullptr, kSkip, true, Ending::kWindowClosed},
        DesktopCase{"FullscreenToTheDemosEnd", false, nullptr, kSkip, true, Ending::kDemoEnd},
        DesktopCase{"WindowedByTheDialog", false, kDialogWindowed, {}, false, Ending::kEscape},
        DesktopCase{"WindowedByTheDialogWithAWindowManager", true, kDialogWindowed, {}, false, Ending::kEscape},
        DesktopCase{"WindowedSkippingTheDialog", false, nullptr, kSkipWindowed, false, Ending::kEscape},
        DesktopCase{"WindowedSkippingTheDialogWithAWindowManager", true, nullptr, kSkipWindowed, false,
                    Ending::kEscape},
        // The starting 1024 x 768 on a 16:9 desktop of 1280 x 720 is shown
        // in its own 4:3, 960 x 720, between bars left and right.
        DesktopCase{"FullscreenOnAWideDesktop", false, nullptr, kSkip, true, Ending::kEscape, 1280, 720,
                    Area{160, 0, 960, 720}},
        DesktopCase{"FullscreenByTheDialogOnAWideDesktopWithAWindowManager", true, kDialogDefault, {}, true,
                    Ending::kWindowClosed, 1280, 720, Area{160, 0, 960, 720}}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

}  // namespace
