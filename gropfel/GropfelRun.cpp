/*
 * Sets up the display and engine, runs the player's main loop and closes a video recording.
 * RunPlayer keeps a fixed order: open the command stream, set up the display, and load plug-ins
 * when no socket is used. It then adds the global complex at index 0 and runs the commands,
 * directly for a script or on a reader thread for a socket. After the loop it stops the reader,
 * finishes the recording and destroys the global complex. MainLoop draws the current timeline at
 * the clock's time each frame and runs pending commands between frames, paced by the display's
 * refresh period unless recording.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "CCommandChannel.h"
#include "CGlobalModifier.h"
#include "CGropfel.h"
#include "CRecordingProgress.h"
#include "CSettingsDialog.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Engine.h"
#include "IO/CKWIOServerSocketStream.h"
#include "Sound/CKWMusicPlayer.h"
#include "Time/CKWStopWatch.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "os/NamedObjects.h"
#include "text/Font.h"
#include "ui/User32.h"
#include "ui/Video.h"

using namespace Kabelwurm;

namespace {

// The refresh rate assumed when the display does not tell its own.
constexpr UINT kDefaultRefreshRate = 60;

// The message-box types.
constexpr int kInformation = 0;

// Said by a program that holds no production when none is given.
constexpr char kNoProductionText[] =
    "There is no production in this program, and none was given.\r\n"
    "Play a script with -i FILE script.txt (or an archive holding script.txt: -i FILE demo.rar),\r\n"
    "or let an editor drive the player with -i NET 4000 (the port to listen on).\r\n"
    "-h shows every option.";

// Made on first use and shared by every global modifier the player creates.
Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier>& GlobalModifierFactory() {
    static Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier> s_CFactory;
    return s_CFactory;
}

// Over a fullscreen window the mouse pointer is hidden.
LRESULT HideCursor(Kabelwurm::GUI::CKWWindow*, WPARAM, LPARAM) { return 1; }

const vorlak::Color& White() {
    static const vorlak::Color s_CWhite(1.0f, 1.0f, 1.0f, 1.0f);
    return s_CWhite;
}

}  // namespace

void CGropfel::SetUpDisplay(bool commandsFromThread) {
    vorlak::D3DEnumeration enumeration;
    enumeration.RequirePlayerDisplay();
    // The render size is asked for before the device is made. The 4:3 aspect holds only while the
    // first settings are chosen; m_fAspectRatio replaces it after.
    vorlak::RequestedDisplayWidth = m_uRenderWidth;
    vorlak::RequestedDisplayHeight = m_uRenderHeight;
    vorlak::DisplaySettings settings;
    settings.DisplayAspect = 4.0f / 3.0f;
    vorlak::Core* core = vorlak::Core::Instance();
    // Each failure shows a box and returns with no engine, which RunPlayer turns into
    // kExitNoDisplay.
    if (vorlak::KWPREINIT(enumeration, *core) != 0) {
        m_CMessageBox.Show(CKWString("Error at init"), CKWString("Could not initialise DirectX"),
                           CKWString("Install the graphics drivers of your display card with OpenGL 4.5 support "
                                     "(Mesa's llvmpipe will do), then start the demo again."),
                           kInformation);
        return;
    }
    if (!enumeration.ChooseInitialSettings(static_cast<D3DMULTISAMPLE_TYPE>(m_iMultisampling), settings)) {
        m_CMessageBox.Show(CKWString("Error at init"),
                           CKWString("Display card's capabilities are not enough for this demo"),
                           CKWString("Could not find any suitable display setting for any adapter available."),
                           kInformation);
        return;
    }
    settings.IsWindowed = !m_bFullscreen;
    settings.DisplayAspect = m_fAspectRatio;
    // Cancel stops the run and Start takes the dialog's settings; any other result keeps the
    // settings chosen before.
    if (m_bShowSettings) {
        // Without a display to show the dialog on, the chosen settings stand.
        CSettingsDialog dialog(enumeration, settings, m_bLoop, &m_CDialogPicture);
        const int result = dialog.Run();
        if (result == CSettingsDialog::kCancel)
            m_bRunning = false;
        else if (result == CSettingsDialog::kStart)
            settings = dialog.Settings();
    }
    if (!m_bRunning) return;

    m_bFullscreen = !settings.IsWindowed;
    // Fullscreen and an external window get a borderless popup; otherwise the window has a caption
    // and a system menu. The external-window request is used up here.
    const DWORD style = m_bFullscreen || m_iExternalWindow != 0 ? WS_POPUP : WS_CAPTION | WS_SYSMENU;
    m_iExternalWindow = 0;
    // The window takes the windowed size or the fullscreen mode's size, whichever the settings
    // use.
    const UINT width = settings.IsWindowed ? settings.Windowed_Width : settings.Fullscreen_DisplayMode.Width;
    const UINT height = settings.IsWindowed ? settings.Windowed_Height : settings.Fullscreen_DisplayMode.Height;
    m_CWindow.Create(style, static_cast<int>(width), static_cast<int>(height));
    m_CWindow.SetIconFromResource(1);
    m_CWindow.SetIconFromResource(0);
    if (!m_bFullscreen) m_CWindow.Show();

    Sound::CKWMusicPlayer::Instance()->Init(m_CWindow.GetHandle());
    core->m_fDisplayAspect = settings.DisplayAspect;
    // The pointer is hidden only in fullscreen and outside debug.
    if (m_bFullscreen && !m_bDebug) m_CWindow.SetMessageHandler(WM_SETCURSOR, &HideCursor);
    // The device core is set for multithreaded use only when commands come from a reader thread.
    core->m_bMultithreaded = commandsFromThread;

    m_CEngine.Reset(new vorlak::Engine());
    if (m_CEngine->Init(m_CWindow.GetHandle(), settings, m_bVideo) == E_FAIL) {
        // On failure the engine is dropped, so callers that test for a null engine never use a
        // half-made one.
        m_CEngine = Common::CKWSmartPtr<vorlak::Engine>();
        m_CMessageBox.Show(CKWString("Error at init"),
                           CKWString("Engine initialization failed. Try to update DirectX and your display drivers."),
                           CKWString("The player draws through OpenGL 4.5: install your display card's current "
                                     "drivers (or Mesa's llvmpipe) and start the demo again."),
                           kInformation);
    }
}

int CGropfel::RunPlayer() {
    // An input stream that is already set serves as the command stream; otherwise
    // OpenCommandStream must give 0.
    if (m_pIInputStream == nullptr && OpenCommandStream() != 0) {
        ShowMessage(CKWString(kNoProductionText));
        return kExitNoProduction;
    }
    // Commands come from another thread only when a socket is in use.
    SetUpDisplay(m_pCSocket != nullptr);
    // A cancelled settings dialog ends the run as the user asked.
    if (!m_bRunning) return kExitEnded;
    if (m_CEngine.Get() == nullptr) return kExitNoDisplay;
    // With a socket, plug-ins are loaded only when the editor sends its load command.
    if (m_pCSocket == nullptr) {
        CKWMessage enumeration;
        LoadPlugins(enumeration);
    }

    auto* global = new CGlobalModifier(this, &GlobalModifierFactory());
    global->SetName("$global");
    global->SetHost(this);
    // AddFirst places the global complex at index 0, which OnReset keeps when it deletes the rest.
    CKWComplex* complex = m_CComplexes.AddFirst();
    complex->SetName("__global__");
    complex->AddVertex(global);
    complex->Sort();

    if (m_pCSocket == nullptr)
        CommandReader();
    else
        StartReaderThread();
    // A script that ended, or broke off, without starting the demo clock (by
    // play, or by a tune it plays, whose music is the clock) leaves nothing
    // to play: the main loop would wait for the music forever. A recording
    // runs the clock itself, and the editor's connection starts it whenever
    // its editor likes.
    const bool nothingToPlay = m_pCSocket == nullptr && m_bRunning && !m_bVideo &&
                               m_pCTimerProvider->GetState() != Time::IKWTimeSource::kRunning;
    if (m_bVideo) {
        Sound::CKWMusicPlayer::Instance()->Stop();
        Sound::CKWMusicPlayer::Instance()->SetPos(0);
    }
    if (nothingToPlay)
        GUI::CKWMessageBox().Show(
            CKWString("Gropfel.W32"),
            Data::KWFormatString("The script '%s' ended without starting the demo.", m_CScriptName.GetText()),
            CKWString("There is nothing to play."), 2);
    // MainLoop gives false only after a caught exception. When there is nothing to play it is not
    // run at all.
    const bool ended = nothingToPlay || MainLoop();
    // The reader thread stops before the recording is finished and the complexes go, so no command
    // runs during teardown.
    StopReaderThread();
    FinishRecording();
    DropNestedTimeLines();
    // The global complex goes first: no controller may drive it then.
    m_CComplexes.DetachControllers();
    m_CComplexes.Destroy(complex);
    // A clean run gives kExitEnded. A script that never started the clock gives kExitNeverStarted,
    // unless it broke, which gives kExitScriptBroken first.
    if (!ended) return kExitException;
    if (m_bScriptBroken) return kExitScriptBroken;
    return nothingToPlay ? kExitNeverStarted : kExitEnded;
}

// Waits the time while executing the commands that arrive meanwhile.
void CGropfel::WaitExecutingCommands(int milliseconds) {
    // The time left is worked out anew on each pass, so time spent running commands counts against
    // the wait. A wait of zero or less returns at once, as does a cleared running flag.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_bRunning) return;
        // With a channel each wait ends at the next message or when the time runs out. Without a
        // channel the whole remainder is slept.
        if (m_pCChannel && m_pCChannel->WaitForMessage(static_cast<int>(left.count())))
            ExecutePendingCommands();
        else if (!m_pCChannel)
            std::this_thread::sleep_for(left);
    }
}

void CGropfel::ReportRecordedFrame() {
    const std::vector<std::string> files = m_CEngine->GetRecordingFiles();
    // Reports the frames captured, the frames due before the current timeline's end, the newest
    // recording file (empty before there is any) and the time now.
    m_pCProgress->Frame(m_CEngine->GetCapturedFrames(),
                        vorlak::Engine::CaptureFramesBefore(m_pCCurrentTimeLine->GetEnd()),
                        files.empty() ? std::string() : files.back(), CRecordingProgress::Clock::now());
}

void CGropfel::FinishRecording() {
    if (!m_pCProgress || m_CEngine.Get() == nullptr) return;
    // The file list and frame count are read before the recording stops, and the sizes after. A
    // file whose size cannot be read is given -1.
    const std::vector<std::string> files = m_CEngine->GetRecordingFiles();
    const uint64_t written = m_CEngine->GetCapturedFrames();
    // The files are complete, headers and index, once the recording is closed.
    m_CEngine->StopRecording();
    std::vector<CRecordingProgress::FileSize> sizes;
    for (const std::string& file : files) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file, error);
        sizes.emplace_back(file, error ? -1 : static_cast<int64_t>(size));
    }
    m_pCProgress->Finish(written, sizes);
    // With the progress gone, a second call returns at once.
    m_pCProgress.reset();
}

int CGropfel::FramePeriod() const {
    const vorlak::Core* core = vorlak::Core::Instance();
    // Fullscreen takes the present parameters' rate. Windowed asks adapter 0 for its current mode,
    // and a failed query gives 0.
    UINT refreshRate = core->m_CPresentParameters.FullScreen_RefreshRateInHz;
    if (core->m_CPresentParameters.Windowed) {
        D3DDISPLAYMODE mode{};
        refreshRate = core->m_pD3D != nullptr && SUCCEEDED(core->m_pD3D->GetAdapterDisplayMode(0, &mode))
                          ? mode.RefreshRate
                          : 0;
    }
    // A display mode of the default rate tells none.
    if (refreshRate == 0) refreshRate = kDefaultRefreshRate;
    // The period is in whole milliseconds: 60 Hz gives 1000 / 60 = 16, and 144 Hz gives 6.
    return static_cast<int>(1000 / refreshRate);
}

void CGropfel::DrawTimeText(int time) {
    // The time is drawn 200 pixels left of the back buffer's right edge.
    m_CEngine->DrawStatusText(Data::KWFormatString("%d", time).GetText(),
                              static_cast<int>(vorlak::Core::Instance()->m_uiBackBufferWidth) - 200, White());
}

bool CGropfel::ViewerEnds() {
    // The viewer ends when the window's message pump gives 1, or, while not editing, when Escape
    // is down or was pressed since the last query.
    return m_CWindow.ProcessMessages() == 1 || ((GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0 && !m_bEdit);
}

bool CGropfel::MainLoop() {
    bool ended = true;
    try {
        // Without the named event the loop throws before the first frame, and the run ends with
        // the final box.
        m_pPlayerEvent = plat::os::OpenNamedEvent("QUENT_player_event");
        if (!m_pPlayerEvent)
            throw Data::CKWException(
                Data::KWFormatString("Error opening QUENT player event: %s", Data::Exceptions::KWGetLastErrorString()));
        const int period = FramePeriod();
        // Progress is reported only when a video is being recorded and the platform is headless.
        if (m_bVideo && m_CEngine->IsRecording() && plat::ui::IsHeadless())
            m_pCProgress = std::make_unique<CRecordingProgress>();
        Time::CKWStopWatch stopWatch;
        for (;;) {
            if (ViewerEnds() || !m_bRunning) break;
            ExecutePendingCommands();
            if (!m_bRunning) break;
            const int time = m_pCTimerProvider->GetTime().Get();
            // A time outside [start, end) wraps to 0 when looping and ends the loop when not
            // editing; while editing it goes on being drawn. With a timeline from 0 to 60000, time
            // 60000 is already outside.
            if (time < m_pCCurrentTimeLine->GetStart() || time >= m_pCCurrentTimeLine->GetEnd()) {
                if (m_bLoop)
                    m_pCTimerProvider->SetTime(Time::CKWGenTimeValue<int>(0));
                else if (!m_bEdit)
                    break;
            }
            // Nothing is drawn while the music does not run.
            if (m_pCTimerProvider->GetState() != Time::IKWTimeSource::kRunning && !m_bVideo) {
                // Commands keep running, 10 ms at a time, while the clock stands.
                WaitExecutingCommands(10);
                continue;
            }
            stopWatch.Resume();
            m_CEngine->m_bShowFrameRate = m_bEdit;
            vorlak::Core::Instance()->KWBeginRender(true);
            m_pCCurrentTimeLine->Render(Time::CKWGenTimeValue<int>(time), false);
            if (m_bEdit || m_bDebug) DrawTimeText(time);
            m_CEngine->EndFrame(nullptr);
            if (m_pCProgress) ReportRecordedFrame();
            // A recording runs as fast as the frames are made: its clock
            // steps by one frame whatever the time they took.
            const int elapsed = static_cast<int>(stopWatch.GetElapsedSeconds() * 1000.0f);
            // A period of 16 ms and a 5 ms frame leave an 11 ms wait, during which commands still
            // run.
            if (!m_bVideo && elapsed < period) WaitExecutingCommands(period - elapsed);
        }
    } catch (const Data::CKWException& e) {
        ShowFinalBox(e.GetMessage());
        ended = false;
    } catch (...) {
        ShowFinalBox(kUnknownCrashText);
        ended = false;
    }
    // The flag is cleared on every way out, so later checks of it see the run as over.
    m_bRunning = false;
    return ended;
}

void CGropfel::OnInitEngine(CKWMessage&) {
    // The display is set up before any command arrives; a second engine would
    // share the device core with the first and shut it down under the loop.
    if (m_CEngine.Get() == nullptr) SetUpDisplay(true);
}

void CGropfel::OnDrawFrame(CKWMessage&) {
    // The flag is taken before the checks, so the argument is used up even when nothing is drawn.
    // It stays false unless StringToBool sets it.
    const CKWString flag = PopArgument();
    bool modifiersOnly = false;
    Data::StringToBool(&modifiersOnly, flag.GetText());
    if (m_bLoading || m_CEngine.Get() == nullptr) return;
    m_CEngine->m_bShowFrameRate = false;
    vorlak::Core::Instance()->KWBeginRender(true);
    m_pCCurrentTimeLine->Render(m_pCTimerProvider->GetTime(), modifiersOnly);
    // Both clocks: the free-running one and the music's.
    vorlak::Font2D* font = m_CEngine->GetFont();
    if ((m_bEdit || m_bDebug) && font != nullptr) {
        static const vorlak::Color s_CYellow(1.0f, 1.0f, 0.0f, 1.0f);
        // Shown as [i], then the secondary source's time, '/', and the main time.
        const CKWString text = Data::KWFormatString("[i]%d/%d", m_pCTimerProvider->GetSecondarySource()->GetTime().Get(),
                                                    m_pCTimerProvider->GetTime().Get());
        font->DrawText(static_cast<float>(vorlak::Core::Instance()->m_uiBackBufferWidth) - 200.0f, 20.0f, s_CYellow,
                       text.GetText(), vorlak::Font::kLinearFiltering);
    }
    m_CEngine->EndFrame(nullptr);
}
