/*
 * Implements the user32 window subset over SDL2: each HWND is a heap record owned by one
 * WindowSystem, which also keeps the registered classes and the single message queue. PeekMessageA
 * first drains SDL's event queue through TakeSdlEvents, which turns SDL events into MSG records
 * appended to that queue, and Deliver hands a message to the window's procedure. Key states and
 * the foreground handle are atomics, so GetAsyncKeyState and GetForegroundWindow may be read from
 * other threads. Forget removes a window together with its waiting messages and makes the newest
 * remaining window the foreground.
 */
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/LastError.h"
#include "ui/Keys.h"
#include "ui/NativeWindow.h"
#include "ui/Picture.h"
#include "ui/User32.h"
#include "ui/Video.h"

// One window: its SDL window and what user32 keeps for it.
struct HWND__ {
    // The SDL window is destroyed together with the record, so erasing the record from the window
    // list closes the window.
    std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> sdl{nullptr, &SDL_DestroyWindow};
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    HICON icons[2] = {};  // ICON_SMALL, ICON_BIG
    // Set as DestroyWindow starts, so a nested DestroyWindow from the WM_DESTROY handler returns
    // early instead of delivering WM_DESTROY twice.
    bool destroying = false;
};

// The program is the only module; its handle only needs to be distinct.
struct HINSTANCE__ {};

namespace plat::ui {
namespace {

// Classes, windows and the message queue belong to the user-interface thread.
struct WindowSystem {
    // Keyed by class name; of the stored copy only lpfnWndProc is read, when CreateWindowExA opens
    // a window of the class.
    std::map<std::string, WNDCLASSEXA> classes;
    // In the order the windows were opened.
    std::vector<std::unique_ptr<HWND__>> windows;
    // Messages wait in arrival order, but PeekMessageA takes the first one matching its filter,
    // which need not be the front.
    std::deque<MSG> queue;
};

WindowSystem& System() {
    static WindowSystem s_system;
    return s_system;
}

// Read from any thread: a message box takes it as its owner.
std::atomic<HWND> g_foreground{nullptr};

// Key states are written as SDL events are taken in and read from any thread.
std::atomic<bool> g_keyDown[256];
// Set by each key-down and cleared only by GetAsyncKeyState, which reads and resets it in one
// exchange.
std::atomic<bool> g_keyPressed[256];

// Compares pointers only, so a destroyed or foreign handle yields null with kErrorInvalidHandle
// without being dereferenced.
HWND__* Find(HWND window) {
    for (const auto& record : System().windows)
        if (record.get() == window) return record.get();
    os::SetLastError(os::kErrorInvalidHandle);
    return nullptr;
}

// Null for ids of windows no longer in the list; callers then drop the event, or for keys fall
// back to the foreground window.
HWND FromSdlId(Uint32 id) {
    for (const auto& record : System().windows)
        if (SDL_GetWindowID(record->sdl.get()) == id) return record.get();
    return nullptr;
}

// Drops the window with the messages still waiting for it.
void Forget(HWND window) {
    WindowSystem& system = System();
    // Dropping the waiting messages keeps PeekMessageA from handing out a MSG whose hwnd points at
    // a freed record.
    std::erase_if(system.queue, [window](const MSG& message) { return message.hwnd == window; });
    std::erase_if(system.windows, [window](const auto& record) { return record.get() == window; });
    g_foreground = system.windows.empty() ? nullptr : system.windows.back().get();
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Uint32 time) {
    System().queue.push_back(MSG{window, message, wParam, lParam, time, POINT{0, 0}});
}

void PostSetCursor(HWND window, Uint32 time) {
    // wParam carries the window itself; lParam holds HTCLIENT in the low word and WM_MOUSEMOVE in
    // the high, MAKELPARAM(1, 0x200) = 0x02000001.
    Post(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), time);
}

// Repeat count 1; bit 30: the key was down before; bit 31: it goes up. Nobody
// reads scan codes, so there are none.
LPARAM KeyLParam(bool down, bool repeat) {
    // Example: a key-up gives 1 | 1<<30 | 1<<31 = 0xC0000001, an auto-repeated key-down
    // 0x40000001, a first press just 1.
    LPARAM value = 1;
    if (!down || repeat) value |= LPARAM{1} << 30;
    if (!down) value |= LPARAM{1} << 31;
    return value;
}

void TakeKey(const SDL_KeyboardEvent& key) {
    const int virtualKey = VirtualKeyOf(key.keysym.sym);
    // Keys without a virtual-key code return before the state arrays are touched, so slot 0 is
    // never written here.
    if (virtualKey == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    g_keyDown[virtualKey] = down;
    if (down) g_keyPressed[virtualKey] = true;
    // With no window open the key state is still recorded, but no message is posted.
    HWND target = FromSdlId(key.windowID);
    if (target == nullptr) target = g_foreground;
    if (target != nullptr)
        Post(target, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey), KeyLParam(down, key.repeat != 0),
             key.timestamp);
}

void TakeWindowEvent(const SDL_WindowEvent& event) {
    const HWND window = FromSdlId(event.windowID);
    if (window == nullptr) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: Post(window, WM_CLOSE, 0, 0, event.timestamp); break;
        case SDL_WINDOWEVENT_MOVED:
            // The coordinates are cut to 16 bits each: an x of -10 arrives as 0xFFF6 in the low
            // word.
            Post(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(event.data1), static_cast<WORD>(event.data2)),
                 event.timestamp);
            break;
        case SDL_WINDOWEVENT_ENTER: PostSetCursor(window, event.timestamp); break;
        default: break;
    }
}

