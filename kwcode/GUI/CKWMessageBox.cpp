/*
 * Implements the message box and hooks it into the foundation's report sinks. Show stores the
 * texts and the type, loads the picture once per object, and then either falls back to the system
 * box or hands everything to the platform dialog. It throws when that dialog reports failure. The
 * shorter Show overloads fill in empty details and type 0, and the destructor frees the loaded
 * picture. KWInstallMessageBoxService sends each report through a fresh box and sends error lines
 * to the error log.
 */
#include "GUI/CKWMessageBox.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"
#include "ui/EmbeddedResources.h"
#include "ui/Images.h"
#include "ui/MessageBoxService.h"
#include "ui/User32.h"

namespace Kabelwurm::GUI {
namespace {

using Data::CKWString;

// The picture of each type; other types have none.
WORD BitmapOfType(int type) {
    // A 0 id keeps Show from loading a picture, so unless an earlier show on the same object
    // loaded one, the box falls back to the system box.
    switch (type) {
        case 0: return plat::ui::kInformationBitmapId;
        case 1: return plat::ui::kWarningBitmapId;
        case 2: return plat::ui::kErrorBitmapId;
        default: return 0;
    }
}

// Log lines end with CR LF.
void WriteLine(Common::KWTextSink sink, const char* text) {
    // The sink gets the text together with its length, CR LF included.
    const CKWString line = CKWString(text) + CKWString("\r\n");
    sink(line.GetText(), static_cast<int>(line.GetLength()));
}

void WriteErrorLine(const char* text) { WriteLine(&Common::KWWriteError, text); }

void ShowReport(const char* caption, const char* text, const char* details, int type) {
    // Each report uses its own box, so its picture is loaded and then freed by the destructor once
    // the report closes.
    CKWMessageBox().Show(caption, text, details, type);
}

}  // namespace

CKWMessageBox::CKWMessageBox() : CKWMessageBox(nullptr) {}

CKWMessageBox::CKWMessageBox(HWND owner) : m_hOwner(owner), m_hInstance(GetModuleHandleA(nullptr)) {}

CKWMessageBox::~CKWMessageBox() {
    // Either nothing was loaded or DeleteObject succeeded, and in both cases there is nothing to
    // log.
    if (m_hBitmap == nullptr || DeleteObject(m_hBitmap)) return;
    // Throwing here would end the program; the failure is only logged.
    try {
        WriteErrorLine(
            Data::KWFormatString("An exception occurred in CKWMessageBox::~CKWMessageBox. GetLastError returned: '%s'",
                                 Data::Exceptions::KWGetLastErrorString())
                .GetText());
    } catch (...) {
    }
}

int CKWMessageBox::Show(const CKWString& caption, const CKWString& text, const CKWString& details, int type) {
    m_CCaption = caption;
    m_CText = text;
    m_CDetails = details;
    m_iType = type;
    const WORD bitmapId = BitmapOfType(type);
    // The bitmap is looked up in the resources of the executable, through the module handle taken
    // in the constructor.
    if (m_hBitmap == nullptr && bitmapId != 0) {
        m_hBitmap = static_cast<HBITMAP>(
            LoadImageA(m_hInstance, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    }
    if (m_hBitmap == nullptr) {
        WriteLine(&Common::KWWriteDebug,
                  "No Bitmap Resource found for Message Box. Displaying fallback - resources linked?");
        // The fallback drops the owner, the details and the picture, and parents the box to
        // whatever window is in the foreground.
        MessageBoxA(GetForegroundWindow(), m_CText.CStr(), m_CCaption.CStr(), MB_OK);
        return 0;
    }
    // Any nonzero result counts as failure, and the text of the thrown exception comes from
    // GetLastError.
    if (plat::ui::ShowMessageDialog(m_hOwner, m_CCaption.CStr(), m_CText.CStr(), m_CDetails.CStr(), m_hBitmap,
                                    m_iType) != 0) {
        throw Data::CKWException(
            Data::KWFormatString("An exception occurred in CKWMessageBox::Show. GetLastError returned: '%s'",
                                 Data::Exceptions::KWGetLastErrorString()));
    }
    return 0;
}

int CKWMessageBox::Show(const CKWString& caption, const CKWString& text, const CKWString& details) {
    return Show(caption, text, details, 0);
}

int CKWMessageBox::Show(const CKWString& caption, const CKWString& text) {
    return Show(caption, text, Data::GetEmptyString(), 0);
}

int CKWMessageBox::Show(const CKWString& text) { return Show(Data::GetEmptyString(), text, Data::GetEmptyString(), 0); }

void KWInstallMessageBoxService() {
    // A report whose dialog cannot be shown throws out of the sink: the
    // foundation's reporters expect that.
    Common::KWSetMessageBoxSink(&ShowReport);
    // Error lines from the platform dialog layer go to the error log, one CR LF terminated line
    // each.
    plat::ui::SetMessageBoxErrorSink(&WriteErrorLine);
}

}  // namespace Kabelwurm::GUI
