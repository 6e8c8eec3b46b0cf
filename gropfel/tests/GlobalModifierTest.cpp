#include <gtest/gtest.h>

#include "CommandTestSupport.h"

namespace {

// The "$global" entity switches the current timeline and edit mode with the
// file list.
TEST(GlobalModifier, OnlyAnExistingTimelineBecomesTheCurrentOne) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.Command("selectentity", {"$global", "__global__"}), kOk);
    EXPECT_EQ(GetParam(player, "curtl"), "0");

    // Only timeline 0 exists: the index is refused and put back.
    EXPECT_EQ(player.Command("setparam", {"curtl", "1"}), Failure("FAILED: Index out of bounds"));
    EXPECT_EQ(GetParam(player, "curtl"), "0");
    EXPECT_EQ(player.Command("setparam", {"curtl", "0"}), kOk);
    EXPECT_EQ(player.Quit(), 0);
}

// Edit mode keeps the demo running outside its interval, and the file list
// names every asset opened from then on.
TEST(GlobalModifier, EditModeKeepsTheDemoRunningAndStartsTheFileList) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    ASSERT_EQ(player.Command("selectentity", {"$global", "__global__"}), kOk);
    player.Folder().AddFile("music.ogg", "x");
    EXPECT_EQ(player.Command("setparam", {"dumpfiles", "true"}), kOk);
    EXPECT_EQ(GetParam(player, "dumpfiles"), "true");
    EXPECT_EQ(player.Command("st", {"20000"}), kOk);
    EXPECT_EQ(player.Command("play"), kOk);
    EXPECT_EQ(player.Command("push"), kOk);  // the player still answers after the end of the timeline
    EXPECT_EQ(DrainArguments(player), 1);
    EXPECT_TRUE(std::filesystem::exists(player.Folder() / "filelist.txt"));
    EXPECT_EQ(player.Folder().ReadFile("filelist.txt"), "");

    EXPECT_EQ(player.Command("setparam", {"dumpfiles", "false"}), kOk);
    // Outside edit mode the demo is over once the time left the timeline:
    // the player ends by itself.
    EXPECT_EQ(player.WaitForEnd(5000), 0);
}

// Kinds are known once the plug-ins were enumerated.
TEST(GlobalModifier, ItsKindIsKnownOnceThePluginsAreEnumerated) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    EXPECT_EQ(player.Command("createmodifier", {"$GLOBAL", "second"}),
              Failure("Error finding factory for modifier 'second'"));
    ASSERT_EQ(player.Command("loadplugins").back(), (PlayerReply{5, "OK"}));
    EXPECT_EQ(player.Command("createmodifier", {"$GLOBAL", "second"}), (Replies{{1, "OK;Complex 0"}}));
    EXPECT_EQ(player.Quit(), 0);
}

// A $GLOBAL made through its factory has no player: its parameters change
// nothing.
TEST(GlobalModifier, OneMadeThroughItsFactoryChangesNothing) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    ASSERT_EQ(player.Command("loadplugins").back(), (PlayerReply{5, "OK"}));
    ASSERT_EQ(player.Command("createmodifier", {"$GLOBAL", "second"}), (Replies{{1, "OK;Complex 0"}}));
    EXPECT_EQ(player.Command("setparam", {"curtl", "5"}), kOk);
    EXPECT_EQ(player.Command("selectentity", {"$global", "__global__"}), kOk);
    EXPECT_EQ(GetParam(player, "curtl"), "0");
    EXPECT_EQ(player.Quit(), 0);
}

}  // namespace
