/*
 * Starts the engine on a hidden popup window of the requested size. It runs the player's display
 * enumeration and pre-initialisation, picks initial settings, forces windowed mode, and keeps the
 * engine only if Init succeeds. Engine() may be called only when Ready() is true.
 */
#pragma once

#include <memory>

#include "Engine.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "ui/User32.h"

// The engine started on GL (llvmpipe) as the player starts it, windowed, in
// a hidden window of the size; on SDL's offscreen driver once the program
// asked for it (plat::ui::testing::UseOffscreenVideo).
class GlEngine {
public:
    GlEngine(UINT width, UINT height, bool recordVideo) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "BenchEngine";
        RegisterClassExA(&windowClass);
        m_window = CreateWindowExA(0, "BenchEngine", "bench", WS_POPUP, 0, 0, static_cast<int>(width),
                                   static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
        vorlak::D3DEnumeration enumeration;
        enumeration.RequirePlayerDisplay();
        // The requested size is narrowed to 16 bits.
        vorlak::RequestedDisplayWidth = static_cast<uint16_t>(width);
        vorlak::RequestedDisplayHeight = static_cast<uint16_t>(height);
        vorlak::DisplaySettings settings;
        // A failure in the window, the pre-initialisation or the choice of settings leaves
        // m_engine null.
        if (m_window == nullptr || FAILED(vorlak::KWPREINIT(enumeration, *vorlak::Core::Instance())) ||
            !enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, settings))
            return;
        settings.IsWindowed = true;
        auto engine = std::make_unique<vorlak::Engine>();
        if (SUCCEEDED(engine->Init(m_window, settings, recordVideo))) m_engine = std::move(engine);
    }
    GlEngine(const GlEngine&) = delete;
    GlEngine& operator=(const GlEngine&) = delete;
    ~GlEngine() {
        // The engine is dropped before the window it was given is destroyed.
        m_engine.reset();
        if (m_window != nullptr) DestroyWindow(m_window);
    }

    bool Ready() const { return m_engine != nullptr; }
    vorlak::Engine& Engine() { return *m_engine; }

private:
    HWND m_window = nullptr;
    std::unique_ptr<vorlak::Engine> m_engine;
};
