/*
 * Implements Vector, Vector2 and Vector4 as CKWObject wrappers around D3DX vectors. Each
 * constructor points the component pointers at its own m_value, so copying goes component by
 * component; copied pointers would alias the source. Vector arithmetic widens floats to double and
 * rounds each result once. The text form is the components separated by single spaces, and Equals
 * matches only objects whose CKWAny holds the same D3DX type.
 */
#include "core/Vector.h"

#include <bit>
#include <cstdint>

#include "Data/CKWString.h"
#include "Data/KWNumberText.h"

namespace Kabelwurm::Data {
// Each D3DX vector type reports "<N/A>" from KWDefaultRange.
template <> const char* KWDefaultRange<D3DXVECTOR2>() { return "<N/A>"; }
template <> const char* KWDefaultRange<D3DXVECTOR3>() { return "<N/A>"; }
template <> const char* KWDefaultRange<D3DXVECTOR4>() { return "<N/A>"; }
}  // namespace Kabelwurm::Data

namespace vorlak {
namespace {

using Kabelwurm::Data::CKWAny;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::IObject;

// The components with 12 significant digits, one space between them, in
// the class's own text buffer.
const char* ComponentsToString(const float* const* components, int count, CKWString& text) {
    text.Clear();
    for (int i = 0; i < count; ++i) {
        char buffer[Kabelwurm::Data::kFloatTextBufferSize];
        const double value = *components[i];
        if (i > 0) text += CKWString(" ");
        text += CKWString(Kabelwurm::Data::DoubleToString(&value, buffer, sizeof buffer));
    }
    return text.GetText();
}

// The first component from the start of the text, each further one from
// after the next space. Components the text has no more spaces for keep
// their values.
void ComponentsFromString(float* const* components, int count, const char* text) {
    // With "1 2", x is read from the start and y from after the space; no further space remains,
    // so z keeps its value.
    const char* position = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            while (*position != '\0' && *position != ' ') ++position;
            // The text ended before this component, so it and all later ones stay as they were.
            if (*position == '\0') return;
            ++position;
        }
        *components[i] = static_cast<float>(Kabelwurm::Data::KWReadDouble(position));
    }
}

// The other object's D3DX value when it holds one of type T.
template <class T>
bool ValueOf(const IObject& other, T& value) {
    CKWAny any = other.ToAny();
    // On a type mismatch value is left untouched and the caller gets false.
    if (!Kabelwurm::Data::KWIsSameTypeInfo(any.GetType(), typeid(T))) return false;
    value = *Kabelwurm::Data::any_cast<T>(&any);
    return true;
}

// Toggles the IEEE sign bit, so 0 becomes -0.
float Flip(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) ^ 0x80000000u); }

}  // namespace

Vector::Vector() : Vector(0.0f, 0.0f, 0.0f) {}

Vector::Vector(float x, float y, float z) : CKWObject(D3DXVECTOR3(x, y, z)) {
    // Set after the base has built m_value, so the pointers address this object's own components.
    m_pfX = &m_value.x, m_pfY = &m_value.y, m_pfZ = &m_value.z;
}

Vector::Vector(const D3DXVECTOR3& value) : Vector(value.x, value.y, value.z) {}

// Copies component values, so the new object's pointers point into its own m_value rather than the
// source's.
Vector::Vector(const Vector& other) : Vector(other.X(), other.Y(), other.Z()) {}

Vector& Vector::operator=(const Vector& other) {
    // Only values are assigned; the pointers keep addressing this object's storage, and
    // self-assignment is harmless.
    X() = other.X(), Y() = other.Y(), Z() = other.Z();
    return *this;
}

Vector operator+(const Vector& a, const Vector& b) {
    Vector result;
    result.X() = static_cast<float>(double{a.X()} + b.X());
    result.Y() = static_cast<float>(double{a.Y()} + b.Y());
    result.Z() = static_cast<float>(double{a.Z()} + b.Z());
    return result;
}

Vector operator-(const Vector& a, const Vector& b) {
    Vector result;
    result.X() = static_cast<float>(double{a.X()} - b.X());
    result.Y() = static_cast<float>(double{a.Y()} - b.Y());
    result.Z() = static_cast<float>(double{a.Z()} - b.Z());
    return result;
}

Vector operator*(const Vector& v, float s) {
    Vector result;
    result.X() = static_cast<float>(double{v.X()} * s);
    result.Y() = static_cast<float>(double{v.Y()} * s);
    result.Z() = static_cast<float>(double{v.Z()} * s);
    return result;
}

// The reciprocal is formed in double and rounded to float before scaling: v / 4 becomes v × 0.25.
Vector operator/(const Vector& v, float s) { return v * static_cast<float>(1.0 / s); }

Vector Vector::Cross(const Vector& a, const Vector& b) {
    Vector result;
    result.X() = static_cast<float>(double{a.Y()} * b.Z() - double{a.Z()} * b.Y());
    result.Y() = static_cast<float>(double{a.Z()} * b.X() - double{a.X()} * b.Z());
    result.Z() = static_cast<float>(double{a.X()} * b.Y() - double{a.Y()} * b.X());
    return result;
}

