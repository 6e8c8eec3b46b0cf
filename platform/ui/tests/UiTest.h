#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ui/Images.h"
#include "ui/TestSupport.h"
#include "ui/User32.h"

// Test windows of one class whose procedure notes every message and answers
// the ones a test names, leaving the rest to DefWindowProcA. Windows a test
// opens are closed after it, and no message outlives a test.
class UiTest : public ::testing::Test {
protected:
    struct Delivery {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // The creation parameter WM_NCCREATE and WM_CREATE carried.
        void* createParam;
    };

    static constexpr const char* kClassName = "TestWindow";

    static void SetUpTestSuite() {
        plat::ui::testing::UseOffscreenVideo();
        static const ATOM s_class = [] {
            WNDCLASSEXA windowClass{};
            windowClass.cbSize = kWndClassExSize;
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            windowClass.lpszClassName = kClassName;
            return RegisterClassExA(&windowClass);
        }();
        ASSERT_NE(s_class, 0);
    }

    void SetUp() override {
        Deliveries().clear();
        Answers().clear();
        TakeAll();
    }

    void TearDown() override {
        for (const HWND window : m_windows) DestroyWindow(window);
        TakeAll();
    }

    HWND Open(DWORD style = WS_CAPTION | WS_SYSMENU, int width = 64, int height = 48, void* param = nullptr) {
        const HWND window = CreateWindowExA(0, kClassName, "Test", style, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                            nullptr, nullptr, GetModuleHandleA(nullptr), param);
        if (window != nullptr) m_windows.push_back(window);
        return window;
    }

    // Takes every waiting message out of the queue without dispatching it.
    static std::vector<MSG> TakeAll() {
        std::vector<MSG> taken;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) taken.push_back(message);
        return taken;
    }

    static std::vector<UINT> MessagesDelivered() {
        std::vector<UINT> messages;
        for (const Delivery& delivery : Deliveries()) messages.push_back(delivery.message);
        return messages;
    }

    static std::vector<Delivery>& Deliveries() {
        static std::vector<Delivery> s_deliveries;
        return s_deliveries;
    }

    // Messages the procedure answers itself, with the answer.
    static std::map<UINT, LRESULT>& Answers() {
        static std::map<UINT, LRESULT> s_answers;
        return s_answers;
    }

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        void* createParam = nullptr;
        if (message == WM_NCCREATE || message == WM_CREATE)
            createParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
        Deliveries().push_back({window, message, wParam, lParam, createParam});
        const auto answer = Answers().find(message);
        return answer != Answers().end() ? answer->second : DefWindowProcA(window, message, wParam, lParam);
    }

    std::vector<HWND> m_windows;
};
