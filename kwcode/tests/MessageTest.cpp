/*
 * Tests CKWMessage, whose wire form is size, type and text, each followed by a semicolon, where
 * the size counts the characters of all three fields, its own digits included. WireForm writes
 * through Write with no context. SchemaText instead walks the registered members of the base, so
 * the tests can compare that walk with the wire form. The read tests run against every entry of
 * kStreamKinds, so each field has to be read correctly however the stream splits the input.
 * Further tests cover fields longer than 255 characters and copies that outlive their source.
 */
#include "Data/CKWMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Data/CKWException.h"
#include "Data/Serialization/CKWContextManager.h"
#include "TestStreams.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::Data;
using Kabelwurm::Data::Serialization::CKWContextManager;
using Kabelwurm::Data::Serialization::CKWSerializable;

namespace {

// Collects the exact bytes Write produces; the null context shows the wire form needs none.
std::string WireForm(CKWMessage& message) {
    CTestOutputStream out;
    message.Write(&out, nullptr);
    return out.Bytes();
}

// The registered members as the schema walk of the base writes them through a
// text context, in name order: m_byType, m_CMsg, m_iSize.
std::string SchemaText(CKWMessage& message) {
    CTestOutputStream out;
    auto context = CKWContextManager::Instance()->CreateContext("text");
    // The qualified call skips CKWMessage's own override, so the base's member walk runs instead
    // of the wire form.
    message.CKWSerializable::Serialize(&out, context.Get());
    return out.Bytes();
}

// The values one Read should leave in the message; fields the input never reached are expected as
// 0 or empty.
struct Expected {
    int size;
    int type;
    std::string text;
};

// Read takes no context, as in WireForm; the text is compared as a std::string so a mismatch
// prints both texts.
void ExpectRead(CKWMessage& message, CTestInputStream& in, const Expected& expected) {
    message.Read(&in, nullptr);
    EXPECT_EQ(message.GetSize(), expected.size);
    EXPECT_EQ(message.GetType(), expected.type);
    EXPECT_EQ(std::string(message.GetText().GetText()), expected.text);
}

// The exception text must match to the character; kept is what was read of the field before the
// throw.
std::string OverflowMessage(const std::string& kept) {
    return "Buffer overflow at GetValue (.\\Data\\KWMessage:144)! val: " + kept;
}

// Streams that hand out everything at once and end with 0, and that trickle
// one byte per read and end with an error.
struct StreamKind {
    // The most bytes one read hands out; 1u << 30 is larger than any input here, so that kind
    // delivers everything in one read.
    unsigned int chunk;
    // What a read returns once the input is used up.
    int endResult;
};
// The third kind, three bytes per read, splits fields and separators at varying places.
const StreamKind kStreamKinds[] = {{1u << 30, 0}, {1, -1}, {3, 0}};

}  // namespace

