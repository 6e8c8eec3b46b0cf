/*
 * Defines the default handlers that move a schema member's value between a stream and the member,
 * plus the field primitives they use. Text handlers write a value followed by ";" through
 * KWWriteField and read it back through GetValue, which scans one field into a thread-local buffer
 * and throws when the field is too long. Binary handlers copy the value's raw bytes in
 * little-endian order. kDefaultHandlers pairs each format name and type key with a writer and a
 * reader, and KWRegisterDefaultHandlers hands the entries to the manager in table order.
 */
#include "Data/Serialization/KWContextHandlers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "Data/CKWException.h"
#include "Data/KWConvert.h"
#include "Data/KWFormat.h"
#include "Data/KWNumberText.h"
#include "Data/Serialization/CKWContextManager.h"

namespace Kabelwurm::Data::Serialization {
namespace {

using _sObjInfo = CKWSerializationSchema::_sObjInfo;

// Text handlers.

template <class T>
void WriteInteger(const _sObjInfo& member, IO::IKWOStream<char>* stream) {
    // The widest value, -9223372036854775808, takes 20 characters, so the conversion always fits
    // in the 23 bytes offered and the end pointer it returns leaves room for the terminator.
    char text[24];
    *std::to_chars(text, text + sizeof(text) - 1, *member.GetMember<T>()).ptr = '\0';
    KWWriteField(stream, text);
}

// Reads with the wider conversion and keeps the low bits that fit the member,
// so an unsigned 32-bit member takes 4294967295 and "-1" alike.
template <class T, auto Convert>
void ReadInteger(const _sObjInfo& member, IO::IKWIStream<char>* stream) {
    *member.GetMember<T>() = static_cast<T>(Convert(GetValue(stream)));
}

// Every floating type is written as a 64-bit float with 12 significant digits.
template <class T>
void WriteFloating(const _sObjInfo& member, IO::IKWOStream<char>* stream) {
    // A long double is narrowed to double here, so it keeps only double precision in the text.
    const double value = static_cast<double>(*member.GetMember<T>());
    char text[kFloatTextBufferSize];
    KWWriteField(stream, DoubleToString(&value, text, sizeof(text)));
}

template <class T>
void ReadFloating(const _sObjInfo& member, IO::IKWIStream<char>* stream) {
    *member.GetMember<T>() = static_cast<T>(KWReadDouble(GetValue(stream)));
}

// Long double has no text reader; its field is consumed before the refusal so
// the stream stays at the next field.
void ReadUnsupported(const _sObjInfo&, IO::IKWIStream<char>* stream) {
    GetValue(stream);
    KWThrowFromStringUnsupported();
}

void WriteString(const _sObjInfo& member, IO::IKWOStream<char>* stream) {
    KWWriteField(stream, member.GetMember<CKWString>()->GetText());
}

void ReadString(const _sObjInfo& member, IO::IKWIStream<char>* stream) {
    *member.GetMember<CKWString>() = GetValue(stream);
}

// Binary handlers: the value's bytes, least significant first.

template <class T>
using Bytes = std::array<char, sizeof(T)>;

// Turns the host's byte order into the stream's and back.
template <class T>
void SwapToLittleEndian(Bytes<T>& bytes) {
    // Little-endian hosts leave the bytes as they are; reversing is its own inverse, so the same
    // call serves writing and reading.
    if constexpr (std::endian::native == std::endian::big) std::ranges::reverse(bytes);
}

template <class T>
void WriteBinary(const _sObjInfo& member, IO::IKWOStream<char>* stream) {
    // std::bit_cast needs a trivially copyable T whose size equals the array's, which Bytes<T>
    // guarantees.
    auto bytes = std::bit_cast<Bytes<T>>(*member.GetMember<T>());
    SwapToLittleEndian<T>(bytes);
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
}

// A stream may deliver a value in pieces; bytes missing at the end of input
// read as zero.
template <class T>
void ReadBinary(const _sObjInfo& member, IO::IKWIStream<char>* stream) {
    // Zero-initialised so that bytes the stream never delivers stay zero.
    Bytes<T> bytes{};
    unsigned int received = 0;
    while (received < bytes.size()) {
        // Asks only for the bytes still missing: for a double, if the first read gives 3 bytes,
        // the next asks for 5.
        const int count = stream->Read(bytes.data() + received, static_cast<unsigned int>(bytes.size()) - received);
        // A read of zero or a negative count ends the loop, leaving the remaining bytes zero.
        if (count <= 0) break;
        received += static_cast<unsigned int>(count);
    }
    SwapToLittleEndian<T>(bytes);
    *member.GetMember<T>() = std::bit_cast<T>(bytes);
}

// One row of the default table: the format name and type key the manager keys by, with the writer
// and reader for that pair.
struct DefaultHandler {
    const char* m_szFormat;
    const char* m_szTypeKey;
    KWMemberWriter m_pWriter;
    KWMemberReader m_pReader;
};

template <class T>
constexpr DefaultHandler TextInteger(KWMemberReader reader) {
    return {"text", KWTypeKey<T>::Get(), &WriteInteger<T>, reader};
}

template <class T>
constexpr DefaultHandler Binary() {
    return {"binary", KWTypeKey<T>::Get(), &WriteBinary<T>, &ReadBinary<T>};
}

// Each reader keeps only the low bits of the wider conversion: "300" read into a signed char
// becomes 44. Only int, short, float and double also get a binary pair.
constexpr DefaultHandler kDefaultHandlers[] = {
    TextInteger<signed char>(&ReadInteger<signed char, KWReadInt32>),
    TextInteger<short>(&ReadInteger<short, KWReadInt32>),
    TextInteger<int>(&ReadInteger<int, KWReadInt32>),
    TextInteger<int64_t>(&ReadInteger<int64_t, KWReadInt64>),
    TextInteger<unsigned char>(&ReadInteger<unsigned char, KWReadInt32>),
    TextInteger<unsigned short>(&ReadInteger<unsigned short, KWReadInt32>),
    TextInteger<unsigned int>(&ReadInteger<unsigned int, KWReadInt64>),
    // Values above the signed 64-bit range come back as its largest value.
    TextInteger<uint64_t>(&ReadInteger<uint64_t, KWReadInt64>),
    {"text", KWTypeKey<float>::Get(), &WriteFloating<float>, &ReadFloating<float>},
    {"text", KWTypeKey<double>::Get(), &WriteFloating<double>, &ReadFloating<double>},
    {"text", KWTypeKey<long double>::Get(), &WriteFloating<long double>, &ReadUnsupported},
    {"text", KWTypeKey<CKWString>::Get(), &WriteString, &ReadString},
    Binary<int>(),
    Binary<short>(),
    Binary<float>(),
    Binary<double>(),
};

}  // namespace

void KWWriteField(IO::IKWOStream<char>* stream, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    // An empty text still ends with ";", so it reads back as an empty field.
    if (length > 0) stream->Write(text, length);
    stream->Write(";", 1);
}

bool KWReadField(IO::IKWIStream<char>* stream, char* buffer) {
    for (int place = 0; place < kFieldBufferSize; ++place) {
        // A ";" or the end of input is overwritten by the terminator, so the returned text never
        // contains the separator.
        if (stream->Read(&buffer[place], 1) <= 0 || buffer[place] == ';') {
            buffer[place] = '\0';
            return true;
        }
    }
    // All kFieldBufferSize places were filled with no ";": the last byte read is overwritten by
    // the terminator.
    buffer[kFieldBufferSize - 1] = '\0';
    return false;
}

// Needs no buffer, so it passes over a field of any length.
bool KWSkipField(IO::IKWIStream<char>* stream) {
    char byte = '\0';
    while (stream->Read(&byte, 1) > 0) {
        if (byte == ';') return true;
    }
    return false;
}

void KWThrowFieldOverflow(const char* sourceFile, int line, const char* value) {
    // The first %s is filled with "GetValue", then the source place and the kept text.
    throw CKWException(KWFormatString("Buffer overflow at %s (%s:%d)! val: %s", "GetValue", sourceFile, line, value));
}

const char* GetValue(IO::IKWIStream<char>* stream) {
    // Each thread has its own buffer, so readers on different threads never overwrite each other's
    // field; on one thread the next call reuses it.
    thread_local char t_field[kFieldBufferSize];
    if (!KWReadField(stream, t_field)) KWThrowFieldOverflow(".\\Data\\Serialization\\KWContextHandlers", 90, t_field);
    return t_field;
}

void KWRegisterDefaultHandlers(CKWContextManager& manager) {
    // Handlers are registered in table order.
    for (const DefaultHandler& handler : kDefaultHandlers) {
        manager.RegisterHandler(handler.m_szFormat, handler.m_szTypeKey, handler.m_pWriter, handler.m_pReader);
    }
}

}  // namespace Kabelwurm::Data::Serialization
