#pragma once

#include <string>

// A display as a desktop has one, for tests of what the user does to a
// window: an X server without a screen (Xvfb), on a display number of its
// own, ended with the object.
namespace plat::ui::testing {

class VirtualDisplay {
public:
    VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    bool IsRunning() const { return !m_sName.empty(); }
    // ":N", the value of DISPLAY for the programs that should use it.
    const std::string& Name() const { return m_sName; }

    // Asks every top-level window of the title to close, as a window manager
    // does when the user closes it (WM_DELETE_WINDOW). Waits up to the time
    // for such a window to appear; returns how many windows were asked.
    int CloseWindows(const std::string& title, int milliseconds) const;
    // Gives every top-level window of the title the keyboard and presses
    // and releases the key (an X key name: "Escape") in it. Waits up to the
    // time for such a window to appear; returns how many windows got it.
    int PressKey(const std::string& title, const std::string& key, int milliseconds) const;

    // The size of the first top-level window of the title, waiting up to the
    // time for one to appear; 0 x 0 when none did.
    struct Size {
        int width;
        int height;
    };
    Size WindowSize(const std::string& title, int milliseconds) const;

    // The colour 0xRRGGBB on the screen at (x, y) inside the first top-level
    // window of the title, waiting up to the time for one to appear; -1 when
    // none did or the point is not on the screen.
    long WindowPixel(const std::string& title, int x, int y, int milliseconds) const;

private:
    int m_iPid = -1;
    std::string m_sName;
};

}  // namespace plat::ui::testing
