#pragma once

#include "Data/CKWMap.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/IObject.h"

namespace Kabelwurm::Data {

class CKWEnum;
KW_DECLARE_TYPE_NAME(CKWEnum, "class Kabelwurm::Data::CKWEnum");

// The value of a choice parameter: an int and a map from values to display
// names. Its text is the current value's name, its range lists all names, and
// it is set from text by name. A dynamic set is refilled by its owner's
// callback whenever its names are asked for.
class CKWEnum : public IObject {
public:
    using CNames = CKWMap<int, CKWString>;
    using FillCallback = void (*)(void* userData, CNames* names);
    using DescriptorObject = CKWEnum;

    CKWEnum();
    explicit CKWEnum(bool fixedSet);
    // Copies the names and the current value; the object name stays its own.
    CKWEnum& operator=(const CKWEnum& other);
    ~CKWEnum() override;

    // Sets the name of the value (adding or renaming its entry); while the
    // map holds one entry, that entry's value becomes the current value.
    // Returns the number of entries.
    int Add(int value, const CKWString& name);
    int Remove(int value);
    void Clear();
    int GetValue() const { return m_iValue; }
    void SetValue(int value) { m_iValue = value; }
    // The value named by the text (ignoring case); "<N/A>" gives the current
    // value; anything else throws.
    int FindKey(const CKWString& text) const;
    // Whether FindKey finds a value for the text, without throwing.
    bool HasKey(const CKWString& text) const;
    // The failure of FromString for a text that names no value.
    [[noreturn]] static void ThrowUnknownSpecifier(const char* text);
    void SetFillCallback(FillCallback callback, void* userData);

    IType* GetType() const override;
    const char* ToString() const override;
    void FromString(const char* text) override;
    void Assign(const IObject& other) override;
    bool Equals(const IObject& other) const override;
    bool IsNumeric() const override { return false; }
    CKWAny ToAny() const override { return CKWAny(m_iValue); }
    IObject* GetObjectPtr() override { return this; }
    const char* GetName() const override { return m_CBase.GetNameText(); }
    void SetName(const char* name) override { m_CBase.SetNameText(name); }
    IObject* Clone() const override;
    const char* GetRange() const override;
    void SetRange(const char* range) override { m_CText = range; }
    bool IsFixedSet() const override { return m_bFixedSet; }

private:
    void FillIfEmpty() const;
    // The value named by the text, null when no name matches.
    const int* LookUp(const CKWString& text) const;

    mutable CNames m_CNames;
    int m_iValue = -1;
    CKWObjectBase m_CBase;
    mutable CKWString m_CText;
    FillCallback m_pFillCallback;
    bool m_bFixedSet = true;
    void* m_pUserData = nullptr;
};

// The default fill callback.
void DoNothing(void* userData, CKWEnum::CNames* names);

}  // namespace Kabelwurm::Data
