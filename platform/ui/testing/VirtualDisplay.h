#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A display as a desktop has one, for tests of what the user does to a
// window: an X server without a screen (Xvfb), on a display number of its
// own, with Debian's window manager openbox on it when asked, ended with the
// object.
namespace plat::ui::testing {

class VirtualDisplay {
public:
    // The size of the server's one screen unless another is asked for.
    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 600;

    explicit VirtualDisplay(bool windowManager = false, int screenWidth = kScreenWidth,
                            int screenHeight = kScreenHeight);
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // The server runs, and so does the window manager when one was asked for.
    bool IsRunning() const { return !m_sName.empty(); }
    // ":N", the value of DISPLAY for the programs that should use it.
    const std::string& Name() const { return m_sName; }

    // Asks every top-level window of the title to close, as a window manager
    // does when the user closes it (WM_DELETE_WINDOW). Waits up to the time
    // for such a window to appear; returns how many windows were asked.
    int CloseWindows(const std::string& title, int milliseconds) const;
    // Gives every top-level window of the title the keyboard and presses
    // and releases the key (an X key name: "Escape") on the keyboard, as the
    // user does. Waits up to the
    // time for such a window to appear; returns how many windows got it.
    int PressKey(const std::string& title, const std::string& key, int milliseconds) const;

    // Where the first top-level window of the title lies on the screen, and
    // whether it can be seen (it and every window it lies in are mapped),
    // waiting up to the time for one to appear; all zero when none did. A
    // window manager's frame around it is not counted.
    struct Place {
        bool viewable;
        int x;
        int y;
        int width;
        int height;
    };
    Place WindowPlace(const std::string& title, int milliseconds) const;
    // The size of that window; 0 x 0 when none appeared.
    struct Size {
        int width;
        int height;
    };
    Size WindowSize(const std::string& title, int milliseconds) const;

    // The colour 0xRRGGBB on the screen at (x, y) inside the first top-level
    // window of the title, waiting up to the time for one to appear; -1 when
    // none did or the point is not on the screen.
    long WindowPixel(const std::string& title, int x, int y, int milliseconds) const;
    // The colours 0xRRGGBB on the screen of the rectangle at (x, y) inside
    // that window, row by row from the top; empty when no window appeared or
    // the rectangle is not wholly inside it and on the screen.
    std::vector<uint32_t> WindowPixels(const std::string& title, int x, int y, int width, int height,
                                       int milliseconds) const;

    // Moves the mouse pointer to (x, y) inside the first top-level window of
    // the title, as the user moves the mouse, waiting up to the time for one
    // to appear; false when none did.
    bool MovePointer(const std::string& title, int x, int y, int milliseconds) const;
    // Whether the mouse pointer shows on the screen: its picture has a pixel
    // that is not wholly transparent.
    bool PointerShown() const;

private:
    // Starts openbox on the display and waits until it manages the screen.
    bool StartWindowManager(const std::string& name);

    int m_iPid = -1;
    int m_iWindowManagerPid = -1;
    std::string m_sName;
};

// Whether a colour read from the screen (WindowPixel: -1 for none) is the
// colour 0xRRGGBB but for 2 in each channel: the screen may differ from a
// picture by rounding and filtering.
bool NearColour(long shown, uint32_t expected);

}  // namespace plat::ui::testing