// Turns the waiting SDL events into messages. Takes the whole queue: a poll
// loop would stop at the end-of-poll mark an earlier wait left in it and keep
// what arrived behind the mark for later.
void TakeSdlEvents() {
    if (!VideoStarted()) return;
    // Gathers pending system events into SDL's queue so that the loop below sees them.
    SDL_PumpEvents();
    SDL_Event event;
    // SDL_GETEVENT removes one event per call, of every type, until the queue is empty.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (event.type) {
            case SDL_QUIT:
                // A quit request reaches each window as WM_CLOSE, so each procedure decides;
                // DefWindowProcA destroys the window.
                for (const auto& record : System().windows) Post(record.get(), WM_CLOSE, 0, 0, event.quit.timestamp);
                break;
            case SDL_WINDOWEVENT: TakeWindowEvent(event.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: TakeKey(event.key); break;
            case SDL_MOUSEMOTION:
                if (const HWND window = FromSdlId(event.motion.windowID)) PostSetCursor(window, event.motion.timestamp);
                break;
            default: break;
        }
    }
}

bool Matches(const MSG& message, HWND window, UINT first, UINT last) {
    if (window != nullptr && message.hwnd != window) return false;
    // 0, 0 selects every message; otherwise the range is inclusive, so WM_KEYDOWN..WM_KEYUP
    // selects both key messages.
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND__* record = Find(window);
    if (record == nullptr) return 0;
    // The procedure may destroy the window: nothing of the record is used after it.
    const LRESULT result = record->procedure(window, message, wParam, lParam);
    // The hidden pointer comes back when a later WM_SETCURSOR reaches DefWindowProcA, which shows
    // the arrow again.
    if (message == WM_SETCURSOR && result != 0) SDL_ShowCursor(SDL_DISABLE);
    return result;
}

// SDL keeps one icon per window: the one given last.
LRESULT SetIcon(HWND window, WPARAM size, HICON icon) {
    HWND__* record = Find(window);
    if (record == nullptr) return 0;
    // Any size other than ICON_BIG goes to the small slot.
    const HICON previous = std::exchange(record->icons[size == ICON_BIG ? 1 : 0], icon);
    if (std::optional<Picture> picture = IconPicture(icon)) {
        // The surface wraps the picture's RGBA bytes with a pitch of width * 4 and is freed right
        // after SDL_SetWindowIcon, while picture still holds the bytes.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture->rgba.data(), picture->width, picture->height,
                                                                  32, picture->width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface == nullptr) {
            LogSdlFailure("SDL_CreateRGBSurfaceWithFormatFrom");
        } else {
            SDL_SetWindowIcon(record->sdl.get(), surface);
            SDL_FreeSurface(surface);
        }
    }
    // The previous handle is returned even when the new icon has no picture and SDL's icon stays
    // as it was.
    return reinterpret_cast<LRESULT>(previous);
}

// Null covers a call off the user-interface thread, a wrong index and an unknown window; the
// failing check has set the last error.
LONG_PTR* UserDataOf(HWND window, int index, const char* method) {
    if (!CheckUiThread(method)) return nullptr;
    if (index != GWL_USERDATA) {
        os::SetLastError(os::kErrorInvalidParameter);
        return nullptr;
    }
    HWND__* record = Find(window);
    return record != nullptr ? &record->userData : nullptr;
}

}  // namespace

SDL_Window* GetSdlWindow(HWND window) {
    // Off the user-interface thread it returns null without reading the window list.
    const HWND__* record = IsUiThread() ? Find(window) : nullptr;
    return record != nullptr ? record->sdl.get() : nullptr;
}

