#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "tune/TuneWriter.h"
#include "rar/CRarArchiveWriter.h"

namespace {

using plat::os::testing::TemporaryDirectory;

const char kOneInstance[] = "One instance of the OGG player is enough!";

// A script in an archive with a tune beside it, as a production is packed:
// the tune modifier opens the tune from the archive and plays it, which runs
// the demo clock to the end of the timeline; a second tune modifier is
// refused. A tune the archive does not hold fails by its name.
TEST(TuneModifier, OpensAndPlaysATuneFromTheArchiveOfTheScript) {
    Tools::Tune::CTuneRecipe recipe;
    recipe.seconds = 1.0;
    const std::string tune = Tools::Tune::EncodeTune(recipe);
    const struct {
        const char* fileName;
        // Without a tune the clock may not run: that script quits.
        std::string end;
        const char* failure;
    } cases[] = {
        {"Music\\Tune.ogg", "", nullptr},
        {"Music\\Missing.ogg", PlayerProcess::Framed("quit"), "setparam failed: '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string script =
            PlayerProcess::Framed("setdemolength", {"300"}) + PlayerProcess::Framed("createmodifier", {"OGG Tune", "tune"}) +
            PlayerProcess::Framed("setparam", {"FileName", c.fileName}) +
            PlayerProcess::Framed("createmodifier", {"OGG Tune", "second"}) + PlayerProcess::Framed("selectentity", {"tune", "Complex 0"}) +
            PlayerProcess::Framed("setparam", {"Playing", "true"}) + c.end;
        Tools::Rar::SRarMember scriptMember;
        scriptMember.name = "script.txt";
        scriptMember.data.assign(script.begin(), script.end());
        Tools::Rar::SRarMember tuneMember;
        tuneMember.name = "Music\\Tune.ogg";
        tuneMember.data.assign(tune.begin(), tune.end());
        const std::vector<uint8_t> archive = Tools::Rar::WriteRarArchive({scriptMember, tuneMember}).bytes;
        TemporaryDirectory folder;
        folder.AddFile("demo.rar", std::string(archive.begin(), archive.end()));

        const ProgramRun run = RunProgram(PlayerProgram(), {"-i", "FILE", "demo.rar", "-s", "-w"}, folder);
        EXPECT_EQ(run.status, 0) << run.errorOutput;
        const std::string errors = folder.ReadFile("Error.log");
        EXPECT_TRUE(Contains(errors, std::string("createmodifier failed: '") + kOneInstance + "'")) << errors;
        EXPECT_TRUE(Contains(run.errorOutput, kOneInstance)) << "shown in a message box";
        EXPECT_EQ(Contains(errors, "Missing.ogg"), c.failure != nullptr) << errors;
        if (c.failure != nullptr) {
            EXPECT_TRUE(Contains(errors, c.failure)) << errors;
        }
    }
}

// The editor's enumeration lists the tune modifier while one plays; the
// enumeration's own instance neither counts as a second one nor ends the
// first. Once the first is deleted a new one may be made.
TEST(TuneModifier, OneAtATimeWhileTheEnumerationListsItsKind) {
    PlayerProcess player;
    ASSERT_TRUE(player.IsConnected());
    ASSERT_FALSE(player.Command("getplugins").empty());
    EXPECT_EQ(player.Command("createmodifier", {"OGG Tune", "tune"}), (Replies{{1, "OK;Complex 0"}}));
    const Replies listed = player.Command("getplugins");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), (PlayerReply{5, "OK"}));
    EXPECT_NE(std::find(listed.begin(), listed.end(), PlayerReply{4, "OGG Tune;ANIMATABLE"}), listed.end());
    EXPECT_EQ(player.Command("createmodifier", {"OGG Tune", "second"}),
              (Replies{{2, std::string("FAILED: ") + kOneInstance}}));
    EXPECT_EQ(player.Command("delen", {"tune", "Complex 0"}), kOk);
    EXPECT_EQ(player.Command("createmodifier", {"OGG Tune", "third"}), (Replies{{1, "OK;Complex 0"}}));
    EXPECT_EQ(player.Quit(), 0);
    EXPECT_FALSE(Contains(player.Folder().ReadFile("Error.log"), "EntityFactory"));
}

}  // namespace
