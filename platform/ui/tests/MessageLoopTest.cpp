/*
 * Drives the SDL-backed window layer through its Win32-style calls. It checks how SDL events
 * become queued messages and how peeking, getting and waiting take them out. It also covers what
 * dispatching and default handling do, along with icons, the Escape key state and calls made from
 * the wrong thread. Each test opens windows through the UiTest fixture, pushes events, and then
 * reads the queue with TakeAll or with the recorded deliveries.
 */
#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "UiTest.h"
#include "os/LastError.h"
#include "os/LogSink.h"
#include "ui/EmbeddedResources.h"
#include "ui/NativeWindow.h"

namespace {

using ::testing::ElementsAre;

// Builds a window event for the SDL window with this ID, with data1 and data2 as the event's two
// numbers.
SDL_Event WindowEvent(Uint32 id, SDL_WindowEventID what, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = id;
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

SDL_Event KeyEvent(Uint32 id, SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = id;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event MotionEvent(Uint32 id) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = id;
    event.motion.x = 5;
    event.motion.y = 6;
    return event;
}

TEST_F(UiTest, SdlEventsBecomeWindowMessages) {
    struct Case {
        const char* what;
        SDL_Event (*make)(Uint32 id);
        // Nothing: the event makes no message.
        std::optional<UINT> message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The expected lParam values follow Win32 layouts. For a move, x goes in the low word and y in
    // the high word, so (10, -10) gives 0xFFF6000A and (300, 200) gives 0x00C8012C. A key's repeat
    // count is 1, and 0x40000001 sets the was-down bit for a repeat. The 0xC0000001 of a key-up
    // adds the transition bit. For WM_SETCURSOR, 0x02000001 pairs HTCLIENT with WM_MOUSEMOVE.
    const Case cases[] = {
        {"close", [](Uint32 id) { return WindowEvent(id, SDL_WINDOWEVENT_CLOSE); }, WM_CLOSE, 0, 0},
        {"move to (10, -10)", [](Uint32 id) { return WindowEvent(id, SDL_WINDOWEVENT_MOVED, 10, -10); }, WM_MOVE, 0,
         0xFFF6000A},
        {"move to (300, 200)", [](Uint32 id) { return WindowEvent(id, SDL_WINDOWEVENT_MOVED, 300, 200); }, WM_MOVE, 0,
         0x00C8012C},
        {"Escape down", [](Uint32 id) { return KeyEvent(id, SDLK_ESCAPE, true); }, WM_KEYDOWN, 0x1B, 1},
        {"Escape up", [](Uint32 id) { return KeyEvent(id, SDLK_ESCAPE, false); }, WM_KEYUP, 0x1B, 0xC0000001},
        {"a held down", [](Uint32 id) { return KeyEvent(id, SDLK_a, true, true); }, WM_KEYDOWN, 'A', 0x40000001},
        {"7", [](Uint32 id) { return KeyEvent(id, SDLK_7, true); }, WM_KEYDOWN, '7', 1},
        {"F5", [](Uint32 id) { return KeyEvent(id, SDLK_F5, true); }, WM_KEYDOWN, 0x74, 1},
        {"left arrow", [](Uint32 id) { return KeyEvent(id, SDLK_LEFT, true); }, WM_KEYDOWN, 0x25, 1},
        {"keypad 0", [](Uint32 id) { return KeyEvent(id, SDLK_KP_0, true); }, WM_KEYDOWN, 0x60, 1},
        {"right control", [](Uint32 id) { return KeyEvent(id, SDLK_RCTRL, true); }, WM_KEYDOWN, 0x11, 1},
        {"pointer moves", &MotionEvent, WM_SETCURSOR, 0, 0x02000001},
        {"pointer enters", [](Uint32 id) { return WindowEvent(id, SDL_WINDOWEVENT_ENTER); }, WM_SETCURSOR, 0,
         0x02000001},
        {"key without a code", [](Uint32 id) { return KeyEvent(id, SDLK_CAPSLOCK, true); }, std::nullopt, 0, 0},
        {"window shown", [](Uint32 id) { return WindowEvent(id, SDL_WINDOWEVENT_SHOWN); }, std::nullopt, 0, 0},
        {"unknown window", [](Uint32 id) { return WindowEvent(id + 1000, SDL_WINDOWEVENT_CLOSE); }, std::nullopt, 0, 0},
    };
    // Clears whatever was already waiting, so each case sees only the messages its own event
    // makes.
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    TakeAll();
    for (const Case& c : cases) {
        // Events are addressed by the ID of the SDL window behind the HWND, and the "unknown
        // window" case adds 1000 to reach no window.
        SDL_Event event = c.make(SDL_GetWindowID(plat::ui::GetSdlWindow(window)));
        ASSERT_EQ(SDL_PushEvent(&event), 1) << c.what;
        const std::vector<MSG> taken = TakeAll();
        if (!c.message) {
            EXPECT_TRUE(taken.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(taken.size(), 1u) << c.what;
        EXPECT_EQ(taken[0].hwnd, window) << c.what;
        EXPECT_EQ(taken[0].message, *c.message) << c.what;
        // The cursor message names the window itself.
        EXPECT_EQ(taken[0].wParam, *c.message == WM_SETCURSOR ? reinterpret_cast<WPARAM>(window) : c.wParam) << c.what;
        EXPECT_EQ(taken[0].lParam, c.lParam) << c.what;
    }
}

// A single quit request yields one WM_CLOSE for each open window, in the order they were opened.
TEST_F(UiTest, QuitRequestAsksEveryWindowToClose) {
    const HWND first = Open();
    const HWND second = Open();
    plat::ui::testing::PushQuitRequest();
    const std::vector<MSG> taken = TakeAll();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hwnd, first);
    EXPECT_EQ(taken[1].hwnd, second);
    for (const MSG& message : taken) EXPECT_EQ(message.message, WM_CLOSE);
}

// The quit message is posted first, yet a peek filtered to one window skips it and skips the other
// window's key.
TEST_F(UiTest, PeekingFiltersByWindowAndRange) {
    const HWND window = Open();
    const HWND other = Open();
    PostQuitMessage(3);
    plat::ui::testing::PushKey(other, VK_SPACE, true);
    plat::ui::testing::PushKey(window, VK_SPACE, true);
    plat::ui::testing::PushCloseRequest(window);

    MSG message{};
    // The window's own messages only, and no quit message.
    ASSERT_TRUE(PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));

    // An unfiltered peek returns the quit message with a null window and the exit code in wParam.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, other);
}

// GetMessageA blocks until the helper thread pushes the close about 50 ms later. It returns FALSE
// on WM_QUIT, and returns -1 for a window that no longer exists.
TEST_F(UiTest, GetMessageWaitsForTheNextMessageAndEndsAtQuit) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    SDL_Event close = WindowEvent(SDL_GetWindowID(plat::ui::GetSdlWindow(window)), SDL_WINDOWEVENT_CLOSE);
    std::thread closer([&close] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_PushEvent(&close);
    });
    MSG message{};
    EXPECT_EQ(GetMessageA(&message, window, 0, 0), TRUE);
    closer.join();
    EXPECT_EQ(message.message, WM_CLOSE);

    PostQuitMessage(7);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.wParam, 7u);

