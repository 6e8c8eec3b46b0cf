/*
 * Dispatches each schema member to the writer or reader registered for its type key. Otherwise it
 * treats a set CKWSerializable pointer as a nested object that runs its own schema through this
 * same context. A member with neither throws a CKWException naming the member and its type key.
 */
#include "Data/Serialization/CKWSerializationContext.h"

#include <cstring>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/Serialization/CKWSerializable.h"

namespace Kabelwurm::Data::Serialization {
namespace {

// The object a serializable member points at; null for members of other types
// and for a pointer that is not set, since nested objects are never created
// here.
CKWSerializable* NestedObject(const CKWSerializationSchema::_sObjInfo& member) {
    // Only a member registered with the exact CKWSerializable* type key counts, and the keys are
    // compared by text.
    if (std::strcmp(member.m_szTypeKey, KWTypeKey<CKWSerializable*>::Get()) != 0) return nullptr;
    // A null pointer yields null, so the caller throws.
    return *member.GetMember<CKWSerializable*>();
}

[[noreturn]] void ThrowNoHandler(const char* format, const CKWSerializationSchema::_sObjInfo& member) {
    throw CKWException(KWFormatString(format, member.m_CName.GetText(), member.m_szTypeKey));
}

}  // namespace

CKWSerializationContext::CKWSerializationContext(const CKWString& name) : m_CName(name) {}

void CKWSerializationContext::SerializeMember(const CKWSerializationSchema::_sObjInfo& member) {
    auto writer = m_CWriters.Find(member.m_szTypeKey);
    if (writer != m_CWriters.End()) {
        writer->value(member, m_pOutputStream);
    } else if (CKWSerializable* nested = NestedObject(member)) {
        // Passing this keeps the same handlers, and Serialize sets the output stream again to the
        // one already in use.
        nested->Serialize(m_pOutputStream, this);
    } else {
        ThrowNoHandler("Could not serialize object %s of type %s", member);
    }
}

void CKWSerializationContext::DeserializeMember(const CKWSerializationSchema::_sObjInfo& member) {
    auto reader = m_CReaders.Find(member.m_szTypeKey);
    if (reader != m_CReaders.End()) {
        reader->value(member, m_pInputStream);
    } else if (CKWSerializable* nested = NestedObject(member)) {
        nested->Deserialize(m_pInputStream, this);
    } else {
        ThrowNoHandler("Could not deserialize object %s of type %s", member);
    }
}

void CKWSerializationContext::SetHandler(const CKWString& typeKey, KWMemberWriter writer, KWMemberReader reader) {
    m_CWriters[typeKey] = writer;
    m_CReaders[typeKey] = reader;
}

}  // namespace Kabelwurm::Data::Serialization
