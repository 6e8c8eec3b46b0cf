/*
 * Drives the message box class against a recorder of shown dialogs, the fixture's m_boxes or a
 * local ShownMessageBoxes, checking the caption, text, details, kind, picture, owner and cancel
 * option each form of Show passes on. Pictures are compared by size and depth through GetObjectA,
 * since each kind is expected to load a different bitmap. Further tests cover the system-box
 * fallback when the pictures are removed, a dialog that cannot be shown, a picture that cannot be
 * freed, and the installed service that turns reports into dialogs or, without a recorder, into
 * log lines.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "GUI/CKWMessageBox.h"
#include "GUI/CKWWindow.h"
#include "GuiTest.h"
#include "ShownMessageBoxes.h"
#include "ThrownMessage.h"
#include "common/CKWAssertion.h"
#include "ui/Images.h"
#include "ui/User32.h"

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::GUI::CKWMessageBox;
using plat::ui::MessageBoxButton;
using plat::ui::MessageBoxContent;

// Expected once in the debug log for each show that cannot find the dialog's picture and falls
// back to the system box.
const char* const kFallbackLine =
    "No Bitmap Resource found for Message Box. Displaying fallback - resources linked?\r\n";

// The size and depth of a picture, 0 x 0 for none.
struct PictureSize {
    LONG width, height;
    WORD bitsPerPixel;
    bool operator==(const PictureSize&) const = default;
};

// Gives 0 x 0 x 0 both for a null handle and for one GetObjectA cannot describe, such as a bitmap
// already deleted.
PictureSize SizeOf(HBITMAP picture) {
    BITMAP info{};
    if (picture == nullptr || GetObjectA(picture, sizeof info, &info) == 0) return {0, 0, 0};
    return {info.bmWidth, info.bmHeight, info.bmBitsPixel};
}

// The cases below tie these to kinds: type 0 gives kInformation, 1 kWarning and 2 kError.
const PictureSize kInformation{64, 64, 8};
const PictureSize kWarning{120, 70, 24};
const PictureSize kError{70, 68, 24};

class MessageBoxTest : public GuiTest {};

TEST_F(MessageBoxTest, EveryFormOfShowFillsTheDialog) {
    struct Case {
        const char* what;
        std::function<int(CKWMessageBox&)> show;
        const char* caption;
        const char* text;
        const char* details;
        int kind;
        PictureSize picture;
    };
    // Omitted parts take defaults: type 0, details "Please read the message below." and caption
    // "Kabelwurm", which also replaces an empty caption.
    const Case cases[] = {
        {"all four", [](CKWMessageBox& box) { return box.Show("Caption", "Text", "Details", 1); }, "Caption", "Text",
         "Details", 1, kWarning},
        {"without type", [](CKWMessageBox& box) { return box.Show("Caption", "Text", "Details"); }, "Caption", "Text",
         "Details", 0, kInformation},
        {"caption and text", [](CKWMessageBox& box) { return box.Show("Caption", "Text"); }, "Caption", "Text",
         "Please read the message below.", 0, kInformation},
        {"text only", [](CKWMessageBox& box) { return box.Show("Text"); }, "Kabelwurm", "Text",
         "Please read the message below.", 0, kInformation},
        {"empty caption", [](CKWMessageBox& box) { return box.Show("", "Text", "Details", 2); }, "Kabelwurm", "Text",
         "Details", 2, kError},
    };
    // The handle is only compared with the owner the recorder saw.
    const HWND owner = reinterpret_cast<HWND>(0x40);
    for (const Case& c : cases) {
        // A fresh recorder per case, so the one recorded box belongs to this case.
        m_boxes.emplace();
        {
            // The inner scope destroys the box, and with it its picture, before the next case.
            CKWMessageBox box(owner);
            EXPECT_EQ(c.show(box), 0) << c.what;
            const std::vector<MessageBoxContent> boxes = m_boxes->Boxes();
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].owner, owner) << c.what;
            EXPECT_EQ(boxes[0].caption, c.caption) << c.what;
            EXPECT_EQ(boxes[0].text, c.text) << c.what;
            EXPECT_EQ(boxes[0].details, c.details) << c.what;
            EXPECT_EQ(boxes[0].kind, c.kind) << c.what;
            EXPECT_EQ(SizeOf(boxes[0].picture), c.picture) << c.what;
            EXPECT_TRUE(boxes[0].offersCancel) << c.what;
        }
    }
}

TEST_F(MessageBoxTest, FirstPictureStaysForLaterShows) {
    CKWMessageBox box;
    box.Show("First", "Text", "", 1);
    box.Show("Second", "Text", "", 2);
    box.Show("Third", "Text", "", 9);
    const std::vector<MessageBoxContent> boxes = m_boxes->Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    // Only the first show loads a picture: later shows of types 2 and 9 keep the warning picture
    // of type 1, while the kind still follows each call.
    EXPECT_EQ(boxes[1].picture, boxes[0].picture);
    EXPECT_EQ(boxes[2].picture, boxes[0].picture);
    EXPECT_EQ(SizeOf(boxes[1].picture), kWarning);
    EXPECT_EQ(boxes[1].kind, 2);
    EXPECT_EQ(boxes[2].kind, 9);
}

TEST_F(MessageBoxTest, OkAndCancelBothGiveZero) {
    for (const MessageBoxButton button : {MessageBoxButton::kOk, MessageBoxButton::kCancel}) {
        // The recorder answers with this button; Show returns 0 for either.
        m_boxes->SetAnswer(button);
        EXPECT_EQ(CKWMessageBox().Show("Caption", "Text"), 0);
    }
    EXPECT_EQ(m_boxes->Boxes().size(), 2u);
}

TEST_F(MessageBoxTest, DialogThatCannotBeShownThrows) {
    // With no answer the recorder fails to show the dialog, and Show throws with the text
    // GetLastError gives for kErrorNotSupported.
    m_boxes->SetAnswer(std::nullopt);
    CKWMessageBox box;
    EXPECT_EQ(ThrownMessage([&] { box.Show("Caption", "Text"); }),
              "An exception occurred in CKWMessageBox::Show. GetLastError returned: '" +
                  Sentence(plat::os::kErrorNotSupported) + "'");
}

TEST_F(MessageBoxTest, WithoutItsPictureEveryShowIsTheSystemBox) {
    // The box is built without an owner, yet the fallback system box is expected to be owned by
    // this window.
    Kabelwurm::GUI::CKWWindow window(GetModuleHandleA(nullptr));
    ASSERT_EQ(window.Create(WS_POPUP, 8, 8), 0);
    struct Case {
        int type;
        bool picturesLinked;
    };
    // Types 0 to 2 with their pictures removed, and type 5, which falls back even with pictures
    // linked.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {5, true}};
    for (const Case& c : cases) {
        // Resources are registered again for each case, since an earlier case may have removed the
        // pictures.
        plat::ui::RegisterEmbeddedResources();
        if (!c.picturesLinked) RemovePictures({104, 107, 108});
        m_boxes.emplace();
        DiagnosticsCapture capture;
        CKWMessageBox box;
        EXPECT_EQ(box.Show("Caption", "Text", "Details", c.type), 0);
        EXPECT_EQ(box.Show("Again"), 0);
        const std::vector<MessageBoxContent> boxes = m_boxes->Boxes();
        ASSERT_EQ(boxes.size(), 2u) << c.type;
        EXPECT_EQ(boxes[0].owner, window.GetHandle()) << c.type;
        EXPECT_EQ(boxes[0].caption, "Caption") << c.type;
        EXPECT_EQ(boxes[0].text, "Text") << c.type;
        // The system box shows no details, no picture and no cancel button.
        EXPECT_EQ(boxes[0].details, "") << c.type;
        EXPECT_EQ(boxes[0].picture, nullptr) << c.type;
        EXPECT_FALSE(boxes[0].offersCancel) << c.type;
        // The second show asks for the picture of type 0, which only linked
        // pictures give.
        EXPECT_EQ(boxes[1].text, "Again") << c.type;
        // With pictures linked the text-only show reaches the dialog and its default caption;
        // without them the system box gets an empty caption.
        EXPECT_EQ(boxes[1].caption, c.picturesLinked ? "Kabelwurm" : "") << c.type;
        const PictureSize none{0, 0, 0};
        EXPECT_EQ(SizeOf(boxes[1].picture), c.picturesLinked ? kInformation : none) << c.type;
        // One fallback line for the first show, and a second when the second show also falls back.
        std::string expectedDebug = kFallbackLine;
        if (!c.picturesLinked) expectedDebug += kFallbackLine;
        EXPECT_EQ(capture.Debug(), expectedDebug) << c.type;
    }
    DestroyWindow(window.GetHandle());
}

TEST_F(MessageBoxTest, PictureThatCannotBeFreedIsLoggedNotThrown) {
    DiagnosticsCapture capture;
    {
        CKWMessageBox box;
        // A normal destruction frees the picture without logging an error.
        box.Show("Caption", "Text");
    }
    EXPECT_EQ(capture.Errors(), "");
    {
        CKWMessageBox box;
        box.Show("Caption", "Text");
        // The picture is gone behind the box's back.
        ASSERT_TRUE(DeleteObject(m_boxes->Boxes().back().picture));
    }
    // The destructor's failed free becomes a logged error with the invalid-handle text rather than
    // an exception.
    EXPECT_EQ(capture.Errors(), "An exception occurred in CKWMessageBox::~CKWMessageBox. GetLastError returned: '" +
                                    Sentence(plat::os::kErrorInvalidHandle) + "'\r\n");
}

TEST_F(MessageBoxTest, InstalledServiceShowsTheFoundationsReports) {
    DiagnosticsCapture capture;
    // Once the service is installed, setting an assertion's location is enough for its report to
    // reach the dialog with caption "Bramsel" and kind 2.
    Kabelwurm::GUI::KWInstallMessageBoxService();
    Kabelwurm::Assertion::CKWAssertion("x > 0").SetLocation("a.cpp", 10);
    std::vector<MessageBoxContent> boxes = m_boxes->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Bramsel");
    EXPECT_EQ(boxes[0].details, "Assertion failed");
    EXPECT_EQ(boxes[0].kind, 2);
    // The dialog, not the system box; its picture went with the box.
    EXPECT_NE(boxes[0].picture, nullptr);

    // Headless the report is a log line, which error reports repeat in the
    // error log.
    m_boxes.reset();
    ASSERT_EQ(plat::ui::CurrentMessageBoxMode(), plat::ui::MessageBoxMode::kLogOnly);
    ::testing::internal::CaptureStderr();
    // Each report prints "Message box - caption - details - text" to stderr, with the defaults
    // filled in for the empty caption and details.
    Kabelwurm::Common::KWShowMessageBox("Gropfel.W32", "Division by zero", "An exception occurred. Terminating.", 2);
    Kabelwurm::Common::KWShowMessageBox("", "Just so you know", "", 0);
    const std::string line = "Message box - Gropfel.W32 - An exception occurred. Terminating. - Division by zero";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              line + "\nMessage box - Kabelwurm - Please read the message below. - Just so you know\n");
    // Only the kind 2 report is repeated in the error log; the kind 0 one is not.
    EXPECT_NE(capture.Errors().find(line + "\r\n"), std::string::npos) << capture.Errors();
    EXPECT_EQ(capture.Errors().find("Just so you know"), std::string::npos);
}

// A report without a caption, text or details shows an empty one there,
// as the system's message boxes take a null text: the dialog keeps its own
// caption and details line for them.
TEST_F(MessageBoxTest, AReportsNullTextsAreShownEmpty) {
    struct Case {
        const char *caption, *text, *details;
        const char *shownCaption, *shownText, *shownDetails;
    };
    const Case cases[] = {
        {"Error", "No material", nullptr, "Error", "No material", "Please read the message below."},
        {nullptr, "No material", "Details", "Kabelwurm", "No material", "Details"},
        {"Texture function", nullptr, nullptr, "Texture function", "", "Please read the message below."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownCaption);
        // A local recorder per case, so each case sees only its own box.
        const ShownMessageBoxes shown;
        Kabelwurm::Common::KWShowMessageBox(c.caption, c.text, c.details, 0);
        const std::vector<MessageBoxContent> boxes = shown.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.shownCaption);
        EXPECT_EQ(boxes[0].text, c.shownText);
        EXPECT_EQ(boxes[0].details, c.shownDetails);
    }
}

}  // namespace
