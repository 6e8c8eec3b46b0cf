#include <chrono>
#include <thread>

#include "CCommandChannel.h"
#include "CGlobalModifier.h"
#include "CGropfel.h"
#include "Data/CKWException.h"
#include "IGropfelEngine.h"
#include "IO/CKWIOServerSocketStream.h"
#include "Time/CKWStopWatch.h"
#include "ui/User32.h"

using namespace Kabelwurm;

namespace {

// The frame period when the display's refresh rate is not known: 60 Hz.
constexpr int kFramePeriodMilliseconds = 16;

Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier>& GlobalModifierFactory() {
    static Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier> s_CFactory;
    return s_CFactory;
}

}  // namespace

// Opens the window the frames go to and makes the engine.
void CGropfel::SetUpDisplay() {
    const DWORD style = m_bFullscreen || m_iExternalWindow != 0 ? WS_POPUP : WS_CAPTION | WS_SYSMENU;
    m_iExternalWindow = 0;
    m_CWindow.Create(style, m_uRenderWidth, m_uRenderHeight);
    m_CWindow.SetIconFromResource(1);
    m_CWindow.SetIconFromResource(0);
    if (!m_bFullscreen) m_CWindow.Show();
    m_pIEngine = std::make_unique<CNullEngine>();
}

int CGropfel::RunPlayer() {
    if (m_pIInputStream == nullptr && OpenCommandStream() != 0) return 1;
    SetUpDisplay();
    if (!m_bRunning || !m_pIEngine) return 0;
    if (m_pCSocket == nullptr) {
        CKWMessage enumeration;
        LoadPlugins(enumeration);
    }

    auto* global = new CGlobalModifier(this, &GlobalModifierFactory());
    global->SetName("$global");
    global->SetHost(this);
    CKWComplex* complex = m_CComplexes.AddFirst();
    complex->SetName("__global__");
    complex->AddVertex(global);
    complex->Sort();

    if (m_pCSocket == nullptr)
        CommandReader();
    else
        StartReaderThread();
    if (m_bVideo) {
        m_pCTimerProvider->Stop();
        m_pCTimerProvider->SetTime(Time::CKWGenTimeValue<int>(0));
    }
    MainLoop();
    StopReaderThread();
    m_CComplexes.Destroy(complex);
    return 0;
}

// Waits the time while executing the commands that arrive meanwhile.
void CGropfel::WaitExecutingCommands(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_bRunning) return;
        if (m_pCChannel && m_pCChannel->WaitForMessage(static_cast<int>(left.count())))
            ExecutePendingCommands();
        else if (!m_pCChannel)
            std::this_thread::sleep_for(left);
    }
}

void CGropfel::MainLoop() {
    try {
        Time::CKWStopWatch stopWatch;
        for (;;) {
            if (m_CWindow.ProcessMessages() == 1 || !m_bRunning) break;
            ExecutePendingCommands();
            if (!m_bRunning) break;
            const int time = m_pCTimerProvider->GetTime().Get();
            if ((GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0 && !m_bEdit) m_bRunning = false;
            if (time < m_pCCurrentTimeLine->GetStart() || time >= m_pCCurrentTimeLine->GetEnd()) {
                if (m_bLoop)
                    m_pCTimerProvider->SetTime(Time::CKWGenTimeValue<int>(0));
                else if (!m_bEdit)
                    break;
            }
            // Nothing is drawn while the music does not run.
            if (m_pCTimerProvider->GetState() != Time::IKWTimeSource::kRunning && !m_bVideo) {
                WaitExecutingCommands(10);
                continue;
            }
            stopWatch.Resume();
            m_pIEngine->RenderFrame(*m_pCCurrentTimeLine, time, false);
            const int elapsed = static_cast<int>(stopWatch.GetElapsedSeconds() * 1000.0f);
            if (elapsed < kFramePeriodMilliseconds) WaitExecutingCommands(kFramePeriodMilliseconds - elapsed);
        }
    } catch (const Data::CKWException& e) {
        ShowFinalBox(e.GetMessage());
    } catch (...) {
        ShowFinalBox(kUnknownCrashText);
    }
    m_bRunning = false;
}

void CGropfel::OnInitEngine(CKWMessage&) {
    // The display is set up before any command arrives; a second engine would
    // share the device core with the first.
    if (!m_pIEngine) SetUpDisplay();
}

void CGropfel::OnDrawFrame(CKWMessage&) {
    const CKWString flag = PopArgument();
    bool modifiersOnly = false;
    Data::StringToBool(&modifiersOnly, flag.GetText());
    if (m_bLoading || !m_pIEngine) return;
    m_pIEngine->RenderFrame(*m_pCCurrentTimeLine, m_pCTimerProvider->GetTime().Get(), modifiersOnly);
}
