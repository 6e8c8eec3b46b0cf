#pragma once

#include <cstdint>

#include "Data/CKWMap.h"
#include "Data/Serialization/CKWSerializationSchema.h"
#include "IO/IKWStream.h"

namespace Kabelwurm::Data::Serialization {

// What one write or read goes through: the format's name, the streams, the
// per-type handlers, and the version and flags of the data that its owner sets
// (the scene-file reader sets the file's version and its packing bits).
class CKWSerializationContext {
public:
    // An empty context: no handlers, no streams, version -1, flags 0.
    explicit CKWSerializationContext(const CKWString& name);
    virtual ~CKWSerializationContext() = default;

    // Writes or reads one member with the handler for its type key; a nested
    // serializable writes or reads its own members through this context.
    // Anything else throws.
    virtual void SerializeMember(const CKWSerializationSchema::_sObjInfo& member);
    void DeserializeMember(const CKWSerializationSchema::_sObjInfo& member);

    // Sets the handlers for the type key, replacing earlier ones.
    void SetHandler(const CKWString& typeKey, KWMemberWriter writer, KWMemberReader reader);

    IO::IKWOStream<char>* GetOutputStream() const { return m_pOutputStream; }
    void SetOutputStream(IO::IKWOStream<char>* stream) { m_pOutputStream = stream; }
    IO::IKWIStream<char>* GetInputStream() const { return m_pInputStream; }
    void SetInputStream(IO::IKWIStream<char>* stream) { m_pInputStream = stream; }

    const CKWString& GetName() const { return m_CName; }
    int32_t GetVersion() const { return m_iVersion; }
    void SetVersion(int32_t version) { m_iVersion = version; }
    uint32_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint32_t flags) { m_uFlags = flags; }

private:
    IO::IKWOStream<char>* m_pOutputStream = nullptr;
    IO::IKWIStream<char>* m_pInputStream = nullptr;
    CKWMap<CKWString, KWMemberWriter> m_CWriters;
    CKWMap<CKWString, KWMemberReader> m_CReaders;
    CKWString m_CName;
    int32_t m_iVersion = -1;
    uint32_t m_uFlags = 0;
};

class CKWTextContext : public CKWSerializationContext {
public:
    CKWTextContext() : CKWSerializationContext("text") {}
};

class CKWBinaryContext : public CKWSerializationContext {
public:
    CKWBinaryContext() : CKWSerializationContext("binary") {}
};

class CKWCompressionContext : public CKWSerializationContext {
public:
    CKWCompressionContext() : CKWSerializationContext("compression") {}
};

}  // namespace Kabelwurm::Data::Serialization
