#pragma once

#include "Data/CKWObject.h"
#include "d3dx9/d3dx9math.h"

namespace vorlak {
class Vector;
class Vector2;
class Vector4;
}  // namespace vorlak

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(D3DXVECTOR2, "struct D3DXVECTOR2");
KW_DECLARE_TYPE_NAME(D3DXVECTOR3, "struct D3DXVECTOR3");
KW_DECLARE_TYPE_NAME(D3DXVECTOR4, "struct D3DXVECTOR4");
KW_DECLARE_TYPE_NAME(vorlak::Vector, "class vorlak::Vector");
KW_DECLARE_TYPE_NAME(vorlak::Vector2, "class vorlak::Vector2");
KW_DECLARE_TYPE_NAME(vorlak::Vector4, "class vorlak::Vector4");

// Vectors have no range of their own.
template <> const char* KWDefaultRange<D3DXVECTOR2>();
template <> const char* KWDefaultRange<D3DXVECTOR3>();
template <> const char* KWDefaultRange<D3DXVECTOR4>();
}  // namespace Kabelwurm::Data

// The engine's vectors of three, two and four floats. Each is also a value
// object, so a vector can be a parameter value that the editor reads and
// writes as text: the components with 12 significant digits, separated by
// one space. Every operation reaches the components through the component
// pointers, which every constructor aims at the object's own value. Clones
// and objects made by the type descriptor are plain value objects of the
// D3DX value, with the address as their text.
namespace vorlak {

class Vector : public Kabelwurm::Data::CKWObject<D3DXVECTOR3, Vector> {
public:
    Vector();
    Vector(float x, float y, float z);
    explicit Vector(const D3DXVECTOR3& value);
    // Copies the components only: the copy has no name and no range text.
    Vector(const Vector& other);
    // Copies the components; names and range texts stay.
    Vector& operator=(const Vector& other);

    float& X() { return *m_pfX; }
    float& Y() { return *m_pfY; }
    float& Z() { return *m_pfZ; }
    float X() const { return *m_pfX; }
    float Y() const { return *m_pfY; }
    float Z() const { return *m_pfZ; }

    friend Vector operator+(const Vector& a, const Vector& b);
    friend Vector operator-(const Vector& a, const Vector& b);
    friend Vector operator*(const Vector& v, float s);
    // Multiplies by the reciprocal of s, rounded to float; s = 0 gives
    // infinite or undefined components.
    friend Vector operator/(const Vector& v, float s);
    static Vector Cross(const Vector& a, const Vector& b);
    // (a.x × b.x, a.y × b.y, a.z × b.z), each product in double rounded to float.
    static Vector MultiplyComponents(const Vector& a, const Vector& b);
    // The point v times m as a row vector, translation added, no division by w.
    static Vector Transform(const D3DMATRIX& m, const Vector& v);
    // (-x, -y, -z), made by flipping each component's sign bit.
    Vector Negate() const;

    // The descriptor named after the class; it makes plain value objects.
    Kabelwurm::Data::IType* GetType() const override;
    const char* ToString() const override;
    void FromString(const char* text) override;
    void Assign(const Kabelwurm::Data::IObject& other) override;
    // Compares the components with another vector of this kind; any other
    // object is not equal.
    bool Equals(const Kabelwurm::Data::IObject& other) const override;
    bool IsNumeric() const override { return false; }

private:
    float* m_pfX;
    float* m_pfY;
    float* m_pfZ;
};

class Vector2 : public Kabelwurm::Data::CKWObject<D3DXVECTOR2, Vector2> {
public:
    Vector2();
    explicit Vector2(const D3DXVECTOR2& value);
    Vector2(const Vector2& other);
    Vector2& operator=(const Vector2& other);

    float X() const { return *m_pfX; }
    float Y() const { return *m_pfY; }

    Kabelwurm::Data::IType* GetType() const override;
    const char* ToString() const override;
    void FromString(const char* text) override;
    void Assign(const Kabelwurm::Data::IObject& other) override;
    bool Equals(const Kabelwurm::Data::IObject& other) const override;
    bool IsNumeric() const override { return false; }

private:
    float* m_pfX;
    float* m_pfY;
};

class Vector4 : public Kabelwurm::Data::CKWObject<D3DXVECTOR4, Vector4> {
public:
    // All four components 0.
    Vector4();
    explicit Vector4(const D3DXVECTOR4& value);
    Vector4(const Vector4& other);
    Vector4& operator=(const Vector4& other);

    float X() const { return *m_pfX; }
    float Y() const { return *m_pfY; }
    float Z() const { return *m_pfZ; }
    float W() const { return *m_pfW; }

    Kabelwurm::Data::IType* GetType() const override;
    const char* ToString() const override;
    void FromString(const char* text) override;
    void Assign(const Kabelwurm::Data::IObject& other) override;
    bool Equals(const Kabelwurm::Data::IObject& other) const override;
    bool IsNumeric() const override { return false; }

private:
    float* m_pfX;
    float* m_pfY;
    float* m_pfZ;
    float* m_pfW;
};

}  // namespace vorlak
