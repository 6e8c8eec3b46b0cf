/*
 * Tests the incremental parser of ';'-separated messages made of size, type and text fields, fed
 * in blocks of any length. ParseInBlocks drives it as a reader would: Feed returns how many bytes
 * it used, IsComplete tells when a message is ready, and Take moves it into a CKWMessage or throws
 * for an over-long field. The tests check that splitting never changes the messages, that a NUL
 * marks only its own message, that an over-long message is dropped whole, and that Reset and
 * Finish drop or complete an unfinished message.
 */
#include "Data/CKWMessageParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/CKWMessage.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::Data;

namespace {

// One parsed message: its size and type fields, its text and whether a NUL was seen.
struct Parsed {
    int size;
    int type;
    std::string text;
    bool nul;
    bool operator==(const Parsed&) const = default;
};

// Lets gtest print messages that differ from the expected ones.
std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    return out << "{" << p.size << ", " << p.type << ", \"" << p.text << "\", " << p.nul << "}";
}

// Feeds the bytes in blocks of the sizes given (the last size repeats) and
// collects every message, or the text of an over-long message's error.
std::vector<Parsed> ParseInBlocks(CKWMessageParser& parser, const std::string& bytes, std::vector<size_t> blocks,
                                  std::vector<std::string>* errors = nullptr) {
    std::vector<Parsed> messages;
    size_t at = 0;
    size_t next = 0;
    while (at < bytes.size()) {
        // The first size is used once and then the last repeats, each clipped to what is left:
        // sizes {3, 7} over 20 bytes give blocks of 3, 7, 7 and 3.
        size_t block = std::min(blocks[std::min(next++, blocks.size() - 1)], bytes.size() - at);
        while (block != 0) {
            // Feed may stop short at the end of a message, so the rest of the block is fed again
            // after taking it.
            const size_t taken = parser.Feed(bytes.data() + at, block);
            at += taken;
            block -= taken;
            if (!parser.IsComplete()) continue;
            CKWMessage message;
            // ThrownMessage yields "<nothing thrown>" when Take succeeds; any other text is the
            // error of a dropped message.
            const std::string error = ThrownMessage([&] { parser.Take(message); });
            if (error != "<nothing thrown>") {
                if (errors != nullptr) errors->push_back(error);
                continue;
            }
            messages.push_back({message.GetSize(), message.GetType(), message.GetText().GetText(), message.HasNulByte()});
        }
    }
    return messages;
}

// Four messages; the third has an empty text, and the fourth has a 255-character size field of
// x's.
const std::string kStream = "12;3;hello world;4;1;OK;2;1;;" + std::string(255, 'x') + ";2;" + std::string(3, 'y') + ";";

const std::vector<Parsed> kExpected{
    {12, 3, "hello world", false}, {4, 1, "OK", false}, {2, 1, "", false}, {0, 2, "yyy", false}};

TEST(MessageParser, MessagesComeOutTheSameHoweverTheBytesAreSplit) {
    // Every first block size from 1 byte to the whole stream, each followed by four different
    // sizes.
    for (size_t first = 1; first <= kStream.size(); ++first) {
        for (size_t rest : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE("first block " + std::to_string(first) + ", then " + std::to_string(rest));
            CKWMessageParser parser;
            EXPECT_EQ(ParseInBlocks(parser, kStream, {first, rest}), kExpected);
        }
    }
}

// The size field of 255 x's is read leniently as 0 above; a NUL anywhere
// marks the message, whose text stops at it.
TEST(MessageParser, ANulByteMarksItsMessageOnly) {
    CKWMessageParser parser;
    // The explicit lengths 14 and 8 keep the embedded NULs: the first falls inside the text, the
    // second right after the type field.
    const std::string bytes = std::string("9;1;quit\0junk;", 14) + std::string("4;1\0;OK;", 8) + "4;1;OK;";
    EXPECT_EQ(ParseInBlocks(parser, bytes, {4096}),
              (std::vector<Parsed>{{9, 1, "quit", true}, {4, 1, "OK", true}, {4, 1, "OK", false}}));
}

TEST(MessageParser, AnOverlongMessageFailsWholeAndTheNextOneArrivesIntact) {
    // 257 digits, longer than a field may be; the error quotes the first 255 of them.
    const std::string longField = std::string(255, '7') + "99";
    // The long field stands in turn in the size, type and text position.
    for (const std::string& first : {longField + ";1;quit;", "300;" + longField + ";quit;", "300;1;" + longField + ";"}) {
        for (size_t block : {size_t{1}, size_t{100}, size_t{4096}}) {
            SCOPED_TRACE(first.substr(0, 6) + " in blocks of " + std::to_string(block));
            CKWMessageParser parser;
            std::vector<std::string> errors;
            EXPECT_EQ(ParseInBlocks(parser, first + "4;2;OK;", {block}, &errors),
                      (std::vector<Parsed>{{4, 2, "OK", false}}));
            EXPECT_EQ(errors, (std::vector<std::string>{"Buffer overflow at GetValue (.\\Data\\KWMessage:144)! val: " +
                                                        std::string(255, '7')}));
        }
    }
}

// A new source starts clean: nothing of an unfinished message, nor of an
// over-long one being skipped, reaches the next.
TEST(MessageParser, ResetDropsAnUnfinishedMessage) {
    // Cut off inside the text, right after the size, and in the middle of a field too long to
    // keep.
    for (const std::string& unfinished : {std::string("5;1;ab"), std::string("5;"), std::string(300, 'z')}) {
        SCOPED_TRACE(unfinished.substr(0, 8));
        CKWMessageParser parser;
        EXPECT_TRUE(ParseInBlocks(parser, unfinished, {4096}).empty());
        parser.Reset();
        EXPECT_EQ(ParseInBlocks(parser, "6;1;quit;", {4096}), (std::vector<Parsed>{{6, 1, "quit", false}}));
    }
}

TEST(MessageParser, TheEndOfInputCompletesAMessageWithTheFieldsItHas) {
    CKWMessageParser parser;
    // Without a closing ';' the text field is still open, so nothing is complete until Finish.
    parser.Feed("7;2;par", 7);
    EXPECT_FALSE(parser.IsComplete());
    parser.Finish();
    ASSERT_TRUE(parser.IsComplete());
    CKWMessage message;
    parser.Take(message);
    EXPECT_EQ(message.GetSize(), 7);
    EXPECT_EQ(message.GetType(), 2);
    EXPECT_STREQ(message.GetText().GetText(), "par");
    // Take leaves the parser with no complete message.
    EXPECT_FALSE(parser.IsComplete());
}

}  // namespace
