/*
 * Tests the window layer, which gives Win32-style window calls on top of SDL windows, through the
 * UiTest fixture. The fixture's Open makes a window of its registered class kClassName, and its
 * Deliveries records each message that window receives. The cases cover class registration errors,
 * the message order of creation and destruction, how the style maps onto SDL flags and size,
 * fullscreen showing, GL contexts, user data, the foreground order and module handles. Many checks
 * clear the last error and then read it, since the layer reports failures through
 * plat::os::LastError as Win32 does.
 */
#include <SDL.h>

#include <string>
#include <vector>

#include "UiTest.h"
#include "os/LastError.h"
#include "ui/NativeWindow.h"

namespace {

using ::testing::ElementsAre;

// A window procedure that answers 0 to everything, so each registration case below has a valid
// procedure unless the case takes it away.
LRESULT IgnoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST_F(UiTest, ClassRegistrationChecksTheRecordAndTheName) {
    struct Case {
        const char* what;
        UINT size;
        WNDPROC procedure;
        const char* name;
        uint32_t error;
    };
    // Each case breaks one field of an otherwise valid record. The host's own sizeof(WNDCLASSEXA)
    // is refused because the layer takes only kWndClassExSize, and kClassName fails with
    // kErrorAlreadyExists because the fixture has registered it already.
    const Case cases[] = {
        {"size of the 64-bit record", sizeof(WNDCLASSEXA), &IgnoreMessages, "Sized", plat::os::kErrorInvalidParameter},
        {"no procedure", kWndClassExSize, nullptr, "NoProcedure", plat::os::kErrorInvalidParameter},
        {"no name", kWndClassExSize, &IgnoreMessages, nullptr, plat::os::kErrorInvalidParameter},
        {"name taken", kWndClassExSize, &IgnoreMessages, kClassName, plat::os::kErrorAlreadyExists},
    };
    for (const Case& c : cases) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = c.size;
        windowClass.lpfnWndProc = c.procedure;
        windowClass.lpszClassName = c.name;
        // Cleared before every call so that an error left by an earlier case cannot satisfy the
        // check.
        plat::os::SetLastError(0);
        EXPECT_EQ(RegisterClassExA(&windowClass), 0) << c.what;
        EXPECT_EQ(plat::os::LastError(), c.error) << c.what;
    }
    WNDCLASSEXA other{};
    other.cbSize = kWndClassExSize;
    other.lpfnWndProc = &IgnoreMessages;
    other.lpszClassName = "OtherTestWindow";
    // A successful registration returns an atom of 0xC000 or more, the range Win32 gives to named
    // classes.
    EXPECT_GE(RegisterClassExA(&other), 0xC000);
    plat::os::SetLastError(0);
    // Creating a window of a class that was never registered fails with kErrorInvalidParameter.
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidParameter);
}

TEST_F(UiTest, CreationSendsNcCreateThenCreateWithTheParameter) {
    int parameter = 0;
    const HWND window = Open(WS_POPUP, 64, 48, &parameter);
    ASSERT_NE(window, nullptr);
    // WM_NCCREATE must come before WM_CREATE, and both must carry the pointer given to Open as
    // their creation parameter.
    ASSERT_THAT(MessagesDelivered(), ElementsAre(WM_NCCREATE, WM_CREATE));
    for (const Delivery& delivery : Deliveries()) {
        EXPECT_EQ(delivery.window, window);
        EXPECT_EQ(delivery.createParam, &parameter);
    }
    // A new window also becomes the foreground window.
    EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(UiTest, CreationFailsWhenTheWindowRefuses) {
    struct Case {
        UINT message;
        LRESULT answer;
        std::vector<UINT> delivered;
    };
    // A FALSE answer to WM_NCCREATE stops creation at once. An answer of -1 to WM_CREATE has the
    // half-made window torn down, so WM_DESTROY and WM_NCDESTROY still arrive. In neither case is
    // a foreground window left.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        // Cleared per case, or the second case's list would start with the first case's messages.
        Deliveries().clear();
        Answers() = {{c.message, c.answer}};
        EXPECT_EQ(Open(), nullptr) << c.message;
        EXPECT_EQ(MessagesDelivered(), c.delivered) << c.message;
        EXPECT_EQ(GetForegroundWindow(), nullptr) << c.message;
    }
}

