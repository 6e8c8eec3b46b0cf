#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"

// The timeline modifier and the entity selector over the protocol. What ran
// is read from test modifiers whose "Amount" a linear-key controller drives
// from 0 at time 0 to 1 at time 8000: a frame that updates the controller
// at time t leaves the Amount t / 8000.

namespace {

class NestingModifiers : public PlayerWithPlugin {
protected:
    // Makes the entity and returns the name of its new complex.
    std::string Make(const char* command, const char* type, const std::string& name) {
        const Replies replies = m_player.Command(command, {type, name});
        if (replies.size() != 1 || replies[0].text.rfind("OK;", 0) != 0) {
            ADD_FAILURE() << command << " " << type << " " << name;
            return "";
        }
        return replies[0].text.substr(3);
    }

    // A test modifier and the controller that drives its Amount from the
    // time; returns their complex.
    std::string MakeDriven(const std::string& modifier, const std::string& controller) {
        const std::string complex = Make("createmodifier", kModifier, modifier);
        const std::string own = Make("createcontroller", "Lin Interpol", controller);
        EXPECT_EQ(m_player.Command("attachcontroller", {controller, own, modifier, "Amount", complex}), kOk);
        EXPECT_EQ(m_player.Command("ackf", {controller, complex, "0", "0"}), kOk);
        EXPECT_EQ(m_player.Command("ackf", {controller, complex, "8000", "1"}), kOk);
        return complex;
    }

    std::string Amount(const std::string& modifier, const std::string& complex) {
        EXPECT_EQ(m_player.Command("selectentity", {modifier, complex}), kOk);
        return GetParam(m_player, "Amount");
    }

    void Frame(int time) {
        ASSERT_EQ(m_player.Command("st", {std::to_string(time)}), kOk);
        ASSERT_EQ(m_player.Command("df", {"false"}), kOk);
    }

