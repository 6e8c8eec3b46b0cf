/*
 * Keeps the text in a char array that always ends with one NUL, so the length is the array size
 * minus one and GetText is a C string at every moment. Construction from text, Clear and Format
 * replace the text through SetText, while appending inserts before the terminator.
 */
#include "Data/CKWString.h"

#include <cstring>

#include "Data/KWFormat.h"
#include "common/KWCompareNoCase.h"

namespace Kabelwurm::Data {

using Common::KWCompareNoCase;
using Common::KWFoldCase;

// Starts as the terminator alone: length 0.
CKWString::CKWString() : m_CText(16) { m_CText.PushBack('\0'); }

CKWString::CKWString(const char* text) { SetText(text, std::strlen(text)); }

CKWString::CKWString(char c) : m_CText(2) {
    m_CText.PushBack(c);
    m_CText.PushBack('\0');
}

CKWString::CKWString(const CKWString& other) : CKWObject<_, _>(), m_CText(other.m_CText) {}

CKWString::~CKWString() = default;

CKWString& CKWString::operator=(const CKWString& other) {
    if (this != &other) m_CText = other.m_CText;
    return *this;
}

CKWString& CKWString::operator=(const char* text) {
    Assign(text);
    return *this;
}

void CKWString::Assign(const char* text) {
    // The text may point into this string itself.
    const CKWString copy(text);
    m_CText = copy.m_CText;
}

void CKWString::SetText(const char* text, size_t length) {
    m_CText.Clear();
    // Fills length plus one NULs and copies only length bytes, so the last NUL is the terminator:
    // "abc", 3 gives a, b, c, NUL.
    m_CText.Insert(m_CText.End(), static_cast<unsigned int>(length + 1), '\0');
    std::memcpy(m_CText.Data(), text, length);
}

void CKWString::Clear() { SetText("", 0); }

CKWString& CKWString::operator+=(const CKWString& other) {
    // Appending a string to itself goes through a copy, since the Insert below changes the array
    // that other's text would be read from.
    if (&other == this) {
        const CKWString copy(other);
        return *this += copy;
    }
    const unsigned int length = GetLength();
    // Inserts before the terminator, then overwrites the new slots: "ab" += "cd" makes a, b, NUL,
    // NUL, NUL and then a, b, c, d, NUL.
    m_CText.Insert(m_CText.End() - 1, other.GetLength(), '\0');
    std::memcpy(m_CText.Data() + length, other.GetText(), other.GetLength());
    return *this;
}

CKWString operator+(const CKWString& left, const CKWString& right) {
    CKWString result(left);
    result += right;
    return result;
}

int CKWString::Compare(const CKWString& other) const { return KWCompareNoCase(GetText(), other.GetText()); }

bool operator==(const char* left, const CKWString& right) { return CKWString(left) == right; }

CKWString& CKWString::ToUpper() {
    for (unsigned int i = 0; i < GetLength(); ++i)
        if (m_CText[i] >= 'a' && m_CText[i] <= 'z') m_CText[i] = static_cast<char>(m_CText[i] - ('a' - 'A'));
    return *this;
}

CKWString& CKWString::ToLower() {
    for (unsigned int i = 0; i < GetLength(); ++i) m_CText[i] = static_cast<char>(KWFoldCase(m_CText[i]));
    return *this;
}

int CKWString::Find(const char* pattern) const {
    // An empty pattern is found at 0; the search stops at the first NUL of either text, and -1
    // means not found.
    if (*pattern == '\0') return 0;
    const char* found = std::strstr(GetText(), pattern);
    return found ? static_cast<int>(found - GetText()) : -1;
}

CKWString CKWString::SubString(int start, int count) const {
    CKWString result;
    // A count that reaches the terminator takes the rest of the text.
    const int available = static_cast<int>(GetLength()) - start;
    if (start >= 0 && count > 0 && available > 0)
        result.SetText(GetText() + start, static_cast<size_t>(count < available ? count : available));
    return result;
}

int CKWString::FormatVariadic(const char* format, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    const int result = KWFormatCore(buffer, kFormatBufferSize, format, args);
    va_end(args);
    // The result counts the terminator, so one less character is taken.
    SetText(buffer, static_cast<size_t>(result - 1));
    return result;
}

// Each string kind returns its own descriptor, so IsSameType tells them apart.
IType* CKWString::GetType() const { return CKWType<CKWString>::Instance(); }
IType* CKWFileName::GetType() const { return CKWType<CKWFileName>::Instance(); }
IType* CKWEditableString::GetType() const { return CKWType<CKWEditableString>::Instance(); }
IType* CKWNumericString::GetType() const { return CKWType<CKWNumericString>::Instance(); }

const CKWString& GetEmptyString() {
    static const CKWString s_CEmpty;
    return s_CEmpty;
}

}  // namespace Kabelwurm::Data
