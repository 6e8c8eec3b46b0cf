#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "ui/WinTypes.h"

namespace Kabelwurm::GUI {

// The program's message box: a dialog with a picture and a details line in a
// white band, the message text below, and OK and Cancel, which both close it.
// The picture is chosen by the type (0 information, 1 warning, 2 error) of
// the first show and kept for later ones. Without the picture the box falls
// back to the system's message box.
class CKWMessageBox {
public:
    CKWMessageBox();
    explicit CKWMessageBox(HWND owner);
    CKWMessageBox(const CKWMessageBox&) = delete;
    CKWMessageBox& operator=(const CKWMessageBox&) = delete;
    // Frees the picture. A failure is written to the error log: a destructor
    // must not throw.
    virtual ~CKWMessageBox();

    // Each returns 0 once the box is closed; a dialog that cannot be shown
    // throws. Left-out details are empty and the type is 0.
    int Show(const Data::CKWString& caption, const Data::CKWString& text, const Data::CKWString& details, int type);
    int Show(const Data::CKWString& caption, const Data::CKWString& text, const Data::CKWString& details);
    int Show(const Data::CKWString& caption, const Data::CKWString& text);
    int Show(const Data::CKWString& text);

private:
    HWND m_hOwner;
    HINSTANCE m_hInstance;
    HBITMAP m_hBitmap = nullptr;
    Data::CKWString m_CCaption;
    Data::CKWString m_CText;
    Data::CKWString m_CDetails;
    int32_t m_iType = 0;
};

// Makes the message box the way the foundation shows its reports
// (KWShowMessageBox) and sends the error reports of log-only boxes to the
// error log. The player calls it at start-up; tests call it in their set-up.
void KWInstallMessageBoxService();

}  // namespace Kabelwurm::GUI
