#include "ui/MessageBoxService.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "os/LastError.h"
#include "os/PrintableText.h"
#include "ui/NativeWindow.h"
#include "ui/User32.h"
#include "ui/Video.h"

namespace plat::ui {
namespace {

// Guards the current recorder and what it keeps.
std::mutex g_recorderMutex;
MessageBoxRecorder* g_pRecorder = nullptr;

std::atomic<MessageBoxErrorSink> g_errorSink{nullptr};

MessageBoxMode ModeWithoutRecorder() {
    const char* setting = std::getenv("GROPFEL_MSGBOX");
    return ChooseMessageBoxMode({setting != nullptr ? setting : "", IsMainThread(), HasDisplay(), VideoDriver()});
}

// Appends a part of a box's text: " - " and the part, its line breaks
// ("\r\n", "\r" or "\n") kept as "\n" or, for one line, made single blanks.
void AppendPart(std::string& text, const std::string& part, bool keepBreaks) {
    if (part.empty()) return;
    text += " - ";
    bool inBreak = false;
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        const bool isBreak = c == '\r' || c == '\n';
        if (!isBreak) {
            text += c;
        } else if (keepBreaks) {
            if (c == '\n' && i > 0 && part[i - 1] == '\r') continue;
            text += '\n';
        } else if (!inBreak) {
            text += ' ';
        }
        inBreak = isBreak;
    }
}

// "Message box", then the caption, the details and the text that are given.
std::string BoxText(const MessageBoxContent& box, bool keepBreaks) {
    std::string text = "Message box";
    AppendPart(text, box.caption, keepBreaks);
    AppendPart(text, box.details, keepBreaks);
    AppendPart(text, box.text, keepBreaks);
    return text;
}

// Standard error gets the box as it reads in a window, line for line, without
// the blanks and line breaks that end it.
void WriteToStandardError(const MessageBoxContent& box) {
    std::string shown = BoxText(box, true);
    shown.erase(shown.find_last_not_of(" \t\n") + 1);
    std::fprintf(stderr, "%s\n", shown.c_str());
}

// The error sink gets an error report as one line.
std::optional<MessageBoxButton> LogOnly(const MessageBoxContent& box) {
    WriteToStandardError(box);
    if (box.kind == 2) {
        if (const MessageBoxErrorSink sink = g_errorSink.load()) sink(BoxText(box, false).c_str());
    }
    return MessageBoxButton::kOk;
}

std::optional<MessageBoxButton> ShowInteractive(const MessageBoxContent& box) {
    const std::string message = box.details.empty() ? box.text : box.details + "\n\n" + box.text;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
    };
    const Uint32 flags = box.kind == 2   ? SDL_MESSAGEBOX_ERROR
                         : box.kind == 1 ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
    const SDL_MessageBoxData data{flags,           GetSdlWindow(box.owner),  box.caption.c_str(),
                                  message.c_str(), box.offersCancel ? 2 : 1, buttons,
                                  nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        LogSdlFailure("SDL_ShowMessageBox");
        os::SetLastError(os::kErrorNotSupported);
        return std::nullopt;
    }
    return pressed == IDOK ? MessageBoxButton::kOk : MessageBoxButton::kCancel;
}

}  // namespace

MessageBoxMode ChooseMessageBoxMode(const MessageBoxSituation& situation) {
    if (situation.setting == "log" || !situation.mainThread || IsHeadless(situation.display, situation.driver))
        return MessageBoxMode::kLogOnly;
    return MessageBoxMode::kInteractive;
}

MessageBoxMode CurrentMessageBoxMode() {
    {
        std::lock_guard lock(g_recorderMutex);
        if (g_pRecorder != nullptr) return MessageBoxMode::kRecording;
    }
    return ModeWithoutRecorder();
}

std::optional<MessageBoxButton> ShowMessageBox(const MessageBoxContent& given) {
    // Its texts may come from a script or a file: what does not print is
    // shown escaped, on the terminal and in the box alike.
    MessageBoxContent box = given;
    for (std::string* text : {&box.caption, &box.details, &box.text}) *text = os::PrintableText(*text);
    {
        std::lock_guard lock(g_recorderMutex);
        if (g_pRecorder != nullptr) {
            g_pRecorder->m_boxes.push_back(box);
            if (!g_pRecorder->m_answer) os::SetLastError(os::kErrorNotSupported);
            return g_pRecorder->m_answer;
        }
    }
    if (ModeWithoutRecorder() == MessageBoxMode::kLogOnly) return LogOnly(box);
    // Typed in a terminal, the program's words show there too, where the
    // user looks (the usage of -h).
    if (isatty(STDERR_FILENO)) WriteToStandardError(box);
    return ShowInteractive(box);
}

INT_PTR ShowMessageDialog(HWND owner, const char* caption, const char* text, const char* details, HBITMAP picture,
                          int kind) {
    const auto orDefault = [](const char* given, const char* fallback) {
        return std::string(given != nullptr && *given != '\0' ? given : fallback);
    };
    const MessageBoxContent box{owner,
                                orDefault(caption, kMessageDialogCaption),
                                orDefault(details, kMessageDialogDetails),
                                orDefault(text, ""),
                                picture,
                                kind,
                                true};
    return ShowMessageBox(box) ? 0 : -1;
}

MessageBoxErrorSink SetMessageBoxErrorSink(MessageBoxErrorSink sink) { return g_errorSink.exchange(sink); }

MessageBoxRecorder::MessageBoxRecorder() {
    std::lock_guard lock(g_recorderMutex);
    m_pPrevious = std::exchange(g_pRecorder, this);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    std::lock_guard lock(g_recorderMutex);
    g_pRecorder = m_pPrevious;
}

std::vector<MessageBoxContent> MessageBoxRecorder::Boxes() const {
    std::lock_guard lock(g_recorderMutex);
    return m_boxes;
}

void MessageBoxRecorder::SetAnswer(std::optional<MessageBoxButton> answer) {
    std::lock_guard lock(g_recorderMutex);
    m_answer = answer;
}

}  // namespace plat::ui

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
    plat::ui::MessageBoxContent box;
    box.owner = owner;
    box.caption = caption != nullptr ? caption : "Error";
    box.text = text != nullptr ? text : "";
    return plat::ui::ShowMessageBox(box) ? IDOK : 0;
}
