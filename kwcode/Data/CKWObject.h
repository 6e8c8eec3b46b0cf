#pragma once

#include <type_traits>

#include "Data/CKWType.h"
#include "Data/IObject.h"
#include "Data/KWConvert.h"

namespace Kabelwurm::Data {

// Name and range text shared by every value object; both copies are owned.
class CKWObjectBase {
public:
    CKWObjectBase() = default;
    CKWObjectBase(const CKWObjectBase&) = delete;
    CKWObjectBase& operator=(const CKWObjectBase&) = delete;
    ~CKWObjectBase();

    const char* GetNameText() const { return m_szName; }
    void SetNameText(const char* name);
    const char* GetRangeText() const { return m_szRange; }
    void SetRangeText(const char* range);

private:
    char* m_szName = nullptr;
    char* m_szRange = nullptr;
};

// Writes a line to the debug log when Assign is handed an object of another
// stored type, which it then ignores.
void KWReportAssignMismatch(const IObject& target, const IObject& source);

// The value object for a stored value of type T; U names the class the object
// stands for (T itself for the plain types).
template <class T, class U = T>
class CKWObject : public IObject {
public:
    // The class that the type descriptor of this class (and of classes derived
    // from it that name no other) creates.
    using DescriptorObject = CKWObject;

    CKWObject() : m_value() {}
    explicit CKWObject(const T& value) : m_value(value) {}
    CKWObject(const CKWObject& other) : IObject(), m_value(other.m_value) {}
    ~CKWObject() override = default;

    CKWObject& operator=(const T& value) {
        m_value = value;
        return *this;
    }
    CKWObject& operator=(const CKWObject& other) {
        m_value = other.m_value;
        return *this;
    }

    const T& GetValue() const { return m_value; }
    T* GetValueRef() { return &m_value; }

    IType* GetType() const override { return CKWType<CKWObject>::Instance(); }
    const char* ToString() const override { return KWToString<T>(m_value); }
    void FromString(const char* text) override { KWFromString<T>(m_value, text); }

    void Assign(const IObject& other) override { TakeValue(other); }

    bool Equals(const IObject& other) const override {
        if (!GetType()->IsSameType(*other.GetType())) return false;
        if constexpr (std::is_same_v<T, _>) {
            return true;
        } else {
            CKWAny any = other.ToAny();
            return *any_cast<T>(&any) == m_value;
        }
    }

    bool IsNumeric() const override { return std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && std::is_same_v<T, U>; }
    CKWAny ToAny() const override { return CKWAny(m_value); }
    IObject* GetObjectPtr() override { return this; }
    const char* GetName() const override { return m_CBase.GetNameText(); }
    void SetName(const char* name) override { m_CBase.SetNameText(name); }
    IObject* Clone() const override { return new CKWObject(m_value); }
    const char* GetRange() const override {
        const char* range = m_CBase.GetRangeText();
        return range ? range : KWDefaultRange<T>();
    }
    void SetRange(const char* range) override { m_CBase.SetRangeText(range); }
    bool IsFixedSet() const override { return m_bFixedSet; }
    // Whether the set of allowed values is fixed, as the parameter
    // descriptions tell the editor: true for every new object, copies and
    // clones included; modifiers clear it on the file names whose values are
    // open. Assignments leave it as it is.
    void SetFixedSet(bool fixedSet) { m_bFixedSet = fixedSet; }

protected:
    // Copies the other object's value when it stores a T; anything else is
    // refused (and reported), never read as a T. Value-less objects take
    // nothing. Returns whether the value was taken.
    bool TakeValue(const IObject& other) {
        if constexpr (std::is_same_v<T, _>) {
            return false;
        } else {
            CKWAny any = other.ToAny();
            if (!KWIsSameTypeInfo(any.GetType(), typeid(T))) {
                KWReportAssignMismatch(*this, other);
                return false;
            }
            m_value = *any_cast<T>(&any);
            return true;
        }
    }

    T m_value;

private:
    bool m_bFixedSet = true;
    CKWObjectBase m_CBase;
};

template <class T, class U>
struct KWTypeName<CKWObject<T, U>> {
    static const char* Get() {
        static const char* const arguments[] = {KWTypeName<T>::Get(), KWTypeName<U>::Get()};
        static const std::string s_name = KWTemplateTypeName("class Kabelwurm::Data::CKWObject", arguments, 2);
        return s_name.c_str();
    }
};

KW_DECLARE_TYPE_NAME(_, "struct Kabelwurm::Data::_");

}  // namespace Kabelwurm::Data
