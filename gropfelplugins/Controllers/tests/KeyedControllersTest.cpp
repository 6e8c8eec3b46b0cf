#include <memory>

#include "ControllerTestSupport.h"
#include "ThrownMessage.h"

namespace {

using Keys = std::vector<std::pair<int, const char*>>;
using Params = std::vector<std::pair<const char*, const char*>>;
using KeyedControllers = ControllerTest;

// A keyed controller on a target with keys, and the target's texts after
// updates at a series of times, in order.
struct KeyedCase {
    const char* controller;
    const char* target;
    Keys keys;
    std::vector<std::pair<int, const char*>> values;
    Params params = {};
};

TEST_F(KeyedControllers, ValuesBetweenAndBeyondTheKeys) {
    const KeyedCase cases[] = {
        {"Hold Controller", "Int", {{0, "1"}, {1000, "5"}}, {{500, "1"}, {2000, "5"}, {-10, "1"}}},
        // At a key's time the key before it holds when coming from earlier times.
        {"Hold Controller",
         "Int",
         {{0, "1"}, {1000, "5"}, {2000, "9"}},
         {{0, "1"}, {1000, "1"}, {1500, "5"}, {2000, "5"}, {2500, "9"}, {2000, "9"}}},
        // A time at or before the first key starts the lookup from there again.
        {"Hold Controller", "Int", {{0, "1"}, {1000, "5"}, {2000, "9"}}, {{1500, "5"}, {0, "1"}, {1000, "1"}}},
        {"Hold Controller", "Float", {{100, "0.5"}}, {{0, "0.5"}, {100, "0.5"}, {9999, "0.5"}}},
        {"Hold Controller", "Bool", {{0, "true"}, {10, "false"}}, {{5, "true"}, {15, "false"}}},
        {"Hold Controller", "UInt", {{0, "4294967295"}}, {{0, "4294967295"}}},
        {"Hold Controller", "Choice", {{0, "two"}, {10, "One"}}, {{5, "Two"}, {15, "One"}}},
        {"Hold Controller", "Target", {{0, "scene"}, {10, "glow"}}, {{5, "scene"}, {15, "glow"}, {0, "scene"}}},
        {"Lin Interpol", "Float", {{0, "0"}, {1000, "10"}}, {{-5, "0."}, {250, "2.5"}, {1000, "10."}, {5000, "10."}}},
        {"Lin Interpol", "Float", {{300, "3"}}, {{0, "3."}, {300, "3."}, {600, "3."}}},
        {"Lin Interpol", "UInt", {{0, "10"}, {1000, "4"}}, {{500, "7"}, {750, "6"}}},
        {"Lin Interpol", "UInt", {{0, "0"}, {1000, "4294967295"}}, {{500, "0"}}},  // the difference is -1
        {"Lin Interpol", "Int", {{0, "-10"}, {1000, "10"}, {2000, "-30"}}, {{250, "-5"}, {1250, "0"}, {1999, "-29"}}},
        {"Lin Interpol",
         "Int",
         {{0, "-2147483648"}, {1000, "2147483647"}},
         {{500, "-2147483648"}}},  // wraps to -1 × 0.5
        {"Lin Interpol",
         "Colour",
         {{0, "0"}, {1000, "4294967295"}},
         {{0, "0"}, {500, "2139062143"}, {1000, "4294967295"}}},
        // A key inserted at the time of another goes before it.
        {"Lin Interpol",
         "Float",
         {{0, "0"}, {500, "1"}, {500, "2"}, {1000, "3"}},
         {{250, "1."}, {500, "2."}, {750, "2."}, {500, "1."}}},
        {"Catmull-Rom",
         "Float",
         {{0, "0"}, {1000, "10"}},
         {{500, "5."}, {0, "0."}, {1000, "10."}, {-1, "0."}, {1001, "10."}}},
        {"Catmull-Rom", "Float", {{0, "0"}, {1000, "10"}}, {{500, "5."}, {250, "1.5625"}}, {{"Tension", "1"}}},
        {"Catmull-Rom", "Int", {{0, "0"}, {1000, "100"}, {2000, "0"}}, {{500, "56"}, {1000, "100"}, {1500, "56"}}},
        {"Catmull-Rom", "UInt", {{0, "10"}, {1000, "0"}}, {{500, "5"}}},
    };
    for (const KeyedCase& c : cases) {
        IController* controller = Attach(c.controller, c.target, c.params);
        for (const auto& [time, text] : c.keys) AddKey(controller, time, text);
        for (const auto& [time, expected] : c.values)
            EXPECT_EQ(At(controller, time, c.target), expected) << c.controller << " on " << c.target << " at " << time;
        EXPECT_EQ(m_pTargets->m_iNotified[c.target], static_cast<int>(c.values.size())) << c.controller;
        m_pTargets->m_iNotified.clear();
        controller->SetTarget(nullptr);
    }
}

// Catmull-Rom passes through every key whatever the tension, and between
// keys its values are the cardinal spline's.
TEST_F(KeyedControllers, CatmullRomPassesThroughItsKeys) {
    const Keys keys = {{0, "3"}, {400, "-1"}, {1000, "8"}, {1100, "2.5"}, {2000, "0"}};
    for (const char* tension : {"0", "0.5", "1", "-2"}) {
        IController* controller = Attach("Catmull-Rom", "Float", {{"Tension", tension}});
        for (const auto& [time, text] : keys) AddKey(controller, time, text);
        for (const auto& [time, text] : keys) {
            // From earlier times the lookup ends on the key before, with x = 1.
            controller->Update(CKWGenTimeValue<int>(time - 1));
            controller->Update(CKWGenTimeValue<int>(time));
            ExpectClose(m_pTargets->m_CFloat.GetValue(), std::stod(text), std::string("tension ") + tension);
        }
        controller->SetTarget(nullptr);
    }
    // Between the keys 400 and 1000 with neighbours 3 and 8 (tension 0):
    // p(x) = 0.5 × (2 p1 + (p2 - p0) x + (2 p0 - 5 p1 + 4 p2 - p3) x² + (3 p1 - p0 - 3 p2 + p3) x³).
    IController* controller = Attach("Catmull-Rom", "Float");
    for (const auto& [time, text] : keys) AddKey(controller, time, text);
    const double p0 = 3, p1 = -1, p2 = 8, p3 = 2.5, x = 0.25;
    const double expected = 0.5 * (2 * p1 + (p2 - p0) * x + (2 * p0 - 5 * p1 + 4 * p2 - p3) * x * x +
                                   (3 * p1 - p0 - 3 * p2 + p3) * x * x * x);
    controller->Update(CKWGenTimeValue<int>(550));
    ExpectClose(m_pTargets->m_CFloat.GetValue(), expected, "between keys");
}

// Two keys at one time can meet the lookup when a key is added at the time
// of the key it stands on: the later key's value is written, never 0/0.
TEST_F(KeyedControllers, EqualKeyTimesGiveTheLaterKey) {
    for (const char* name : {"Lin Interpol", "Catmull-Rom"}) {
        IController* controller = Attach(name, "Float");
        AddKey(controller, 0, "1");
        AddKey(controller, 1000, "2");
        AddKey(controller, 2000, "3");
        controller->Update(CKWGenTimeValue<int>(1500));
        AddKey(controller, 1000, "4");  // before the key the lookup stands on
        EXPECT_EQ(At(controller, 1000, "Float"), "2.") << name;
        controller->SetTarget(nullptr);
    }
}

TEST_F(KeyedControllers, HoldWithoutStrictUpdatingWritesOnlyChanges) {
    IController* controller = Attach("Hold Controller", "Int", {{"Strict Updating", "false"}});
    AddKey(controller, 0, "1");
    AddKey(controller, 1000, "5");
    for (int time : {0, 100, 200, 1100, 1200, 50}) controller->Update(CKWGenTimeValue<int>(time));
    EXPECT_EQ(m_pTargets->m_iNotified["Int"], 3);
    EXPECT_EQ(m_pTargets->m_CInt.GetValue(), 1);
    Set(controller, "Strict Updating", "true");
    for (int time : {100, 200}) controller->Update(CKWGenTimeValue<int>(time));
    EXPECT_EQ(m_pTargets->m_iNotified["Int"], 5);
}

TEST_F(KeyedControllers, KeysNeedATargetOfASupportedType) {
    struct Refusal {
        const char* controller;
        const char* target;
    } refusals[] = {
        {"Hold Controller", nullptr}, {"Hold Controller", "Colour"}, {"Hold Controller", "Text"},
        {"Lin Interpol", nullptr},    {"Lin Interpol", "Bool"},      {"Lin Interpol", "Choice"},
        {"Catmull-Rom", nullptr},     {"Catmull-Rom", "Colour"},     {"Catmull-Rom", "Bool"},
    };
    for (const Refusal& r : refusals) {
        IController* controller = Make(r.controller);
        if (r.target != nullptr) controller->SetTarget(Param(r.target));
        EXPECT_EQ(ThrownMessage([&] { AddKey(controller, 0, "1"); }), "Couldn't create keyframe!") << r.controller;
        EXPECT_TRUE(controller->Update(CKWGenTimeValue<int>(0)));
    }
    // Text the value refuses makes no key.
    IController* controller = Attach("Hold Controller", "Bool");
    EXPECT_EQ(ThrownMessage([&] { AddKey(controller, 0, "maybe"); }), "Conversion fault converting to bool!");
    EXPECT_EQ(controller->GetKeyFrameable()->GetKeyFrameCount(), 0u);
    EXPECT_TRUE(m_pTargets->m_iNotified.empty());
}

// A controller moved to a parameter of a type it does not drive keeps
// nothing of its former target's type: it writes nothing at all, and keys
// made for another type are listed but not written.
TEST_F(KeyedControllers, KeysOfAnotherTypeAreNotWritten) {
    for (const char* name : {"Hold Controller", "Lin Interpol", "Catmull-Rom"}) {
        IController* controller = Attach(name, "Int");
        AddKey(controller, 0, "7");
        AddKey(controller, 1000, "9");
        controller->SetTarget(Param("Bool"));
        controller->Update(CKWGenTimeValue<int>(500));
        EXPECT_FALSE(m_pTargets->m_CBool.GetValue()) << name;
        controller->SetTarget(Param("Float"));
        for (int time : {-5, 500, 5000}) controller->Update(CKWGenTimeValue<int>(time));
        EXPECT_EQ(m_pTargets->m_CFloat.GetValue(), 0.0f) << name;
        EXPECT_EQ(controller->GetKeyFrameable()->GetKeyFrameCount(), 2u);
        EXPECT_EQ(m_pTargets->m_CInt.GetValue(), 0) << name;
        EXPECT_TRUE(m_pTargets->m_iNotified.empty()) << name;
        controller->SetTarget(nullptr);
    }
}

// A key's value lives on in the pool after the key and its controller went.
TEST_F(KeyedControllers, KeyValuesOutliveKeysAndControllers) {
    IController* controller = Attach("Hold Controller", "Int");
    AddKey(controller, 0, "12");
    IObject* value = controller->GetKeyFrameable()->GetKeyFrame(0)->value;
    controller->GetKeyFrameable()->RemoveKeyFrame(*controller->GetKeyFrameable()->GetKeyFrame(0));
    m_CControllers.pop_back();
    controller->Release();
    EXPECT_STREQ(value->ToString(), "12");
}

// An enumeration takes only names it knows; a key whose name the
// enumeration lost is passed over, reported once, and the others still play.
TEST_F(KeyedControllers, EnumerationKeysNeedKnownNames) {
    IController* controller = Attach("Hold Controller", "Choice");
    EXPECT_EQ(ThrownMessage([&] { AddKey(controller, 0, "Three"); }),
              "Couldn't create enum from string 'Three': unkown specifier");
    AddKey(controller, 0, "One");
    AddKey(controller, 1000, "Two");
    AddKey(controller, 2000, "<N/A>");
    EXPECT_EQ(controller->GetKeyFrameable()->GetKeyFrameCount(), 3u);
    EXPECT_EQ(At(controller, 1500, "Choice"), "Two");

    m_pTargets->m_CChoice.Add(2, "Deux");
    const size_t before = m_capture.Errors().size();
    std::string played;
    for (int time : {0, 1000, 1500, 1600, 2500, 500}) played += At(controller, time, "Choice") + " ";
    EXPECT_EQ(played, "One One One One One One ");
    // At 1500 and 1600 "Two" was passed over: not written, reported once.
    EXPECT_EQ(m_capture.Errors().substr(before), "Couldn't create enum from string 'Two': unkown specifier\r\n");
    EXPECT_EQ(m_pTargets->m_iNotified["Choice"], 1 + 4);

    m_pTargets->m_CChoice.Add(2, "Two");
    EXPECT_EQ(At(controller, 1500, "Choice"), "Two");
}

// A dynamic enumeration (the entity selector's choice among the entities
// there are) is listed by its owner when its names are needed: a key takes
// a name its owner lists now, without the names having been asked for, and
// a name listed since the last listing as well; both keys play.
TEST_F(KeyedControllers, DynamicEnumerationKeysTakeTheNamesListedNow) {
    m_pTargets->m_CListedNames = {"first"};
    IController* controller = Attach("Hold Controller", "Listed");
    AddKey(controller, 0, "first");
    m_pTargets->m_CListedNames = {"first", "second"};
    AddKey(controller, 1000, "second");
    EXPECT_EQ(controller->GetKeyFrameable()->GetKeyFrameCount(), 2u);
    EXPECT_EQ(At(controller, 500, "Listed"), "first");
    EXPECT_EQ(At(controller, 1500, "Listed"), "second");
    EXPECT_EQ(m_pTargets->m_iNotified["Listed"], 2);
}

}  // namespace
