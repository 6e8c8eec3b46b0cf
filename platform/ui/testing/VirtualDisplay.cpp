#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace plat::ui::testing {
namespace {

// Long enough for a loaded machine; only a server that does not come up
// waits it out.
constexpr int kStartMilliseconds = 30000;

// The display number the server writes to the descriptor once it is ready.
std::string ReadDisplayNumber(int descriptor) {
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{descriptor, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
        char byte = 0;
        if (read(descriptor, &byte, 1) != 1) return {};
        if (byte == '\n') return number;
        number.push_back(byte);
    }
}

// Starts the program found on the path with its output thrown away; with a
// display name, on that display. Its process id, or -1.
int StartQuietly(const std::vector<std::string>& command, const std::string& display) {
    // Everything the child uses is made before it is forked.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string displayVariable = "DISPLAY=" + display;
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (display.empty() || std::string_view(*variable).rfind("DISPLAY=", 0) != 0) environment.push_back(*variable);
    if (!display.empty()) environment.push_back(const_cast<char*>(displayVariable.c_str()));
    environment.push_back(nullptr);
    const int pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        dup2(quiet, STDOUT_FILENO);
        execvpe(argv[0], argv.data(), environment.data());
        _exit(127);
    }
    return pid;
}

void Stop(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

VirtualDisplay::VirtualDisplay(bool windowManager, int screenWidth, int screenHeight) {
    int channel[2];
    if (pipe(channel) != 0) return;
    // Without -noreset the server starts afresh whenever its last client
    // goes, and a program connecting meanwhile (while a test's own short
    // connection closes) is refused.
    m_iPid = StartQuietly({"Xvfb", "-displayfd", std::to_string(channel[1]), "-screen", "0",
                           std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24", "-nolisten",
                           "tcp", "-noreset"},
                          {});
    close(channel[1]);
    const std::string number = m_iPid > 0 ? ReadDisplayNumber(channel[0]) : std::string();
    close(channel[0]);
    if (number.empty()) return;
    if (windowManager && !StartWindowManager(":" + number)) return;
    m_sName = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    Stop(m_iWindowManagerPid);
    Stop(m_iPid);
}

namespace {

using DisplayHolder = std::unique_ptr<Display, int (*)(Display*)>;

// A window found by XQueryTree may be destroyed by its program before it is
// asked for its title or size; that reply is an X error, which Xlib's own
// handler would answer by ending the test program. The calls' results say
// the window is gone, so the error itself is ignored.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

DisplayHolder Connect(const std::string& name) {
    XSetErrorHandler(IgnoreError);
    return DisplayHolder(XOpenDisplay(name.c_str()), XCloseDisplay);
}

// The window's title as its bytes, whatever the encoding the program gave
// it (a program that set its locale may give UTF-8 text, which XFetchName
// does not return).
std::string WindowTitle(Display* display, Window window) {
    XTextProperty property{};
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return {};
    std::string title(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return title;
}

// Adds the windows of the title at and below the window. A window manager
// puts each top-level window into a frame of its own, so they are looked for
// below the root's children too; a window of the title is not searched.
void AddWindowsOf(Display* x, Window window, const std::string& title, std::vector<Window>& found) {
    if (WindowTitle(x, window) == title) {
        found.push_back(window);
        return;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) AddWindowsOf(x, children[i], title, found);
    if (children != nullptr) XFree(children);
}

// The top-level windows of the title; waits up to the time for one to appear.
std::vector<Window> WindowsOf(Display* x, const std::string& title, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        std::vector<Window> found;
        AddWindowsOf(x, DefaultRootWindow(x), title, found);
        if (!found.empty() || std::chrono::steady_clock::now() >= end) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool VirtualDisplay::StartWindowManager(const std::string& name) {
    m_iWindowManagerPid = StartQuietly({"openbox"}, name);
    const DisplayHolder display = Connect(name);
    if (m_iWindowManagerPid <= 0 || !display) return false;
    // A window manager that has taken the screen names its check window on
    // the root window.
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
    while (std::chrono::steady_clock::now() < end) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        const bool found = XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), check, 0, 1, False,
                                              AnyPropertyType, &type, &format, &count, &after, &value) == Success &&
                           count > 0;
        if (value != nullptr) XFree(value);
        if (found) return true;
        // Ended: openbox is missing or refused the display.
        if (waitpid(m_iWindowManagerPid, nullptr, WNOHANG) == m_iWindowManagerPid) {
            m_iWindowManagerPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int VirtualDisplay::CloseWindows(const std::string& title, int milliseconds) const {
    if (!IsRunning()) return 0;
    const DisplayHolder display = Connect(m_sName);
    if (!display) return 0;
    Display* x = display.get();
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
    const std::vector<Window> windows = WindowsOf(x, title, milliseconds);
    for (const Window window : windows) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &event);
    }
    XFlush(x);
    return static_cast<int>(windows.size());
}

int VirtualDisplay::PressKey(const std::string& title, const std::string& key, int milliseconds) const {
    if (!IsRunning()) return 0;
    const DisplayHolder display = Connect(m_sName);
    if (!display) return 0;
    Display* x = display.get();
    const KeySym symbol = XStringToKeysym(key.c_str());
    if (symbol == NoSymbol) return 0;
    const std::vector<Window> windows = WindowsOf(x, title, milliseconds);
    const KeyCode code = XKeysymToKeycode(x, symbol);
    for (const Window window : windows) {
        // The window gets the keyboard, as the user's click would give it,
        // and the key comes from the keyboard: a toolkit may ignore key
        // events another program sends it.
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
        XSync(x, False);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XSync(x, False);
    }
    XSync(x, False);
    return static_cast<int>(windows.size());
}

namespace {

// Where the window lies on the screen; false when it is gone.
bool PlaceOf(Display* x, Window window, VirtualDisplay::Place& place) {
    XWindowAttributes attributes{};
    Window child = 0;
    if (XGetWindowAttributes(x, window, &attributes) == 0 ||
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &place.x, &place.y, &child) == 0)
        return false;
    place.viewable = attributes.map_state == IsViewable;
    place.width = attributes.width;
    place.height = attributes.height;
    return true;
}

}  // namespace

VirtualDisplay::Place VirtualDisplay::WindowPlace(const std::string& title, int milliseconds) const {
    if (!IsRunning()) return {};
    const DisplayHolder display = Connect(m_sName);
    if (!display) return {};
    for (const Window window : WindowsOf(display.get(), title, milliseconds)) {
        Place place{};
        if (PlaceOf(display.get(), window, place)) return place;
    }
    return {};
}

VirtualDisplay::Size VirtualDisplay::WindowSize(const std::string& title, int milliseconds) const {
    const Place place = WindowPlace(title, milliseconds);
    return {place.width, place.height};
}

long VirtualDisplay::WindowPixel(const std::string& title, int x, int y, int milliseconds) const {
    const std::vector<uint32_t> pixel = WindowPixels(title, x, y, 1, 1, milliseconds);
    return pixel.empty() ? -1 : static_cast<long>(pixel.front());
}

std::vector<uint32_t> VirtualDisplay::WindowPixels(const std::string& title, int x, int y, int width, int height,
                                                   int milliseconds) const {
    if (!IsRunning() || width <= 0 || height <= 0) return {};
    const DisplayHolder display = Connect(m_sName);
    if (!display) return {};
    Display* xd = display.get();
    for (const Window window : WindowsOf(xd, title, milliseconds)) {
        Place place{};
        if (!PlaceOf(xd, window, place) || !place.viewable || x < 0 || y < 0 || x + width > place.width ||
            y + height > place.height)
            return {};
        const int screenX = place.x + x;
        const int screenY = place.y + y;
        // Read from the screen itself: a point outside it would be an X error.
        if (screenX < 0 || screenY < 0 || screenX + width > DisplayWidth(xd, DefaultScreen(xd)) ||
            screenY + height > DisplayHeight(xd, DefaultScreen(xd)))
            return {};
        XImage* image = XGetImage(xd, DefaultRootWindow(xd), screenX, screenY, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<uint32_t> pixels;
        pixels.reserve(static_cast<size_t>(width) * height);
        // The server's screen is 24-bit true colour: red, green, blue.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
        XDestroyImage(image);
        return pixels;
    }
    return {};
}

bool VirtualDisplay::MovePointer(const std::string& title, int x, int y, int milliseconds) const {
    if (!IsRunning()) return false;
    const DisplayHolder display = Connect(m_sName);
    if (!display) return false;
    const std::vector<Window> windows = WindowsOf(display.get(), title, milliseconds);
    if (windows.empty()) return false;
    XWarpPointer(display.get(), None, windows.front(), 0, 0, 0, 0, x, y);
    XSync(display.get(), False);
    return true;
}

bool VirtualDisplay::PointerShown() const {
    if (!IsRunning()) return false;
    const DisplayHolder display = Connect(m_sName);
    if (!display) return false;
    XFixesCursorImage* image = XFixesGetCursorImage(display.get());
    if (image == nullptr) return false;
    // Pixels are ARGB, one to an unsigned long.
    const unsigned long* pixels = image->pixels;
    const bool shown = std::any_of(pixels, pixels + static_cast<size_t>(image->width) * image->height,
                                   [](unsigned long pixel) { return (pixel >> 24 & 0xFF) != 0; });
    XFree(image);
    return shown;
}

bool NearColour(long shown, uint32_t expected) {
    if (shown < 0) return false;
    for (const int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

}  // namespace plat::ui::testing
