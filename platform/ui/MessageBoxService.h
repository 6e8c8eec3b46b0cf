#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/WinTypes.h"

// The one service behind every message box of the program: the system's box
// (MessageBoxA) and the program's own dialog (ShowMessageDialog). A box is
// shown in one of three ways:
// - interactive: SDL's message box, on the main thread with a display, and
//   written to stderr as well when that is a terminal;
// - log-only: written to stderr with the text's line breaks, and for error
//   reports (kind 2) to the error sink too as one line, answered with OK at
//   once. It applies with GROPFEL_MSGBOX=log,
//   off the main thread, without a display and with SDL's offscreen or dummy
//   driver, so that a run without anybody watching never blocks;
// - recording: while a MessageBoxRecorder lives, for tests.
// In each way the texts are shown printable (os::PrintableText): a byte that
// does not print is written escaped as \xNN.
namespace plat::ui {

enum class MessageBoxMode { kInteractive, kLogOnly, kRecording };

// What decides between an interactive and a log-only box.
struct MessageBoxSituation {
    std::string setting;  // GROPFEL_MSGBOX
    bool mainThread;
    bool display;
    std::string driver;  // SDL's video driver ("" when SDL picks one for the display)
};

MessageBoxMode ChooseMessageBoxMode(const MessageBoxSituation& situation);

// The way the next box on the calling thread is shown: recording while a
// recorder lives, else the choice for the present situation.
MessageBoxMode CurrentMessageBoxMode();

enum class MessageBoxButton { kOk, kCancel };

// What a box shows. The kind is the picture variant of the program's dialog
// (0 information, 1 warning, 2 error report); the system's box has kind 0, no
// details, no picture and OK only.
struct MessageBoxContent {
    HWND owner = nullptr;
    std::string caption;
    std::string details;
    std::string text;
    HBITMAP picture = nullptr;
    int kind = 0;
    bool offersCancel = false;
};

// Shows the box and returns the button that closed it (closing it otherwise
// counts as Cancel); nothing, with the last error set, when it could not be
// shown. Interactive boxes put the details, a blank line and the text in one
// message; they cannot show the picture.
std::optional<MessageBoxButton> ShowMessageBox(const MessageBoxContent& box);

// The texts of the program's message-box dialog that stay where the caller
// gives an empty caption or empty details.
constexpr char kMessageDialogCaption[] = "Kabelwurm";
constexpr char kMessageDialogDetails[] = "Please read the message below.";

// The program's message-box dialog: the picture and the details in its top
// band, the text below, OK and Cancel. Returns 0 when it was closed, whichever
// the button; -1 (last error set) when it could not be shown.
INT_PTR ShowMessageDialog(HWND owner, const char* caption, const char* text, const char* details, HBITMAP picture,
                          int kind);

// Where log-only error reports go besides stderr: one line without its line
// break. Returns the sink it replaces; null sends them to stderr only.
using MessageBoxErrorSink = void (*)(const char* line);
MessageBoxErrorSink SetMessageBoxErrorSink(MessageBoxErrorSink sink);

// While it lives, every box (from any thread) is kept here instead of being
// shown, and answered at once. Recorders nest: the one it replaced comes back
// when it goes.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    ~MessageBoxRecorder();

    std::vector<MessageBoxContent> Boxes() const;

    // The button later boxes are answered with; nothing makes them fail to
    // show (kErrorNotSupported).
    void SetAnswer(std::optional<MessageBoxButton> answer);

private:
    friend std::optional<MessageBoxButton> ShowMessageBox(const MessageBoxContent& box);

    std::vector<MessageBoxContent> m_boxes;
    std::optional<MessageBoxButton> m_answer{MessageBoxButton::kOk};
    MessageBoxRecorder* m_pPrevious;
};

}  // namespace plat::ui
