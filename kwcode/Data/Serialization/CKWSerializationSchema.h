#pragma once

#include "Data/CKWAny.h"
#include "Data/CKWString.h"
#include "Data/Serialization/KWTypeKey.h"
#include "IO/IKWStream.h"

namespace Kabelwurm::Data::Serialization {

class CKWSerializationSchema {
public:
    // One registered member: its name and a pointer-to-const to it. The type
    // key is taken from the member's static type when the entry is made, so it
    // always matches the pointer held.
    struct _sObjInfo {
        _sObjInfo() = default;
        template <class T>
        _sObjInfo(const CKWString& name, const T* member)
            : m_CName(name), m_CValue(member), m_szTypeKey(KWTypeKey<T>::Get()) {}

        // The member itself: readers store through it. Throws CKWBad_Any_Cast
        // when the entry holds another type.
        template <class T>
        T* GetMember() const {
            return const_cast<T*>(*any_cast<const T*>(&m_CValue));
        }

        CKWString m_CName;
        CKWAny m_CValue;
        const char* m_szTypeKey = KWTypeKey<void>::Get();
    };
};

// Per-type handlers: a writer puts the member's value on the stream, a reader
// takes it from the stream and stores it in the member.
using KWMemberWriter = void (*)(const CKWSerializationSchema::_sObjInfo& member, IO::IKWOStream<char>* stream);
using KWMemberReader = void (*)(const CKWSerializationSchema::_sObjInfo& member, IO::IKWIStream<char>* stream);

}  // namespace Kabelwurm::Data::Serialization
