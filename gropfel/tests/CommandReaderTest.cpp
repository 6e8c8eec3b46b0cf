#include <gtest/gtest.h>

#include "PlayerProcess.h"

namespace {

using Replies = std::vector<PlayerReply>;

TEST(CommandReader, EveryMessageIsAnsweredInOrder) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.Send(3, "argument"), (Replies{{3, "OK"}}));
    EXPECT_EQ(player.Send(2, "Hello editor"), (Replies{{2, "OK"}}));
    EXPECT_EQ(player.Send(1, "bogus"), (Replies{{1, "Unrecognized command 'bogus'"}}));
    // An unknown type is logged and echoed unchanged.
    EXPECT_EQ(player.Send(7, "odd"), (Replies{{7, "odd"}}));
    EXPECT_EQ(player.Command("push"), (Replies{{1, "OK"}}));
    EXPECT_EQ(player.Quit(), 0);
    const std::string errors = player.Folder().ReadFile("Error.log");
    EXPECT_NE(errors.find("Unknown message type '7' msg: odd\r\n"), std::string::npos) << errors;
    // Two arguments were left on the stack: "argument" and "push".
    EXPECT_NE(errors.find("Warning: Argument stack is not empty: Popping element 'push'\r\n"), std::string::npos);
    EXPECT_NE(errors.find("Warning: Argument stack is not empty: Popping element 'argument'\r\n"), std::string::npos);
}

// An empty stack: the command fails with the stack's text, which the log
// keeps too.
TEST(CommandReader, AFailureRepliesWithItsText) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.Command("DF"), (Replies{{1, "FAILED: FATAL: A stack underflow occurred!"}}));
    EXPECT_EQ(player.Command("df", {"maybe"}), (Replies{{1, "FAILED: Conversion fault converting to bool!"}}));
    EXPECT_EQ(player.Quit(), 0);
    const std::string errors = player.Folder().ReadFile("Error.log");
    EXPECT_NE(errors.find("DF failed: 'FATAL: A stack underflow occurred!'\r\n"), std::string::npos) << errors;
}

TEST(CommandReader, CommandNamesIgnoreCase) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.Command("df", {"TRUE"}), (Replies{{1, "OK"}}));
    EXPECT_EQ(player.Command("InitEngine"), (Replies{{1, "OK"}}));
    EXPECT_EQ(player.Quit(), 0);
}

// A connection out of step (a field longer than 255 characters) is dropped;
// the player goes on and serves the next editor.
TEST(CommandReader, AnOverlongFieldDropsTheConnectionUnexecuted) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    // The rest of the long field looks like a "quit" command: it must never run.
    const Replies replies = player.SendRaw(std::string(300, 'x') + ";6;1;quit;");
    EXPECT_TRUE(replies.empty());
    ASSERT_TRUE(player.Reconnect(false));
    EXPECT_EQ(player.Send(3, "still here"), (Replies{{3, "OK"}}));
    EXPECT_EQ(player.Quit(), 0);
    EXPECT_NE(player.Folder().ReadFile("Error.log").find("Buffer overflow at GetValue"), std::string::npos);
}

TEST(CommandReader, AResetConnectionMakesWayForTheNextEditor) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    ASSERT_TRUE(player.Reconnect(true));
    EXPECT_EQ(player.Send(1, "bogus"), (Replies{{1, "Unrecognized command 'bogus'"}}));
    EXPECT_EQ(player.Quit(), 0);
}

}  // namespace
