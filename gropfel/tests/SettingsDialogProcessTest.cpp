#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CommandTestSupport.h"
#include "VirtualDisplay.h"
#include "os/Resources.h"
#include "ui/EmbeddedResources.h"
#include "ui/Picture.h"
#include "ui/SettingsView.h"

// The player shows its settings dialog before its window opens: on a
// virtual X display a scripted user chooses in the real dialog and presses
// Start or Cancel, and the player acts on it.

namespace {

using plat::ui::testing::NearColour;

const char kPlayerWindowTitle[] = "Gropfel.W32 - Ferngrau";
const char kDialogWindow[] = "Demo settings";

std::vector<std::pair<std::string, std::string>> Desktop(const plat::ui::testing::VirtualDisplay& display,
                                                         const std::string& actions) {
    std::vector<std::pair<std::string, std::string>> environment = OnDesktop(display.Name());
    environment.emplace_back("GROPFEL_SETTINGS_ACTIONS", actions);
    return environment;
}

// Start with another resolution: the window has the chosen size, where the
// player's own choice would have been 1024 x 768.
TEST(SettingsDialogProcess, StartOpensTheWindowWithTheChosenSettings) {
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    const struct {
        const char* actions;
        int width, height;
    } cases[] = {
        {"1004=640 x 480;1", 640, 480},
        {"1004=800 x 600;1014=16:9;1", 800, 600},
        // Start without a change: the player's own choice.
        {"1", 1024, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        PlayerProcess player({}, Desktop(display, c.actions), true);
        ASSERT_TRUE(player.IsConnected());
        // Serving commands: the dialog has ended and the window is open.
        ASSERT_EQ(player.Command("push"), kOk) << player.Folder().ReadFile("stderr.txt");
        const auto size = display.WindowSize(kPlayerWindowTitle, 5000);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(player.Quit(), 0);
    }
}

// Cancel, by its button or by closing the dialog's window, ends the player
// before its window opens; with its own choice it would serve its editor.
TEST(SettingsDialogProcess, CancelEndsThePlayerBeforeItsWindowOpens) {
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Cancel button" : "window closed");
        PlayerProcess player({}, Desktop(display, byButton ? "1004=640 x 480;2" : ""), true);
        if (!byButton) {
            EXPECT_EQ(display.CloseWindows("Demo settings", 10000), 1);
        }
        EXPECT_EQ(player.WaitForEnd(15000), 0) << player.Folder().ReadFile("stderr.txt");
        EXPECT_EQ(display.WindowSize(kPlayerWindowTitle, 0).width, 0);
        player.Disconnect();
    }
}

// The keys of a dialog: Escape cancels and the player ends without a window;
// Return, as the dialog opens with the adapter list holding the keyboard,
// presses the default button "Start" and the player opens its window.
TEST(SettingsDialogProcess, ReturnStartsAndEscapeCancels) {
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "Return" : "Escape");
        PlayerProcess player({}, Desktop(display, ""), true);
        ASSERT_TRUE(Within(15000, [&] { return display.WindowPlace(kDialogWindow, 0).viewable; }));
        EXPECT_EQ(display.PressKey(kDialogWindow, start ? "Return" : "Escape", 0), 1);
        if (start) {
            ASSERT_TRUE(player.IsConnected());
            // Serving commands: the dialog has ended and the window is open.
            ASSERT_EQ(player.Command("push"), kOk) << player.Folder().ReadFile("stderr.txt");
            EXPECT_EQ(display.WindowSize(kPlayerWindowTitle, 5000).width, 1024);
            EXPECT_EQ(player.Quit(), 0);
        } else {
            EXPECT_EQ(player.WaitForEnd(15000), 0) << player.Folder().ReadFile("stderr.txt");
            EXPECT_EQ(display.WindowSize(kPlayerWindowTitle, 0).width, 0);
            player.Disconnect();
        }
    }
}

