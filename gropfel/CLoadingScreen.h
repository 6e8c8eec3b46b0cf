#pragma once

#include <cstdint>
#include <memory>

#include "IO/IKWStream.h"

namespace vorlak {
class Overlay;
}

// What the player shows while it executes a script before its first frame:
// its background picture over the screen and a progress bar that grows from
// the left with each message.

// The number of messages a script holds, as its progress counts them: a
// message has three fields, each ended by a semicolon. At least 1, so that
// a script of fewer than three semicolons still has a progress; 0 for a
// stream that cannot be read again from its start (a socket). The stream is
// left at its start.
int CountScriptMessages(Kabelwurm::IO::IKWIStream<char>* stream);

class CLoadingScreen {
public:
    // The bar is drawn at most once in this many milliseconds.
    static constexpr uint32_t kDrawInterval = 10;
    // The bar's width when every message has been read.
    static constexpr double kFullWidth = 0.845;

    // The background (the picture of resource 133, registered with the
    // texture manager as "<INTERNAL>loader") and the bar, for a script of
    // the messages counted (at least 1). Needs the engine's device.
    explicit CLoadingScreen(int expectedMessages);
    ~CLoadingScreen();
    CLoadingScreen(const CLoadingScreen&) = delete;
    CLoadingScreen& operator=(const CLoadingScreen&) = delete;

    // Counts a message read; when more than kDrawInterval ms have passed
    // since the last drawing (now is the millisecond clock), draws and
    // presents a frame of the screen. Whether it drew.
    bool OnMessage(uint32_t now);

    // The bar's width: the messages read before the last one, of those
    // expected, times kFullWidth.
    float GetProgress() const;
    vorlak::Overlay& GetBar() { return *m_pBar; }
    vorlak::Overlay& GetBackground() { return *m_pBackground; }

private:
    void Draw();

    int m_iExpected;
    // -1 before the first message.
    int m_iCount = -1;
    bool m_bDrawn = false;
    uint32_t m_uLastDrawing = 0;
    std::unique_ptr<vorlak::Overlay> m_pBackground;
    std::unique_ptr<vorlak::Overlay> m_pBar;
};
