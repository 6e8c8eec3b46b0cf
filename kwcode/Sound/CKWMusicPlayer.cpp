/*
 * Wraps the music module's control functions as a time source. Each request forwards to a Music*
 * function, and Check turns any non-zero result code into a CKWException with that code formatted
 * in. The run state is kept here in m_iState (stopped, paused or running) next to m_bInitialised.
 * Init runs lazily from the constructor, Start and Open, so the module is up before a tune is
 * opened. GetTime converts the module's sample position to milliseconds and falls back to the last
 * good reading.
 */
#include "Sound/CKWMusicPlayer.h"

#include <climits>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "Sound/KWMusic.h"
#include "common/KWDiagnostics.h"

namespace Kabelwurm::Sound {

using Data::KWFormatString;

CKWMusicPlayer::CKWMusicPlayer() { Init(nullptr); }

CKWMusicPlayer::~CKWMusicPlayer() {
    // At program end nobody is left to hear of a failure.
    if (m_bInitialised) {
        try {
            ShutDown();
        } catch (const Data::CKWException&) {
        }
    }
}

// The result is stored even on success, so GetLastResult always shows the latest checked call.
void CKWMusicPlayer::Check(int result, const char* format) {
    m_iLastResult = result;
    if (result != kMusicOk) throw Data::CKWException(KWFormatString(format, result));
}

Time::CKWGenTimeValue<int> CKWMusicPlayer::GetTime() {
    int64_t position = 0;
    const int result = MusicGetPosition(position);
    if (result != kMusicOk) {
        // A failed reading is no time: the clock stands at the last one, and
        // the failure is logged once while it lasts.
        if (!m_bPositionFailed) {
            const auto line = KWFormatString("Music position query failed: Error 0x%x\r\n", result);
            Common::KWWriteError(line.GetText(), static_cast<int>(line.GetLength()));
        }
        m_bPositionFailed = true;
        return m_iLastTime;
    }
    m_bPositionFailed = false;
    // At 44100 Hz stereo, 88200 sample values give (88200*1000+44100)/88200 = 1000 ms. The clamp
    // keeps very long positions inside the int time value.
    m_iLastTime = static_cast<int>(std::min<int64_t>(MusicSamplesToMs(position), INT_MAX));
    return m_iLastTime;
}

void CKWMusicPlayer::SetTime(const Time::CKWGenTimeValue<int>& time) {
    // Stop leaves the music at 0 as kStopped. After a seek the position is elsewhere, so the state
    // becomes kPaused; a paused or running player keeps its state.
    if (m_iState == kStopped) m_iState = kPaused;
    SetPos(time.Get());
}

bool CKWMusicPlayer::Start() {
    if (!m_bInitialised) Init(nullptr);
    // The module's code is kept for GetLastResult only; Start reports true either way.
    m_iLastResult = MusicStart();
    m_iState = kRunning;
    return true;
}

bool CKWMusicPlayer::Stop() {
    Pause();
    MusicSeek(0);
    m_iState = kStopped;
    return true;
}

bool CKWMusicPlayer::Pause() {
    // Only a running player stops the module: MusicStop on a module that is not playing returns
    // kMusicNotPlaying, which Check would throw.
    if (m_iState == kRunning) Check(MusicStop(), "Stop failed: Error 0x%x");
    m_iState = kPaused;
    return true;
}

void CKWMusicPlayer::Init(HWND window) {
    // The guard matters because a second MusicInit returns kMusicAlreadyInitialised, which Check
    // would turn into an exception.
    if (m_bInitialised) return;
    Check(MusicInit(window), "Init failed: Error 0x%x");
    m_bInitialised = true;
}

void CKWMusicPlayer::Open(const char* fileName) {
    if (!m_bInitialised) Init(nullptr);
    DemoSys::CKWStreamDispatcher* dispatcher = DemoSys::CKWStreamDispatcher::Instance();
    dispatcher->Open(fileName);
    m_iLastResult = MusicOpenMemory(dispatcher->GetData(), dispatcher->GetDataSize());
    // On failure the dispatcher is closed before throwing, and m_iLastResult keeps the module's
    // code.
    if (m_iLastResult != kMusicOk) {
        dispatcher->Close();
        throw Data::CKWException(KWFormatString("Init failed: Error 0x%x file: '%s'", m_iLastResult, fileName));
    }
    m_CStream = dispatcher->GetStream();
}

void CKWMusicPlayer::CloseTune() {
    MusicClose();
    // Replacing the pointer with an empty one drops this player's hold on the tune's stream, only
    // after the module has stopped reading it.
    m_CStream = Common::CKWSmartPtr<IO::IKWIStream<char>>();
}

void CKWMusicPlayer::SetPos(int milliseconds) { Check(MusicSeek(milliseconds), "SetPos failed: Error 0x%x"); }

void CKWMusicPlayer::ShutDown() {
    if (m_iState == kRunning) Stop();
    // If MusicShutdown fails, Check throws before m_bInitialised is cleared, so the destructor
    // tries the shutdown again.
    Check(MusicShutdown(), "ShutDown failed: Error 0x%x");
    m_bInitialised = false;
}

}  // namespace Kabelwurm::Sound
