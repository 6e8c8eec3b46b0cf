#pragma once

#include <cstdint>

#include "Data/CKWMap.h"
#include "ui/User32.h"

namespace Kabelwurm::GUI {

// The program's one top-level window. Every message goes first to the
// observers, in the order of their addresses, then to the handler registered
// for its number. The player pumps one step per frame (ProcessMessages) so
// that it can draw between messages. The window, its maps and the pump belong
// to the thread that created the window.
class CKWWindow {
public:
    // Handles one message; the result is the message's answer.
    using Handler = LRESULT (*)(CKWWindow* window, WPARAM wParam, LPARAM lParam);
    // Watches every message; its result is ignored.
    using Observer = LRESULT (*)(void* userData, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Registers the window class the first time a window object is made.
    explicit CKWWindow(HINSTANCE instance);
    CKWWindow(const CKWWindow&) = delete;
    CKWWindow& operator=(const CKWWindow&) = delete;
    // Frees the icon and detaches from the window, which stays open.
    virtual ~CKWWindow();

    // A message keeps the handler registered first.
    virtual void SetMessageHandler(UINT message, Handler handler);
    virtual void RemoveMessageHandler(UINT message);
    // False when the observer is registered already (its user data stays).
    virtual bool AddMessageObserver(Observer observer, void* userData);
    virtual bool RemoveMessageObserver(Observer observer);

    // Opens the window with the client size, captioned "Gropfel.W32 -
    // Ferngrau", and registers the standard handlers (WM_DESTROY, WM_CLOSE,
    // WM_MOVE) where none is registered yet. Returns 0; throws when the
    // window cannot be opened.
    int Create(DWORD style, int width, int height);

    // One pump step: 1 once the window was closed, else 0. Throws without a
    // window.
    int ProcessMessages();

    // Gives the window the program's icon as its big (nonzero) or small icon;
    // a missing icon is reported in a message box.
    void SetIconFromResource(int big);
    void Show();

    HWND GetHandle() const { return m_hWnd; }
    // The lParam of the message that was retrieved last when the window had
    // been closed.
    int32_t GetResult() const { return m_iResult; }
    // The position the last WM_MOVE reported.
    int32_t GetX() const { return m_iX; }
    int32_t GetY() const { return m_iY; }

private:
    // Observers ordered by their addresses.
    struct CObserverOrder {
        bool operator()(Observer a, Observer b) const {
            return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        }
    };

    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT OnDestroy(CKWWindow* window, WPARAM wParam, LPARAM lParam);
    static LRESULT OnClose(CKWWindow* window, WPARAM wParam, LPARAM lParam);
    static LRESULT OnMove(CKWWindow* window, WPARAM wParam, LPARAM lParam);

    // The window no longer reaches this object, and the object no longer
    // knows the window.
    void Detach();

    HINSTANCE m_hInstance;
    HWND m_hWnd = nullptr;
    int32_t m_iResult = 0;
    Data::CKWMap<UINT, Handler> m_CHandlers;
    uint8_t m_bClosed = 0;
    uint8_t m_bPeekMode = 0;
    uint8_t m_bWaitWhenIdle = 0;
    int32_t m_iX = 0;
    int32_t m_iY = 0;
    HICON m_hIcon = nullptr;
    DWORD m_dwStyle = 0;
    Data::CKWMap<Observer, void*, CObserverOrder> m_CObservers;
};

}  // namespace Kabelwurm::GUI
