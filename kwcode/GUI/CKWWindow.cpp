/*
 * Runs the program window. The constructor registers the window class once per process, Create
 * opens the window with this object as its creation parameter, and WindowProcedure finds the
 * object again through the window's user data. Each message goes to every observer, then, while
 * the window is not closed, to the handler registered for it, and otherwise to DefWindowProcA. The
 * standard handlers turn WM_CLOSE into DestroyWindow, and WM_DESTROY into a quit message plus the
 * closed flag that ProcessMessages reports. The message record and the registration flag are
 * shared by the whole process.
 */
#include "GUI/CKWWindow.h"

#include "Data/CKWException.h"
#include "GUI/CKWMessageBox.h"
#include "ui/EmbeddedResources.h"
#include "ui/Images.h"

namespace Kabelwurm::GUI {
namespace {

const char* const kClassName = "Window";
const char* const kCaption = "Gropfel.W32 - Ferngrau";

// Set once the class "Window" is registered in this process.
bool g_bClassRegistered = false;

// The pump's message record, one for the whole process.
MSG g_CMessage{};

}  // namespace

CKWWindow::CKWWindow(HINSTANCE instance) : m_hInstance(instance) {
    // Later objects reuse the class registered by the first; the window procedure is shared, and
    // each object's state is reached through the user data.
    if (g_bClassRegistered) return;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = kWndClassExSize;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    windowClass.hIconSm = windowClass.hIcon;
    // The flag stays false on failure, so the next object tries to register again.
    if (RegisterClassExA(&windowClass) == 0) throw Data::CKWException("Could not register window class");
    g_bClassRegistered = true;
}

CKWWindow::~CKWWindow() {
    if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
    if (m_hWnd != nullptr) Detach();
}

void CKWWindow::SetMessageHandler(UINT message, Handler handler) {
    m_CHandlers.Insert(Data::CKWMap<UINT, Handler>::PairType(message, handler));
}

void CKWWindow::RemoveMessageHandler(UINT message) { m_CHandlers.Remove(message); }

bool CKWWindow::AddMessageObserver(Observer observer, void* userData) {
    return m_CObservers.Insert(decltype(m_CObservers)::PairType(observer, userData)) !=
           decltype(m_CObservers)::kNothingDone;
}

bool CKWWindow::RemoveMessageObserver(Observer observer) {
    return m_CObservers.Remove(observer) != decltype(m_CObservers)::kNothingDone;
}

int CKWWindow::Create(DWORD style, int width, int height) {
    RECT rect{0, 0, width, height};
    // The rectangle grows from the requested client size to the outer size for this style, with no
    // menu counted, so the client area comes out at width by height.
    AdjustWindowRect(&rect, style, FALSE);
    // Passing this as lpCreateParams lets WM_NCCREATE bind the object before CreateWindowExA
    // returns.
    m_hWnd = CreateWindowExA(0, kClassName, kCaption, style, CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                             rect.bottom - rect.top, nullptr, nullptr, m_hInstance, this);
    m_dwStyle = style;
    if (m_hWnd == nullptr) throw Data::CKWException("Window creation failed in CKWWindow::Create!");
    m_bClosed = 0;
    m_iResult = 0;
    // Peek mode lets ProcessMessages return at once when no message waits, and waiting when idle
    // is off, so each step never blocks.
    m_bPeekMode = 1;
    m_bWaitWhenIdle = 0;
    // Handlers registered before keep their messages.
    SetMessageHandler(WM_DESTROY, &OnDestroy);
    SetMessageHandler(WM_CLOSE, &OnClose);
    SetMessageHandler(WM_MOVE, &OnMove);
    return 0;
}

int CKWWindow::ProcessMessages() {
    if (m_hWnd == nullptr) throw Data::CKWException("Window not yet created");
    // GetMessageA blocks until a message comes, and its results 0 and -1 both count as nothing
    // retrieved.
    const bool retrieved = m_bPeekMode ? PeekMessageA(&g_CMessage, m_hWnd, 0, 0, PM_REMOVE) != FALSE
                                       : GetMessageA(&g_CMessage, m_hWnd, 0, 0) > 0;
    if (retrieved) {
        TranslateMessage(&g_CMessage);
        DispatchMessageA(&g_CMessage);
    } else if (m_bWaitWhenIdle) {
        // When nothing was retrieved and waiting is on, this blocks until the next message
        // arrives.
        WaitMessage();
    }
    if (!m_bClosed) return 0;
    // The result is the lParam of the message retrieved last, which can be one from an earlier
    // step when nothing came in this one.
    m_iResult = static_cast<int32_t>(g_CMessage.lParam);
    // With a zero result the object stays attached to the window.
    if (m_iResult != 0) Detach();
    return 1;
}

void CKWWindow::SetIconFromResource(int big) {
    if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
    m_hIcon = static_cast<HICON>(
        LoadImageA(m_hInstance, MAKEINTRESOURCEA(plat::ui::kProgramIconId), IMAGE_ICON, 0, 0, LR_SHARED));
    if (m_hIcon != nullptr) {
        SendMessageA(m_hWnd, WM_SETICON, big != 0 ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
        return;
    }
    // On failure the system's error text becomes the message, and the icon stays null.
    const Data::CKWString reason(Data::Exceptions::KWGetLastErrorString());
    CKWMessageBox().Show("Error loading icon", reason);
}

void CKWWindow::Show() { ShowWindow(m_hWnd, SW_SHOW); }

void CKWWindow::Detach() {
    // With the user data cleared, the window's later messages go straight to DefWindowProcA.
    SetWindowLongA(m_hWnd, GWL_USERDATA, 0);
    m_hWnd = nullptr;
}

// The object detaches itself before it goes, so the user data never points
// at a dead object and needs no readability check.
LRESULT CKWWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CKWWindow* self;
    if (message == WM_NCCREATE) {
        // Storing the object at WM_NCCREATE lets the messages sent while CreateWindowExA is still
        // running reach the observers and the handlers.
        self = static_cast<CKWWindow*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (self != nullptr) {
            SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->m_hWnd = window;
        }
    } else {
        self = reinterpret_cast<CKWWindow*>(GetWindowLongA(window, GWL_USERDATA));
    }
    if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);