    DestroyWindow(window);
    EXPECT_EQ(GetMessageA(&message, window, 0, 0), -1);
}

TEST_F(UiTest, WaitMessageReturnsOnceAnEventArrives) {
    ASSERT_NE(Open(), nullptr);
    std::thread pusher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        plat::ui::testing::PushQuitRequest();
    });
    EXPECT_TRUE(WaitMessage());
    pusher.join();
    EXPECT_EQ(TakeAll().size(), 1u);
}

// A wait that ran out leaves SDL's end-of-poll mark in its queue; events that
// arrive after the mark are waiting all the same.
TEST_F(UiTest, EventsQueuedBehindAnEndedWaitAreTaken) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    // With nothing pending, the 5 ms wait runs out and leaves SDL's end-of-poll mark behind.
    SDL_WaitEventTimeout(nullptr, 5);
    plat::ui::testing::PushQuitRequest();
    const std::vector<MSG> taken = TakeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, window);
    EXPECT_EQ(taken[0].message, static_cast<UINT>(WM_CLOSE));
}

// WM_CLOSE left to DefWindowProcA destroys the window, and the SDL window behind it goes too.
TEST_F(UiTest, DispatchedCloseDestroysTheWindowByDefault) {
    const HWND window = Open();
    plat::ui::testing::PushCloseRequest(window);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_FALSE(TranslateMessage(&message));
    // Drops the messages recorded while the window was opened, so only what the dispatch caused is
    // compared.
    Deliveries().clear();
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_THAT(MessagesDelivered(), ElementsAre(WM_CLOSE, WM_DESTROY, WM_NCDESTROY));
    EXPECT_EQ(plat::ui::GetSdlWindow(window), nullptr);

    // TranslateMessage reports TRUE for a key-down even with no window, and FALSE for the WM_CLOSE
    // above.
    const MSG key{nullptr, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&key));
}

