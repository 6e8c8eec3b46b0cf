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
}  // namespace
