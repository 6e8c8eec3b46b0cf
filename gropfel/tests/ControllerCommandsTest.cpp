#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CommandTestSupport.h"

namespace {

using BuiltinControllers = PlayerWithPlugin;

TEST_F(BuiltinControllers, LoadingPluginsListsTheNineKinds) {
    const Replies replies = m_player.Command("loadplugins");
    const auto start = std::find(replies.begin(), replies.end(),
                                 PlayerReply{4, "Loading plugin from '<internal>'.\r\nFound 9 controllers:"});
    ASSERT_NE(start, replies.end());
    std::vector<std::string> kinds;
    for (auto it = start + 1; it != replies.end() && it->text != "(EnumEnd)"; ++it)
        if (it->text.find("ABLE") != std::string::npos) kinds.push_back(it->text);
    const std::vector<std::string> expected = {
        "Hold Controller;ANIMATABLE;KEYFRAMEABLE",     "Lin Interpol;NONANIMATABLE;KEYFRAMEABLE",
        "Catmull-Rom;ANIMATABLE;KEYFRAMEABLE",         "Perlin Noise;ANIMATABLE;NONKEYFRAMEABLE",
        "Incoherent Noise;ANIMATABLE;NONKEYFRAMEABLE", "Sine;ANIMATABLE;NONKEYFRAMEABLE",
        "Mixer (int);ANIMATABLE;NONKEYFRAMEABLE",      "Mixer (float);ANIMATABLE;NONKEYFRAMEABLE",
        "Syncher;ANIMATABLE;NONKEYFRAMEABLE",
    };
    EXPECT_EQ(kinds, expected);

    // The sine's parameters and value types as the editor reads them.
    const auto sine = std::find(start, replies.end(), PlayerReply{4, "Sine;ANIMATABLE;NONKEYFRAMEABLE"});
    ASSERT_LT(sine + 2, replies.end());
    EXPECT_EQ((sine + 1)->text,
              "Frequency;class Kabelwurm::Data::CKWObject<float,float>;1.;FIXEDSET;[0.01,1000.0];"
              "Amplitude;class Kabelwurm::Data::CKWObject<float,float>;1.;FIXEDSET;[0.0,100000.0];"
              "Min Value;class Kabelwurm::Data::CKWObject<float,float>;0.;FIXEDSET;[-3.402823e+38,3.402823e+38];"
              "Phase;class Kabelwurm::Data::CKWObject<unsigned short,unsigned short>;0;FIXEDSET;[0,360];");
    EXPECT_EQ((sine + 2)->text,
              "class Kabelwurm::Data::CKWObject<int,int>;class Kabelwurm::Data::CKWObject<unsigned int,unsigned "
              "int>;class Kabelwurm::Data::CKWObject<float,float>;");
}

// A modifier "A" in "Complex 0" whose "Amount" the sine "S" drives, placed on
// the timeline; "S" is selected.
class SineController : public PlayerWithPlugin {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createmodifier", kModifier, "A", "Complex 0");
        Create("createcontroller", "Sine", "S", "Complex 1");
        ASSERT_EQ(m_player.Command("attachcontroller", {"S", "Complex 1", "A", "Amount", "Complex 0"}), kOk);
        ASSERT_EQ(m_player.Command("nsi", {"0", "Complex 0", "0", "10000"}), kOk);
        ASSERT_EQ(m_player.Command("selectentity", {"S", "Complex 0"}), kOk);
    }
};

TEST_F(BuiltinControllers, TheEditorReadsAndWritesASinesParameters) {
    Create("createcontroller", "Sine", "S", "Complex 0");
    RunCases(m_player, {
                           {"getparam", {"Frequency"}, {{1, "1."}}},
                           {"setparam", {"Phase", "90"}, kOk},
                           {"getparam", {"Phase"}, {{1, "90"}}},
                       });
}

