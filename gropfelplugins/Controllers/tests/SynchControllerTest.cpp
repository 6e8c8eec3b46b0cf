/*
 * Checks the Syncher controller, which shapes its target's value by the position of the time
 * within each beat. A table of parameter sets drives a Float, Int or UInt target, and each case is
 * checked at given times and by its count of notifications. Further tests cover the digit pattern
 * that scales beat after beat and the order, values and ranges of the parameter groups.
 */
#include "ControllerTestSupport.h"
#include "ThrownMessage.h"

namespace {

using Params = std::vector<std::pair<const char*, const char*>>;
using SynchController = ControllerTest;

// The target's values at a series of times.
struct SynchCase {
    Params params;
    const char* target;
    std::vector<std::pair<int, double>> values;
};

TEST_F(SynchController, ShapesFollowTheBeat) {
    // By default 1000 ms holds 4 beats of 250 ms each. Ramp Up at 125 is 125 / 250 = 0.5, and at
    // 249 it is 0.996. With Amplify 4 and Min Value -1 it gives 0.748 × 4 − 1 = 1.992 at 187. For
    // Int, Hold with Amplify 1.5 gives 1.5, truncated to 1, plus 2.7 truncated to 2, so 3. For
    // UInt, 0 plus -1 wraps to 4294967295. Pattern "1300" with Amplify 2 plays 2, 6, 0, 0, then
    // starts over: 2 at 1000 and 6 at 1300.
    const SynchCase cases[] = {
        // Defaults: 4 beats of 250 ms, Hold, Amplify 1.
        {{}, "Float", {{0, 1.0}, {125, 1.0}, {999, 1.0}, {123456, 1.0}}},
        {{{"Type", "Ramp Up"}}, "Float", {{0, 0.0}, {125, 0.5}, {249, 0.996}, {250, 0.0}, {375, 0.5}}},
        {{{"Type", "Ramp Down"}}, "Float", {{125, -0.5}, {250, 0.0}}},
        {{{"Type", "Ramp Up Reverse"}}, "Float", {{0, 1.0}, {125, 0.5}}},
        {{{"Type", "Ramp Down Reverse"}}, "Float", {{0, -1.0}, {125, -0.5}}},
        {{{"Type", "Ramp Up"}, {"Amplify", "4"}, {"Min Value", "-1"}}, "Float", {{125, 1.0}, {187, 1.992}}},
        // Times up to the offset count as its start.
        {{{"Type", "Ramp Up"}, {"Metrum Offset", "100"}}, "Float", {{-50, 0.0}, {50, 0.0}, {100, 0.0}, {225, 0.5}}},
        {{{"Metrum Length", "3000"}, {"Beat", "3"}, {"Type", "Ramp Up"}}, "Float", {{500, 0.5}, {1500, 0.5}}},
        // Integer targets: the shaped value truncated plus Min Value truncated.
        {{{"Min Value", "2.7"}, {"Amplify", "1.5"}}, "Int", {{0, 3}}},
        {{{"Type", "Ramp Down"}, {"Amplify", "10"}}, "Int", {{125, -5}, {150, -6}}},
        {{{"Min Value", "-1"}, {"Amplify", "0"}}, "UInt", {{0, 4294967295.0}}},
        {{{"Type", "Ramp Up"}, {"Amplify", "100"}, {"Min Value", "7"}}, "UInt", {{125, 57}}},
        // The pattern's digits scale beat after beat.
        {{{"Beat Pattern (130024..)", "1300"}, {"Advanced Synching", "true"}, {"Amplify", "2"}},
         "Float",
         {{0, 2.0}, {250, 6.0}, {500, 0.0}, {750, 0.0}, {1000, 2.0}, {1300, 6.0}}},
        {{{"Beat Pattern (130024..)", "1300"}, {"Amplify", "2"}}, "Float", {{250, 2.0}}},  // not advanced
        {{{"Advanced Synching", "true"}}, "Float", {{250, 1.0}}},                          // no pattern
        // A beat of 0 counts as 1; beats shorter than a millisecond last one.
        {{{"Beat", "0"}, {"Type", "Ramp Up"}}, "Float", {{500, 0.5}, {1250, 0.25}}},
        {{{"Beat", "256"}, {"Type", "Ramp Up"}}, "Float", {{500, 0.5}}},
        {{{"Metrum Length", "2"}, {"Type", "Ramp Up Reverse"}}, "Float", {{0, 1.0}, {1, 1.0}, {77777, 1.0}}},
        {{{"Metrum Length", "0"}, {"Beat", "0"}, {"Type", "Ramp Up"}}, "Float", {{5, 0.0}}},
    };
    for (const SynchCase& c : cases) {
        // Each case attaches a fresh controller with only its own parameters set over the
        // defaults.
        IController* controller = Attach("Syncher", c.target, c.params);
        for (const auto& [time, expected] : c.values) {
            controller->Update(CKWGenTimeValue<int>(time));
            // The label names only the first parameter of the case, or "defaults" when there is
            // none.
            const std::string what = std::string(c.target) + " at " + std::to_string(time) + " after " +
                                     (c.params.empty() ? "defaults" : c.params[0].first);
            if (std::string(c.target) == "Float")
                ExpectClose(m_pTargets->m_CFloat.GetValue(), expected, what);
            else if (std::string(c.target) == "Int")
                EXPECT_EQ(m_pTargets->m_CInt.GetValue(), expected) << what;
            else
                EXPECT_EQ(m_pTargets->m_CUInt.GetValue(), expected) << what;
        }
        // Each update notifies once, so the count equals the number of times checked.
        EXPECT_EQ(m_pTargets->m_iNotified[c.target], static_cast<int>(c.values.size()));
        m_pTargets->m_iNotified.clear();
        // Detached so the next case starts with a free target.
        controller->SetTarget(nullptr);
    }
}

TEST_F(SynchController, PatternTakesDigitsUpToTheFirstOtherCharacter) {
    IController* controller = Attach("Syncher", "Float", {{"Advanced Synching", "true"}});
    // The setter throws yet the text stays stored. Playback then uses "12", the digits before the
    // first other character, so the beats read 1 and 2 in turn.
    EXPECT_EQ(ThrownMessage([&] { Set(controller, "Beat Pattern (130024..)", "12a4"); }), "Only numbers are allowed!");
    EXPECT_STREQ(controller->GetAnimatable()->GetParamByName("Beat Pattern (130024..)")->GetObj()->ToString(), "12a4");
    std::string played;
    for (int beat = 0; beat < 4; ++beat) played += At(controller, beat * 250, "Float") + " ";
    EXPECT_EQ(played, "1. 2. 1. 2. ");

    // A pattern of more than 255 digits plays with an 8-bit index: beat 266
    // plays digit 10.
    std::string digits(300, '1');
    digits[10] = '3';
    Set(controller, "Beat Pattern (130024..)", digits.c_str());
    EXPECT_EQ(At(controller, 10 * 250, "Float"), "3.");
    EXPECT_EQ(At(controller, 11 * 250, "Float"), "1.");
    EXPECT_EQ(At(controller, 266 * 250, "Float"), "3.");
}

TEST_F(SynchController, ParametersAreGroupedInOrder) {
    IController* controller = Make("Syncher");
    std::string listed;
    CKWParamBlock* root = controller->GetAnimatable()->GetParamBlock();
    // Every top-level entry must itself be a parameter block; its own values are listed as
    // name=text range.
    for (unsigned int g = 0; g < root->GetCount(); ++g) {
        auto* group = dynamic_cast<CKWParamBlock*>(root->GetParam(g));
        ASSERT_NE(group, nullptr);
        listed += std::string(root->GetParam(g)->GetObj()->GetName()) + ":";
        for (unsigned int i = 0; i < group->GetCount(); ++i) {
            IObject* value = group->GetParam(i)->GetObj();
            listed += std::string(" ") + value->GetName() + "=" + value->ToString() + " " + value->GetRange() + ";";
        }
        listed += "\n";
    }
    // The empty pattern shows as nothing before its " <N/A>" range. The float ranges are taken
    // from a default CFloatValue instead of being spelled out.
    EXPECT_EQ(listed,
              "Basics: Metrum Length=1000 [1,]; Beat=4 [1,}; Metrum Offset=0 [0,4294967295]; Metrum Count=1 [0,255]; "
              "Amplify=1. " +
                  std::string(CFloatValue().GetRange()) + "; Min Value=0. " + CFloatValue().GetRange() +
                  "; Type=Hold Hold,Ramp Up,Ramp Down,Ramp Up Reverse,Ramp Down Reverse;\n"
                  "Advanced: Advanced Synching=false true,false; Beat Pattern (130024..)= <N/A>;\n");
}

}  // namespace