Vector Vector::MultiplyComponents(const Vector& a, const Vector& b) {
    return Vector(static_cast<float>(double{a.X()} * b.X()), static_cast<float>(double{a.Y()} * b.Y()),
                  static_cast<float>(double{a.Z()} * b.Z()));
}

Vector Vector::Transform(const D3DMATRIX& m, const Vector& v) {
    const double x = v.X(), y = v.Y(), z = v.Z();
    Vector result;
    // A row vector with w = 1: rows 1 to 3 scale and rotate, row 4 translates, the fourth column
    // is ignored and nothing is divided by w.
    result.X() = static_cast<float>(x * m._11 + y * m._21 + z * m._31 + m._41);
    result.Y() = static_cast<float>(x * m._12 + y * m._22 + z * m._32 + m._42);
    result.Z() = static_cast<float>(x * m._13 + y * m._23 + z * m._33 + m._43);
    return result;
}

Vector Vector::Negate() const { return Vector(Flip(X()), Flip(Y()), Flip(Z())); }

Kabelwurm::Data::IType* Vector::GetType() const { return Kabelwurm::Data::CKWType<Vector>::Instance(); }

const char* Vector::ToString() const {
    // One buffer per thread for Vector; the returned text stays valid until the next
    // Vector::ToString on the same thread.
    thread_local CKWString t_CText;
    const float* const components[] = {m_pfX, m_pfY, m_pfZ};
    return ComponentsToString(components, 3, t_CText);
}

void Vector::FromString(const char* text) {
    float* const components[] = {m_pfX, m_pfY, m_pfZ};
    ComponentsFromString(components, 3, text);
}

void Vector::Assign(const IObject& other) { TakeValue(other); }

bool Vector::Equals(const IObject& other) const {
    D3DXVECTOR3 value;
    // Exact float comparison: -0 equals 0, and a NaN component never matches.
    return ValueOf(other, value) && value.x == X() && value.y == Y() && value.z == Z();
}

Vector2::Vector2() : CKWObject(D3DXVECTOR2(0.0f, 0.0f)) { m_pfX = &m_value.x, m_pfY = &m_value.y; }

// Delegates to the default constructor to set the pointers, then takes the value.
Vector2::Vector2(const D3DXVECTOR2& value) : Vector2() { m_value = value; }

Vector2::Vector2(const Vector2& other) : Vector2() { *this = other; }

Vector2& Vector2::operator=(const Vector2& other) {
    *m_pfX = other.X(), *m_pfY = other.Y();
    return *this;
}

Kabelwurm::Data::IType* Vector2::GetType() const { return Kabelwurm::Data::CKWType<Vector2>::Instance(); }

const char* Vector2::ToString() const {
    // Separate from Vector's buffer, so a Vector2 text and a Vector text can both be held at once
    // on one thread.
    thread_local CKWString t_CText;
    const float* const components[] = {m_pfX, m_pfY};
    return ComponentsToString(components, 2, t_CText);
}

void Vector2::FromString(const char* text) {
    float* const components[] = {m_pfX, m_pfY};
    ComponentsFromString(components, 2, text);
}

void Vector2::Assign(const IObject& other) { TakeValue(other); }

bool Vector2::Equals(const IObject& other) const {
    D3DXVECTOR2 value;
    // False when the other object's value is not a D3DXVECTOR2, such as a D3DXVECTOR3.
    return ValueOf(other, value) && value.x == X() && value.y == Y();
}

Vector4::Vector4() : CKWObject(D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f)) {
    m_pfX = &m_value.x, m_pfY = &m_value.y, m_pfZ = &m_value.z, m_pfW = &m_value.w;
}

Vector4::Vector4(const D3DXVECTOR4& value) : Vector4() { m_value = value; }

Vector4::Vector4(const Vector4& other) : Vector4() { *this = other; }

Vector4& Vector4::operator=(const Vector4& other) {
    *m_pfX = other.X(), *m_pfY = other.Y(), *m_pfZ = other.Z(), *m_pfW = other.W();
    return *this;
}

Kabelwurm::Data::IType* Vector4::GetType() const { return Kabelwurm::Data::CKWType<Vector4>::Instance(); }

const char* Vector4::ToString() const {
    thread_local CKWString t_CText;
    const float* const components[] = {m_pfX, m_pfY, m_pfZ, m_pfW};
    return ComponentsToString(components, 4, t_CText);
}

void Vector4::FromString(const char* text) {
    float* const components[] = {m_pfX, m_pfY, m_pfZ, m_pfW};
    // Missing spaces leave the trailing components unchanged: with one space, only x and y are
    // read.
    ComponentsFromString(components, 4, text);
}

void Vector4::Assign(const IObject& other) { TakeValue(other); }

bool Vector4::Equals(const IObject& other) const {
    D3DXVECTOR4 value;
    return ValueOf(other, value) && value.x == X() && value.y == Y() && value.z == Z() && value.w == W();
}

}  // namespace vorlak