TEST_F(SineController, DrivesItsTargetFromItsPhase) {
    RunCases(m_player, {
                           {"setparam", {"Phase", "90"}, kOk},
                           {"st", {"0"}, kOk},
                           {"df", {"false"}, kOk},
                           {"selectentity", {"A", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, {{1, "1."}}},
                       });
}

TEST_F(SineController, TakesAChangedPhaseAndAmplitudeAtTheNextFrame) {
    RunCases(m_player, {
                           {"setparam", {"Phase", "90"}, kOk},
                           {"st", {"0"}, kOk},
                           {"df", {"false"}, kOk},
                           {"setparam", {"Phase", "270"}, kOk},
                           {"setparam", {"Amplitude", "0.5"}, kOk},
                           {"df", {"false"}, kOk},
                           {"selectentity", {"A", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, {{1, "-0.5"}}},
                       });
}

// An editor session in edit mode while the main loop runs: the frames drive
// the sine's target while the music plays, none is drawn while it is paused,
// and a seek with a drawn frame shows the value at the new time.
TEST_F(SineController, FollowsTheEditorsPlayPauseAndSeekWhileFramesRun) {
    RunCases(m_player, {
                           {"selectentity", {"$global", "__global__"}, kOk},
                           {"setparam", {"dumpfiles", "true"}, kOk},
                           {"selectentity", {"S", "Complex 0"}, kOk},
                           {"setparam", {"Phase", "90"}, kOk},
                           {"st", {"0"}, kOk},
                           {"df", {"false"}, kOk},
                           {"selectentity", {"A", "Complex 0"}, kOk},
                           {"getparam", {"Amount"}, {{1, "1."}}},
                           {"play", {}, kOk},
                       });
    Sleep(500);
    ASSERT_EQ(m_player.Command("pause"), kOk);
    const std::string played = GetParam(m_player, "Amount");
    EXPECT_NE(played, "1.") << "no frame ran while the music played";
    ASSERT_EQ(m_player.Command("st", {"0"}), kOk);
    Sleep(200);
    EXPECT_EQ(GetParam(m_player, "Amount"), played) << "a frame was drawn while the music was paused";
    ASSERT_EQ(m_player.Command("df", {"false"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Amount"), "1.");
}

// A syncher "Y" in "Complex 0" whose "Type" the hold controller "H" drives
// with the keys "Ramp Down" at 0 and "ramp up" at 1000.
class EnumerationKeys : public PlayerWithPlugin {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayerWithPlugin::SetUp());
        Create("createcontroller", "Syncher", "Y", "Complex 0");
        Create("createcontroller", "Hold Controller", "H", "Complex 1");
        ASSERT_EQ(m_player.Command("attachcontroller", {"H", "Complex 1", "Y", "Type", "Complex 0"}), kOk);
        ASSERT_EQ(m_player.Command("ackf", {"H", "Complex 0", "0", "Ramp Down"}), kOk);
        ASSERT_EQ(m_player.Command("ackf", {"H", "Complex 0", "1000", "ramp up"}), kOk);
    }
};

// A key of an enumeration must name one of its values; a refused key leaves
// the keys as they were.
TEST_F(EnumerationKeys, NeedKnownNames) {
    const Replies unknown = Failure("Couldn't create enum from string 'Bogus': unkown specifier");
    RunCases(m_player, {
                           {"ackf", {"H", "Complex 0", "500", "Bogus"}, unknown},
                           {"uckf", {"H", "Complex 0", "1", "2000", "Bogus"}, unknown},
                           {"gckf", {"H", "Complex 0"}, {{1, "0;Ramp Down;1000;ramp up;"}}},
                       });
}

TEST_F(EnumerationKeys, DriveTheTargetWhateverTheCaseOfTheirNames) {
    RunCases(m_player, {
                           {"nsi", {"0", "Complex 0", "0", "10000"}, kOk},
                           {"st", {"1500"}, kOk},
                           {"df", {"false"}, kOk},
                           {"selectentity", {"Y", "Complex 0"}, kOk},
                           {"getparam", {"Type"}, {{1, "Ramp Up"}}},
                       });
}

// The reply "OK;<complex>" of a creating command: the complex's name.
std::string CreatedIn(PlayerProcess& player, const char* command, const char* type, const char* name) {
    const Replies replies = player.Command(command, {type, name});
    if (replies.size() != 1 || replies[0].text.rfind("OK;", 0) != 0) {
        ADD_FAILURE() << command << " " << type << " " << name;
        return "";
    }
    return replies[0].text.substr(3);
}

// Controllers attached every which way: two on one parameter of a modifier
// and two on one of "$global", one driving another controller's parameter,
// one that drives "$global" from a complex of its own after its connection
// was deleted. Every run ends with them attached, after frames that let
// them write; entities they drive are deleted under them, or a reset takes
// all but the global ones. The player ends cleanly each time (a sanitizer
// build reports any touch of a freed parameter, and its player then fails).
TEST(ControllerLifetime, ControllersLetGoBeforeWhatTheyDriveGoesAtEveryEnding) {
    const struct {
        const char* ending;
        std::vector<CommandCase> before;
        bool playToTheEnd;
    } cases[] = {
        {"quit", {}, false},
        {"end of the timeline", {}, true},
        {"reset, then quit", {{"reset", {}, kOk}}, false},
        {"reset, then the end of the timeline", {{"reset", {}, kOk}}, true},
        {"the driven entities deleted, then quit",
         {{"delen", {"M", "M"}, kOk}, {"delen", {"B", "__unused__"}, kOk}, {"delen", {"$global", "__global__"}, kOk}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        PlayerProcess player;
        ASSERT_NO_FATAL_FAILURE(LoadTestPlugin(player));
        CreatedIn(player, "createmodifier", kModifier, "M");
        ASSERT_EQ(player.Command("renamecplx", {"M", "M"}), kOk);
        for (const char* name : {"A", "B"}) {
            const std::string own = CreatedIn(player, "createcontroller", "Sine", name);
            ASSERT_EQ(player.Command("attachcontroller", {name, own, "M", "Amount", "M"}), kOk) << name;
        }
        const std::string own = CreatedIn(player, "createcontroller", "Sine", "C");
        ASSERT_EQ(player.Command("attachcontroller", {"C", own, "B", "Frequency", "M"}), kOk);
        for (const char* name : {"G1", "G2", "D"}) {
            const std::string global = CreatedIn(player, "createcontroller", "Hold Controller", name);
            ASSERT_EQ(player.Command("attachcontroller", {name, global, "$global", "dumpfiles", "__global__"}), kOk)
                << name;
        }
        const Replies split = player.Command("delcon", {"D", "$global", "__global__"});
        ASSERT_EQ(split.size(), 1u);
        const std::string apart = split[0].text.substr(std::min<size_t>(split[0].text.size(), 3));
        RunCases(player, {
                             {"ssc", {"3"}, kOk},
                             {"nsi", {"0", "M", "0", "10000"}, kOk},
                             {"nsi", {"1", "__global__", "0", "10000"}, kOk},
                             {"nsi", {"2", apart, "0", "10000"}, kOk},
                             {"st", {"1000"}, kOk},
                             {"df", {"false"}, kOk},
                         });
        RunCases(player, c.before);
        RunCases(player, {{"st", {"1200"}, kOk}, {"df", {"false"}, kOk}});
        if (c.playToTheEnd) {
            // Playing first: a timeline shortened to before the time ends
            // the demo at the next frame, which may come before the next
            // command does.
            ASSERT_EQ(player.Command("play"), kOk);
            ASSERT_EQ(player.Command("setdemolength", {"300"}), kOk);
            EXPECT_EQ(player.WaitForEnd(60000), 0);
        } else {
            EXPECT_EQ(player.Quit(), 0);
        }
        const std::string errors = player.Folder().ReadFile("stderr.txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    }
}

}  // namespace
