#pragma once

#include <cstdint>

namespace Kabelwurm::Data {
class CKWString;
}

namespace Kabelwurm::Data::Serialization {

class CKWSerializable;

// The type key of a member of type T: the name of the pointer-to-const that
// its schema entry holds, in the form the handler tables are keyed by ("int
// const *"). The keys are fixed texts so that they are the same with every
// compiler and in every library; a type without a key cannot be registered.
template <class T>
struct KWTypeKey;

#define KW_DECLARE_TYPE_KEY(Type, Text)                     \
    template <>                                             \
    struct KWTypeKey<Type> {                                \
        static constexpr const char* Get() { return Text; } \
    }

// The key of an entry that holds no value.
KW_DECLARE_TYPE_KEY(void, "void");
KW_DECLARE_TYPE_KEY(signed char, "signed char const *");
KW_DECLARE_TYPE_KEY(short, "short const *");
KW_DECLARE_TYPE_KEY(int, "int const *");
KW_DECLARE_TYPE_KEY(int64_t, "__int64 const *");
KW_DECLARE_TYPE_KEY(unsigned char, "unsigned char const *");
KW_DECLARE_TYPE_KEY(unsigned short, "unsigned short const *");
KW_DECLARE_TYPE_KEY(unsigned int, "unsigned int const *");
KW_DECLARE_TYPE_KEY(uint64_t, "unsigned __int64 const *");
KW_DECLARE_TYPE_KEY(float, "float const *");
KW_DECLARE_TYPE_KEY(double, "double const *");
KW_DECLARE_TYPE_KEY(long double, "long double const *");
KW_DECLARE_TYPE_KEY(CKWString, "class Kabelwurm::Data::CKWString const *");
// A nested serializable is registered through a pointer member.
KW_DECLARE_TYPE_KEY(CKWSerializable*, "class Kabelwurm::Data::Serialization::CKWSerializable * const *");

}  // namespace Kabelwurm::Data::Serialization