    Replies SetGlobal(const std::string& name, const std::string& value) {
        EXPECT_EQ(m_player.Command("selectentity", {"$global", "__global__"}), kOk);
        return m_player.Command("setparam", {name, value});
    }
};

// A looped sub-timeline from 1000 to 3000 inside a complex running from 0:
// the complex it holds runs at 1000 + the local time modulo 2000.
TEST_F(NestingModifiers, ATimelineModifierPlaysItsTimelineInsideItsComplex) {
    const std::string driven = MakeDriven("A", "L");
    const std::string nesting = Make("createmodifier", "Misc\\TimeLine", "T");
    RunCases(m_player, {
                           {"setparam", {"Play-Type", "Loop"}, kOk},
                           {"setparam", {"Starting Time", "1000"}, kOk},
                           {"setparam", {"End Time", "3000"}, kOk},
                       });
    ASSERT_EQ(SetGlobal("curtl", "1"), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", driven, "0", "10000"}), kOk);
    ASSERT_EQ(SetGlobal("curtl", "0"), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", nesting, "0", "10000"}), kOk);

    Frame(2500);
    EXPECT_EQ(Amount("A", driven), "0.1875");
    Frame(4000);
    EXPECT_EQ(Amount("A", driven), "0.125");
    Frame(1000);
    EXPECT_EQ(Amount("A", driven), "0.25");
    // Stretched over the complex's 10 s, the sub-timeline's 1000 to 3000
    // passes once.
    RunCases(m_player, {
                           {"selectentity", {"T", nesting}, kOk},
                           {"setparam", {"Play-Type", "Stretch"}, kOk},
                       });
    Frame(5000);
    EXPECT_EQ(Amount("A", driven), "0.25");
}

// A timeline that leaves the player's list with its modifier: when it was
// current, timeline 0 becomes current; a timeline after it moves down, and
// "curtl" follows it.
TEST_F(NestingModifiers, DeletingATimelineModifierKeepsTheCurrentTimelineValid) {
    const std::string first = Make("createmodifier", "Misc\\TimeLine", "T1");
    const std::string second = Make("createmodifier", "Misc\\TimeLine", "T2");
    ASSERT_EQ(SetGlobal("curtl", "3"), Failure("FAILED: Index out of bounds"));
    ASSERT_EQ(SetGlobal("curtl", "2"), kOk);
    EXPECT_EQ(m_player.Command("delen", {"T1", first}), kOk);
    EXPECT_EQ(m_player.Command("selectentity", {"$global", "__global__"}), kOk);
    EXPECT_EQ(GetParam(m_player, "curtl"), "1");

    EXPECT_EQ(m_player.Command("delen", {"T2", second}), kOk);
    EXPECT_EQ(m_player.Command("selectentity", {"$global", "__global__"}), kOk);
    EXPECT_EQ(GetParam(m_player, "curtl"), "0");
    EXPECT_EQ(m_player.Command("setparam", {"curtl", "1"}), Failure("FAILED: Index out of bounds"));
    // The entries go to timeline 0 again, and frames render it.
    const std::string driven = MakeDriven("A", "L");
    EXPECT_EQ(m_player.Command("nsi", {"0", driven, "0", "10000"}), kOk);
    Frame(2000);
    EXPECT_EQ(Amount("A", driven), "0.25");
}

// The complex of a timeline modifier placed on the modifier's own timeline:
// the frame plays it once round and ends, and the player goes on.
TEST_F(NestingModifiers, ATimelineThatHoldsItsOwnModifierEndsItsFrame) {
    const std::string nesting = Make("createmodifier", "Misc\\TimeLine", "T");
    ASSERT_EQ(SetGlobal("curtl", "1"), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", nesting, "0", "10000"}), kOk);
    ASSERT_EQ(SetGlobal("curtl", "0"), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", nesting, "0", "10000"}), kOk);
    Frame(100);
    Frame(200);
    EXPECT_EQ(m_player.Command("push", {}), kOk);
    EXPECT_EQ(DrainArguments(m_player), 1);
}

// A selector on the timeline drives the controller chosen by name (no
// listing asked for first) in its place; another choice switches which
// one runs. A chosen controller that is deleted leaves the selector driving
// nothing.
TEST_F(NestingModifiers, TheSelectorDrivesTheEntityChosenByName) {
    const std::string first = MakeDriven("A1", "L1");
    const std::string second = MakeDriven("A2", "L2");
    const std::string selecting = Make("createmodifier", "Entity Selector", "S");
    ASSERT_EQ(m_player.Command("nsi", {"0", selecting, "0", "10000"}), kOk);
    const std::string untouched = Amount("A2", second);

    RunCases(m_player, {
                           {"selectentity", {"S", selecting}, kOk},
                           {"setparam", {"Modifiers", "L1"}, kOk},
                           {"getparam", {"Modifiers"}, {{1, "L1"}}},
                           {"setparam", {"Modifiers", "Nobody"},
                            Failure("FAILED: Couldn't create enum from string 'Nobody': unkown specifier")},
                       });
    Frame(2000);
    EXPECT_EQ(Amount("A1", first), "0.25");
    EXPECT_EQ(Amount("A2", second), untouched);

    RunCases(m_player, {
                           {"selectentity", {"S", selecting}, kOk},
                           {"setparam", {"Modifiers", "l2"}, kOk},
                       });
    Frame(3000);
    EXPECT_EQ(Amount("A1", first), "0.25");
    EXPECT_EQ(Amount("A2", second), "0.375");

    EXPECT_EQ(m_player.Command("delen", {"L2", second}), kOk);
    Frame(4000);
    EXPECT_EQ(Amount("A1", first), "0.25");
}

// In edit mode the choice names a position among the player's entities:
// when an entity before the chosen one goes, the one that moves into its
// place is driven from the next frame on. Outside edit mode the entity
// chosen stays.
TEST_F(NestingModifiers, InEditModeTheSelectorFollowsThePosition) {
    const std::string spare = Make("createmodifier", kModifier, "Spare");
    const std::string driven = MakeDriven("A", "L");
    const std::string selecting = Make("createmodifier", "Entity Selector", "S");
    ASSERT_EQ(m_player.Command("nsi", {"0", selecting, "0", "10000"}), kOk);
    const std::string untouched = Amount("A", driven);
    RunCases(m_player, {
                           {"selectentity", {"S", selecting}, kOk},
                           {"setparam", {"Modifiers", "A"}, kOk},
                       });
    Frame(2000);
    EXPECT_EQ(Amount("A", driven), untouched);

    ASSERT_EQ(SetGlobal("dumpfiles", "true"), kOk);
    ASSERT_EQ(m_player.Command("delen", {"Spare", spare}), kOk);
    Frame(2000);
    EXPECT_EQ(Amount("A", driven), "0.25");
}

// A controller attached to an entity and then to "$global" brings the
// entity's complex into the global complex (and stays there when the
// controller is deleted), which outlives a reset: a
// timeline modifier and a selector kept there let go of the entities and
// complexes the reset deleted, and the player still plays and ends cleanly.
TEST_F(NestingModifiers, TheGlobalComplexsModifiersOutliveAReset) {
    const std::string nesting = Make("createmodifier", "Misc\\TimeLine", "T");
    const std::string selecting = Make("createmodifier", "Entity Selector", "S");
    const std::string driven = MakeDriven("A", "L");
    ASSERT_EQ(SetGlobal("curtl", "1"), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", driven, "0", "10000"}), kOk);
    ASSERT_EQ(SetGlobal("curtl", "0"), kOk);
    RunCases(m_player, {
                           {"selectentity", {"S", selecting}, kOk},
                           {"setparam", {"Modifiers", "L"}, kOk},
                       });
    struct Attachment {
        std::string controller, entity, param, complex;
    };
    for (const Attachment& a :
         std::vector<Attachment>{{"H1", "T", "Play-Type", nesting}, {"H2", "S", "Modifiers", selecting}}) {
        const std::string own = Make("createcontroller", "Hold Controller", a.controller);
        ASSERT_EQ(m_player.Command("attachcontroller", {a.controller, own, a.entity, a.param, a.complex}), kOk);
        ASSERT_EQ(m_player.Command("attachcontroller", {a.controller, a.complex, "$global", "dumpfiles", "__global__"}),
                  kOk);
        // The controller has done its part; deleting it renames the complex
        // it leaves, which is named back.
        ASSERT_EQ(m_player.Command("delen", {a.controller, "__global__"}), kOk);
        ASSERT_EQ(m_player.Command("renamecplx", {"$global", "__global__"}), kOk);
    }
    ASSERT_EQ(m_player.Command("nsi", {"0", "__global__", "0", "10000"}), kOk);
    Frame(1000);
    EXPECT_EQ(Amount("A", driven), "0.125");

    ASSERT_EQ(m_player.Command("reset"), kOk);
    ASSERT_EQ(m_player.Command("nsi", {"0", "__global__", "0", "10000"}), kOk);
    Frame(2000);
    Frame(3000);
    EXPECT_EQ(m_player.Command("selectentity", {"T", "__global__"}), kOk);
    EXPECT_EQ(GetParam(m_player, "Play-Type"), "Once");
    EXPECT_EQ(m_player.Quit(), 0) << m_player.Folder().ReadFile("stderr.txt");
}
}  // namespace
