#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PlayerProcess.h"
#include "gdi/TestSupport.h"
#include "vfw/TestSupport.h"

// The time text as the recording shows it: the main loop's time in white
// with -dbg (and not without), and df's two clocks in yellow, both at 200
// pixels left of the right edge and 20 below the top.

namespace {

using plat::os::testing::TemporaryDirectory;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::ReadAvi;

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;

struct Rgb {
    int r, g, b;
};

// What one recorded frame shows: bright white and yellow pixels where the
// text goes, and anything not black elsewhere.
struct FrameText {
    int white = 0;
    int yellow = 0;
    int elsewhere = 0;
};

FrameText Inspect(const std::vector<uint8_t>& frame) {
    FrameText seen;
    if (frame.size() != static_cast<size_t>(kFrameWidth) * kFrameHeight * 3) {
        seen.elsewhere = -1;
        return seen;
    }
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            // Rows of blue, green, red, the bottom row first.
            const uint8_t* p = &frame[(static_cast<size_t>(kFrameHeight - 1 - y) * kFrameWidth + x) * 3];
            const Rgb c{p[2], p[1], p[0]};
            const bool inText = x >= kFrameWidth - 200 && x < kFrameWidth - 200 + 120 && y >= 20 && y < 20 + 30;
            if (!inText) {
                seen.elsewhere += c.r + c.g + c.b > 24 ? 1 : 0;
                continue;
            }
            if (c.r > 160 && c.g > 160 && c.b > 160) ++seen.white;
            if (c.r > 160 && c.g > 160 && c.b < 40) ++seen.yellow;
        }
    return seen;
}

class TimeText : public ::testing::Test {
protected:
    // The player finds the fonts of a known folder only.
    void SetUp() override { plat::gdi::testing::UseFontFolders(m_fonts.Path(), {plat::gdi::testing::kLiberationFolder}); }

    TemporaryDirectory m_fonts;
};

TEST_F(TimeText, TheMainLoopDrawsTheTimeOnlyWithTheDebugFlag) {
    for (bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "-dbg" : "without -dbg");
        TemporaryDirectory folder;
        folder.AddFile("script.txt", PlayerProcess::Framed("setdemolength", {"200"}) + PlayerProcess::Framed("play"));
        std::vector<std::string> arguments{"-i", "FILE", "script.txt", "-s", "-w", "-dim", std::to_string(kFrameWidth),
                                           std::to_string(kFrameHeight), "-video"};
        if (debug) arguments.push_back("-dbg");
        const ProgramRun run = RunProgram(PlayerProgram(), arguments, folder);
        ASSERT_EQ(run.status, 0) << run.errorOutput;
        AviContents avi;
        ASSERT_EQ(ReadAvi(folder / "bla.01.avi", avi), "") << run.errorOutput;
        ASSERT_EQ(avi.streams[0].chunks.size(), 12u);
        for (size_t frame : {size_t{0}, size_t{6}, size_t{11}}) {
            const FrameText seen = Inspect(avi.streams[0].chunks[frame]);
            EXPECT_EQ(seen.elsewhere, 0) << frame;
            EXPECT_EQ(seen.yellow, 0) << frame;
            if (debug)
                EXPECT_GT(seen.white, 10) << frame;
            else
                EXPECT_EQ(seen.white, 0) << frame;
        }
    }
}

TEST_F(TimeText, DrawingAFrameOnRequestShowsBothClocksInYellow) {
    PlayerProcess player({"-video", "-dbg", "-dim", std::to_string(kFrameWidth), std::to_string(kFrameHeight)});
    ASSERT_TRUE(player.IsConnected());
    ASSERT_EQ(player.Command("setdemolength", {"100000"}), (std::vector<PlayerReply>{{1, "OK"}}));
    ASSERT_EQ(player.Command("df", {"false"}), (std::vector<PlayerReply>{{1, "OK"}}));
    ASSERT_EQ(player.Quit(), 0);
    AviContents avi;
    ASSERT_EQ(ReadAvi(player.Folder() / "bla.01.avi", avi), "");
    int framesWithYellow = 0;
    for (const std::vector<uint8_t>& frame : avi.streams[0].chunks) {
        const FrameText seen = Inspect(frame);
        EXPECT_EQ(seen.elsewhere, 0);
        // The main loop's white time, or df's yellow one; never both.
        EXPECT_TRUE(seen.white == 0 || seen.yellow == 0);
        if (seen.yellow > 10) ++framesWithYellow;
    }
    EXPECT_EQ(framesWithYellow, 1);
}

}  // namespace
