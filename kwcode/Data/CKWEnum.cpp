#include "Data/CKWEnum.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"

namespace Kabelwurm::Data {

void DoNothing(void*, CKWEnum::CNames*) {}

CKWEnum::CKWEnum() : m_pFillCallback(&DoNothing) {}

CKWEnum::CKWEnum(bool fixedSet) : m_pFillCallback(&DoNothing), m_bFixedSet(fixedSet) {}

CKWEnum& CKWEnum::operator=(const CKWEnum& other) {
    m_CNames = other.m_CNames;
    m_iValue = other.m_iValue;
    return *this;
}

CKWEnum::~CKWEnum() = default;

int CKWEnum::Add(int value, const CKWString& name) {
    m_CNames[value] = name;
    if (m_CNames.Size() == 1) m_iValue = value;
    return static_cast<int>(m_CNames.Size());
}

int CKWEnum::Remove(int value) { return m_CNames.Remove(value) != decltype(m_CNames)::kNothingDone; }

void CKWEnum::Clear() { m_CNames = CNames(); }

const int* CKWEnum::LookUp(const CKWString& text) const {
    for (auto it = m_CNames.Begin(); it != m_CNames.End(); ++it)
        if (it->value == text) return &it->key;
    if (text == CKWString("<N/A>")) return &m_iValue;
    return nullptr;
}

int CKWEnum::FindKey(const CKWString& text) const {
    if (const int* key = LookUp(text)) return *key;
    throw CKWException(KWFormatString("Couldn't get key from string '%s'", text.GetText()));
}

bool CKWEnum::HasKey(const CKWString& text) const { return LookUp(text) != nullptr; }

void CKWEnum::ThrowUnknownSpecifier(const char* text) {
    throw CKWException(KWFormatString("Couldn't create enum from string '%s': unkown specifier", text));
}

void CKWEnum::SetFillCallback(FillCallback callback, void* userData) {
    m_pFillCallback = callback;
    m_pUserData = userData;
}

IType* CKWEnum::GetType() const { return CKWType<CKWEnum>::Instance(); }

void CKWEnum::FillIfEmpty() const {
    if (!m_bFixedSet && m_CNames.Size() == 0) m_pFillCallback(m_pUserData, &m_CNames);
}

const char* CKWEnum::ToString() const {
    FillIfEmpty();
    auto entry = m_CNames.Find(m_iValue);
    return entry != m_CNames.End() ? entry->value.GetText() : "<N/A>";
}

void CKWEnum::FromString(const char* text) {
    try {
        m_iValue = FindKey(text);
    } catch (const CKWException&) {
        ThrowUnknownSpecifier(text);
    }
}

void CKWEnum::Assign(const IObject& other) { FromString(other.ToString()); }

bool CKWEnum::Equals(const IObject& other) const {
    if (!GetType()->IsSameType(*other.GetType())) return false;
    CKWAny any = other.ToAny();
    return *any_cast<int>(&any) == m_iValue;
}

IObject* CKWEnum::Clone() const {
    CKWEnum* clone = new CKWEnum();
    clone->m_CNames = m_CNames;
    return clone;
}

const char* CKWEnum::GetRange() const {
    if (!m_bFixedSet) m_pFillCallback(m_pUserData, &m_CNames);
    FillIfEmpty();
    m_CText.Clear();
    for (auto it = m_CNames.Begin(); it != m_CNames.End(); ++it) {
        if (it != m_CNames.Begin()) m_CText += CKWString(",");
        m_CText += it->value;
    }
    return m_CText.GetText();
}

}  // namespace Kabelwurm::Data
