/*
 * Tests the int and float mixer controllers, each attached to a CTargets parameter with its
 * parameters set from text. By the expected values, a mixer forms a = (Src1 Op's choice) × (1 -
 * Weight) and b = (Src2 Op's choice) × Weight, then writes a Mixing Op b. SourceVal picks Src1 and
 * DstVal picks Src2. Other tests check that a mixer leaves parameters of another type alone, and
 * they list the mixer's grouped parameters.
 */
#include <climits>

#include "ControllerTestSupport.h"

namespace {

using Params = std::vector<std::pair<const char*, const char*>>;
using MixerControllers = ControllerTest;

struct MixerCase {
    Params params;
    const char* expected;
};

// This order matches the Mixing Op range checked at the end of the file, so op indexes it.
const char* const kOperations[] = {"Add", "Sub", "Mul", "Div", "Min", "Max"};

TEST_F(MixerControllers, FloatMixerWeighsAndCombinesItsOperands) {
    // Src1 2, Src2 4, Weight 0.5: a = 1, b = 2.
    const char* const expected[] = {"3.", "-1.", "2.", "0.5", "1.", "2."};
    for (int op = 0; op < 6; ++op) {
        IController* mixer = Attach("Mixer (float)", "Float",
                                    {{"Src1", "2"}, {"Src2", "4"}, {"Weight", "0.5"}, {"Mixing Op", kOperations[op]}});
        EXPECT_EQ(At(mixer, 0, "Float"), expected[op]) << kOperations[op];
        mixer->SetTarget(nullptr);
    }
    // With Src1 Op DstVal and Src2 Op SourceVal at Weight 1: a = 5 × 0 = 0 and b = 3 × 1 = 3, so
    // the result is 3. With ops One and Zero at Weight 0.25: a = 1 × 0.75 and b = 0, so the result
    // is 0.75.
    const MixerCase cases[] = {
        {{{"Src1", "2"}, {"Src2", "4"}}, "2."},  // the defaults write Src1
        {{{"Src1 Op", "One"}, {"Src2 Op", "Zero"}, {"Weight", "0.25"}}, "0.75"},
        {{{"Src1 Op", "Weight"}, {"Src2 Op", "Weight"}, {"Weight", "0.5"}}, "0.5"},
        {{{"Src1 Op", "DstVal"}, {"Src2 Op", "SourceVal"}, {"Src1", "3"}, {"Src2", "5"}, {"Weight", "1"}}, "3."},
        {{{"Src1", "3"}, {"Mixing Op", "Div"}}, "0."},  // b exactly 0
        {{{"Src1", "-3"}, {"Src2", "1"}, {"Weight", "0.5"}, {"Mixing Op", "Min"}}, "-1.5"},
    };
    for (const MixerCase& c : cases) {
        IController* mixer = Attach("Mixer (float)", "Float", c.params);
        EXPECT_EQ(At(mixer, 12345, "Float"), c.expected) << c.params[0].first << " " << c.params[0].second;
        mixer->SetTarget(nullptr);
    }
}

// Each weighted operand is truncated toward zero before the op: 7 × 0.5 = 3.5 gives 3, and Div
// then gives 3 / 1 = 3.
TEST_F(MixerControllers, IntMixerTruncatesAndWraps) {
    // Src1 7, Src2 2, Weight 0.5: a = 3, b = 1.
    const char* const expected[] = {"4", "2", "3", "3", "1", "3"};
    for (int op = 0; op < 6; ++op) {
        IController* mixer = Attach("Mixer (int)", "Int",
                                    {{"Src1", "7"}, {"Src2", "2"}, {"Weight", "0.5"}, {"Mixing Op", kOperations[op]}});
        EXPECT_EQ(At(mixer, 0, "Int"), expected[op]) << kOperations[op];
        mixer->SetTarget(nullptr);
    }
    // Dividing by a b of 0 writes 0 rather than failing. -7 × 0.5 = -3.5 truncates to -3, and
    // dividing by b = 1 keeps it.
    const MixerCase cases[] = {
        {{{"Src1", "7"}, {"Src2", "0"}, {"Weight", "0.5"}, {"Mixing Op", "Div"}}, "0"},
        {{{"Src1 Op", "Weight"}, {"Weight", "0.9"}, {"Src2", "0"}}, "0"},  // the weight truncated is 0
        {{{"Src1", "-7"}, {"Src2", "2"}, {"Weight", "0.5"}, {"Mixing Op", "Div"}}, "-3"},
        // Weights outside 0 to 1 reach the ends of the int range: a = -2^31,
        // b = -1; the quotient beyond 32 bits wraps back to a.
        {{{"Src1", "-1073741824"}, {"Src2", "1"}, {"Weight", "-1"}, {"Mixing Op", "Div"}}, "-2147483648"},
        {{{"Src1", "-1073741824"}, {"Src2", "1"}, {"Weight", "-1"}, {"Mixing Op", "Add"}}, "2147483647"},
        {{{"Src1", "65536"}, {"Src2", "65536"}, {"Weight", "-1"}, {"Mixing Op", "Mul"}}, "0"},
        {{{"Src1", "1"}, {"Src2", "1"}, {"Weight", "1e30"}}, "-1"},  // products beyond 64 bits saturate
    };
    for (const MixerCase& c : cases) {
        IController* mixer = Attach("Mixer (int)", "Int", c.params);
        EXPECT_EQ(At(mixer, 0, "Int"), c.expected) << c.params[0].first << " " << c.params[0].second;
        mixer->SetTarget(nullptr);
    }
}

// A mixer writes only into a value object of its own type.
TEST_F(MixerControllers, OtherTargetsAreLeftAlone) {
    // Each mixer sits on a parameter of the other type. A third has no target at all.
    IController* intMixer = Attach("Mixer (int)", "Float", {{"Src1", "5"}});
    IController* floatMixer = Attach("Mixer (float)", "Int", {{"Src1", "5"}});
    IController* unattached = Make("Mixer (float)");
    // Update reports true even when nothing is written.
    for (IController* mixer : {intMixer, floatMixer, unattached}) EXPECT_TRUE(mixer->Update(CKWGenTimeValue<int>(0)));
    EXPECT_EQ(m_pTargets->m_CFloat.GetValue(), 0.0f);
    EXPECT_EQ(m_pTargets->m_CInt.GetValue(), 0);
    EXPECT_TRUE(m_pTargets->m_iNotified.empty());
}

TEST_F(MixerControllers, ParametersAreGroupedInOrder) {
    for (const char* name : {"Mixer (int)", "Mixer (float)"}) {
        IController* controller = Make(name);
        std::string listed;
        CKWParamBlock* root = controller->GetAnimatable()->GetParamBlock();
        for (unsigned int g = 0; g < root->GetCount(); ++g) {
            // Every top-level parameter must be a group. The ASSERT ends the test on the first one
            // that is not.
            auto* group = dynamic_cast<CKWParamBlock*>(root->GetParam(g));
            ASSERT_NE(group, nullptr);
            listed += std::string(root->GetParam(g)->GetObj()->GetName()) + ":";
            for (unsigned int i = 0; i < group->GetCount(); ++i) {
                IObject* value = group->GetParam(i)->GetObj();
                listed += std::string(" ") + value->GetName() + "=" + value->ToString() + ";";
            }
        }
        // The int mixer prints zero as "0" and the float mixer prints it as "0.".
        const std::string zero = std::string(name) == "Mixer (int)" ? "0" : "0.";
        EXPECT_EQ(listed, "Basic Parameters: Src1=" + zero + "; Src2=" + zero +
                              "; Weight=0.;Modi: Src1 Op=SourceVal; Src2 Op=DstVal; Mixing Op=Add;");
        // The range is only listed: the int cases set Weight to -1 and 1e30 from text and still
        // expect results from those weights.
        EXPECT_STREQ(controller->GetAnimatable()->GetParamByName("Weight")->GetObj()->GetRange(), "[0.0,1.0]");
        EXPECT_STREQ(controller->GetAnimatable()->GetParamByName("Src2 Op")->GetObj()->GetRange(),
                     "SourceVal,DstVal,Zero,One,Weight");
        EXPECT_STREQ(controller->GetAnimatable()->GetParamByName("Mixing Op")->GetObj()->GetRange(),
                     "Add,Sub,Mul,Div,Min,Max");
    }
}

}  // namespace
