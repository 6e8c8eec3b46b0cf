#include "Data/CKWMessage.h"

#include "Data/CKWMessageParser.h"
#include "Data/KWConvert.h"
#include "Data/Serialization/KWContextHandlers.h"

namespace Kabelwurm::Data {
namespace {

using Serialization::KWWriteField;

int DigitCount(int value) {
    int count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

// The one digit written for the type: the last digit of a type outside 0 to
// 9, so the field never grows beyond one character.
char TypeDigit(int type) {
    const int digit = type % 10;
    return static_cast<char>('0' + (digit < 0 ? -digit : digit));
}

}  // namespace

CKWMessage::CKWMessage() : m_iType(2), m_byType(2) { RegisterMembers(); }

CKWMessage::CKWMessage(const CKWString& text, int type) : m_iType(type), m_byType(static_cast<uint8_t>(type)) {
    RegisterMembers();
    SetText(text);
}

// The copy registers its own members: the player queues copies of messages
// and writes them after the original is gone.
CKWMessage::CKWMessage(const CKWMessage& other)
    : CKWSerializable(other),
      m_CMsg(other.m_CMsg),
      m_iSize(other.m_iSize),
      m_iType(other.m_iType),
      m_byType(other.m_byType),
      m_bNul(other.m_bNul) {
    RegisterMembers();
}

void CKWMessage::RegisterMembers() {
    RegisterMember("m_CMsg", &m_CMsg);
    RegisterMember("m_iSize", &m_iSize);
    RegisterMember("m_byType", &m_byType);
}

// The size counts its own digits: the text and the type's digit first, then
// the digits of that count, then one more when adding them made the number
// longer (98 and its two digits give 100, which has three: 101).
void CKWMessage::SetText(const CKWString& text) {
    m_CMsg = text;
    const int length = static_cast<int>(m_CMsg.GetLength()) + 1;
    const int size = length + DigitCount(length);
    m_iSize = size + DigitCount(size) - DigitCount(length);
}

void CKWMessage::Write(IO::IKWOStream<char>* stream, Serialization::CKWSerializationContext*) {
    const char type[] = {TypeDigit(m_iType), '\0'};
    KWWriteField(stream, KWToString<int>(m_iSize));
    KWWriteField(stream, type);
    KWWriteField(stream, m_CMsg.GetText());
}

void CKWMessage::Read(IO::IKWIStream<char>* stream, Serialization::CKWSerializationContext*) {
    CKWMessageParser parser;
    char byte = '\0';
    while (!parser.IsComplete()) {
        if (stream->Read(&byte, 1) <= 0)
            parser.Finish();
        else
            parser.Feed(&byte, 1);
    }
    parser.Take(*this);
}

// On an over-long field the rest of it is dropped before the exception leaves.
const char* CKWMessage::GetValue(IO::IKWIStream<char>* stream) {
    thread_local char t_field[Serialization::kFieldBufferSize];
    if (!Serialization::KWReadField(stream, t_field)) {
        Serialization::KWSkipField(stream);
        Serialization::KWThrowFieldOverflow(".\\Data\\KWMessage", 144, t_field);
    }
    return t_field;
}

}  // namespace Kabelwurm::Data
