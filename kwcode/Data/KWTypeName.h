#pragma once

#include <cstdint>
#include <string>

namespace Kabelwurm::Data {

// The class name of a type as the editor knows it ("class
// Kabelwurm::Data::CKWObject<float,float>"). The names are part of the
// protocol, so every type that reaches the editor has a fixed entry here (or
// beside its own class) instead of the compiler's run-time name.
template <class T>
struct KWTypeName;

#define KW_DECLARE_TYPE_NAME(Type, Text)                \
    template <>                                         \
    struct KWTypeName<Type> {                           \
        static const char* Get() { return Text; }       \
    }

KW_DECLARE_TYPE_NAME(int, "int");
KW_DECLARE_TYPE_NAME(unsigned int, "unsigned int");
KW_DECLARE_TYPE_NAME(unsigned short, "unsigned short");
KW_DECLARE_TYPE_NAME(unsigned char, "unsigned char");
KW_DECLARE_TYPE_NAME(int64_t, "__int64");
KW_DECLARE_TYPE_NAME(float, "float");
KW_DECLARE_TYPE_NAME(bool, "bool");

// Builds "<Template>" + "<" + arguments joined by "," + ">", with a blank
// between two closing brackets as the editor's names have it.
std::string KWTemplateTypeName(const char* templateName, const char* const* arguments, int count);

}  // namespace Kabelwurm::Data
