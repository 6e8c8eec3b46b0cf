#pragma once

#include "IO/IKWStream.h"
#include "Time/IKWTimeSource.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"
#include "ui/WinTypes.h"

namespace Kabelwurm::Sound {

// The music as an object and as the demo clock: opens the tune through the
// stream dispatcher, turns the music module's result codes into exceptions,
// and reads the playing position in milliseconds as its time. Start after
// Pause resumes where the music stopped; seeking while paused refills the
// sound and the clock reads the new place at once.
class CKWMusicPlayer : public Common::CKWSingleton<CKWMusicPlayer, 0>, public Time::IKWTimeSource {
public:
    // Initialises the music module; its failure propagates out of the first
    // request of the instance.
    CKWMusicPlayer();
    CKWMusicPlayer(const CKWMusicPlayer&) = delete;
    CKWMusicPlayer& operator=(const CKWMusicPlayer&) = delete;
    ~CKWMusicPlayer() override;

    // The playing position; while it cannot be read, the last time read.
    Time::CKWGenTimeValue<int> GetTime() override;
    // A stopped player becomes paused, then seeks.
    void SetTime(const Time::CKWGenTimeValue<int>& time) override;
    bool Start() override;
    // Pauses and goes back to 0.
    bool Stop() override;
    bool Pause() override;
    int GetState() override { return m_iState; }

    // Nothing when initialised already; the sound needs no window.
    void Init(HWND window);
    // Opens the named asset through the stream dispatcher and plays it from
    // now on; the previous tune's bytes are released after the switch.
    void Open(const char* fileName);
    // Closes the tune in the music module, then releases its bytes; the clock
    // runs on over silence.
    void CloseTune();
    void SetPos(int milliseconds);
    void Play() { Start(); }
    void ShutDown();
    int GetLastResult() const { return m_iLastResult; }

private:
    // Turns a result code into an exception with the text given (which
    // takes the code as its first argument).
    void Check(int result, const char* format);

    int m_iLastResult = 0;
    bool m_bInitialised = false;
    Common::CKWSmartPtr<IO::IKWIStream<char>> m_CStream;
    int m_iState = kStopped;
    // The last time read, and whether the reading before failed.
    int m_iLastTime = 0;
    bool m_bPositionFailed = false;
};

}  // namespace Kabelwurm::Sound