// With 1 registered in Answers the procedure returns 1 and the pointer is hidden. Once that answer
// is removed, DefWindowProcA returns 0 and shows the pointer again.
TEST_F(UiTest, NonzeroCursorAnswerHidesThePointerAndTheDefaultShowsIt) {
    const HWND window = Open();
    Answers() = {{WM_SETCURSOR, 1}};
    EXPECT_EQ(SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0), 1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    Answers().clear();
    EXPECT_EQ(SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Resource 115 can be loaded only after the embedded resources are registered.
TEST_F(UiTest, SettingAnIconGivesBackThePreviousOneOfThatSize) {
    plat::ui::RegisterEmbeddedResources();
    const HWND window = Open();
    const HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(115), IMAGE_ICON, 0, 0, LR_SHARED);
    ASSERT_NE(icon, nullptr);
    // Big and small icons are kept in separate slots. Each first set returns 0, and setting the
    // big icon again returns the previous big one even though the small one was set in between.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
}

TEST_F(UiTest, EscapeStateIsDownWhileHeldAndPressedOnceSinceTheLastQuery) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    const auto state = [] { return static_cast<uint16_t>(GetAsyncKeyState(VK_ESCAPE)); };
    // Earlier tests may have left a press behind.
    state();
    // Bit 0x8000 means held down now and bit 0x0001 means pressed since the last query. Each query
    // clears the press bit, as the 0x8001 then 0x8000 pair shows.
    EXPECT_EQ(state(), 0);
    plat::ui::testing::PushKey(window, VK_ESCAPE, true);
    EXPECT_EQ(state(), 0x8001);
    EXPECT_EQ(state(), 0x8000);
    plat::ui::testing::PushKey(window, VK_ESCAPE, false);
    EXPECT_EQ(state(), 0);
    // A press and release between two queries leaves the press bit only.
    plat::ui::testing::PushKey(window, VK_ESCAPE, true);
    plat::ui::testing::PushKey(window, VK_ESCAPE, false);
    EXPECT_EQ(state(), 0x0001);
    EXPECT_EQ(state(), 0);
    // 256 is past the last virtual-key code, so it reads as 0.
    EXPECT_EQ(GetAsyncKeyState(256), 0);
    // The key messages are still waiting for the pump.
    EXPECT_EQ(TakeAll().size(), 4u);
}

// The wrong-thread call is made from a separate thread, returning ShowWindow's result and the last
// error seen there.
TEST_F(UiTest, CallsFromAnotherThreadFail) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    const auto showElsewhere = [window] {
        BOOL result = TRUE;
        uint32_t error = 0;
        std::thread([&] {
            result = ShowWindow(window, SW_SHOW);
            error = plat::os::LastError();
        }).join();
        return std::pair{result, error};
    };
#ifdef NDEBUG
    static std::string s_logged;
    s_logged.clear();
    const plat::os::LogSink previous = plat::os::SetLogSink([](const char* line) { s_logged += line; });
    const auto [result, error] = showElsewhere();
    // The second call shows that the log line is written once per run, not once per call.
    showElsewhere();
    plat::os::SetLogSink(previous);
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(error, plat::os::kErrorAccessDenied);
    // No other test calls off the thread, and the line comes once per run.
    EXPECT_EQ(s_logged, "ShowWindow called off the user-interface thread; such calls fail");
#else
    // The "threadsafe" style re-runs the test binary for the death check, which the fixture's
    // threads require.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(showElsewhere(), "ShowWindow called off the user-interface thread");
#endif
    // In both builds the call from the other thread never showed the window.
    EXPECT_FALSE(SDL_GetWindowFlags(plat::ui::GetSdlWindow(window)) & SDL_WINDOW_SHOWN);
}

}  // namespace
