/*
 * Drives CKWWindow against the ui test layer that GuiTest sets up. It covers creation and class
 * registration, the message pump and what ends it, handlers for single messages, observers of
 * every message, position tracking, detaching, and icon loading. Observe records messages into a
 * function-local static list, NoteSelf records its user data, and CountClose counts WM_CLOSE
 * calls. The fixture clears the list and the count before each test. The plat::ui::testing helpers
 * queue close, quit and key messages for ProcessMessages to deliver, and ProcessMessages returns 1
 * once the window has closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Data/CKWException.h"
#include "GUI/CKWWindow.h"
#include "GuiTest.h"
#include "ThrownMessage.h"
#include "ui/User32.h"

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::GUI::CKWWindow;
using ::testing::ElementsAre;

// One observed message, together with the user data its observer was added with.
struct Observed {
    void* userData;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A function-local static lets plain-function observers record without captures, and the list is
// built before its first use.
std::vector<Observed>& Observations() {
    static std::vector<Observed> s_observed;
    return s_observed;
}

// Records every message and returns 1; these tests never check what an observer returns.
LRESULT Observe(void* userData, HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    Observations().push_back({userData, message, wParam, lParam});
    return 1;
}

std::vector<UINT> ObservedMessages() {
    std::vector<UINT> messages;
    for (const Observed& observed : Observations()) messages.push_back(observed.message);
    return messages;
}

std::vector<void*> g_noted;

// Each value of N gives a distinct function with its own address. It records its user data, which
// the ordering test sets to that address.
template <int N>
LRESULT NoteSelf(void* self, HWND, UINT, WPARAM, LPARAM) {
    g_noted.push_back(self);
    return N;
}

int g_customCloses = 0;

// Counts a WM_CLOSE and returns 0 without destroying the window, so the window stays open while
// this handler takes the close.
LRESULT CountClose(CKWWindow*, WPARAM, LPARAM) {
    ++g_customCloses;
    return 0;
}

// A window object for each test; the window is closed after it.
class WindowTest : public GuiTest {
protected:
    // Observations and the close count are statics that outlive each test, so they are reset here.
    void SetUp() override {
        GuiTest::SetUp();
        Observations().clear();
        g_customCloses = 0;
    }

    // Only the handle stored in m_hOpened is destroyed here; tests that make windows of their own
    // destroy them themselves.
    void TearDown() override {
        if (m_hOpened != nullptr) DestroyWindow(m_hOpened);
    }

    // An ASSERT inside a void helper ends only the helper. After a failed Create, m_hOpened stays
    // null and TearDown does nothing.
    void Open(DWORD style = WS_CAPTION | WS_SYSMENU) {
        ASSERT_EQ(m_CWindow.Create(style, 64, 48), 0);
        m_hOpened = m_CWindow.GetHandle();
        ASSERT_NE(m_hOpened, nullptr);
    }

    // Pumps until the window reports that it was closed (or gives up).
    static int PumpUntilClosed(CKWWindow& window) {
        // Stops after 100 pumps, so a window that never closes fails the test instead of hanging
        // it.
        for (int step = 0; step < 100; ++step)
            if (window.ProcessMessages() == 1) return 1;
        return 0;
    }

    // Built with the running module's instance handle; no window exists until Create is called.
    CKWWindow m_CWindow{GetModuleHandleA(nullptr)};
    HWND m_hOpened = nullptr;
};

TEST_F(WindowTest, OpensWithTheProductionCaptionAndAskedClientSize) {
    static std::string s_caption, s_className;
    static int s_width, s_height;
    // The lParam of WM_NCCREATE is the CREATESTRUCTA, so the caption, class name and size passed
    // to the system can be read from it. Statics hold them because the lambda cannot capture if it
    // is to convert to an observer pointer.
    ASSERT_TRUE(m_CWindow.AddMessageObserver(
        [](void*, HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == WM_NCCREATE) {
                const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
                s_caption = create->lpszName;
                s_className = create->lpszClass;
                s_width = create->cx;
                s_height = create->cy;
            }
            return 0;
        },
        nullptr));
    Open(WS_POPUP);
    EXPECT_EQ(s_caption, "Gropfel.W32 - Ferngrau");
    EXPECT_EQ(s_className, "Window");
    EXPECT_EQ(s_width, 64);
    EXPECT_EQ(s_height, 48);
    // The window's user data holds the address of its CKWWindow object.
    EXPECT_EQ(GetWindowLongA(m_hOpened, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&m_CWindow));
    EXPECT_EQ(GetForegroundWindow(), m_hOpened);
    m_CWindow.Show();
    // ShowWindow returns nonzero only if the window was already visible, so TRUE confirms that
    // Show made it visible.
    EXPECT_EQ(ShowWindow(m_hOpened, SW_SHOW), TRUE);

    // Class registration happens once: a second object opens its window too.
    CKWWindow second(GetModuleHandleA(nullptr));
    // The second Create succeeding shows that a repeat registration does not stop the window
    // opening.
    EXPECT_EQ(second.Create(WS_POPUP, 8, 8), 0);
    DestroyWindow(second.GetHandle());
}

TEST_F(WindowTest, PumpEndsOnceTheWindowIsClosedAndStaysAttached) {
    using CloseRequest = void (*)(HWND window);
    // Two ways to end the window: a close request sent to it, and a quit request for the thread.
    // Both must give the same message sequence and the same pump results.
    const CloseRequest requests[] = {&plat::ui::testing::PushCloseRequest,
                                     [](HWND) { plat::ui::testing::PushQuitRequest(); }};
    for (const CloseRequest request : requests) {
        Observations().clear();
        CKWWindow window(GetModuleHandleA(nullptr));
        ASSERT_TRUE(window.AddMessageObserver(&Observe, nullptr));
        ASSERT_EQ(window.Create(WS_CAPTION | WS_SYSMENU, 64, 48), 0);
        const HWND handle = window.GetHandle();
        // Creation messages are dropped here, so only the messages the close causes are compared.
        Observations().clear();
        // Before any request, the pump returns 0, since nothing has closed yet.
        EXPECT_EQ(window.ProcessMessages(), 0);
        request(handle);
        EXPECT_EQ(PumpUntilClosed(window), 1);
        EXPECT_THAT(ObservedMessages(), ElementsAre(WM_CLOSE, WM_DESTROY, WM_NCDESTROY));
        EXPECT_EQ(GetForegroundWindow(), nullptr);
        // The close request carried no lParam: the object keeps its handle.
        EXPECT_EQ(window.GetResult(), 0);
        EXPECT_EQ(window.GetHandle(), handle);
        // Once the window is closed, every further pump keeps returning 1.
        EXPECT_EQ(window.ProcessMessages(), 1);
        EXPECT_EQ(window.ProcessMessages(), 1);
    }
}

// The key message carries a nonzero lParam, so this close goes the other way: the object lets go
// of its handle, and a later pump throws.
TEST_F(WindowTest, ClosedByAMessageWithLParamTheObjectDetaches) {
    Open();
    m_CWindow.SetMessageHandler(WM_KEYDOWN, [](CKWWindow* window, WPARAM, LPARAM) -> LRESULT {
        DestroyWindow(window->GetHandle());
        return 0;
    });
    plat::ui::testing::PushKey(m_hOpened, VK_ESCAPE, true);
    EXPECT_EQ(PumpUntilClosed(m_CWindow), 1);
    EXPECT_EQ(m_CWindow.GetResult(), 1);  // the key message's repeat count
    EXPECT_EQ(m_CWindow.GetHandle(), nullptr);
    EXPECT_EQ(ThrownMessage([&] { m_CWindow.ProcessMessages(); }), "Window not yet created");
}

TEST_F(WindowTest, PumpingBeforeCreationThrows) { EXPECT_THROW(m_CWindow.ProcessMessages(), CKWException); }

// Set before Create, a WM_CLOSE handler takes the close: it counts once, the window stays open and
// the pump returns 0. Set after Create, it never sees the close, the default close runs and the
// pump returns 1.
TEST_F(WindowTest, CloseHandlerRegisteredBeforeCreationKeepsPrecedence) {
    struct Case {
        bool before;
        int closes;
        int pumpResult;
    };
    for (const Case c : {Case{true, 1, 0}, Case{false, 0, 1}}) {
        g_customCloses = 0;
        CKWWindow window(GetModuleHandleA(nullptr));
        if (c.before) window.SetMessageHandler(WM_CLOSE, &CountClose);
        ASSERT_EQ(window.Create(WS_POPUP, 8, 8), 0);
        const HWND handle = window.GetHandle();
        if (!c.before) window.SetMessageHandler(WM_CLOSE, &CountClose);
        plat::ui::testing::PushCloseRequest(handle);
        EXPECT_EQ(PumpUntilClosed(window), c.pumpResult) << c.before;
        EXPECT_EQ(g_customCloses, c.closes) << c.before;
        // Both rows destroy the window; in the first row it was never closed.
        DestroyWindow(handle);
    }
}

// Removing a handler that was never set, here for WM_SETCURSOR, is accepted without effect.
TEST_F(WindowTest, RemovedHandlerLeavesTheMessageToTheDefault) {
    m_CWindow.SetMessageHandler(WM_CLOSE, &CountClose);
    m_CWindow.RemoveMessageHandler(WM_CLOSE);
    m_CWindow.RemoveMessageHandler(WM_SETCURSOR);
    Open();
    plat::ui::testing::PushCloseRequest(m_hOpened);
    EXPECT_EQ(PumpUntilClosed(m_CWindow), 1);
    EXPECT_EQ(g_customCloses, 0);
}

// A WM_CREATE handler returning -1 makes the system refuse the creation. Create then throws and
// leaves neither a handle nor a foreground window.
TEST_F(WindowTest, FailingCreationThrows) {
    m_CWindow.SetMessageHandler(WM_CREATE, [](CKWWindow*, WPARAM, LPARAM) -> LRESULT { return -1; });
    EXPECT_EQ(ThrownMessage([&] { m_CWindow.Create(WS_POPUP, 8, 8); }), "Window creation failed in CKWWindow::Create!");
    EXPECT_EQ(m_CWindow.GetHandle(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// A second add of the same function is refused and keeps the first user data, and removal likewise
// succeeds only once. An observer added before Create sees creation from WM_NCCREATE onwards.
TEST_F(WindowTest, ObserverIsAddedOnceWithItsFirstUserData) {
    int first = 0, second = 0;
    EXPECT_TRUE(m_CWindow.AddMessageObserver(&Observe, &first));
    EXPECT_FALSE(m_CWindow.AddMessageObserver(&Observe, &second));
    Open();
    ASSERT_FALSE(Observations().empty());
    for (const Observed& observed : Observations()) EXPECT_EQ(observed.userData, &first);
    EXPECT_EQ(Observations().front().message, WM_NCCREATE);

    EXPECT_TRUE(m_CWindow.RemoveMessageObserver(&Observe));
    EXPECT_FALSE(m_CWindow.RemoveMessageObserver(&Observe));
    Observations().clear();
    // SendMessageA delivers before it returns, so an empty list right after it shows that the
    // observer is gone.
    SendMessageA(m_hOpened, WM_MOVE, 0, 0);
    EXPECT_TRUE(Observations().empty());
}

// The observers are added out of address order, and the calls still come sorted by function
// address.
TEST_F(WindowTest, ObserversAreCalledInTheOrderOfTheirAddresses) {
    Open();
    // Each observer is its own user data, so the calls tell who came when.
    const CKWWindow::Observer observers[] = {&NoteSelf<3>, &NoteSelf<1>, &NoteSelf<2>};
    for (const CKWWindow::Observer observer : observers)
        ASSERT_TRUE(m_CWindow.AddMessageObserver(observer, reinterpret_cast<void*>(observer)));
    std::vector<void*> expected;
    for (const CKWWindow::Observer observer : observers) expected.push_back(reinterpret_cast<void*>(observer));
    // The addresses are compared as integers, because < on unrelated pointers gives no specified
    // order in C++.
    std::sort(expected.begin(), expected.end(),
              [](void* a, void* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
    g_noted.clear();
    SendMessageA(m_hOpened, WM_MOVE, 0, 0);
    EXPECT_EQ(g_noted, expected);
}

TEST_F(WindowTest, MoveStoresTheSignedWordsOfLParam) {
    Open();
    struct Case {
        LPARAM lParam;
        int x, y;
    };
    // The low word of lParam is x and the high word is y, each read as signed 16 bits. 0xFFF6000A
    // gives x = 0x000A = 10 and y = 0xFFF6 = -10. 0x80007FFF gives 32767 and -32768, the two ends
    // of that range.
    for (const Case c : {Case{0xFFF6000A, 10, -10}, Case{0x00C8012C, 300, 200}, Case{0x80007FFF, 32767, -32768}}) {
        EXPECT_EQ(SendMessageA(m_hOpened, WM_MOVE, 0, c.lParam), 0);
        EXPECT_EQ(m_CWindow.GetX(), c.x) << std::hex << c.lParam;
        EXPECT_EQ(m_CWindow.GetY(), c.y) << std::hex << c.lParam;
    }
}

// The WM_NCDESTROY handler is never called, yet the observer still sees that message as the last
// one.
TEST_F(WindowTest, MessagesAfterDestructionReachOnlyTheObservers) {
    static int s_handled = 0;
    s_handled = 0;
    m_CWindow.SetMessageHandler(WM_NCDESTROY, [](CKWWindow*, WPARAM, LPARAM) -> LRESULT {
        ++s_handled;
        return 0;
    });
    ASSERT_TRUE(m_CWindow.AddMessageObserver(&Observe, nullptr));
    Open();
    DestroyWindow(m_hOpened);
    EXPECT_EQ(ObservedMessages().back(), WM_NCDESTROY);
    EXPECT_EQ(s_handled, 0);
}

// When the object is destroyed first, the window stays open and its user data is cleared, so
// messages stop reaching the gone object.
TEST_F(WindowTest, DestroyedObjectLeavesItsWindowOpenAndDetached) {
    HWND handle;
    {
        CKWWindow window(GetModuleHandleA(nullptr));
        ASSERT_EQ(window.Create(WS_POPUP, 8, 8), 0);
        handle = window.GetHandle();
        window.SetIconFromResource(1);
    }
    // Handed to the fixture, so TearDown destroys the window if the close below does not.
    m_hOpened = handle;
    EXPECT_EQ(GetWindowLongA(handle, GWL_USERDATA), 0);
    EXPECT_EQ(GetForegroundWindow(), handle);
    // Without its object the window gets the default handling.
    SendMessageA(handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, IconGoesToTheWindowAsBigOrSmall) {
    Open();
    ASSERT_TRUE(m_CWindow.AddMessageObserver(&Observe, nullptr));
    // Any nonzero argument means the big icon and zero the small one; the 7 shows that any nonzero
    // value counts, not only 1. Each call sends exactly one WM_SETICON carrying a handle, and no
    // message box appears.
    for (const int big : {1, 0, 7}) {
        Observations().clear();
        m_CWindow.SetIconFromResource(big);
        ASSERT_THAT(ObservedMessages(), ElementsAre(WM_SETICON)) << big;
        EXPECT_EQ(Observations()[0].wParam, big != 0 ? ICON_BIG : ICON_SMALL);
        EXPECT_NE(Observations()[0].lParam, 0);
    }
    EXPECT_TRUE(m_boxes->Boxes().empty());
}

// With the icon resource removed, no WM_SETICON is sent. A single message box reports the failure,
// with the text Sentence gives for the invalid-file error code.
TEST_F(WindowTest, MissingIconIsReportedInAMessageBox) {
    Open();
    ASSERT_TRUE(m_CWindow.AddMessageObserver(&Observe, nullptr));
    RemoveIcon();
    m_CWindow.SetIconFromResource(1);
    EXPECT_TRUE(Observations().empty());
    const auto boxes = m_boxes->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error loading icon");
    EXPECT_EQ(boxes[0].text, Sentence(plat::os::kErrorFileInvalid));
    EXPECT_EQ(boxes[0].details, "Please read the message below.");
}

}  // namespace
