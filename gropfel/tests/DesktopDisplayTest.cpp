#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "PlayerProcess.h"
#include "VirtualDisplay.h"
#include "texture/TextureWriter.h"

// The player on a desktop as a viewer starts it: a production packed into
// the program, started through the settings dialog or with -s, fullscreen
// at several resolutions and monitor aspect ratios on desktops of 4:3 and
// 16:9, or in a window, on a virtual X display with Debian's window
// manager and without one. What the viewer sees is read back from the X server: where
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

struct DesktopCase {
    const char* name;
    bool windowManager;
    // What the user does in the settings dialog; null: skipped by -s.
    const char* dialog;
    std::vector<std::string> arguments;
    bool fullscreen;
    Ending ending;
    // The desktop's size.
    int screenWidth;
    int screenHeight;
    // The size of the production's picture on the screen, 1.6 wide to 1
    // high, centred in the window.
    int pictureWidth;
    int pictureHeight;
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

// A rectangle in the player's window.
struct Area {
    int x, y, width, height;
};

// Whether a pixel belongs to the production's picture: its quarters are
// bright, the bars around it black, and where the picture is scaled the
// pixels of its edge are counted when they are at least half bright.
bool Bright(uint32_t colour) { return (colour & 0x808080) != 0; }

// The smallest rectangle holding every bright pixel of the window's
// pixels (rows from the top); empty when there is none.
Area BrightArea(const std::vector<uint32_t>& pixels, int width, int height) {
    int left = width, top = height, right = 0, bottom = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Bright(pixels[static_cast<size_t>(y) * width + x])) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    return right > left ? Area{left, top, right - left, bottom - top} : Area{0, 0, 0, 0};
}

// What the viewer would find wrong with the window's pixels: the
// production's picture is not of the case's size, or not 1.6 wide to 1
// high, or not centred, or not black around it, or its four quarters are
// not in their places (near the picture's corners and near its centre,
// where a picture cut off instead of scaled, or turned over, shows
// another). Within two pixels, as scaling rounds and filters. Empty when
// nothing is wrong.
std::string PictureFaults(const std::vector<uint32_t>& pixels, int width, int height, const DesktopCase& c) {
    if (pixels.size() != static_cast<size_t>(width) * height) return "the window cannot be read";
    const Area picture = BrightArea(pixels, width, height);
    std::ostringstream faults;
    faults << "picture of " << picture.width << " x " << picture.height << " at " << picture.x << ", " << picture.y
           << " in " << width << " x " << height << ":";
    const std::string title = faults.str();
    if (std::abs(picture.width - c.pictureWidth) > 2 || std::abs(picture.height - c.pictureHeight) > 2)
        faults << " not " << c.pictureWidth << " x " << c.pictureHeight << ";";
    if (std::abs(picture.width - 1.6 * picture.height) > 2) faults << " not 1.6 wide to 1 high;";
    const int right = width - picture.x - picture.width, bottom = height - picture.y - picture.height;
    if (std::abs(picture.x - right) > 2 || std::abs(picture.y - bottom) > 2) faults << " not centred;";
    // Beyond the picture's edge, whose pixels scaling blends with the bars.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x < picture.x - 1 || x > picture.x + picture.width || y < picture.y - 1 ||
                 y > picture.y + picture.height) &&
                !NearColour(pixels[static_cast<size_t>(y) * width + x], 0x000000)) {
                faults << " not black around it at " << x << ", " << y << ";";
                y = height;
                break;
            }
    const struct {
        double x, y;
        uint32_t colour;
    } probes[] = {{0.1, 0.1, 0xFF0000}, {0.45, 0.45, 0xFF0000}, {0.9, 0.1, 0x00FF00}, {0.55, 0.45, 0x00FF00},
                  {0.1, 0.9, 0x0000FF}, {0.45, 0.55, 0x0000FF}, {0.9, 0.9, 0xFFFFFF}, {0.55, 0.55, 0xFFFFFF}};
    for (const auto& probe : probes) {
        const int x = picture.x + static_cast<int>(probe.x * picture.width);
        const int y = picture.y + static_cast<int>(probe.y * picture.height);
        const uint32_t shown = pixels[static_cast<size_t>(y) * width + x];
        if (!NearColour(shown, probe.colour))
            faults << " " << Hex(shown) << " instead of " << Hex(probe.colour) << " at " << probe.x << ", " << probe.y
                   << ";";
    }
    return faults.str() == title ? std::string() : faults.str();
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

    // Fullscreen the player is a monitor of the chosen aspect ratio, as
    // large as the desktop holds it, and a window a monitor of square
    // pixels: the picture the production draws over the whole of its 1.6
    // viewport shows 1.6 wide to 1 high whatever the resolution, the
    // monitor's aspect ratio and the desktop's shape.
    std::string faults = "nothing read";
    Within(kPatience, [&] {
        faults = PictureFaults(display.WindowPixels(kPlayerWindow, 0, 0, place.width, place.height, 0), place.width,
                               place.height, c);
        return faults.empty();
    });
    EXPECT_EQ(faults, "");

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

