#pragma once

#include "ui/WinTypes.h"

// The window subset of user32 that the system's window is written in, over
// SDL2. Windows are GL-capable SDL windows whose client area has the size
// asked for; SDL events become the window messages below, which wait in one
// queue for the user-interface thread (the thread that opened the first
// window). Calls that touch SDL from another thread abort in debug builds
// and log once and fail in release builds. Failures set the last error
// (plat::os::LastError).

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// The class record size the system's callers give in cbSize.
constexpr UINT kWndClassExSize = 48;
constexpr UINT CS_OWNDC = 0x20;

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr int GWL_USERDATA = -21;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_MOUSEMOVE = 0x0200;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WORD HTCLIENT = 1;

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;

constexpr UINT MB_OK = 0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Class registration: fails when cbSize is not kWndClassExSize, without a
// window procedure or class name, or when the name is registered already.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);

// The client rectangle is the window's size here (decorations belong to the
// window manager), so the rectangle stays as it is.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// A top-level window of a registered class: WS_POPUP is borderless, other
// styles decorated; hidden unless WS_VISIBLE. Sends WM_NCCREATE (FALSE
// fails the creation) and WM_CREATE (-1 destroys the window again), both with
// a CREATESTRUCTA whose lpCreateParams is param. Parent and menu are ignored:
// there are only top-level windows.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);

// Sends WM_DESTROY and WM_NCDESTROY, closes the window and drops its waiting
// messages; the handle is invalid afterwards.
BOOL DestroyWindow(HWND window);

// SW_HIDE hides, anything else shows. Returns whether it was visible before.
BOOL ShowWindow(HWND window, int command);

// Only GWL_USERDATA, which holds a pointer-sized value here. Returns the
// previous value.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongA(HWND window, int index);

// Queues WM_QUIT (wParam the exit code) for no window in particular.
void PostQuitMessage(int exitCode);

// Messages of the window (of any window and WM_QUIT for null) with numbers in
// [first, last] (0, 0: all), after turning waiting SDL events into messages:
// window close → WM_CLOSE; SDL quit → WM_CLOSE to every window; move →
// WM_MOVE (x, y as 16-bit words); key down/up → WM_KEYDOWN/WM_KEYUP with the
// virtual-key code; pointer entering or moving → WM_SETCURSOR.
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message: TRUE for a message, FALSE for WM_QUIT, -1 for an
// invalid window or when there is nothing to wait for.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
// Waits until a message or an SDL event is waiting.
BOOL WaitMessage();
// Key messages make no character messages here: TRUE for them, else FALSE.
BOOL TranslateMessage(const MSG* message);

// Both call the window procedure; a nonzero result of WM_SETCURSOR hides the
// pointer over the windows.
LRESULT DispatchMessageA(const MSG* message);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_NCCREATE: TRUE; WM_CLOSE destroys the window; WM_SETCURSOR shows the
// arrow; WM_SETICON (ICON_BIG or ICON_SMALL, the icon in lParam) sets the
// window's icon and returns the previous one of that size; else 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// 0x8000 while the key is down, bit 0 when it was pressed since the last
// query. On the user-interface thread it first takes in the waiting events.
SHORT GetAsyncKeyState(int virtualKey);

// The program's window: the newest window still open, or null.
HWND GetForegroundWindow();

// The program's own module for null; other modules are not known (null).
HMODULE GetModuleHandleA(LPCSTR moduleName);

// The system's message box (plat::ui::ShowMessageBox): the text and the
// caption ("Error" for null), OK only. IDOK, or 0 when it cannot be shown.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
