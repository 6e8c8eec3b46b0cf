/*
 * Tests the Sine, Incoherent Noise and Perlin Noise controllers through the ControllerTest
 * fixture, and PerlinNoise1D on its own. Each case attaches a new controller, which the fixture
 * keeps until it ends, sets the controller's parameters from text, runs one Update and reads the
 * Int, UInt or Float target back as a double. Other tests list each controller's parameters and
 * supported types, drive extreme frequencies and times, and sample the noise function for
 * determinism, range and continuity.
 */
#include <cmath>
#include <limits>

#include "ControllerTestSupport.h"
#include "Controllers/GeneratorControllers.h"

namespace {

using Params = std::vector<std::pair<const char*, const char*>>;

// One update of a controller on a target: the float the target then holds
// (int and unsigned targets compare exactly).
struct GeneratorCase {
    const char* controller;
    Params params;
    const char* target;
    int time;
    // Compared within ExpectClose's tolerance on a Float target and exactly on Int and UInt, where
    // the value read back is already a whole number.
    double expected;
};

using GeneratorControllers = ControllerTest;

// Any name other than "Int" or "UInt" reads the float, so a misspelt target in a case would be
// checked against m_CFloat.
double Value(CTargets& targets, const std::string& target) {
    if (target == "Int") return targets.m_CInt.GetValue();
    if (target == "UInt") return targets.m_CUInt.GetValue();
    return targets.m_CFloat.GetValue();
}

TEST_F(GeneratorControllers, ValuesFollowTheirFormulas) {
    const double pi = M_PI;
    // Times count thousandths of a second: Frequency 2 at time 100 gives 2π × 2 × 0.1 = 0.4π, and
    // the default frequency at 250 gives a quarter cycle, so sine 1.
    const GeneratorCase cases[] = {
        {"Sine", {}, "Float", 0, 0.0},
        {"Sine", {{"Phase", "90"}}, "Float", 0, 1.0},
        {"Sine", {}, "Float", 250, 1.0},
        {"Sine",
         {{"Frequency", "2"}, {"Amplitude", "3"}, {"Min Value", "5"}},
         "Float",
         100,
         5 + 3 * std::sin(0.4 * pi)},
        {"Sine", {{"Phase", "360"}}, "Float", 125, std::sin(0.25 * pi)},
        // π is taken in single precision: after 1000 cycles the sine is 2000 × (π_float - π) off zero.
        {"Sine", {}, "Float", 1000000, 2000 * (static_cast<double>(static_cast<float>(pi)) - pi)},
        // Truncated toward zero: -9.91 gives -9, which wraps in an unsigned target.
        {"Sine", {{"Amplitude", "10"}}, "Int", 729, -9},
        {"Sine", {{"Amplitude", "10"}}, "UInt", 729, 4294967287.0},
        {"Sine", {{"Amplitude", "10"}}, "Int", 229, 9},
        {"Incoherent Noise", {}, "Float", 0, 151 / 255.0},
        {"Incoherent Noise", {}, "Float", 999, 151 / 255.0},
        {"Incoherent Noise", {}, "Float", 1000, 160 / 255.0},
        {"Incoherent Noise", {}, "Float", 256000, 151 / 255.0},  // the sequence repeats after 256 steps
        {"Incoherent Noise", {}, "Float", 255999, 180 / 255.0},
        {"Incoherent Noise", {{"Frequency", "4"}}, "Float", 250, 160 / 255.0},
        {"Incoherent Noise", {{"Amplitude", "510"}, {"Min Value", "-100"}}, "Int", 2500, 137 * 2 - 100},
        {"Perlin Noise", {}, "Float", 0, 151 / 255.0},
        {"Perlin Noise", {}, "Float", 500, (151 + (160 - 151) * 0.5) / 255},
        {"Perlin Noise", {}, "Float", 1250, (160 + (137 - 160) * 0.15625) / 255},  // smoothstep(0.25)
        {"Perlin Noise", {}, "Float", 255500, (180 + (151 - 180) * 0.5) / 255},    // step 255 blends into 0
        {"Perlin Noise", {{"Amplitude", "-255"}}, "UInt", 0, 4294967296.0 - 151},
    };
    for (const GeneratorCase& c : cases) {
        IController* controller = Attach(c.controller, c.target, c.params);
        controller->Update(CKWGenTimeValue<int>(c.time));
        const std::string what = std::string(c.controller) + " on " + c.target + " at " + std::to_string(c.time);
        // Float results pass through single precision, so they get a relative tolerance; integer
        // targets must match exactly.
        if (std::string(c.target) == "Float")
            ExpectClose(Value(*m_pTargets, c.target), c.expected, what);
        else
            EXPECT_EQ(Value(*m_pTargets, c.target), c.expected) << what;
        // Exactly one change notification per update. Clearing the counts afterwards lets the next
        // case start from zero.
        EXPECT_EQ(m_pTargets->m_iNotified[c.target], 1) << what;
        m_pTargets->m_iNotified.clear();
        controller->SetTarget(nullptr);
    }
}

TEST_F(GeneratorControllers, ParametersAndTypesAreListedInOrder) {
    for (const char* name : {"Sine", "Incoherent Noise", "Perlin Noise"}) {
        IController* controller = Make(name);
        CKWParamBlock* block = controller->GetAnimatable()->GetParamBlock();
        std::string listed;
        for (unsigned int i = 0; i < block->GetCount(); ++i)
            listed += block->GetParam(i)->GetObj()->GetName() + std::string("=") +
                      block->GetParam(i)->GetObj()->ToString() + " " + block->GetParam(i)->GetObj()->GetRange() + ";";
        // Each parameter is listed as "name=value range;". Min Value's range is taken from a
        // default CFloatValue, so the expectation does not spell it out.
        const std::string common = "Frequency=1. [0.01,1000.0];Amplitude=1. [0.0,100000.0];Min Value=0. ";
        if (std::string(name) == "Sine")
            EXPECT_EQ(listed, common + CFloatValue().GetRange() + ";Phase=0 [0,360];");
        else
            EXPECT_EQ(listed, common + CFloatValue().GetRange() + ";") << name;
        std::string types;
        // All three generators accept int, unsigned int and float targets, in that order.
        for (IType* type : controller->GetSupportedTypes()) types += type->GetName() + std::string(";");
        EXPECT_EQ(types,
                  "class Kabelwurm::Data::CKWObject<int,int>;class Kabelwurm::Data::CKWObject<unsigned int,unsigned "
                  "int>;class Kabelwurm::Data::CKWObject<float,float>;")
            << name;
    }
}

// Frequencies and offsets far outside their ranges still give defined
// values within the range the amplitude allows.
TEST_F(GeneratorControllers, ExtremeParametersStayDefined) {
    for (const char* name : {"Sine", "Incoherent Noise", "Perlin Noise"}) {
        // Zero, negative and huge frequencies lie outside the listed range [0.01,1000.0], which
        // SetFromText still lets through.
        for (const char* frequency : {"3e38", "-3e38", "0", "-1000"}) {
            IController* controller = Attach(name, "Float", {{"Frequency", frequency}, {"Amplitude", "2"}});
            for (int time : {std::numeric_limits<int>::min(), -1, 0, 7, std::numeric_limits<int>::max()}) {
                controller->Update(CKWGenTimeValue<int>(time));
                const float value = m_pTargets->m_CFloat.GetValue();
                // With Min Value 0 and Amplitude 2, the bounds -2 to 2 cover the sine's swing and
                // the noise's 0 to 2 alike.
                EXPECT_TRUE(value >= -2.0f && value <= 2.0f)
                    << name << " " << frequency << " " << time << ": " << value;
            }
            // No expectation follows: this runs one update that converts a float far beyond int
            // range into an int target.
            controller->SetTarget(Param("Int"));
            Set(controller, "Min Value", "3e38");
            controller->Update(CKWGenTimeValue<int>(1));
            controller->SetTarget(nullptr);
        }
    }
}

// 2048 samples at eighth steps cover one whole period of 256.
TEST(PerlinNoise, IsDeterministicContinuousAndWithinRange) {
    for (int i = 0; i < 256 * 8; ++i) {
        const float x = i / 8.0f;
        const float value = PerlinNoise1D(x);
        EXPECT_EQ(value, PerlinNoise1D(x));
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << x;
        // Whole steps land on the table, so neighbouring samples never jump
        // further than the largest table difference allows.
        EXPECT_LE(std::fabs(PerlinNoise1D(x + 0.001f) - value), 0.01f) << x;
    }
    // The function repeats after 256 units.
    EXPECT_EQ(PerlinNoise1D(256.0f), PerlinNoise1D(0.0f));
}

}  // namespace
