/*
 * Tests the serialization framework through small CKWSerializable classes whose members are
 * registered by name. Each member is written and read in the format of a context made by
 * CKWContextManager, and the tests pin down the exact bytes each format gives. Text writes each
 * member as a decimal or string field ending in ';' and reads it back through the GetValue field
 * scanner. Binary writes values least significant byte first, and compression has no handlers of
 * its own. Members go in the case-insensitive order of their names, nested serializables share
 * their parent's context, and a member whose type key has no handler throws an error naming the
 * member and the key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "Data/CKWException.h"
#include "Data/Serialization/CKWContextManager.h"
#include "Data/Serialization/CKWSerializable.h"
#include "Data/Serialization/KWContextHandlers.h"
#include "TestStreams.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::Data;
using namespace Kabelwurm::Data::Serialization;
using Kabelwurm::Common::CKWSmartPtr;
using Kabelwurm::IO::IKWOStream;

namespace {

// The type key reported for a CKWSerializable* member, as it appears in error messages.
const char* const kSerializableKey = "class Kabelwurm::Data::Serialization::CKWSerializable * const *";

// One registered member of type T.
template <class T>
class CSingle : public CKWSerializable {
public:
    // Registers the member's address, so the schema entry points into this very object.
    explicit CSingle(T value = T()) : m_value(value) { RegisterMember("m_value", &m_value); }
    T m_value;
};

// The members of a protocol message, registered in another order than the
// schema keeps them.
class CRecord : public CKWSerializable {
public:
    CRecord() { RegisterMembers(); }
    // Copies the values, then registers its own members again, so the copy's schema never points
    // at the members of other.
    CRecord(const CRecord& other)
        : CKWSerializable(other), m_iSize(other.m_iSize), m_byType(other.m_byType), m_CMsg(other.m_CMsg) {
        RegisterMembers();
    }
    // Defaulted assignment also assigns the base part; SerializationCopy checks that this object
    // still writes its own members afterwards.
    CRecord& operator=(const CRecord&) = default;

    // In case-insensitive name order these come as m_byType, m_CMsg, m_iSize, so the default text
    // is 1;hi;12;.
    int32_t m_iSize = 12;
    uint8_t m_byType = 1;
    CKWString m_CMsg = "hi";

private:
    void RegisterMembers() {
        RegisterMember("m_iSize", &m_iSize);
        RegisterMember("m_byType", &m_byType);
        RegisterMember("m_CMsg", &m_CMsg);
    }
};

// A count and a nested serializable.
class COuter : public CKWSerializable {
public:
    // inner may be null; AnUnsetNestedPointerIsAMemberWithoutHandler shows serializing then throws
    // after m_iCount is written.
    explicit COuter(CKWSerializable* inner) : m_pInner(inner) {
        RegisterMember("m_iCount", &m_iCount);
        RegisterMember("m_pInner", &m_pInner);
    }
    int m_iCount = 1;
    CKWSerializable* m_pInner;
};

// An object with a record of its own, as the engine objects have: it writes
// "REC" and the context's version digit.
class COwnRecord : public CKWSerializable {
public:
    // Replaces member-wise writing: it writes REC followed by the context's version, for example
    // REC7 after SetVersion(7).
    void Serialize(IKWOStream<char>* stream, CKWSerializationContext* context) override {
        const std::string record = "REC" + std::to_string(context->GetVersion());
        stream->Write(record.data(), static_cast<int>(record.size()));
    }
};

// Uses the process-wide manager; unknown format names give a null pointer.
CKWSmartPtr<CKWSerializationContext> Context(const char* format) {
    return CKWContextManager::Instance()->CreateContext(format);
}

// The context lives until the end of the statement, long enough for the one Serialize call.
std::string Write(CKWSerializable& object, const char* format) {
    CTestOutputStream out;
    object.Serialize(&out, Context(format).Get());
    return out.Bytes();
}

template <class T>
void ExpectTextRoundTrip(T value, const std::string& text) {
    SCOPED_TRACE(text);
    CSingle<T> written(value);
    EXPECT_EQ(Write(written, "text"), text);
    CSingle<T> read;
    // The trailing next; field checks that reading takes exactly one field and its semicolon.
    CTestInputStream in(text + "next;");
    read.Deserialize(&in, Context("text").Get());
    EXPECT_EQ(read.m_value, value);
    EXPECT_EQ(in.Rest(), "next;");
}

template <class T>
T ReadText(const char* text) {
    CSingle<T> read;
    CTestInputStream in(text);
    read.Deserialize(&in, Context("text").Get());
    return read.m_value;
}

// The bytes are checked as written and read back from a stream that hands
// them out one at a time.
template <class T>
void ExpectBinaryRoundTrip(T value, const std::string& bytes) {
    SCOPED_TRACE(testing::PrintToString(value));
    CSingle<T> written(value);
    EXPECT_EQ(Write(written, "binary"), bytes);
    CSingle<T> read;
    CTestInputStream in(bytes, 1);
    read.Deserialize(&in, Context("binary").Get());
    EXPECT_EQ(read.m_value, value);
}

}  // namespace

TEST(SerializationTypeKeys, AreFixedTextsDistinctPerType) {
    EXPECT_STREQ(KWTypeKey<int>::Get(), "int const *");
    EXPECT_STREQ(KWTypeKey<short>::Get(), "short const *");
    EXPECT_STREQ(KWTypeKey<float>::Get(), "float const *");
    EXPECT_STREQ(KWTypeKey<double>::Get(), "double const *");
    EXPECT_STREQ(KWTypeKey<CKWSerializable*>::Get(), kSerializableKey);
    const std::set<std::string> keys = {
        KWTypeKey<void>::Get(),          KWTypeKey<signed char>::Get(),    KWTypeKey<short>::Get(),
        KWTypeKey<int>::Get(),           KWTypeKey<int64_t>::Get(),        KWTypeKey<unsigned char>::Get(),
        KWTypeKey<unsigned short>::Get(), KWTypeKey<unsigned int>::Get(),  KWTypeKey<uint64_t>::Get(),
        KWTypeKey<float>::Get(),         KWTypeKey<double>::Get(),         KWTypeKey<long double>::Get(),
        KWTypeKey<CKWString>::Get(),     KWTypeKey<CKWSerializable*>::Get(),
    };
    // Fourteen types give fourteen keys, so no two types share one.
    EXPECT_EQ(keys.size(), 14u);
}

TEST(SerializationText, EveryBasicTypeRoundTripsAsDecimalTextAndSemicolon) {
    ExpectTextRoundTrip<int8_t>(-128, "-128;");
    ExpectTextRoundTrip<int8_t>(127, "127;");
    ExpectTextRoundTrip<int16_t>(-32768, "-32768;");
    ExpectTextRoundTrip<int32_t>(std::numeric_limits<int32_t>::min(), "-2147483648;");
    ExpectTextRoundTrip<int64_t>(std::numeric_limits<int64_t>::min(), "-9223372036854775808;");
    ExpectTextRoundTrip<int64_t>(std::numeric_limits<int64_t>::max(), "9223372036854775807;");
    ExpectTextRoundTrip<uint8_t>(255, "255;");
    ExpectTextRoundTrip<uint16_t>(65535, "65535;");
    ExpectTextRoundTrip<uint32_t>(4294967295u, "4294967295;");
    ExpectTextRoundTrip<uint64_t>(9223372036854775807u, "9223372036854775807;");
    // A float is printed with more digits than its own precision, so 0.1f shows as 0.10000000149
    // and still reads back to the same float.
    ExpectTextRoundTrip<float>(0.1f, "0.10000000149;");
    ExpectTextRoundTrip<float>(-1.5f, "-1.5;");
    // A whole double keeps its decimal point with no digits after it.
    ExpectTextRoundTrip<double>(1.0, "1.;");
    ExpectTextRoundTrip<double>(123456.75, "123456.75;");
    ExpectTextRoundTrip<CKWString>("hi", "hi;");
    // An empty string is written as the semicolon alone.
    ExpectTextRoundTrip<CKWString>("", ";");
}

TEST(SerializationText, ReadersConvertLenientlyAndKeepTheLowBits) {
    // Out-of-range text keeps the low bits: 70000 - 65536 = 4464, 300 - 256 = 44, and -1 becomes
    // 2^32 - 1.
    EXPECT_EQ(ReadText<int16_t>("70000;"), 4464);
    EXPECT_EQ(ReadText<uint8_t>("300;"), 44);
    EXPECT_EQ(ReadText<uint32_t>("-1;"), 4294967295u);
    // The largest uint64 text reads back as 2^63 - 1, not as itself.
    EXPECT_EQ(ReadText<uint64_t>("18446744073709551615;"), 9223372036854775807u);
    // Text that is no number reads as 0; leading blanks and a plus sign are skipped, and trailing
    // letters are ignored.
    EXPECT_EQ(ReadText<int32_t>("abc;"), 0);
    EXPECT_EQ(ReadText<int32_t>(" +42xyz;"), 42);
    EXPECT_EQ(ReadText<double>("1e3;"), 1000.0);
    // A stream that ends inside the field gives the characters read so far.
    EXPECT_EQ(ReadText<CKWString>("unfinished"), CKWString("unfinished"));
}

TEST(SerializationText, ANonFiniteFloatIsWrittenAsError) {
    CSingle<double> infinite(std::numeric_limits<double>::infinity());
    // Infinity is written as <ERROR> in place of a number.
    EXPECT_EQ(Write(infinite, "text"), "<ERROR>;");
}

TEST(SerializationText, MembersFollowTheCaseInsensitiveOrderOfTheirNames) {
    CRecord record;
    EXPECT_EQ(Write(record, "text"), "1;hi;12;");

    CTestInputStream in("7;yo;99;");
    // Reading assigns the fields in the same name order, so 7 goes to m_byType and 99 to m_iSize.
    record.Deserialize(&in, Context("text").Get());
    EXPECT_EQ(record.m_byType, 7);
    EXPECT_EQ(record.m_CMsg, CKWString("yo"));
    EXPECT_EQ(record.m_iSize, 99);
}

TEST(SerializationText, LongDoubleIsWrittenButRefusedAfterItsFieldIsConsumed) {
    CSingle<long double> value(2.5L);
    EXPECT_EQ(Write(value, "text"), "2.5;");
    CTestInputStream in("2.5;4;");
    // The field is consumed before the type is refused, so the stream is left at the next field.
    EXPECT_EQ(ThrownMessage([&] { value.Deserialize(&in, Context("text").Get()); }),
              "KWFromString failed. Type is not supported!");
    EXPECT_EQ(in.Rest(), "4;");
}

TEST(SerializationFieldScanner, ReadsFieldsOfUpTo255Characters) {
    const std::string x255(255, 'x');
    CTestInputStream in("a;;" + x255 + ";b");
    EXPECT_STREQ(GetValue(&in), "a");
    EXPECT_STREQ(GetValue(&in), "");
    EXPECT_EQ(std::string(GetValue(&in)), x255);
    EXPECT_STREQ(GetValue(&in), "b");
    // At the end of input GetValue returns an empty field, just as ;; does.
    EXPECT_STREQ(GetValue(&in), "");
}

TEST(SerializationFieldScanner, A256thCharacterWithoutSemicolonThrowsAndLeavesTheRest) {
    CTestInputStream in(std::string(256, 'y') + "tail;");
    // All 256 characters are consumed, while the message keeps only the first 255.
    EXPECT_EQ(ThrownMessage([&] { GetValue(&in); }),
              "Buffer overflow at GetValue (.\\Data\\Serialization\\KWContextHandlers:90)! val: " +
                  std::string(255, 'y'));
    EXPECT_EQ(in.Rest(), "tail;");
}

TEST(SerializationBinary, ValuesAreTheirBytesLeastSignificantFirst) {
    // 258 is 0x0102, so its bytes come as 02 01.
    ExpectBinaryRoundTrip<int32_t>(-5, std::string("\xFB\xFF\xFF\xFF", 4));
    ExpectBinaryRoundTrip<int16_t>(258, std::string("\x02\x01", 2));
    ExpectBinaryRoundTrip<float>(1.0f, std::string("\x00\x00\x80\x3F", 4));
    ExpectBinaryRoundTrip<double>(-2.0, std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8));
}

TEST(SerializationBinary, BytesMissingAtTheEndOfInputReadAsZero) {
    CSingle<int32_t> value(-1);
    // Only two bytes are there; the missing upper two count as zero, giving 0x0201 = 513 in place
    // of the -1 held before.
    CTestInputStream in(std::string("\x01\x02", 2), 1, -1);
    value.Deserialize(&in, Context("binary").Get());
    EXPECT_EQ(value.m_value, 0x0201);
}

TEST(SerializationBinary, AMemberWithoutHandlerThrowsBeforeAnythingIsWritten) {
    CRecord record;
    CTestOutputStream out;
    // Binary has no handler for unsigned char, and m_byType sorts first, so the error comes before
    // any member is written.
    EXPECT_EQ(ThrownMessage([&] { record.Serialize(&out, Context("binary").Get()); }),
              "Could not serialize object m_byType of type unsigned char const *");
    EXPECT_TRUE(out.Writes().empty());

    CTestInputStream in("1234");
    EXPECT_EQ(ThrownMessage([&] { record.Deserialize(&in, Context("binary").Get()); }),
              "Could not deserialize object m_byType of type unsigned char const *");
    // Reading fails the same way and takes no input.
    EXPECT_EQ(in.Rest(), "1234");
}

TEST(SerializationContexts, AreMadeForTheThreeFormatNamesInAnyCase) {
    const struct {
        const char* format;
        const char* name;
    } cases[] = {{"text", "text"}, {"BINARY", "binary"}, {"Compression", "compression"}};
    for (const auto& c : cases) {
        auto context = Context(c.format);
        // Format names match in any case, and the context reports the lower-case name, version -1
        // and no flags.
        ASSERT_NE(context.Get(), nullptr) << c.format;
        EXPECT_EQ(context->GetName(), CKWString(c.name));
        EXPECT_EQ(context->GetVersion(), -1);
        EXPECT_EQ(context->GetFlags(), 0u);
    }
    // Other names, the empty one included, give no context.
    EXPECT_EQ(Context("xml").Get(), nullptr);
    EXPECT_EQ(Context("").Get(), nullptr);
}

TEST(SerializationContexts, CompressionHasNoHandlersButWritesObjectsWithTheirOwnRecords) {
    CSingle<int32_t> plain(3);
    // Compression has no int handler, so a plain member fails.
    EXPECT_EQ(ThrownMessage([&] { Write(plain, "compression"); }),
              "Could not serialize object m_value of type int const *");

    COwnRecord own;
    CSingle<CKWSerializable*> holder(&own);
    auto context = Context("compression");
    context->SetVersion(7);
    CTestOutputStream out;
    // The CKWSerializable* member hands the stream and this context to the object's own Serialize,
    // so the version set here reaches it.
    holder.Serialize(&out, context.Get());
    EXPECT_EQ(out.Bytes(), "REC7");
}

TEST(SerializationNesting, ANestedSerializableUsesTheSameContext) {
    CSingle<CKWString> inner("x");
    COuter outer(&inner);
    // m_iCount comes first, then the inner object's field, all in the one stream.
    EXPECT_EQ(Write(outer, "text"), "1;x;");

    CTestInputStream in("5;y;");
    outer.Deserialize(&in, Context("text").Get());
    EXPECT_EQ(outer.m_iCount, 5);
    EXPECT_EQ(inner.m_value, CKWString("y"));
}

TEST(SerializationNesting, AnUnsetNestedPointerIsAMemberWithoutHandler) {
    COuter outer(nullptr);
    CTestOutputStream out;
    EXPECT_EQ(ThrownMessage([&] { outer.Serialize(&out, Context("text").Get()); }),
              std::string("Could not serialize object m_pInner of type ") + kSerializableKey);
    // m_iCount sorts first, so it is already written when m_pInner fails.
    EXPECT_EQ(out.Bytes(), "1;");
}

// Schema entries point at members; copies and assignments must never point at
// the members of the object they came from.
TEST(SerializationCopy, ACopyAndAnAssignedObjectWriteTheirOwnMembers) {
    auto original = std::make_unique<CRecord>();
    CRecord copy(*original);
    original->m_CMsg = "changed";
    // The original is gone before the copy writes, so the copy must reach none of its members.
    original.reset();
    EXPECT_EQ(Write(copy, "text"), "1;hi;12;");

    CRecord assigned;
    {
        CRecord source;
        source.m_iSize = 40;
        assigned = source;
        // The change after the assignment must not show: assigned writes 40.
        source.m_iSize = 41;
    }
    EXPECT_EQ(Write(assigned, "text"), "1;hi;40;");
}

TEST(SerializationManager, LaterHandlerRecordsWinOnlyInContextsMadeAfterThem) {
    // A manager of its own keeps the new handler out of the process-wide one.
    CKWContextManager manager;
    auto before = manager.CreateContext("text");
    manager.RegisterHandler(
        "text", KWTypeKey<int>::Get(),
        [](const CKWSerializationSchema::_sObjInfo& member, IKWOStream<char>* stream) {
            KWWriteField(stream, ("#" + std::to_string(*member.GetMember<int>())).c_str());
        },
        nullptr);
    // Only contexts made after registration see the handler; before keeps writing 9;.
    auto after = manager.CreateContext("TEXT");

    CSingle<int> value(9);
    CTestOutputStream beforeOut, afterOut;
    value.Serialize(&beforeOut, before.Get());
    value.Serialize(&afterOut, after.Get());
    EXPECT_EQ(beforeOut.Bytes(), "9;");
    EXPECT_EQ(afterOut.Bytes(), "#9;");

    // Registering a handler under an unknown name does not make it a format.
    manager.RegisterHandler("xml", KWTypeKey<int>::Get(), nullptr, nullptr);
    EXPECT_EQ(manager.CreateContext("xml").Get(), nullptr);
}