    // Observers see every message, even after the window closed, and their results are dropped.
    for (auto observer = self->m_CObservers.Begin(); observer != self->m_CObservers.End(); ++observer)
        observer->key(observer->value, window, message, wParam, lParam);
    // A destroyed window's last messages reach the observers only.
    if (!self->m_bClosed) {
        const auto handler = self->m_CHandlers.Find(message);
        // A handler's result answers the message, and DefWindowProcA is skipped.
        if (handler != self->m_CHandlers.End()) return handler->value(self, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CKWWindow::OnDestroy(CKWWindow* window, WPARAM, LPARAM) {
    // The flag makes ProcessMessages return 1 and stops handler dispatch for the window's
    // remaining messages.
    PostQuitMessage(0);
    window->m_bClosed = 1;
    return 0;
}

LRESULT CKWWindow::OnClose(CKWWindow* window, WPARAM, LPARAM) {
    // DestroyWindow leads to WM_DESTROY, whose handler sets the closed flag.
    DestroyWindow(window->m_hWnd);
    return 0;
}

LRESULT CKWWindow::OnMove(CKWWindow* window, WPARAM, LPARAM lParam) {
    // The coordinates are signed 16-bit halves, so positions left of or above the origin come out
    // negative; for example 0xFFF6 gives -10.
    window->m_iX = static_cast<int16_t>(LOWORD(lParam));
    window->m_iY = static_cast<int16_t>(HIWORD(lParam));
    return 0;
}

}  // namespace Kabelwurm::GUI