void ShowFullscreen(HWND window) {
    if (!CheckUiThread("ShowFullscreen")) return;
    const HWND__* record = Find(window);
    if (record == nullptr) return;
    SDL_Window* sdl = record->sdl.get();
    // A window manager grants the fullscreen state; where none runs nobody
    // does, so the window first takes the display's place and size itself.
    // SDL keeps a fullscreen window's own size for its return to windowed,
    // so the size is set before the state.
    SDL_Rect display{};
    // A failed display lookup gives a negative index, clamped to 0.
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(sdl), 0), &display) == 0) {
        SDL_SetWindowPosition(sdl, display.x, display.y);
        SDL_SetWindowSize(sdl, display.w, display.h);
    } else {
        LogSdlFailure("SDL_GetDisplayBounds");
    }
    if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) LogSdlFailure("SDL_SetWindowFullscreen");
    // Shown even when the window was created hidden.
    SDL_ShowWindow(sdl);
}

}  // namespace plat::ui

using namespace plat;

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!ui::CheckUiThread("RegisterClassExA")) return 0;
    // Numeric class names are rejected: classes are looked up by their text.
    if (windowClass == nullptr || windowClass->cbSize != kWndClassExSize || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName)) {
        os::SetLastError(os::kErrorInvalidParameter);
        return 0;
    }
    auto& classes = ui::System().classes;
    // A duplicate name leaves the first registration in place; otherwise the first class gets atom
    // 0xC001, the second 0xC002.
    if (!classes.emplace(windowClass->lpszClassName, *windowClass).second) {
        os::SetLastError(os::kErrorAlreadyExists);
        return 0;
    }
    // Class atoms lie above the numbers of the system's own classes.
    return static_cast<ATOM>(0xC000 + classes.size());
}

// Style and menu are not used; only a null rectangle fails.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) {
    if (rect == nullptr) {
        os::SetLastError(os::kErrorInvalidParameter);
        return FALSE;
    }
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (!ui::CheckUiThread("CreateWindowExA")) return nullptr;
    // An atom passed as class name is not looked up and fails as an invalid parameter.
    const auto windowClass = className != nullptr && !IS_INTRESOURCE(className) ? ui::System().classes.find(className)
                                                                                : ui::System().classes.end();
    if (windowClass == ui::System().classes.end() || width <= 0 || height <= 0) {
        os::SetLastError(os::kErrorInvalidParameter);
        return nullptr;
    }
    // The first successful creation starts the video, and its thread becomes the user-interface
    // thread; before that, CheckUiThread passes on any thread.
    if (!ui::StartVideo()) return nullptr;

    Uint32 flags = SDL_WINDOW_OPENGL | ((style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    // Only x is tested for CW_USEDEFAULT; with it, y is ignored as well.
    const bool placed = x != CW_USEDEFAULT;
    SDL_Window* sdl = SDL_CreateWindow(windowName != nullptr ? windowName : "", placed ? x : SDL_WINDOWPOS_UNDEFINED,
                                       placed ? y : SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (sdl == nullptr) {
        ui::LogSdlFailure("SDL_CreateWindow");
        os::SetLastError(os::kErrorNotSupported);
        return nullptr;
    }
    auto record = std::make_unique<HWND__>();
    record->sdl.reset(sdl);
    record->procedure = windowClass->second.lpfnWndProc;
    const HWND window = record.get();
    // Registered and made foreground before WM_NCCREATE, so Deliver's Find succeeds and the
    // procedure can already use the handle.
    ui::System().windows.push_back(std::move(record));
    ui::g_foreground = window;

    CREATESTRUCTA create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    // A refused WM_NCCREATE removes the window without WM_DESTROY; a failed WM_CREATE goes through
    // DestroyWindow, so the procedure sees WM_DESTROY and WM_NCDESTROY.
    if (!ui::Deliver(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        ui::Forget(window);
        return nullptr;
    }
    if (ui::Deliver(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!ui::CheckUiThread("DestroyWindow")) return FALSE;
    HWND__* record = ui::Find(window);
    if (record == nullptr) return FALSE;
    // A WM_DESTROY handler that destroys its window again changes nothing.
    if (record->destroying) return TRUE;
    record->destroying = true;
    // Both messages arrive while the record still exists; Forget then frees it and its SDL window.
    ui::Deliver(window, WM_DESTROY, 0, 0);
    ui::Deliver(window, WM_NCDESTROY, 0, 0);
    ui::Forget(window);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!ui::CheckUiThread("ShowWindow")) return FALSE;
    const HWND__* record = ui::Find(window);
    if (record == nullptr) return FALSE;
    // Reads SDL's shown flag before the change, for the return value.
    const bool wasVisible = (SDL_GetWindowFlags(record->sdl.get()) & SDL_WINDOW_SHOWN) != 0;
    if (command == SW_HIDE) {
        SDL_HideWindow(record->sdl.get());
    } else {
        SDL_ShowWindow(record->sdl.get());
    }
    return wasVisible;
}

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
    LONG_PTR* slot = ui::UserDataOf(window, index, "SetWindowLongA");
    // Returns 0 both on failure and for a stored 0; only the last error tells them apart.
    return slot != nullptr ? std::exchange(*slot, value) : 0;
}

LONG_PTR GetWindowLongA(HWND window, int index) {
    const LONG_PTR* slot = ui::UserDataOf(window, index, "GetWindowLongA");
    return slot != nullptr ? *slot : 0;
}

void PostQuitMessage(int exitCode) {
    // With a null hwnd, only peeks without a window filter find it, and DispatchMessageA ignores
    // it.
    if (ui::CheckUiThread("PostQuitMessage"))
        ui::Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, SDL_GetTicks());
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    if (!ui::CheckUiThread("PeekMessageA")) return FALSE;
    if (message == nullptr) {
        os::SetLastError(os::kErrorInvalidParameter);
        return FALSE;
    }
    // A stale handle fails before SDL events are taken in, leaving the queue untouched.
    if (window != nullptr && ui::Find(window) == nullptr) return FALSE;
    ui::TakeSdlEvents();
    auto& queue = ui::System().queue;
    // With PM_NOREMOVE the found message stays where it is for the next peek.
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [&](const MSG& waiting) { return ui::Matches(waiting, window, first, last); });
    if (found == queue.end()) return FALSE;
    *message = *found;
    if (remove & PM_REMOVE) queue.erase(found);
    return TRUE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last) {
    if (!ui::CheckUiThread("GetMessageA")) return -1;
    // Each pass takes in new events and removes the first match; with none, it blocks for a new
    // SDL event and tries again.
    while (!PeekMessageA(message, window, first, last, PM_REMOVE)) {
        // Peeking failed for a bad argument or a window that is gone.
        if (message == nullptr || (window != nullptr && ui::Find(window) == nullptr)) return -1;
        if (!WaitMessage()) return -1;
    }
    // WM_QUIT still fills message, with the exit code in wParam.
    return message->message == WM_QUIT ? FALSE : TRUE;
}

