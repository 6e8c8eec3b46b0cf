#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "Data/Serialization/CKWSerializable.h"
#include "IO/IKWStream.h"

namespace Kabelwurm::Data {

// One message of the command protocol, as the script and the editor's
// connection carry it: "size;type;text;". The size counts the characters of
// the three fields without the semicolons; the type is one decimal digit
// (1 a command name, 2 a message-box text, 3 an argument of the next command).
// The same object is read, given its reply text and written back.
class CKWMessage : public Serialization::CKWSerializable {
public:
    // An empty text of type 2 with size 0.
    CKWMessage();
    // The text with its size computed for the type.
    CKWMessage(const CKWString& text, int type);
    CKWMessage(const CKWMessage& other);
    CKWMessage& operator=(const CKWMessage& other) = default;
    ~CKWMessage() override = default;

    // The message has a wire form of its own, independent of contexts.
    void Serialize(IO::IKWOStream<char>* stream, Serialization::CKWSerializationContext* context) override {
        Write(stream, context);
    }
    void Deserialize(IO::IKWIStream<char>* stream, Serialization::CKWSerializationContext* context) override {
        Read(stream, context);
    }

    // Takes the text and computes the size for the current type.
    void SetText(const CKWString& text);

    // Writes size, type and text, each followed by ";"; the context is not
    // used.
    void Write(IO::IKWOStream<char>* stream, Serialization::CKWSerializationContext* context);

    // Reads size, type and text; missing fields at the end of input read as 0
    // and an empty text. A field longer than 255 characters throws after the
    // rest of the message has been consumed, so the next read starts at the
    // next message. Reads byte by byte, so nothing after the message is taken
    // from the stream. The context is not used.
    void Read(IO::IKWIStream<char>* stream, Serialization::CKWSerializationContext* context);

    // Reads one field: its text, in a buffer of the calling thread that stays
    // valid until its next call. An over-long field throws after the rest of it
    // has been consumed.
    static const char* GetValue(IO::IKWIStream<char>* stream);

    const CKWString& GetText() const { return m_CMsg; }
    int GetSize() const { return m_iSize; }
    int GetType() const { return m_iType; }
    // Changes the type written; the size is not recomputed.
    void SetType(int type) { m_iType = type; }
    // True when a field of the message as read held a NUL byte: its text then
    // stops short of what was sent, and the message must not be acted on.
    bool HasNulByte() const { return m_bNul; }

private:
    friend class CKWMessageParser;

    void RegisterMembers();

    CKWString m_CMsg;
    int32_t m_iSize = 0;
    int32_t m_iType;
    // The type the message was constructed with; reading does not change it.
    uint8_t m_byType;
    bool m_bNul = false;
};

}  // namespace Kabelwurm::Data