// Each size is text length plus one type digit plus the digits of the size itself: "OK" gives 2 +
// 1 + 1 = 4, and 97 x's give 97 + 1 + 2 = 100, which needs a third digit, so 101.
TEST(MessageWireForm, WritesSizeTypeAndTextEachFollowedBySemicolon) {
    const std::string x96(96, 'x'), x97(97, 'x'), x98(98, 'x');
    const struct {
        std::string text;
        int type;
        int size;
        std::string wire;
    } cases[] = {
        {"OK", 2, 4, "4;2;OK;"},
        {"", 1, 2, "2;1;;"},
        {"hello world", 3, 14, "14;3;hello world;"},
        {x96, 1, 99, "99;1;" + x96 + ";"},
        {x97, 1, 101, "101;1;" + x97 + ";"},
        {x98, 1, 102, "102;1;" + x98 + ";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        CKWMessage message(c.text.c_str(), c.type);
        EXPECT_EQ(message.GetSize(), c.size);
        EXPECT_EQ(WireForm(message), c.wire);
    }
}

// The size counts its own digits, also where adding them adds a digit
// (lengths around 9, 99, 999 and 9999).
TEST(MessageWireForm, SizeIsTheCharacterCountOfTheThreeFields) {
    // Running to 10010 crosses every length where the size gains a digit, up to five digits.
    for (int length = 0; length <= 10010; ++length) {
        // length % 10 keeps the type at one digit, so only the size can change width.
        CKWMessage message(std::string(length, 'x').c_str(), length % 10);
        const std::string wire = WireForm(message);
        // Taking away the three semicolons leaves exactly the characters the size must count.
        ASSERT_EQ(message.GetSize(), static_cast<int>(wire.size()) - 3) << "text length " << length;
        ASSERT_EQ(wire.substr(0, wire.find(';')), std::to_string(message.GetSize()));
    }
}

// An empty text produces no write call, so two separators follow each other.
TEST(MessageWireForm, WriteIsOneCallPerFieldAndSeparatorSkippingAnEmptyText) {
    const struct {
        const char* text;
        int type;
        std::vector<std::string> writes;
    } cases[] = {
        {"OK", 2, {"4", ";", "2", ";", "OK", ";"}},
        {"", 1, {"2", ";", "1", ";", ";"}},
    };
    for (const auto& c : cases) {
        CKWMessage message(c.text, c.type);
        CTestOutputStream out;
        message.Write(&out, nullptr);
        EXPECT_EQ(out.Writes(), c.writes) << c.text;
    }
}

// The default size is 0 although its wire form "0;2;;" has five characters. The schema walk shows
// type, empty text and size.
TEST(MessageConstruction, DefaultIsAnEmptyTypeTwoMessageOfSizeZero) {
    CKWMessage message;
    EXPECT_EQ(message.GetSize(), 0);
    EXPECT_EQ(message.GetType(), 2);
    EXPECT_TRUE(message.GetText().IsEmpty());
    EXPECT_EQ(WireForm(message), "0;2;;");
    EXPECT_EQ(SchemaText(message), "2;;0;");
}

// SetText recomputes the size ("reply" gives 5 + 1 + 1 = 7); SetType does not.
TEST(MessageConstruction, TheSizeFollowsTheTextNotLaterTypeChanges) {
    CKWMessage message("OK", 2);
    message.SetType(3);
    EXPECT_EQ(WireForm(message), "4;3;OK;");
    message.SetText("reply");
    EXPECT_EQ(WireForm(message), "7;3;reply;");
    // A type beyond one digit still writes exactly one digit.
    message.SetType(12);
    EXPECT_EQ(WireForm(message), "7;2;reply;");
}

// The first case keeps 12 although the fields take 14 characters. Signs and leading blanks are
// accepted, text that is not a number gives 0, and fields the input never reached come back as 0
// or empty.
TEST(MessageRead, ReadsSizeTypeAndTextWithoutCheckingTheSize) {
    const std::string x255(255, 'x');
    const struct {
        std::string input;
        Expected expected;
        std::string rest;
    } cases[] = {
        {"12;3;hello world;", {12, 3, "hello world"}, ""},
        {"4;2;OK;2;1;;", {4, 2, "OK"}, "2;1;;"},
        {"259;1;" + x255 + ";", {259, 1, x255}, ""},
        {" +5;-3;x;", {5, -3, "x"}, ""},
        {"abc;9z;;", {0, 9, ""}, ""},
        // The input ends inside the message.
        {"4;2;OK", {4, 2, "OK"}, ""},
        {"7;", {7, 0, ""}, ""},
        {"", {0, 0, ""}, ""},
    };
    for (const StreamKind& kind : kStreamKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.input.substr(0, 20) + " chunk " + std::to_string(kind.chunk));
            CTestInputStream in(c.input, kind.chunk, kind.endResult);
            // Starting from "previous" and type 1 shows that a read which finds nothing still
            // clears the old values.
            CKWMessage message("previous", 1);
            ExpectRead(message, in, c.expected);
            // Read must take exactly one message and leave the following one in the stream.
            EXPECT_EQ(in.Rest(), c.rest);
        }
    }
}

// After a read GetType reports 3, while the schema walk still shows the constructed type 2. A
// third read on exhausted input gives 0, 0 and an empty text.
TEST(MessageRead, OneObjectReadsMessageAfterMessageAndKeepsItsConstructedType) {
    for (const StreamKind& kind : kStreamKinds) {
        CTestInputStream in("12;3;hello world;4;1;OK;", kind.chunk, kind.endResult);
        CKWMessage message;
        ExpectRead(message, in, {12, 3, "hello world"});
        EXPECT_EQ(SchemaText(message), "2;hello world;12;");
        ExpectRead(message, in, {4, 1, "OK"});
        ExpectRead(message, in, {0, 0, ""});
    }
}

