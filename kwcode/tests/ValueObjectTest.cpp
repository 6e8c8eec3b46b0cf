/*
 * Checks CKWObject value objects for each stored type, and CKWFileName, through the IObject
 * interface they share. It covers default texts and ranges, lenient parsing of text, equality,
 * cloning, assignment across types, the fixed-set flag, and writing to a stream. The table tests
 * hold their objects as IObject pointers, so one loop covers every type. DiagnosticsCapture
 * collects the debug output that refused conversions and assignments write. ThrownMessage yields
 * the message a call throws, so it can be compared as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Data/CKWException.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/KWStreamOperators.h"
#include "DiagnosticsCapture.h"
#include "IO/IKWStream.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::Data;

namespace {

using IntObject = CKWObject<int, int>;
using UIntObject = CKWObject<unsigned int, unsigned int>;
using UShortObject = CKWObject<unsigned short, unsigned short>;
using UCharObject = CKWObject<unsigned char, unsigned char>;
using Int64Object = CKWObject<int64_t, int64_t>;
using FloatObject = CKWObject<float, float>;
using BoolObject = CKWObject<bool, bool>;
using NoValueObject = CKWObject<_, _>;

// SetRange keeps the text as given, so an open-ended "[1,]" comes back as written. A second
// SetName replaces the first.
TEST(ValueObject, NewObjectHasDefaults) {
    IntObject value;
    EXPECT_STREQ(value.ToString(), "0");
    EXPECT_STREQ(value.GetRange(), "[-2147483648,2147483647]");
    EXPECT_EQ(value.GetName(), nullptr);
    EXPECT_TRUE(value.IsFixedSet());
    value.SetRange("[1,]");
    EXPECT_STREQ(value.GetRange(), "[1,]");
    value.SetName("count");
    value.SetName("amount");
    EXPECT_STREQ(value.GetName(), "amount");
}

// Each row pairs an object with the default range text of its type. IsNumeric is true for the
// integer and float widths. It is false for bool, whose range lists its two words, and for the
// no-value object, whose range is <N/A>.
TEST(ValueObject, DefaultRangesPerType) {
    struct Case {
        std::unique_ptr<IObject> object;
        const char* range;
        bool numeric;
    };
    Case cases[] = {
        {std::make_unique<IntObject>(), "[-2147483648,2147483647]", true},
        {std::make_unique<UIntObject>(), "[0,4294967295]", true},
        {std::make_unique<UShortObject>(), "[0,65535]", true},
        {std::make_unique<UCharObject>(), "[0,255]", true},
        {std::make_unique<Int64Object>(), "[-9223372036854775808,9223372036854775807]", true},
        {std::make_unique<FloatObject>(), "[-3.402823e+38,3.402823e+38]", true},
        {std::make_unique<BoolObject>(), "true,false", false},
        {std::make_unique<NoValueObject>(), "<N/A>", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.object->GetRange(), c.range);
        // The range text is streamed with a failure, so the output shows which row broke.
        EXPECT_EQ(c.object->IsNumeric(), c.numeric) << c.range;
    }
}

// Every numeric text is read leniently and cut to the stored width.
TEST(ValueObject, TextRoundTripsPerType) {
    struct Case {
        std::unique_ptr<IObject> object;
        const char* input;
        const char* text;
    };
    // Worked rows: 70000 in an unsigned short gives 70000 - 65536 = 4464, and 300 in an unsigned
    // char gives 300 - 256 = 44. As unsigned int, -1 gives 4294967295 and 4294967296 gives 0.
    // 99999999999 gives the maximum of int and of unsigned short. Float 0.1 prints the float's
    // stored value, 0.10000000149, and a whole float prints with a trailing point. Bool words are
    // matched without regard to case.
    Case cases[] = {
        {std::make_unique<IntObject>(), " 42abc", "42"},
        {std::make_unique<IntObject>(), "abc", "0"},
        {std::make_unique<IntObject>(), "99999999999", "2147483647"},
        {std::make_unique<IntObject>(), "-12", "-12"},
        {std::make_unique<UIntObject>(), "-1", "4294967295"},
        {std::make_unique<UIntObject>(), "4294967296", "0"},
        {std::make_unique<UShortObject>(), "70000", "4464"},
        {std::make_unique<UShortObject>(), "99999999999", "65535"},
        {std::make_unique<UCharObject>(), "300", "44"},
        {std::make_unique<Int64Object>(), "-9223372036854775809", "-9223372036854775808"},
        {std::make_unique<Int64Object>(), "12345678901", "12345678901"},
        {std::make_unique<FloatObject>(), "0.1", "0.10000000149"},
        {std::make_unique<FloatObject>(), "1", "1."},
        {std::make_unique<FloatObject>(), " -2.5e1x", "-25."},
        {std::make_unique<FloatObject>(), "junk", "0."},
        {std::make_unique<BoolObject>(), "TRUE", "true"},
        {std::make_unique<BoolObject>(), "False", "false"},
    };
    // The loop variable is not const because FromString changes the object.
    for (Case& c : cases) {
        c.object->FromString(c.input);
        EXPECT_STREQ(c.object->ToString(), c.text) << c.input;
    }
}

// A text that is not a bool word throws and leaves the earlier true in place. The capture holds
// whatever the refusal writes, keeping it off the test output.
TEST(ValueObject, RejectedTextLeavesTheValue) {
    DiagnosticsCapture capture;
    BoolObject flag(true);
    EXPECT_EQ(ThrownMessage([&] { flag.FromString("yes"); }), "Conversion fault converting to bool!");
    EXPECT_TRUE(flag.GetValue());

    // The no-value object prints <N/A> and throws on any text, because its type has no conversion.
    NoValueObject none;
    EXPECT_STREQ(none.ToString(), "<N/A>");
    EXPECT_EQ(ThrownMessage([&] { none.FromString("x"); }), "KWFromString failed. Type is not supported!");
}

// Equals checks the class first, so an int 5 and an unsigned 5 differ even though their numbers
// match. NaN never equals NaN, while two no-value objects are equal.
TEST(ValueObject, EqualityNeedsTheSameClassAndValue) {
    const IntObject five(5), otherFive(5), six(6);
    const UIntObject unsignedFive(5);
    EXPECT_TRUE(five.Equals(otherFive));
    EXPECT_FALSE(five.Equals(six));
    EXPECT_FALSE(five.Equals(unsignedFive));
    EXPECT_FALSE(FloatObject(std::nanf("")).Equals(FloatObject(std::nanf(""))));
    EXPECT_TRUE(NoValueObject().Equals(NoValueObject()));
}

// Clone carries the value and the type, but not the name or a changed range. The clone reports the
// int defaults again.
TEST(ValueObject, CloneCopiesOnlyTheValue) {
    IntObject named(7);
    named.SetName("n");
    named.SetRange("[0,10]");
    std::unique_ptr<IObject> clone(named.Clone());
    EXPECT_STREQ(clone->ToString(), "7");
    EXPECT_EQ(clone->GetName(), nullptr);
    EXPECT_STREQ(clone->GetRange(), "[-2147483648,2147483647]");
    EXPECT_TRUE(clone->GetType()->IsSameType(*named.GetType()));
}

// A cleared fixed-set flag stays with its object through every change of the
// value; a copy or a clone starts with the flag set, as a new object does.
TEST(ValueObject, TheFixedSetFlagStaysWithItsObjectAndIsNotCopied) {
    // Each kind of change is tried in turn: assigning a plain value, copy assignment, Assign and
    // FromString. None of them sets the cleared flag again, while copy construction and Clone
    // start with it set.
    IntObject count(3);
    count.SetFixedSet(false);
    count = 4;
    count = IntObject(5);
    count.Assign(IntObject(6));
    count.FromString("7");
    EXPECT_FALSE(count.IsFixedSet());
    EXPECT_TRUE(IntObject(count).IsFixedSet());
    EXPECT_TRUE(std::unique_ptr<IObject>(count.Clone())->IsFixedSet());
    count.SetFixedSet(true);
    EXPECT_TRUE(count.IsFixedSet());

    // CKWFileName follows the same rule when assigned from a CKWString, from a C string and from
    // text.
    CKWFileName file;
    file.SetFixedSet(false);
    file = CKWString("a.fx");
    file = "b.fx";
    file.FromString("c.fx");
    EXPECT_FALSE(file.IsFixedSet());
    EXPECT_TRUE(CKWFileName(file).IsFixedSet());
    EXPECT_TRUE(std::unique_ptr<IObject>(file.Clone())->IsFixedSet());
}

// Assign copies only from an object of the same stored type. Any other is refused, the target
// keeps its value, and a debug report names the source class.
TEST(ValueObject, AssignTakesOnlyAValueOfTheSameStoredType) {
    DiagnosticsCapture capture;
    FloatObject target(1.5f);
    target.Assign(FloatObject(2.5f));
    EXPECT_EQ(target.GetValue(), 2.5f);

    target.Assign(IntObject(7));  // another stored type is refused and reported
    EXPECT_EQ(target.GetValue(), 2.5f);
    EXPECT_NE(capture.Debug().find("class Kabelwurm::Data::CKWObject<int,int>"), std::string::npos);

    IntObject count(3);
    // A string object is refused as well, even though its text would parse as the number 9.
    count.Assign(CKWString("9"));
    EXPECT_EQ(count.GetValue(), 3);
}

// An output stream that keeps what it is given.
class CStringStream : public Kabelwurm::IO::CKWOStream<char> {
public:
    // Appends every chunk and counts the calls, so a test can check both the text and whether a
    // write happened at all.
    int Write(const char* data, int count) override {
        m_text.append(data, count);
        ++m_iWrites;
        return count;
    }
    void Close() override {}
    std::string m_text;
    int m_iWrites = 0;
};

// One chain mixes plain values, a C string, a CKWString, and an IObject passed as its base. Each
// is written as its text form: bool as true, 2.5f as 2.5, and large unsigned and 64-bit values in
// full.
TEST(ValueObject, StreamInsertionWritesTheTextForms) {
    CStringStream stream;
    stream << -7 << "|" << true << "|" << 2.5f << "|" << 4000000000u << "|" << int64_t{-5} << "|"
           << CKWString("s") << "|" << static_cast<const IObject&>(IntObject(3));
    EXPECT_EQ(stream.m_text, "-7|true|2.5|4000000000|-5|s|3");

    // The text alone could not show an empty write, so the number of Write calls is compared
    // instead.
    const int writes = stream.m_iWrites;
    stream << "" << CKWString();
    EXPECT_EQ(stream.m_iWrites, writes);  // empty texts write nothing
}

}  // namespace
