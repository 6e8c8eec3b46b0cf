#pragma once

#include <cstddef>
#include <type_traits>

#include "Data/CKWArray.h"
#include "Data/CKWObject.h"
#include "common/Pair.h"

namespace Kabelwurm::Data {

// The text type of the whole system. Each string owns its characters; copies
// copy the text only (never the name or range of the value-object base).
// Compare and the equality operators ignore ASCII case; Find, ToUpper,
// ToLower and copies work on the exact bytes.
class CKWString : public CKWObject<_, _> {
public:
    CKWString();
    CKWString(const char* text);
    explicit CKWString(char c);
    CKWString(const CKWString& other);
    ~CKWString() override;

    CKWString& operator=(const CKWString& other);
    CKWString& operator=(const char* text);

    void Assign(const char* text);
    using CKWObject<_, _>::Assign;
    void Clear();
    bool IsEmpty() const { return GetLength() == 0; }
    unsigned int GetLength() const { return m_CText.Size() - 1; }
    const char* GetText() const { return m_CText.Data(); }
    const char* CStr() const { return GetText(); }
    char GetAt(int index) const { return m_CText[static_cast<unsigned int>(index)]; }

    CKWString& operator+=(const CKWString& other);

    int Compare(const CKWString& other) const;
    bool operator==(const CKWString& other) const { return Compare(other) == 0; }
    bool operator!=(const CKWString& other) const { return Compare(other) != 0; }

    CKWString& ToUpper();
    CKWString& ToLower();
    int Find(const char* pattern) const;
    CKWString SubString(int start, int count) const;

    // Formats with KWFormatCore (texts beyond 1023 characters are cut) and
    // takes the result; returns the formatted length plus one.
    template <class... Args>
    int Format(const char* format, Args... args);

    IType* GetType() const override;
    const char* ToString() const override { return CStr(); }
    void FromString(const char* text) override { Assign(text); }

private:
    int FormatVariadic(const char* format, ...);
    void SetText(const char* text, size_t length);

    CKWArray<char> m_CText;
};

CKWString operator+(const CKWString& left, const CKWString& right);
bool operator==(const char* left, const CKWString& right);

// Kinds of string that differ only in their type descriptor, so that the
// editor offers a file chooser, a text field or a number field.
class CKWFileName : public CKWString {
public:
    using CKWString::CKWString;
    using CKWString::operator=;
    IType* GetType() const override;
};

class CKWEditableString : public CKWString {
public:
    using CKWString::CKWString;
    using CKWString::operator=;
    IType* GetType() const override;
};

class CKWNumericString : public CKWString {
public:
    using CKWString::CKWString;
    using CKWString::operator=;
    IType* GetType() const override;
};

KW_DECLARE_TYPE_NAME(CKWString, "class Kabelwurm::Data::CKWString");
KW_DECLARE_TYPE_NAME(CKWFileName, "class Kabelwurm::Data::CKWFileName");
KW_DECLARE_TYPE_NAME(CKWEditableString, "class Kabelwurm::Data::CKWEditableString");
KW_DECLARE_TYPE_NAME(CKWNumericString, "class Kabelwurm::Data::CKWNumericString");

// The one process-wide empty string, a default return value; never change it.
const CKWString& GetEmptyString();

// Only plain values pass through the formatter's variable argument list: a
// CKWString must be given as its CStr(), a value object as its address.
template <class T>
inline constexpr bool KWIsFormatArgument =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>;

template <class... Args>
int CKWString::Format(const char* format, Args... args) {
    static_assert((KWIsFormatArgument<Args> && ...), "format arguments must be numbers or pointers");
    return FormatVariadic(format, args...);
}

}  // namespace Kabelwurm::Data

namespace Kabelwurm::Common {

// String keys ignore case: Foo and foo are the same key.
template <>
struct Less<Data::CKWString> {
    bool operator()(const Data::CKWString& a, const Data::CKWString& b) const { return a.Compare(b) < 0; }
};

}  // namespace Kabelwurm::Common
