#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "CGropfel.h"
#include "CommandTestSupport.h"
#include "VirtualDisplay.h"

namespace {

using plat::os::testing::TemporaryDirectory;

// The editor that sends "quit" gets its "OK" before the player closes the
// connection, every time: a fresh player has the least time to write it. A
// hundred players give the race its chances; under the sanitizers, where a
// player takes seconds to start and end and leaves the race more time, ten
// check the memory of the way out.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFreshPlayers = 10;
#else
constexpr int kFreshPlayers = 100;
#endif

TEST(Ending, EveryFreshPlayerAnswersQuitBeforeItEnds) {
    for (int run = 0; run < kFreshPlayers; ++run) {
        SCOPED_TRACE("player " + std::to_string(run));
        PlayerProcess player;
        ASSERT_TRUE(player.IsConnected());
        ASSERT_EQ(player.Quit(), 0);
        if (HasFailure()) break;
    }
}

// Each way the player ends, with an editor connected or not: the process is
// gone within five seconds with its exit status: a failure only for the
// exception that ended it.
// The window is closed on a desktop: a virtual X display, the player's window
// asked to close as a window manager asks when the user clicks its close box.
TEST(Ending, ThePlayerEndsPromptlyHoweverItIsEnded) {
    TemporaryDirectory plugins;
    std::filesystem::copy_file(FAILING_PLUGIN, plugins / "failing.so");
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    const std::vector<std::pair<std::string, std::string>> desktop = OnDesktop(display.Name());
    auto closeWindow = [&](PlayerProcess&) { EXPECT_EQ(display.CloseWindows("Gropfel.W32 - Ferngrau", 5000), 1); };
    auto pressEscape = [&](PlayerProcess&) {
        EXPECT_EQ(display.PressKey("Gropfel.W32 - Ferngrau", "Escape", 5000), 1);
    };
    const struct {
        const char* ending;
        bool connected;
        bool onDesktop;
        std::function<void(PlayerProcess&)> end;
        const char* errorOutput;
        int status;
    } cases[] = {
        {"quit", true, false, [](PlayerProcess& p) { p.SendOnly(PlayerProcess::Frame(1, "quit")); }, "", kExitEnded},
        {"end of the timeline, editor silent", true, false,
         [](PlayerProcess& p) {
             ASSERT_EQ(p.Command("setdemolength", {"300"}), kOk);
             ASSERT_EQ(p.Command("play"), kOk);
         },
         "", kExitEnded},
        {"window closed, editor connected", true, true, closeWindow, "", kExitEnded},
        {"window closed, editor gone", false, true, closeWindow, "", kExitEnded},
        {"Escape", true, true, pressEscape, "", kExitEnded},
        // A plug-in's own exception type gets past every handler of the
        // player's commands: the player ends with its final box.
        {"uncaught failure", true, false,
         [](PlayerProcess& p) {
             ASSERT_FALSE(p.Command("loadplugins").empty());
             ASSERT_EQ(p.Command("createmodifier", {"Plugin\\Failing Modifier", "bomb"}),
                       (Replies{{1, "OK;Complex 0"}}));
             p.SendOnly(PlayerProcess::Frame(3, "true") + PlayerProcess::Frame(3, "Fail") +
                        PlayerProcess::Frame(1, "setparam"));
         },
         "An exception occurred. Terminating.", kExitException},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        PlayerProcess player({"-pl", plugins.Path()}, c.onDesktop ? desktop : decltype(desktop){});
        ASSERT_TRUE(player.IsConnected());
        // Serving commands: the window is open.
        ASSERT_EQ(player.Command("push"), kOk);
        if (!c.connected) player.Disconnect();
        c.end(player);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(player.WaitForEnd(5000), c.status) << player.Folder().ReadFile("stderr.txt");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        if (*c.errorOutput != '\0') {
            const std::string errors = player.Folder().ReadFile("stderr.txt");
            EXPECT_NE(errors.find(c.errorOutput), std::string::npos) << errors;
        }
    }
}

// A production that takes long to load: on its loading screen Escape or
// closing the window ends the player at once, as it does while the demo
// plays, with or without a window manager. The rest of the script is not
// run: its message never shows and its demo never plays.
TEST(Ending, EscapeOrClosingTheWindowEndsALongLoad) {
    TemporaryDirectory folder;
    // A text whose font is painted anew in another height, over and over:
    // uninterrupted, it loads for half a minute or more.
    constexpr int kLongLoadFonts = 40;
    std::string script = PlayerProcess::Framed("createmodifier", {"Misc\\Text", "text"}) +
                         PlayerProcess::Framed("renamecplx", {"text", "Text"}) +
                         PlayerProcess::Framed("selectentity", {"text", "Text"});
    for (int i = 0; i < kLongLoadFonts; ++i)
        script += PlayerProcess::Framed("setparam", {"Font Height", i % 2 == 0 ? "200" : "201"});
    const std::string read = "The whole script has been read.";
    folder.AddFile("script.txt", script + PlayerProcess::Frame(2, read) + PlayerProcess::Framed("play"));
    const char kWindow[] = "Gropfel.W32 - Ferngrau";
    const struct {
        const char* name;
        bool windowManager;
        bool escape;
    } cases[] = {
        {"Escape", false, true},
        {"window closed", false, false},
        {"Escape with a window manager", true, true},
        {"window closed with a window manager", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const plat::ui::testing::VirtualDisplay display(c.windowManager);
        ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
        const auto player = StartProgram(PlayerProgram(), {"-i", "FILE", "script.txt", "-s", "-w"}, folder,
                                         OnDesktop(display.Name()));
        ASSERT_TRUE(Within(60000, [&] { return display.WindowPlace(kWindow, 0).viewable; }));
        if (c.escape)
            EXPECT_EQ(display.PressKey(kWindow, "Escape", 0), 1);
        else
            EXPECT_EQ(display.CloseWindows(kWindow, 0), 1);
        EXPECT_EQ(player->Wait(60000), kExitEnded) << folder.ReadFile("stderr.txt");
        EXPECT_EQ(folder.ReadFile("stderr.txt").find(read), std::string::npos) << folder.ReadFile("stderr.txt");
    }
}

// In edit mode Escape does not end the player: the editor's user presses
// it in the window and the player goes on serving; out of edit mode again,
// the next Escape ends it.
TEST(Ending, EscapeIsIgnoredInEditMode) {
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    PlayerProcess player({}, OnDesktop(display.Name()));
    ASSERT_TRUE(player.IsConnected());
    ASSERT_EQ(player.Command("selectentity", {"$global", "__global__"}), kOk);
    ASSERT_EQ(player.Command("setparam", {"dumpfiles", "true"}), kOk);
    ASSERT_EQ(player.Command("setdemolength", {"100000"}), kOk);
    ASSERT_EQ(player.Command("play"), kOk);
    EXPECT_EQ(display.PressKey("Gropfel.W32 - Ferngrau", "Escape", 5000), 1);
    Sleep(300);
    EXPECT_EQ(player.Command("push"), kOk);
    EXPECT_EQ(DrainArguments(player), 1);

    ASSERT_EQ(player.Command("setparam", {"dumpfiles", "false"}), kOk);
    EXPECT_EQ(display.PressKey("Gropfel.W32 - Ferngrau", "Escape", 5000), 1);
    EXPECT_EQ(player.WaitForEnd(5000), 0) << player.Folder().ReadFile("stderr.txt");
}

}  // namespace
