#pragma once

#include <cstring>
#include <typeinfo>

#include "Data/KWThrow.h"

namespace Kabelwurm::Data {

// Two run-time types are the same when their decorated names are equal as
// texts, so that a plugin library's types match the player's.
inline bool KWIsSameTypeInfo(const std::type_info& a, const std::type_info& b) {
    return std::strcmp(a.name(), b.name()) == 0;
}

// A value of any type, held by copy.
class CKWAny {
public:
    class CPlaceHolder {
    public:
        virtual ~CPlaceHolder() = default;
        virtual const std::type_info& GetType() const = 0;
        virtual CPlaceHolder* Clone() const = 0;
    };

    template <class T>
    class CHolder : public CPlaceHolder {
    public:
        explicit CHolder(const T& value) : m_value(value) {}
        const std::type_info& GetType() const override { return typeid(T); }
        CPlaceHolder* Clone() const override { return new CHolder(m_value); }
        T m_value;
    };

    CKWAny() = default;
    template <class T>
    CKWAny(const T& value) : m_pCHolder(new CHolder<T>(value)) {}
    CKWAny(const CKWAny& other) : m_pCHolder(other.m_pCHolder ? other.m_pCHolder->Clone() : nullptr) {}
    ~CKWAny() { delete m_pCHolder; }

    CKWAny& operator=(const CKWAny& other) {
        CPlaceHolder* holder = other.m_pCHolder ? other.m_pCHolder->Clone() : nullptr;
        delete m_pCHolder;
        m_pCHolder = holder;
        return *this;
    }

    bool IsEmpty() const { return m_pCHolder == nullptr; }
    const std::type_info& GetType() const { return m_pCHolder ? m_pCHolder->GetType() : typeid(void); }

    template <class T>
    friend T* any_cast(CKWAny* any);

private:
    CPlaceHolder* m_pCHolder = nullptr;
};

// The held value, or CKWBad_Any_Cast when the any-value is null, empty or of
// another type; nothing is converted.
template <class T>
T* any_cast(CKWAny* any) {
    if (any == nullptr || !KWIsSameTypeInfo(any->GetType(), typeid(T))) KWThrowBadAnyCast();
    return &static_cast<CKWAny::CHolder<T>*>(any->m_pCHolder)->m_value;
}

template <class T>
const T* any_cast(const CKWAny* any) {
    return any_cast<T>(const_cast<CKWAny*>(any));
}

}  // namespace Kabelwurm::Data