// The dialog's "Start" takes its default: fullscreen, 1024 x 768, a
// monitor of 4:3. "Windowed" and a smaller resolution open a window; a
// resolution or an aspect ratio chosen in the dialog changes those. -s takes
// the same default, -w a window, -dim the resolution, -ratio the aspect.
const char kDialogDefault[] = "1";
const char kDialogWindowed[] = "1016;1004=640 x 480;1";
const char kDialogWideResolution[] = "1004=1280 x 800;1";
const char kDialogWideMonitor[] = "1014=16:9;1";
const std::vector<std::string> kSkip{"-s"};
const std::vector<std::string> kSkipWideResolution{"-s", "-dim", "1280", "720"};
const std::vector<std::string> kSkipWideMonitor{"-s", "-ratio", "16:9"};
const std::vector<std::string> kSkipWindowed{"-s", "-w", "-dim", "640", "480"};

// A 4:3 desktop holds a 4:3 monitor whole, 800 x 600, and on it the
// picture is 800 x 500; a 16:9 desktop of 1280 x 720 a 4:3 monitor of
// 960 x 720 between bars left and right, picture 960 x 600, and a 16:9
// monitor whole, picture 1152 x 720. A window of 640 x 480 shows the
// 4:3 back buffer as it is, picture 640 x 400.
INSTANTIATE_TEST_SUITE_P(
    Viewers, DesktopDisplay,
    ::testing::Values(
        DesktopCase{"FullscreenByTheDialogAtAWideResolution", false, kDialogWideResolution, {}, true,
                    Ending::kEscape, 800, 600, 800, 500},
        DesktopCase{"FullscreenByTheDialogWithAWindowManager", true, kDialogDefault, {}, true, Ending::kEscape,
                    800, 600, 800, 500},
        DesktopCase{"FullscreenSkippingTheDialogAt16To9OnAWideDesktop", false, nullptr, kSkipWideMonitor, true,
                    Ending::kEscape, 1280, 720, 1152, 720},
        DesktopCase{"FullscreenSkippingTheDialogAtAWideResolutionOnAWideDesktopWithAWindowManager", true, nullptr,
                    kSkipWideResolution, true, Ending::kEscape, 1280, 720, 960, 600},
        DesktopCase{"FullscreenOnAWideDesktopWindowClosed", true, nullptr, kSkip, true, Ending::kWindowClosed, 1280,
                    720, 960, 600},
        DesktopCase{"FullscreenToTheDemosEnd", false, nullptr, kSkip, true, Ending::kDemoEnd, 800, 600, 800, 500},
        DesktopCase{"WindowedByTheDialog", false, kDialogWindowed, {}, false, Ending::kEscape, 800, 600, 640, 400},
        DesktopCase{"WindowedByTheDialogWithAWindowManager", true, kDialogWindowed, {}, false, Ending::kEscape,
                    800, 600, 640, 400},
        DesktopCase{"WindowedSkippingTheDialog", false, nullptr, kSkipWindowed, false, Ending::kEscape, 800, 600, 640,
                    400},
        DesktopCase{"WindowedSkippingTheDialogWithAWindowManager", true, nullptr, kSkipWindowed, false,
                    Ending::kEscape, 800, 600, 640, 400},
        DesktopCase{"FullscreenOnAWideDesktop", false, nullptr, kSkip, true, Ending::kEscape, 1280, 720, 960, 600},
        DesktopCase{"FullscreenByTheDialogAt16To9OnAWideDesktopWithAWindowManager", true, kDialogWideMonitor, {}, true,
                    Ending::kWindowClosed, 1280, 720, 1152, 720}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

}  // namespace
