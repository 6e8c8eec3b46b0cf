#pragma once

#include "Data/CKWMap.h"
#include "Data/Serialization/CKWSerializationSchema.h"
#include "IO/IKWStream.h"

namespace Kabelwurm::Data::Serialization {

class CKWSerializationContext;

// An object that can be written to and read from a byte stream through a
// serialization context. The default operations walk the registered members in
// the case-insensitive order of their names; objects with records of their own
// override them.
//
// Schema entries point at the members of the object that registered them, so
// they are never copied: a copy starts with an empty schema and an assignment
// keeps the target's own. A class that registers members therefore registers
// them in every constructor, its copy constructor included.
class CKWSerializable {
public:
    using Schema = CKWMap<CKWString, CKWSerializationSchema::_sObjInfo>;

    CKWSerializable() = default;
    CKWSerializable(const CKWSerializable&) {}
    CKWSerializable& operator=(const CKWSerializable&) { return *this; }
    virtual ~CKWSerializable() = default;

    virtual void Serialize(IO::IKWOStream<char>* stream, CKWSerializationContext* context);
    virtual void Deserialize(IO::IKWIStream<char>* stream, CKWSerializationContext* context);

protected:
    // Adds the member under its name; a name registered before now points at
    // this member.
    template <class T>
    void RegisterMember(const CKWString& name, const T* member) {
        m_CSchema[name] = CKWSerializationSchema::_sObjInfo(name, member);
    }

private:
    Schema m_CSchema;
};

}  // namespace Kabelwurm::Data::Serialization
