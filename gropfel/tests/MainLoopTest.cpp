#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerProcess.h"
#include "VirtualDisplay.h"
#include "vfw/TestSupport.h"

// The main loop as a process: a script's timeline played to its end.

namespace {

using plat::os::testing::TemporaryDirectory;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::ReadAvi;

// With -video the whole timeline is recorded, frame by frame at 60 frames a
// second of demo time, with its sound, and the player ends when the timeline
// does.
TEST(MainLoop, ARecordingHoldsEveryFrameOfTheTimeline) {
    TemporaryDirectory folder;
    folder.AddFile("script.txt", PlayerProcess::Framed("setdemolength", {"1000"}) + PlayerProcess::Framed("play"));
    const ProgramRun run =
        RunProgram(PlayerProgram(), {"-i", "FILE", "script.txt", "-s", "-w", "-dim", "160", "100", "-video"}, folder);
    EXPECT_EQ(run.status, 0) << run.errorOutput;
    AviContents avi;
    ASSERT_EQ(ReadAvi(folder / "bla.01.avi", avi), "") << run.errorOutput;
    ASSERT_EQ(avi.streams.size(), 2u);
    // Frames at 0, 16, 33 ... 983 ms: the frame at 1000 ms is past the end.
    EXPECT_EQ(avi.streams[0].length, 60u);
    EXPECT_EQ(avi.width, 160u);
    EXPECT_EQ(avi.height, 100u);
    EXPECT_EQ(avi.streams[1].length, 44100u);

    // Nobody sees its window: standard error shows the recording's progress
    // and, at its end, the file with its size.
    const std::string file = (std::filesystem::canonical(folder.Path()) / "bla.01.avi").string();
    const std::string lines[] = {
        "\nRecording frame 1 of 60 (1%) to " + file + "\n",
        "\nRecorded 60 frames to 1 file:\n  " + file + ": " + std::to_string(std::filesystem::file_size(file)) +
            " bytes (",
    };
    for (const std::string& line : lines) EXPECT_NE(("\n" + run.errorOutput).find(line), std::string::npos) << line;
}

// With a window to watch there is no progress on standard error.
TEST(MainLoop, ARecordingInAWindowPrintsNoProgress) {
    const plat::ui::testing::VirtualDisplay display;
    ASSERT_TRUE(display.IsRunning()) << "Xvfb did not start";
    TemporaryDirectory folder;
    folder.AddFile("script.txt", PlayerProcess::Framed("setdemolength", {"100"}) + PlayerProcess::Framed("play"));
    const ProgramRun run = RunProgram(
        PlayerProgram(), {"-i", "FILE", "script.txt", "-s", "-w", "-dim", "160", "100", "-video"}, folder,
        OnDesktop(display.Name()));
    EXPECT_EQ(run.status, 0) << run.errorOutput;
    AviContents avi;
    ASSERT_EQ(ReadAvi(folder / "bla.01.avi", avi), "") << run.errorOutput;
    EXPECT_EQ(avi.streams[0].length, 6u);
    EXPECT_EQ(run.errorOutput.find("Recording frame"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Recorded "), std::string::npos) << run.errorOutput;
}

}  // namespace
