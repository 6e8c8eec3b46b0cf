/*
 * Writes or reads an object by pointing the context at the stream and then handing each schema
 * entry, in the map's order, to the context.
 */
#include "Data/Serialization/CKWSerializable.h"

#include "Data/Serialization/CKWSerializationContext.h"

namespace Kabelwurm::Data::Serialization {

void CKWSerializable::Serialize(IO::IKWOStream<char>* stream, CKWSerializationContext* context) {
    // Set first, since the member handlers are given the context's stream.
    context->SetOutputStream(stream);
    for (auto entry = m_CSchema.Begin(); entry != m_CSchema.End(); ++entry) context->SerializeMember(entry->value);
}

void CKWSerializable::Deserialize(IO::IKWIStream<char>* stream, CKWSerializationContext* context) {
    context->SetInputStream(stream);
    for (auto entry = m_CSchema.Begin(); entry != m_CSchema.End(); ++entry) context->DeserializeMember(entry->value);
}

}  // namespace Kabelwurm::Data::Serialization
