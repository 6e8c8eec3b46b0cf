#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace plat::ui::testing {
namespace {

constexpr int kStartMilliseconds = 10000;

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

}  // namespace

VirtualDisplay::VirtualDisplay() {
    int channel[2];
    if (pipe(channel) != 0) return;
    const std::string descriptor = std::to_string(channel[1]);
    m_iPid = fork();
    if (m_iPid == 0) {
        close(channel[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        dup2(quiet, STDOUT_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    const std::string number = m_iPid > 0 ? ReadDisplayNumber(channel[0]) : std::string();
    close(channel[0]);
    if (!number.empty()) m_sName = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (m_iPid <= 0) return;
    kill(m_iPid, SIGTERM);
    waitpid(m_iPid, nullptr, 0);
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

// The top-level windows of the title; waits up to the time for one to appear.
std::vector<Window> WindowsOf(Display* x, const std::string& title, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        std::vector<Window> found;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                if (WindowTitle(x, children[i]) == title) found.push_back(children[i]);
            }
            if (children != nullptr) XFree(children);
        }
        if (!found.empty() || std::chrono::steady_clock::now() >= end) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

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
    for (const Window window : windows) {
        // The window gets the keyboard, as the user's click would give it.
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
        XSync(x, False);
        for (const int type : {KeyPress, KeyRelease}) {
            XEvent event{};
            event.xkey.type = type;
            event.xkey.display = x;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(x);
            event.xkey.time = CurrentTime;
            event.xkey.keycode = XKeysymToKeycode(x, symbol);
            event.xkey.same_screen = True;
            XSendEvent(x, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
    }
    XSync(x, False);
    return static_cast<int>(windows.size());
}

VirtualDisplay::Size VirtualDisplay::WindowSize(const std::string& title, int milliseconds) const {
    if (!IsRunning()) return {0, 0};
    const DisplayHolder display = Connect(m_sName);
    if (!display) return {0, 0};
    Display* x = display.get();
    for (const Window window : WindowsOf(x, title, milliseconds)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, window, &attributes) != 0) return {attributes.width, attributes.height};
    }
    return {0, 0};
}

long VirtualDisplay::WindowPixel(const std::string& title, int x, int y, int milliseconds) const {
    if (!IsRunning()) return -1;
    const DisplayHolder display = Connect(m_sName);
    if (!display) return -1;
    Display* xd = display.get();
    const Window root = DefaultRootWindow(xd);
    for (const Window window : WindowsOf(xd, title, milliseconds)) {
        XWindowAttributes attributes{};
        int screenX = 0;
        int screenY = 0;
        Window child = 0;
        if (XGetWindowAttributes(xd, window, &attributes) == 0 || attributes.map_state != IsViewable ||
            x < 0 || y < 0 || x >= attributes.width || y >= attributes.height ||
            XTranslateCoordinates(xd, window, root, x, y, &screenX, &screenY, &child) == 0)
            return -1;
        // Read from the screen itself: a point outside it would be an X error.
        if (screenX < 0 || screenY < 0 || screenX >= DisplayWidth(xd, DefaultScreen(xd)) ||
            screenY >= DisplayHeight(xd, DefaultScreen(xd)))
            return -1;
        XImage* image = XGetImage(xd, root, screenX, screenY, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // The server's screen is 24-bit true colour: red, green, blue.
        return static_cast<long>(pixel & 0xFFFFFF);
    }
    return -1;
}

}  // namespace plat::ui::testing
