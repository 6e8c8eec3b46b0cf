#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "d3d9/Direct3D.h"
#include "d3d9/gl/GlContext.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"

// The back buffer most pixel tests draw into.
inline constexpr UINT kWidth = 160;
inline constexpr UINT kHeight = 100;

// A surface's pixels as 0xAARRGGBB values, row 0 on top, copied through a
// system-memory texture; empty when a step fails.
inline std::vector<DWORD> ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    std::vector<DWORD> pixels;
    IDirect3DTexture9* copy = nullptr;
    IDirect3DSurface9* level = nullptr;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(surface->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                        nullptr)) &&
        SUCCEEDED(copy->GetSurfaceLevel(0, &level)) && SUCCEEDED(device->GetRenderTargetData(surface, level)) &&
        SUCCEEDED(level->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < desc.Height; ++y) {
            const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
            pixels.insert(pixels.end(), row, row + desc.Width);
        }
        level->UnlockRect();
    }
    if (level != nullptr) level->Release();
    if (copy != nullptr) copy->Release();
    return pixels;
}

// The back buffer as 0xAARRGGBB values, row 0 on top.
inline std::vector<DWORD> ReadBackBuffer(IDirect3DDevice9* device) {
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return {};
    std::vector<DWORD> pixels = ReadSurface(device, backBuffer);
    backBuffer->Release();
    return pixels;
}

// The Core on the real device (GL on llvmpipe) in a hidden window of the
// test's size, with the player's requirements (8 colour bits, 8 stencil
// bits, a depth buffer). GL errors reported while a test runs fail it.
class GlCoreTest : public ::testing::Test {
protected:
    // A Core of the test's own, or, for code that reaches the Core through
    // its singleton accessor, that one.
    explicit GlCoreTest(vorlak::Core* core = nullptr)
        : m_pOwnedCore(core == nullptr ? std::make_unique<vorlak::Core>() : nullptr),
          m_core(core == nullptr ? m_pOwnedCore.get() : core) {}

    static void SetUpTestSuite() {
        plat::ui::testing::UseOffscreenVideo();
        plat::d3d9::gl::EnableDebugOutput(true);
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = kClassName;
        RegisterClassExA(&windowClass);
    }
    void SetUp() override {
        m_glErrors = plat::d3d9::gl::ReportedErrorCount();
        m_fDisplayAspect = m_core->m_fDisplayAspect;
    }
    // The singleton Core outlives the test: the display aspect a test chose
    // is put back for the next.
    void TearDown() override {
        m_core->Shutdown();
        m_core->m_fDisplayAspect = m_fDisplayAspect;
        vorlak::RequestedDisplayWidth = 1024;
        vorlak::RequestedDisplayHeight = 768;
        if (m_window != nullptr) DestroyWindow(m_window);
        EXPECT_EQ(plat::d3d9::gl::ReportedErrorCount(), m_glErrors) << "GL reported errors";
    }

    // Makes the window and chooses windowed settings of that size.
    void ChooseSettings(UINT width, UINT height, D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE) {
        m_window = CreateWindowExA(0, kClassName, "Engine test", WS_POPUP, 0, 0, static_cast<int>(width),
                                   static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        m_enumeration.RequirePlayerDisplay();
        ASSERT_EQ(vorlak::KWPREINIT(m_enumeration, *m_core), S_OK);
        vorlak::RequestedDisplayWidth = static_cast<uint16_t>(width);
        vorlak::RequestedDisplayHeight = static_cast<uint16_t>(height);
        ASSERT_TRUE(m_enumeration.ChooseInitialSettings(multiSample, m_settings));
        m_settings.IsWindowed = true;
    }

    // Draws one frame on a black back buffer and reads the back buffer.
    template <class F>
    std::vector<DWORD> Frame(F draw) {
        m_core->m_dwClearColor = 0xFF000000;
        m_core->KWBeginRender(true);
        draw();
        m_core->EndRender(nullptr, false);
        EXPECT_EQ(m_core->m_hrLastResult, S_OK);
        return ReadBackBuffer(m_core->m_pDevice);
    }

    HWND m_window = nullptr;
    unsigned m_glErrors = 0;
    float m_fDisplayAspect = 0.0f;
    vorlak::D3DEnumeration m_enumeration;
    vorlak::DisplaySettings m_settings;
    std::unique_ptr<vorlak::Core> m_pOwnedCore;
    vorlak::Core* m_core;

private:
    static constexpr const char* kClassName = "GlCoreTestWindow";
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
};
