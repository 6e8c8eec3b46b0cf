/*
 * Checks how the message-box service picks its mode and what each mode does with a box.
 * ChooseMessageBoxMode maps a setting, the thread, the display and the video driver to a mode. A
 * live MessageBoxRecorder switches every box to recording, and MessageBoxA and ShowMessageDialog
 * both go through it. In log-only mode the box is written to standard error and, for error kinds,
 * to a replaceable error sink. Each ScopedEnvironment and recorder lasts only for its own scope,
 * so the cases do not leak into one another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/LastError.h"
#include "os/TestSupport.h"
#include "ui/MessageBoxService.h"
#include "ui/User32.h"

namespace {

using plat::ui::MessageBoxButton;
using plat::ui::MessageBoxContent;
using plat::ui::MessageBoxMode;
using plat::os::testing::ScopedEnvironment;
using plat::ui::MessageBoxRecorder;

// Fields are the setting, main thread, display and driver, as printed on failure. A box is
// interactive only on the main thread with a display and a driver other than "offscreen" or
// "dummy". An empty setting or "dialog" allows it, and "log" always forces log-only.
TEST(MessageBoxMode, IsInteractiveOnlyOnTheMainThreadWithARealDisplay) {
    struct Case {
        plat::ui::MessageBoxSituation situation;
        MessageBoxMode mode;
    };
    const Case cases[] = {
        {{"", true, true, ""}, MessageBoxMode::kInteractive},
        {{"", true, true, "x11"}, MessageBoxMode::kInteractive},
        {{"dialog", true, true, "wayland"}, MessageBoxMode::kInteractive},
        {{"log", true, true, "x11"}, MessageBoxMode::kLogOnly},
        {{"", false, true, "x11"}, MessageBoxMode::kLogOnly},
        {{"", true, false, ""}, MessageBoxMode::kLogOnly},
        {{"", true, true, "offscreen"}, MessageBoxMode::kLogOnly},
        {{"", true, true, "dummy"}, MessageBoxMode::kLogOnly},
    };
    for (const Case& c : cases) {
        const auto& s = c.situation;
        EXPECT_EQ(plat::ui::ChooseMessageBoxMode(s), c.mode)
            << "'" << s.setting << "' " << s.mainThread << s.display << " '" << s.driver << "'";
    }
}

TEST(MessageBoxMode, FollowsTheSettingTheThreadAndARecorder) {
    {
        // Every other condition here favours a dialog, so the "log" setting alone decides
        // kLogOnly.
        const ScopedEnvironment display("DISPLAY", ":0");
        const ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
        const ScopedEnvironment setting("GROPFEL_MSGBOX", "log");
        EXPECT_EQ(plat::ui::CurrentMessageBoxMode(), MessageBoxMode::kLogOnly);
    }
    MessageBoxMode elsewhere = MessageBoxMode::kInteractive;
    // Once the scoped environment is gone, a thread other than the main one still gets kLogOnly.
    std::thread([&] { elsewhere = plat::ui::CurrentMessageBoxMode(); }).join();
    EXPECT_EQ(elsewhere, MessageBoxMode::kLogOnly);

    const MessageBoxRecorder recorder;
    // A live recorder outranks both the setting and the thread.
    EXPECT_EQ(plat::ui::CurrentMessageBoxMode(), MessageBoxMode::kRecording);
}

TEST(MessageBoxRecorder, KeepsEveryBoxAndAnswersAtOnceFromAnyThread) {
    // The outer recorder must see nothing while the inner one lives, so recorders act as a stack
    // where the newest takes the boxes.
    const MessageBoxRecorder outer;
    {
        MessageBoxRecorder recorder;
        const HWND owner = reinterpret_cast<HWND>(0x10);
        EXPECT_EQ(MessageBoxA(owner, "Text", "Caption", MB_OK), IDOK);
        // A null caption is recorded as "Error" and null text as empty, as boxes[1] shows below.
        EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
        // Boxes from another thread land in the same recorder and are answered at once rather than
        // blocking.
        std::thread([] { EXPECT_EQ(MessageBoxA(nullptr, "From elsewhere", "Thread", MB_OK), IDOK); }).join();

        const std::vector<MessageBoxContent> boxes = recorder.Boxes();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].owner, owner);
        EXPECT_EQ(boxes[0].caption, "Caption");
        EXPECT_EQ(boxes[0].text, "Text");
        EXPECT_EQ(boxes[0].details, "");
        EXPECT_EQ(boxes[0].picture, nullptr);
        EXPECT_EQ(boxes[0].kind, 0);
        EXPECT_FALSE(boxes[0].offersCancel);
        EXPECT_EQ(boxes[1].caption, "Error");
        EXPECT_EQ(boxes[1].text, "");
        EXPECT_EQ(boxes[2].text, "From elsewhere");

        // With no answer set, MessageBoxA returns 0 and sets the not-supported last error. The
        // error is cleared first so that the check proves the call set it.
        recorder.SetAnswer(std::nullopt);
        plat::os::SetLastError(0);
        EXPECT_EQ(MessageBoxA(nullptr, "Lost", "Caption", MB_OK), 0);
        EXPECT_EQ(plat::os::LastError(), plat::os::kErrorNotSupported);
    }
    EXPECT_TRUE(outer.Boxes().empty());
    EXPECT_EQ(MessageBoxA(nullptr, "Back", "Outer", MB_OK), IDOK);
    EXPECT_EQ(outer.Boxes().size(), 1u);
}

// ShowMessageDialog supplies a default caption and default details when given null or empty ones,
// but keeps empty text. It returns 0 whether the user pressed OK or Cancel, and -1 only when the
// recorder gives no answer.
TEST(MessageDialog, KeepsItsOwnTextsWhereTheCallerGivesNoneAndEndsWithZero) {
    struct Case {
        const char* caption;
        const char* text;
        const char* details;
        std::optional<MessageBoxButton> answer;
        const char* shownCaption;
        const char* shownText;
        const char* shownDetails;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Caption", "Text", "Details", MessageBoxButton::kOk, "Caption", "Text", "Details", 0},
        {"", "Text", "", MessageBoxButton::kCancel, "Kabelwurm", "Text", "Please read the message below.", 0},
        {nullptr, nullptr, nullptr, MessageBoxButton::kOk, "Kabelwurm", "", "Please read the message below.", 0},
        {"Caption", "Text", "Details", std::nullopt, "Caption", "Text", "Details", -1},
    };
    const HBITMAP picture = reinterpret_cast<HBITMAP>(0x20);
    for (const Case& c : cases) {
        MessageBoxRecorder recorder;
        recorder.SetAnswer(c.answer);
        EXPECT_EQ(plat::ui::ShowMessageDialog(nullptr, c.caption, c.text, c.details, picture, 1), c.result);
        const std::vector<MessageBoxContent> boxes = recorder.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.shownCaption);
        EXPECT_EQ(boxes[0].text, c.shownText);
        EXPECT_EQ(boxes[0].details, c.shownDetails);
        EXPECT_EQ(boxes[0].picture, picture);
        EXPECT_EQ(boxes[0].kind, 1);
        EXPECT_TRUE(boxes[0].offersCancel);
    }
}

// Standard error shows the box's lines as its window would (a usage text
// stays readable, what does not print is escaped); the error sink gets error
// reports as one line.
TEST(LogOnlyMessageBox, KeepsTheLinesOnStderrAndGivesErrorReportsToTheErrorSinkAsOneLine) {
    const ScopedEnvironment setting("GROPFEL_MSGBOX", "log");
    // Static, so the captureless lambda passed as the sink can reach it.
    static std::vector<std::string> s_errors;
    s_errors.clear();
    const plat::ui::MessageBoxErrorSink previous =
        plat::ui::SetMessageBoxErrorSink([](const char* line) { s_errors.push_back(line); });
    struct Case {
        int kind;
        const char* details;
        const char* text;
        const char* shown;
        const char* errorLine;  // null: none
    };
    const Case cases[] = {
        {0, "Details", "All fine.", "Message box - Caption - Details - All fine.\n", nullptr},
        {2, "Details", "Expression: 'x'\r\nFile: 'a.cpp'\n",
         "Message box - Caption - Details - Expression: 'x'\nFile: 'a.cpp'\n",
         "Message box - Caption - Details - Expression: 'x' File: 'a.cpp' "},
        // A script's bytes that would act on a terminal are written escaped.
        {2, "Script \x01", "\x1B[2Jbroken\x07\r\nat byte 3",
         "Message box - Caption - Script \\x01 - \\x1B[2Jbroken\\x07\nat byte 3\n",
         "Message box - Caption - Script \\x01 - \\x1B[2Jbroken\\x07 at byte 3"},
        // Every kind of line end, blank lines and indents kept; what ends the
        // text (blanks and breaks) is not.
        {0, "Two\nlines", " one\r\n\r\n  two \rthree\n\n  \r\n  ",
         "Message box - Caption - Two\nlines -  one\n\n  two \nthree\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s_errors.clear();
        ::testing::internal::CaptureStderr();
        // Kind 2 also reaches the error sink, with line breaks turned into spaces. In the second
        // case the trailing "\n" becomes the final space, while kind 0 leaves the sink untouched.
        EXPECT_EQ(plat::ui::ShowMessageDialog(nullptr, "Caption", c.text, c.details, nullptr, c.kind), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.shown);
        EXPECT_EQ(s_errors, c.errorLine != nullptr ? std::vector<std::string>{c.errorLine} : std::vector<std::string>{});
    }
    ::testing::internal::CaptureStderr();
    // An empty caption is dropped from the line entirely, and an MB_OK box sends nothing to the
    // error sink.
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Message box - Text\n");
    plat::ui::SetMessageBoxErrorSink(previous);
    EXPECT_TRUE(s_errors.empty());
}

}  // namespace
