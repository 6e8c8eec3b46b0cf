/*
 * Checks CKWString as the data layer relies on it: comparison that ignores ASCII case only,
 * case-sensitive Find, in-place case conversion, SubString counting up to the terminator,
 * concatenation, copies that drop name and range, and its IObject face. It then checks
 * KWFormatString, KWSprintf and Format: their directives, a return count that includes the
 * terminator, and cutting to kFormatBufferSize.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Data/CKWException.h"
#include "Data/CKWString.h"
#include "Data/KWFormat.h"

using namespace Kabelwurm::Data;

namespace {

// Reduces Compare's result to -1, 0 or 1, since only the sign is checked; 7 gives 1 and -3 gives
// -1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(String, EmptyStringHasTextAndNoLength) {
    const CKWString empty;
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_TRUE(empty.IsEmpty());
    ASSERT_NE(empty.GetText(), nullptr);
    EXPECT_STREQ(empty.GetText(), "");
    // Index 0 of the empty string is its terminator.
    EXPECT_EQ(empty.GetAt(0), '\0');
    EXPECT_TRUE(GetEmptyString().IsEmpty());
    // GetEmptyString hands back the same object on every call.
    EXPECT_EQ(&GetEmptyString(), &GetEmptyString());
}

// Case is folded toward lower case: "_x" sorts before "AX" because '_' (95) is below 'a' (97),
// although it is above 'A' (65). Bytes above ASCII such as 0xE4 and 0xC4 are not folded.
TEST(String, ComparisonIgnoresAsciiCaseOnly) {
    struct Case {
        const char* left;
        const char* right;
        int sign;
    } cases[] = {
        {"Scene", "SCENE", 0}, {"abc", "ABD", -1}, {"_x", "ax", -1}, {"_x", "AX", -1},
        {"9", "a", -1},        {"ab", "abc", -1},  {"", "", 0},      {"\xe4", "\xc4", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(Sign(CKWString(c.left).Compare(CKWString(c.right))), c.sign);
        EXPECT_EQ(CKWString(c.left) == CKWString(c.right), c.sign == 0);
        EXPECT_EQ(CKWString(c.left) != CKWString(c.right), c.sign != 0);
        // A plain C string on the left compares through the same rule.
        EXPECT_EQ(c.left == CKWString(c.right), c.sign == 0);
    }
}

TEST(String, FindIsCaseSensitiveAndFirstMatch) {
    struct Case {
        const char* text;
        const char* pattern;
        int index;
    } cases[] = {
        {"abcabd", "abd", 3}, {"x.ddx", ".dds", -1}, {"aab", "ab", 1}, {"file.RAR", ".rar", -1},
        {"16:9", ":", 2},     {"", "a", -1},         {"", "", 0},      {"abc", "", 0},
    };
    // A missing pattern gives -1 and an empty pattern matches at 0; "aab" with "ab" gives 1, the
    // first match.
    for (const Case& c : cases) EXPECT_EQ(CKWString(c.text).Find(c.pattern), c.index) << c.text << " / " << c.pattern;

    CKWString name("file.RAR");
    // ToLower changes the string itself, as the next check shows, and its result can be searched
    // directly.
    EXPECT_EQ(name.ToLower().Find(".rar"), 4);
    EXPECT_STREQ(name.GetText(), "file.rar");
    // ToUpper changes only ASCII letters; '_' and 0xE4 stay as they are.
    EXPECT_STREQ(CKWString("a_b\xe4z").ToUpper().GetText(), "A_B\xe4Z");
}

// In "16:9" the terminator sits at index 4. SubString(3, 2) spans '9' and the NUL, so its length
// is 1, and SubString(4, 1) takes only the terminator.
TEST(String, SubStringTakesCountCharactersOrTheRestThroughTheTerminator) {
    const CKWString ratio("16:9");
    EXPECT_STREQ(ratio.SubString(0, 2).GetText(), "16");
    EXPECT_STREQ(ratio.SubString(3, 1).GetText(), "9");
    EXPECT_STREQ(ratio.SubString(3, 2).GetText(), "9");  // count includes the NUL
    EXPECT_EQ(ratio.SubString(3, 2).GetLength(), 1u);
    EXPECT_STREQ(ratio.SubString(4, 1).GetText(), "");
}

TEST(String, ConcatenationAddsOneTerminator) {
    CKWString text("ab");
    text += CKWString("cd");
    EXPECT_STREQ(text.GetText(), "abcd");
    EXPECT_EQ(text.GetLength(), 4u);
    // Appending a string to itself doubles the text.
    text += text;
    EXPECT_STREQ(text.GetText(), "abcdabcd");
    const CKWString joined = CKWString("x") + CKWString("") + CKWString("yz");
    EXPECT_STREQ(joined.GetText(), "xyz");
    EXPECT_EQ(joined.GetLength(), 3u);
}

// The copy constructor leaves the name null and the range at "<N/A>"; assignment copies the text
// but keeps the target's own name.
TEST(String, CopiesTakeTheTextButNotNameOrRange) {
    CKWString named("value");
    named.SetName("param");
    named.SetRange("[0,1]");

    const CKWString copy(named);
    EXPECT_STREQ(copy.GetText(), "value");
    EXPECT_EQ(copy.GetName(), nullptr);
    EXPECT_STREQ(copy.GetRange(), "<N/A>");

    CKWString target("old");
    target.SetName("kept");
    target = named;
    EXPECT_STREQ(target.GetText(), "value");
    EXPECT_STREQ(target.GetName(), "kept");

    // The source pointer lies inside the target's own buffer, one past its start, and the result
    // must still be that tail.
    target = target.GetText() + 1;  // assigning a text from inside the string itself
    EXPECT_STREQ(target.GetText(), "alue");
}

TEST(String, IsAValueObjectReadAndWrittenAsItsText) {
    CKWFileName file;
    IObject& object = file;
    object.FromString("Tex\\Wall.JPG");
    EXPECT_STREQ(object.ToString(), "Tex\\Wall.JPG");
    EXPECT_FALSE(object.IsNumeric());
    EXPECT_STREQ(object.GetType()->GetName(), "class Kabelwurm::Data::CKWFileName");

    // Through the interface strings are equal whatever their texts, and a
    // clone is a bare value-less object.
    CKWFileName other;
    other = "different";
    // Through IObject, two CKWFileName objects with different texts are equal, while a CKWString
    // is not equal to a CKWFileName.
    EXPECT_TRUE(object.Equals(other));
    EXPECT_FALSE(object.Equals(CKWString("x")));
    IObject* clone = object.Clone();
    // A clone shows "<N/A>" and refuses FromString with a CKWException.
    EXPECT_STREQ(clone->ToString(), "<N/A>");
    EXPECT_THROW(clone->FromString("x"), CKWException);
    delete clone;
}

// %b writes binary with a minus sign for negatives (-5 gives -101), and %x writes lowercase hex. A
// null %s or %o writes a marker, %q and %% appear unchanged, and a trailing lone % is dropped. %f
// follows single precision: 1e12 prints as 999999995904 and 0.1 as 0.10000000149. Small values
// such as 0.05 switch to an exponent form.
TEST(Format, DirectivesWriteTheirArguments) {
    const CKWString objectText("obj");
    struct Case {
        CKWString formatted;
        const char* expected;
    } cases[] = {
        {KWFormatString("%d|%b|%x", -12, 5, 255), "-12|101|ff"},
        {KWFormatString("%d %d %b %x", 0, -2147483647 - 1, -5, 0u), "0 -2147483648 -101 0"},
        {KWFormatString("%x", 0xDEADBEEFu), "deadbeef"},
        {KWFormatString("[%s][%s]", static_cast<const char*>(nullptr), ""), "[<NULL>][]"},
        {KWFormatString("[%o][%o]", static_cast<const IObject*>(nullptr), &objectText), "[<NULLOBJ>][obj]"},
        {KWFormatString("%q%d%%", 3), "%q3%%"},
        {KWFormatString("abc%"), "abc"},
        {KWFormatString("%f|%f|%f|%f", 1.0, 0.5, 1e12, -2.25), "1.|0.5|999999995904|-2.25"},
        {KWFormatString("%f|%f", 0.1, 0.05), "0.10000000149|5.00000007451e-002"},
        {KWFormatString("%e|%e|%e|%e", 0.5, -1.5, 1.0, 2.0), "+0.8388608E-1|-0.12582912E0|+0.8388608E0|+0.8388608E1"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.formatted.GetText(), c.expected);
}

TEST(Format, ResultCountsTheTerminator) {
    CKWString text;
    // The count includes the terminator: "abc" gives 4 and "ab-42" gives 6.
    EXPECT_EQ(text.Format("abc"), 4);
    EXPECT_STREQ(text.GetText(), "abc");
    char buffer[16];
    EXPECT_EQ(KWSprintf(buffer, sizeof buffer, "%s-%d", "ab", 42), 6);
    EXPECT_STREQ(buffer, "ab-42");
}

TEST(Format, LongOutputIsCutToItsBuffer) {
    const std::string longName(5000, 'n');
    const CKWString formatted = KWFormatString("FAILED: %s", longName.c_str());
    // The output stops at kFormatBufferSize - 1 characters plus the terminator, and its start is
    // kept.
    EXPECT_EQ(formatted.GetLength(), static_cast<unsigned>(kFormatBufferSize - 1));
    EXPECT_EQ(std::string(formatted.GetText(), 8), "FAILED: ");

    char small[8];
    std::memset(small, 'x', sizeof small);
    // A size of 5 allows four characters and the NUL; small[5] stays 'x'.
    KWSprintf(small, 5, "%s", "abcdefgh");
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(small[5], 'x');  // nothing written past the given size

    CKWString text;
    // Format on a string is cut to the same length.
    text.Format("%s%s", longName.c_str(), "tail");
    EXPECT_EQ(text.GetLength(), static_cast<unsigned>(kFormatBufferSize - 1));
}

}  // namespace