// The dialog shows the program's own picture in its own size at the top
// left corner inside the dialog's border: its corners and inner points are
// on the screen where they belong, and beyond its right edge the dialog's
// background begins.
TEST(SettingsDialogProcess, TheDialogShowsTheProgramsPicture) {
    plat::ui::RegisterEmbeddedResources();
    const auto resource = plat::os::FindResource(std::to_string(plat::ui::kSettingsPictureId), "IMAGE");
    ASSERT_TRUE(resource);
    const auto picture = plat::ui::DecodeImage(resource->data, resource->size);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, plat::ui::kSettingsPictureWidth);
    ASSERT_EQ(picture->height, plat::ui::kSettingsPictureHeight);
    const auto colourAt = [&](int x, int y) {
        const uint8_t* rgba = &picture->rgba[(static_cast<size_t>(y) * picture->width + x) * 4];
        return uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
    };

    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    PlayerProcess player({}, Desktop(display, ""), true);
    constexpr int kLeft = 10, kTop = 10;
    const int right = picture->width - 1, bottom = picture->height - 1;
    const struct {
        int x, y;
    } points[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, bottom / 2}, {64, 62}, {150, 35}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (const auto& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        // Until the dialog has drawn itself.
        long shown = -1;
        while (!NearColour(shown = display.WindowPixel(kDialogWindow, kLeft + point.x, kTop + point.y, 10000),
                           colourAt(point.x, point.y)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(NearColour(shown, colourAt(point.x, point.y)))
            << std::hex << shown << " instead of " << colourAt(point.x, point.y);
    }
    for (const int y : {0, bottom / 2, bottom})
        EXPECT_FALSE(NearColour(display.WindowPixel(kDialogWindow, kLeft + right + 2, kTop + y, 0), colourAt(right, y)))
            << "the picture reaches beyond its place at row " << y;

    EXPECT_EQ(display.CloseWindows(kDialogWindow, 0), 1);
    EXPECT_EQ(player.WaitForEnd(15000), 0) << player.Folder().ReadFile("stderr.txt");
    player.Disconnect();
}

// "Loop Demo" checked: at the end of its timeline the demo starts again
// from 0 instead of ending. The debug flag has the main loop log each
// frame's time: the times fall back once the end is reached.
TEST(SettingsDialogProcess, ALoopingDemoStartsAgainAtItsEnd) {
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    PlayerProcess player({"-dbg"}, Desktop(display, "1013;1"), true);
    ASSERT_TRUE(player.IsConnected());
    ASSERT_EQ(player.Command("setdemolength", {"300"}), kOk);
    ASSERT_EQ(player.Command("play"), kOk);
    const auto frameTimes = [&player] {
        const std::string debug = player.Folder().ReadFile("Debug.log");
        const std::string mark = "[vorlak][status] ";
        std::vector<int> times;
        for (size_t at = debug.find(mark); at != std::string::npos; at = debug.find(mark, at + 1))
            times.push_back(std::stoi(debug.substr(debug.find(": ", at) + 2)));
        return times;
    };
    const auto restarts = [](const std::vector<int>& times) {
        int count = 0;
        for (size_t i = 1; i < times.size(); ++i)
            if (times[i] < times[i - 1]) ++count;
        return count;
    };
    // Several times the demo's length later it still serves its editor; a
    // loaded machine draws fewer frames, so the log is watched for the
    // restarts for at most 20 seconds.
    for (int waited = 0; waited < 20000 && restarts(frameTimes()) < 2; waited += 250) Sleep(250);
    ASSERT_EQ(player.Command("push"), kOk) << player.Folder().ReadFile("stderr.txt");
    EXPECT_EQ(player.Quit(), 0);

    const std::vector<int> times = frameTimes();
    EXPECT_GE(restarts(times), 2) << player.Folder().ReadFile("Debug.log");
    // Once the length is set the clock never runs far past it: the frame
    // that finds the end is drawn at its own time, at most a slow frame
    // late. The frames before the first restart may still have the time the
    // clock had run while the editor set the length up.
    auto time = std::adjacent_find(times.begin(), times.end(), std::greater<int>());
    for (time = time == times.end() ? time : time + 1; time != times.end(); ++time)
        EXPECT_LE(*time, 300 + 1000) << "the clock ran on past the end";
}

// Without a display there is no dialog: the player goes on with its own
// choice, as when asked to skip it.
TEST(SettingsDialogProcess, WithoutADisplayThePlayerGoesOn) {
    PlayerProcess player({}, {{"SDL_VIDEODRIVER", "offscreen"},
                              {"GROPFEL_MSGBOX", "log"},
                              {"GROPFEL_AUDIO", "null"},
                              {"LP_NUM_THREADS", "0"},
                              {"GROPFEL_SETTINGS_ACTIONS", "2"}},
                         true);
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.Command("push"), kOk);
    EXPECT_EQ(player.Quit(), 0);
}

}  // namespace
