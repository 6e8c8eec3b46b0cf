#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CommandTestSupport.h"

namespace {

// Each editor leaves something broken behind when it goes; the next one is
// served from a clean start, as if it were the first.
TEST(Connections, WhatAnEditorLeftUnfinishedNeverReachesTheNext) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    const struct {
        const char* left;
        std::string bytes;
        bool reset;
    } editors[] = {
        {"half a message, then a normal close", "6;1;qu", false},
        {"an over-long field, then a normal close", std::string(300, 'x'), false},
        {"an over-long field and half the next message", std::string(300, 'x') + ";6;1;", false},
        {"half an argument, then a reset", "9;3;argu", true},
    };
    for (const auto& editor : editors) {
        SCOPED_TRACE(editor.left);
        player.SendOnly(editor.bytes);
        ASSERT_TRUE(player.Reconnect(editor.reset));
        EXPECT_EQ(player.Send(1, "bogus"), Failure("Unrecognized command 'bogus'"));
        // Nothing of the earlier editor landed on the argument stack.
        EXPECT_EQ(DrainArguments(player), 0);
    }
    EXPECT_EQ(player.Quit(), 0);
}

TEST(Connections, AMessageHoldingANulByteIsRefusedUnexecuted) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    const Replies refused = Failure("FAILED: The message holds a NUL byte and was not executed.");
    EXPECT_EQ(player.Send(1, std::string("quit\0junk", 9)), refused);
    EXPECT_EQ(player.Send(3, std::string("arg\0", 4)), (Replies{{3, refused[0].text}}));
    EXPECT_EQ(DrainArguments(player), 0);
    EXPECT_EQ(player.Quit(), 0);
    EXPECT_NE(player.Folder().ReadFile("Error.log").find("The message holds a NUL byte and was not executed.\r\n"),
              std::string::npos);
}

}  // namespace

namespace {

// Messages that arrive together run in order; nothing sent after quit runs,
// as if it had been read after the end.
TEST(Connections, MessagesAfterQuitInTheSameBurstDoNotRun) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.SendRaw(PlayerProcess::Frame(3, "a") + PlayerProcess::Frame(3, "b") + PlayerProcess::Frame(1, "bogus")),
              (Replies{{3, "OK"}, {3, "OK"}, {1, "Unrecognized command 'bogus'"}}));
    EXPECT_EQ(DrainArguments(player), 2);
    player.SendOnly(PlayerProcess::Frame(1, "quit") + PlayerProcess::Frame(2, "never shown") +
                    PlayerProcess::Frame(1, "bogus"));
    EXPECT_EQ(player.WaitForEnd(5000), 0);
    EXPECT_EQ(player.Folder().ReadFile("stderr.txt").find("never shown"), std::string::npos);
}

}  // namespace