// Waits for an SDL event that was not taken in yet: messages already waiting
// are old news, as on Windows.
BOOL WaitMessage() {
    if (!ui::CheckUiThread("WaitMessage")) return FALSE;
    if (!ui::VideoStarted()) {
        // Without a window nothing could ever arrive.
        os::SetLastError(os::kErrorInvalidHandle);
        return FALSE;
    }
    // A null event pointer waits without removing the event, so the next TakeSdlEvents picks it
    // up.
    if (SDL_WaitEvent(nullptr) != 1) {
        ui::LogSdlFailure("SDL_WaitEvent");
        os::SetLastError(os::kErrorNotSupported);
        return FALSE;
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG* message) {
    // No character messages are made; TRUE only reports a key message.
    return message != nullptr && (message->message == WM_KEYDOWN || message->message == WM_KEYUP);
}

LRESULT DispatchMessageA(const MSG* message) {
    // Messages without a window, such as WM_QUIT, are not dispatched and give 0.
    if (message == nullptr || message->hwnd == nullptr || !ui::CheckUiThread("DispatchMessageA")) return 0;
    return ui::Deliver(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!ui::CheckUiThread("SendMessageA")) return 0;
    return ui::Deliver(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!ui::CheckUiThread("DefWindowProcA")) return 0;
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_SETCURSOR:
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_ShowCursor(SDL_ENABLE);
            return 0;
        case WM_SETICON: return ui::SetIcon(window, wParam, reinterpret_cast<HICON>(lParam));
        default: return 0;
    }
}

SHORT GetAsyncKeyState(int virtualKey) {
    // Out-of-range codes return 0 before any array is indexed.
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // On other threads the state is read as last taken in.
    if (ui::IsUiThread()) ui::TakeSdlEvents();
    const bool down = ui::g_keyDown[virtualKey];
    // Bit 0 is reported once per press: a held key newly pressed gives 0x8001, as SHORT -32767,
    // the next call 0x8000, as SHORT -32768.
    const bool pressed = ui::g_keyPressed[virtualKey].exchange(false);
    return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

HWND GetForegroundWindow() { return ui::g_foreground; }

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // The address of this static is the program's handle, the same on every call.
    static HINSTANCE__ s_program;
    if (moduleName == nullptr) return &s_program;
    // Any named module fails, even the program's own.
    os::SetLastError(os::kErrorModuleNotFound);
    return nullptr;
}