TEST_F(UiTest, StyleDecidesFrameAndVisibilityAndTheClientHasTheAskedSize) {
    struct Case {
        DWORD style;
        bool borderless;
        bool shown;
    };
    const Case cases[] = {
        {WS_POPUP, true, false},
        {WS_CAPTION | WS_SYSMENU, false, false},
        {WS_POPUP | WS_VISIBLE, true, true},
    };
    for (const Case& c : cases) {
        // AdjustWindowRect grows the 200x120 client area by the frame the style adds, which is
        // nothing for WS_POPUP. The window is opened at that outer size, so the SDL window, which
        // holds only the client area, must come out at exactly 200x120.
        RECT rect{0, 0, 200, 120};
        ASSERT_TRUE(AdjustWindowRect(&rect, c.style, FALSE));
        const HWND window = Open(c.style, rect.right - rect.left, rect.bottom - rect.top);
        ASSERT_NE(window, nullptr) << c.style;
        SDL_Window* sdl = plat::ui::GetSdlWindow(window);
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl, &width, &height);
        EXPECT_EQ(width, 200);
        EXPECT_EQ(height, 120);
        const Uint32 flags = SDL_GetWindowFlags(sdl);
        EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless) << c.style;
        // ShowWindow returns whether the window was visible before the call. SW_SHOW therefore
        // returns true only in the WS_VISIBLE case, and the SW_HIDE after it always returns true.
        EXPECT_EQ(ShowWindow(window, SW_SHOW), c.shown) << c.style;
        EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
        EXPECT_TRUE(ShowWindow(window, SW_HIDE));
        EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    }
}

// A fullscreen device's window: shown over the whole display, whatever size
// it was opened with; a handle that is no window is left alone.
TEST_F(UiTest, ShowFullscreenShowsTheWindowOverTheWholeDisplay) {
    const HWND window = Open(WS_POPUP, 200, 120);
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = plat::ui::GetSdlWindow(window);
    plat::ui::ShowFullscreen(window);
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, display.w);
    EXPECT_EQ(height, display.h);

    // Once the window is destroyed, ShowFullscreen must ignore the handle, and the handle must map
    // to no SDL window.
    ASSERT_TRUE(DestroyWindow(window));
    plat::ui::ShowFullscreen(window);
    EXPECT_EQ(plat::ui::GetSdlWindow(window), nullptr);
}

TEST_F(UiTest, WindowTakesAGlContext) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    const SDL_GLContext context = SDL_GL_CreateContext(plat::ui::GetSdlWindow(window));
    ASSERT_NE(context, nullptr) << SDL_GetError();
    EXPECT_EQ(SDL_GL_MakeCurrent(plat::ui::GetSdlWindow(window), context), 0);
    SDL_GL_DeleteContext(context);
}

TEST_F(UiTest, UserDataIsKeptUntilTheWindowIsDestroyed) {
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    int object = 0;
    // SetWindowLongA returns the previous value: 0 on a fresh window, then the stored pointer.
    EXPECT_EQ(SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(SetWindowLongA(window, GWL_USERDATA, 0), reinterpret_cast<LONG_PTR>(&object));
    plat::os::SetLastError(0);
    // An index the layer does not keep, here -16, reads as 0 with kErrorInvalidParameter.
    EXPECT_EQ(GetWindowLongA(window, -16), 0);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidParameter);

    // A close request waits for the window when it goes: it must not reach
    // anything afterwards.
    plat::ui::testing::PushCloseRequest(window);
    // Cleared so that only the messages of destruction are compared; TakeAll then shows that the
    // close request pushed above was dropped with the window.
    Deliveries().clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_THAT(MessagesDelivered(), ElementsAre(WM_DESTROY, WM_NCDESTROY));
    EXPECT_TRUE(TakeAll().empty());

    // The destroyed handle is now invalid: reads fail with kErrorInvalidHandle, and DestroyWindow
    // and ShowWindow return false.
    plat::os::SetLastError(0);
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 0);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_EQ(plat::ui::GetSdlWindow(window), nullptr);
}

TEST_F(UiTest, DestroyingAgainFromWmDestroyChangesNothing) {
    // Static because the procedure must be a lambda without captures to convert to WNDPROC.
    static std::vector<UINT> s_messages;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = kWndClassExSize;
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        s_messages.push_back(message);
        if (message == WM_DESTROY) {
            EXPECT_TRUE(DestroyWindow(window));
        }
        return DefWindowProcA(window, message, wParam, lParam);
    };
    windowClass.lpszClassName = "DestroyAgain";
    // A static atom registers the class only once per process, so repeating the test does not fail
    // on a name that is already taken.
    static const ATOM s_class = RegisterClassExA(&windowClass);
    ASSERT_NE(s_class, 0);
    const HWND window =
        CreateWindowExA(0, "DestroyAgain", "", 0, 0, 0, 8, 8, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(DestroyWindow(window));
    // The nested DestroyWindow inside WM_DESTROY returns TRUE but sends no second WM_DESTROY or
    // WM_NCDESTROY.
    EXPECT_THAT(s_messages, ElementsAre(WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY));
}

TEST_F(UiTest, ForegroundIsTheNewestOpenWindow) {
    // No window is open when the test starts. Destroying the newest window hands the foreground
    // back to the one opened before it, and with none left the foreground is null.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    const HWND first = Open();
    const HWND second = Open();
    EXPECT_EQ(GetForegroundWindow(), second);
    DestroyWindow(second);
    EXPECT_EQ(GetForegroundWindow(), first);
    DestroyWindow(first);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(UiTest, ProgramModuleIsTheOnlyOne) {
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    plat::os::SetLastError(0);
    // Only the program's own module is known; a named one, here user32.dll, gives null with
    // kErrorModuleNotFound.
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorModuleNotFound);
}

}  // namespace
