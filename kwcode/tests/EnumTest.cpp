/*
 * Tests CKWEnum, a value with named keys. The first key added becomes the value. Names are looked
 * up regardless of case, and the range lists the names joined by commas. Unknown names throw and
 * log. Clone, Assign and operator= differ in what they carry over. A set created with false fills
 * its names from a callback. The fixture provides keys 0 and 1 named Zero and One, and captures
 * diagnostics for the tests that read logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::Data;

namespace {

// m_capture is declared before m_CEnum, so it is constructed first and destroyed last, and catches
// everything the enumeration logs.
class EnumTest : public ::testing::Test {
protected:
    EnumTest() {
        m_CEnum.Add(0, CKWString("Zero"));
        m_CEnum.Add(1, CKWString("One"));
    }
    DiagnosticsCapture m_capture;
    CKWEnum m_CEnum;
};

TEST(Enum, NewEnumerationHasNoChoice) {
    CKWEnum empty;
    // With no keys, the value is -1, the text is "<N/A>" and the range is empty.
    EXPECT_STREQ(empty.ToString(), "<N/A>");
    EXPECT_STREQ(empty.GetRange(), "");
    EXPECT_EQ(empty.GetValue(), -1);
    EXPECT_FALSE(empty.IsNumeric());
    EXPECT_STREQ(empty.GetType()->GetName(), "class Kabelwurm::Data::CKWEnum");
    std::unique_ptr<IObject> created(empty.GetType()->CreateObject());
    EXPECT_STREQ(created->GetType()->GetName(), "class Kabelwurm::Data::CKWEnum");
}

TEST_F(EnumTest, FirstEntryBecomesTheValueAndNamesSetIt) {
    EXPECT_EQ(m_CEnum.GetValue(), 0);
    EXPECT_STREQ(m_CEnum.ToString(), "Zero");
    EXPECT_STREQ(m_CEnum.GetRange(), "Zero,One");
    // "one" finds One, since lookup ignores case.
    m_CEnum.FromString("one");
    EXPECT_EQ(m_CEnum.GetValue(), 1);

    // Adding an existing key replaces its name; here the call returns 2.
    EXPECT_EQ(m_CEnum.Add(1, CKWString("Uno")), 2);  // renames, the value stays
    EXPECT_STREQ(m_CEnum.GetRange(), "Zero,Uno");
    EXPECT_EQ(m_CEnum.GetValue(), 1);

    m_CEnum.SetRange("ignored");
    EXPECT_STREQ(m_CEnum.GetRange(), "Zero,Uno");  // the range always lists the names

    // Removing an absent key returns 0, and a removed key's name leaves the range.
    EXPECT_EQ(m_CEnum.Remove(7), 0);
    EXPECT_NE(m_CEnum.Remove(0), 0);
    EXPECT_STREQ(m_CEnum.GetRange(), "Uno");
}

TEST_F(EnumTest, UnknownNameIsRefusedAndLogged) {
    // The failed lookup and the final refusal each log a line. The value stays 0.
    EXPECT_EQ(ThrownMessage([&] { m_CEnum.FromString("Two"); }),
              "Couldn't create enum from string 'Two': unkown specifier");
    EXPECT_EQ(m_CEnum.GetValue(), 0);
    EXPECT_NE(m_capture.Errors().find("Couldn't get key from string 'Two'\r\n"), std::string::npos);
    EXPECT_NE(m_capture.Errors().find("Couldn't create enum from string 'Two': unkown specifier\r\n"),
              std::string::npos);
}

TEST_F(EnumTest, ValueWithoutNameReadsAsNotAvailable) {
    // A value without a name shows as "<N/A>". Reading that text back, in any case, leaves the
    // value at 5.
    m_CEnum.SetValue(5);
    EXPECT_STREQ(m_CEnum.ToString(), "<N/A>");
    m_CEnum.FromString("<n/a>");
    EXPECT_EQ(m_CEnum.GetValue(), 5);
}

TEST_F(EnumTest, CloneAndAssignCarryNamesAndChoices) {
    m_CEnum.SetValue(1);
    m_CEnum.SetName("mode");
    // The clone carries the names but neither the choice nor the name, so its text is "<N/A>".
    std::unique_ptr<IObject> clone(m_CEnum.Clone());
    EXPECT_STREQ(clone->ToString(), "<N/A>");
    EXPECT_STREQ(clone->GetRange(), "Zero,One");
    EXPECT_EQ(clone->GetName(), nullptr);

    // Choices are carried over by name, whatever the values.
    CKWEnum other;
    other.Add(10, CKWString("One"));
    other.Add(20, CKWString("Zero"));
    // Assign looks the source's choice up by name: One maps to 10 here.
    other.Assign(m_CEnum);
    EXPECT_EQ(other.GetValue(), 10);
    EXPECT_FALSE(other.Equals(m_CEnum));
    // Equals compares the numeric values: 10 against 1 fails, while 1 against 1 holds even though
    // 1 has no name in other.
    other.SetValue(1);
    EXPECT_TRUE(other.Equals(m_CEnum));

    CKWEnum copy;
    copy.SetName("copy");
    // Copy assignment takes the value and the names but keeps the target's own name.
    copy = m_CEnum;
    EXPECT_EQ(copy.GetValue(), 1);
    EXPECT_STREQ(copy.GetRange(), "Zero,One");
    EXPECT_STREQ(copy.GetName(), "copy");
}

TEST(Enum, DynamicSetIsRefilledForEveryRange) {
    // Static so the captureless lambda can count calls without capturing anything.
    static int s_calls;
    s_calls = 0;
    auto fill = [](void* userData, CKWEnum::CNames* names) {
        ++s_calls;
        (*names)[0] = CKWString(static_cast<const char*>(userData));
        (*names)[1] = CKWString("B");
    };
    // Constructed with false, the set is dynamic and GetRange calls the fill callback on every
    // call, hence two calls.
    CKWEnum dynamic(false);
    dynamic.SetFillCallback(fill, const_cast<char*>("A"));
    EXPECT_FALSE(dynamic.IsFixedSet());
    EXPECT_STREQ(dynamic.GetRange(), "A,B");
    EXPECT_STREQ(dynamic.GetRange(), "A,B");
    EXPECT_EQ(s_calls, 2);

    CKWEnum fixed;
    // A fixed set ignores the callback, so the range stays empty and the count stays at 2.
    fixed.SetFillCallback(fill, const_cast<char*>("A"));
    EXPECT_STREQ(fixed.GetRange(), "");
    EXPECT_STREQ(fixed.ToString(), "<N/A>");
    EXPECT_EQ(s_calls, 2);

    CKWEnum lazy(false);
    lazy.SetFillCallback(fill, const_cast<char*>("C"));
    lazy.SetValue(1);
    // One fill serves ToString here, bringing the count to 3.
    EXPECT_STREQ(lazy.ToString(), "B");  // an empty dynamic set fills on demand
    EXPECT_EQ(s_calls, 3);
}

}  // namespace

namespace {

TEST_F(EnumTest, HasKeyAnswersWhatFindKeyFinds) {
    // Log text from before the loop, including the fixture's, is excluded from the count below.
    const size_t before = m_capture.Errors().size();
    for (const char* text : {"Zero", "one", "<N/A>", "Two", "", "On"}) {
        const bool found = ThrownMessage([&] { m_CEnum.FindKey(text); }) == "<nothing thrown>";
        EXPECT_EQ(m_CEnum.HasKey(text), found) << text;
    }
    EXPECT_EQ(ThrownMessage([] { CKWEnum::ThrowUnknownSpecifier("Two"); }),
              "Couldn't create enum from string 'Two': unkown specifier");
    // Only the exceptions FindKey and the thrower raised were logged.
    EXPECT_EQ(std::count(m_capture.Errors().begin() + before, m_capture.Errors().end(), '\n'), 4);
}

}  // namespace