TEST(MessageOverflow, AFieldOf256CharactersWithoutSemicolonThrowsWithThe255Read) {
    const std::string a256(256, 'a');
    // The static GetValue is called directly on a single unterminated field.
    CTestInputStream direct(a256);
    EXPECT_EQ(ThrownMessage([&] { CKWMessage::GetValue(&direct); }), OverflowMessage(std::string(255, 'a')));

    // Here the overlong field is the text, the third field, with more input after it.
    CTestInputStream framed("9;1;" + a256 + "bbb;");
    CKWMessage message;
    EXPECT_EQ(ThrownMessage([&] { message.Read(&framed, nullptr); }), OverflowMessage(std::string(255, 'a')));
}

// Whichever field is too long, the rest of its message is dropped and the
// next messages arrive intact: nothing of the long field is read as a message.
TEST(MessageOverflow, TheStreamStaysInStepAfterAnOverlongField) {
    // The field is 257 digits long, so the two characters left after the 255 that were read would
    // make a believable size if they were taken as the start of a message.
    const std::string longField = std::string(255, '7') + "99";
    const std::string overlong[] = {
        longField + ";1;quit;",
        "300;" + longField + ";quit;",
        "300;1;" + longField + ";",
    };
    for (const StreamKind& kind : kStreamKinds) {
        for (const std::string& first : overlong) {
            SCOPED_TRACE(first.substr(0, 8) + " chunk " + std::to_string(kind.chunk));
            CTestInputStream in(first + "4;2;OK;2;1;;", kind.chunk, kind.endResult);
            CKWMessage message;
            // Each case puts the overlong field at a different position.
            EXPECT_EQ(ThrownMessage([&] { message.Read(&in, nullptr); }), OverflowMessage(std::string(255, '7')));
            // The next Read must start exactly at "4;2;OK;", so the rest of the broken message has
            // been dropped.
            ExpectRead(message, in, {4, 2, "OK"});
            ExpectRead(message, in, {2, 1, ""});
            EXPECT_EQ(in.Rest(), "");
        }
    }
}

TEST(MessageOverflow, AnOverlongFieldAtTheEndOfInputLeavesTheStreamExhausted) {
    // 300 characters with no separator before the input ends.
    CTestInputStream in("5;1;" + std::string(300, 'z'));
    CKWMessage message;
    EXPECT_EQ(ThrownMessage([&] { message.Read(&in, nullptr); }), OverflowMessage(std::string(255, 'z')));
    // No partial field survives; the next read finds an empty stream.
    ExpectRead(message, in, {0, 0, ""});
}

// The player queues copies of messages and writes them after the original is
// gone; a copy's schema must point at the copy.
TEST(MessageCopy, ACopyWritesAndWalksItsOwnMembers) {
    // Held in a unique_ptr so the original can be destroyed while the copy is still in use.
    auto original = std::make_unique<CKWMessage>("OK", 2);
    CKWMessage copy(*original);
    // Changing the original after the copy must not reach the copy.
    original->SetText("changed");
    original.reset();
    EXPECT_EQ(WireForm(copy), "4;2;OK;");
    EXPECT_EQ(SchemaText(copy), "2;OK;4;");

    CKWMessage assigned;
    {
        CKWMessage source("hi", 3);
        // Copy assignment must rebind the same way as copy construction; the source is changed and
        // then destroyed at the closing brace.
        assigned = source;
        source.SetText("other");
    }
    EXPECT_EQ(WireForm(assigned), "4;3;hi;");
    EXPECT_EQ(SchemaText(assigned), "3;hi;4;");
}

// Through a base reference, Serialize and Deserialize reach CKWMessage's overrides, unlike
// SchemaText's qualified call.
TEST(MessageCopy, TheOperationsOfTheBaseUseTheWireForm) {
    CKWMessage message("OK", 2);
    CKWSerializable& base = message;
    auto context = CKWContextManager::Instance()->CreateContext("text");
    CTestOutputStream out;
    base.Serialize(&out, context.Get());
    EXPECT_EQ(out.Bytes(), "4;2;OK;");

    CTestInputStream in("2;1;;");
    base.Deserialize(&in, context.Get());
    EXPECT_EQ(message.GetSize(), 2);
    EXPECT_EQ(message.GetType(), 1);
    EXPECT_TRUE(message.GetText().IsEmpty());
}
