/*
 * Implements the engine's matrix, quaternion and tangent math on D3DX types. File-local helpers
 * lift vectors into a double-precision Triple, compute there and round back to float through
 * Stored, Normalised and Store, so intermediates are rounded where a stored float vector would be.
 * MakeRotationZ hands out one shared static matrix, so callers copy it before the next call.
 */
#include "core/EngineMath.h"

#include <algorithm>
#include <cmath>

#include "core/Vector.h"

namespace vorlak {
namespace {

// The components of a vector in double precision.
struct Triple {
    double x, y, z;
};

Triple Of(const Vector& v) { return {v.X(), v.Y(), v.Z()}; }
Triple Of(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }

Triple Plus(const Triple& a, const Triple& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Triple Minus(const Triple& a, const Triple& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Triple Scaled(const Triple& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Triple& a, const Triple& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Triple Cross(const Triple& a, const Triple& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Each component rounded to float, as a stored vector holds it.
Triple Stored(const Triple& a) {
    return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
}

// Scaled by the reciprocal of the length; a zero vector stays zero.
Triple Normalised(const Triple& a) {
    // Both the input and its squared length are rounded to float, matching a stored vector; (3, 4,
    // 0) gives length 5, factor 0.2 and (0.6, 0.8, 0).
    const Triple v = Stored(a);
    const float length = FloatSqrt(static_cast<float>(Dot(v, v)));
    const double factor = length == 0.0f ? 0.0 : 1.0 / length;
    return Stored(Scaled(v, factor));
}

void Store(const Triple& a, D3DXVECTOR3& out) {
    out.x = static_cast<float>(a.x), out.y = static_cast<float>(a.y), out.z = static_cast<float>(a.z);
}

void Store(const Triple& a, Vector& out) {
    out.X() = static_cast<float>(a.x), out.Y() = static_cast<float>(a.y), out.Z() = static_cast<float>(a.z);
}

Matrix SwapYZ() {
    static const float kRows[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    Matrix matrix;
    std::copy(std::begin(kRows), std::end(kRows), &matrix.m[0][0]);
    return matrix;
}

}  // namespace

Matrix MatrixSwapYZ = SwapYZ();

void Matrix::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void Matrix::Transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) std::swap(m[r][c], m[c][r]);
}

void Matrix::Invert() {
    D3DXMATRIX copy(*this);
    D3DXMatrixInverse(&copy, nullptr, &copy);
    static_cast<D3DMATRIX&>(*this) = copy;
}

void Matrix::Multiply(const Matrix& other, Matrix& destination) const {
    // The product goes through a temporary because MatrixMultiply may not write into its inputs,
    // so destination may be this or other.
    Matrix product;
    MatrixMultiply(&product, *this, other);
    destination = product;
}

float FloatSin(float x) { return std::sin(x); }
float FloatCos(float x) { return std::cos(x); }
float FloatTan(float x) { return std::tan(x); }
float FloatSqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

void MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += double{a.m[r][k]} * b.m[k][c];
            out->m[r][c] = static_cast<float>(sum);
        }
}

const Matrix& MakeRotationZ(float angle) {
    static Matrix s_CRotation;
    const float c = FloatCos(angle), s = FloatSin(angle);
    s_CRotation.SetIdentity();
    // Row-vector form: (x, y) becomes (x·c − y·s, x·s + y·c); at angle π/2, (1, 0, 0) maps to
    // about (0, 1, 0).
    s_CRotation._11 = c, s_CRotation._12 = s;
    s_CRotation._21 = -s, s_CRotation._22 = c;
    return s_CRotation;
}

void MatrixLookAt(const Vector& eye, Matrix* out, const Vector& target, const Vector& up) {
    const Triple e = Of(eye);
    // z runs from eye to target, x is perpendicular to up and z, y completes the frame; an up
    // parallel to the view direction leaves x and y zero.
    const Triple z = Normalised(Minus(Of(target), e));
    const Triple x = Normalised(Cross(Of(up), z));
    const Triple y = Stored(Cross(z, x));
    out->_11 = static_cast<float>(x.x), out->_12 = static_cast<float>(y.x), out->_13 = static_cast<float>(z.x);
    out->_21 = static_cast<float>(x.y), out->_22 = static_cast<float>(y.y), out->_23 = static_cast<float>(z.y);
    out->_31 = static_cast<float>(x.z), out->_32 = static_cast<float>(y.z), out->_33 = static_cast<float>(z.z);
    // Eye (0, 0, −5) looking at the origin with up (0, 1, 0) gives x (1, 0, 0), y (0, 1, 0), z (0,
    // 0, 1) and _43 = 5.
    out->_41 = static_cast<float>(-Dot(x, e));
    out->_42 = static_cast<float>(-Dot(y, e));
    out->_43 = static_cast<float>(-Dot(z, e));
    out->_44 = 1.0f;
}

// Row 1, column 2 is -sa·sb (not -ca·sb): the cameras and objects of the
// productions were made with this matrix, which is therefore kept although
// it is not orthonormal.
Matrix* MatrixRotationEuler(Matrix* out, float a, float b, float c) {
    // Angles are in radians; all zero give the identity, since every cosine is 1 and every sine
    // term vanishes.
    const double ca = FloatCos(a), sa = FloatSin(a);
    const double cb = FloatCos(b), sb = FloatSin(b);
    const double cc = FloatCos(c), sc = FloatSin(c);
    const double rows[4][4] = {{ca * cc, -ca * sc, sa, 0},
                               {sc * cb + cc * sa * sb, cc * cb - sc * sa * sb, -sa * sb, 0},
                               {sc * sb - cc * sa * cb, cc * sb + sc * sa * cb, ca * cb, 0},
                               {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) out->m[r][col] = static_cast<float>(rows[r][col]);
    return out;
}

Matrix* MatrixTransformation(const D3DXQUATERNION& q, const Vector& s, Matrix* out, const Vector& t) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // The rotation terms of a unit quaternion in row-vector form; q is used as given, not
    // normalised.
    const double rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                                   {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                                   {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    const double scale[3] = {s.X(), s.Y(), s.Z()};
    for (int r = 0; r < 3; ++r) {
        // Element (r, c) is multiplied by scale[c]; the identity quaternion with s (2, 3, 4)
        // yields a diagonal of 2, 3 and 4.
        for (int c = 0; c < 3; ++c) out->m[r][c] = static_cast<float>(rotation[r][c] * scale[c]);
        out->m[r][3] = 0.0f;
    }
    out->_41 = t.X(), out->_42 = t.Y(), out->_43 = t.Z(), out->_44 = 1.0f;
    return out;
}

void QuaternionFromAxisAngle(Vector& axis, D3DXQUATERNION* out, float angle) {
    const Triple normal = Normalised(Of(axis));
    Store(normal, axis);
    const float half = static_cast<float>(angle * 0.5);
    const double s = FloatSin(half);
    out->x = static_cast<float>(axis.X() * s);
    out->y = static_cast<float>(axis.Y() * s);
    out->z = static_cast<float>(axis.Z() * s);
    out->w = FloatCos(half);
}

void QuaternionToAxisAngle(const D3DXQUATERNION& q, Vector* axis, float* angle) {
    // acos is defined only on [-1, 1], hence the clamp; the angle lands in [0, 2π].
    const double w = std::clamp(static_cast<double>(q.w), -1.0, 1.0);
    *angle = static_cast<float>(2.0 * std::acos(w));
    const float s = FloatSin(static_cast<float>(*angle * 0.5));
    if (s == 0.0f) {
        Store({1, 0, 0}, *axis);
        return;
    }
    // Dividing by sin(angle/2) restores the axis and normalising absorbs rounding; q (0, 0,
    // 0.7071, 0.7071) gives angle π/2 and axis (0, 0, 1).
    Store(Normalised({q.x / double{s}, q.y / double{s}, q.z / double{s}}), *axis);
}

void ComputeTangents(D3DXVECTOR3* tangents, D3DXVECTOR3* binormals, const D3DXVECTOR3* positions,
                     const D3DXVECTOR2* textureCoordinates, const WORD* indices, const D3DXVECTOR3* normals,
                     UINT vertexCount, UINT indexCount) {
    for (UINT i = 0; i < vertexCount; ++i) tangents[i] = binormals[i] = D3DXVECTOR3(0, 0, 0);
    // Only whole triangles count: with 7 indices, triangles start at 0 and 3 and index 6 is
    // ignored.
    for (UINT first = 0; first + 3 <= indexCount; first += 3) {
        const WORD i0 = indices[first], i1 = indices[first + 1], i2 = indices[first + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        // Pivot on the second vertex.
        const Triple e1 = Stored(Minus(Of(positions[i0]), Of(positions[i1])));
        const Triple e2 = Stored(Minus(Of(positions[i2]), Of(positions[i1])));
        const Triple n = Normalised(Cross(e2, e1));
        const D3DXVECTOR2 &a = textureCoordinates[i0], &b = textureCoordinates[i1], &c = textureCoordinates[i2];
        // t is built from the v differences and bn from the u differences; the determinant is
        // dropped, as its size vanishes in Normalised and its sign is settled by the check below.
        Triple t = Normalised(Minus(Scaled(e1, double{c.y} - b.y), Scaled(e2, double{a.y} - b.y)));
        Triple bn = Normalised(Minus(Scaled(e1, double{c.x} - b.x), Scaled(e2, double{a.x} - b.x)));
        // If t × bn points against the face normal, both flip, so every contribution keeps the
        // face's handedness.
        if (Dot(n, Normalised(Cross(t, bn))) < 0) {
            t = Scaled(t, -1);
            bn = Scaled(bn, -1);
        }
        for (const WORD index : {i0, i1, i2}) {
            Store(Plus(Of(tangents[index]), t), tangents[index]);
            Store(Plus(Of(binormals[index]), bn), binormals[index]);
        }
    }
    for (UINT i = 0; i < vertexCount; ++i) {
        const Triple tangent = Of(tangents[i]);
        const Triple normal = normals != nullptr ? Of(normals[i]) : Triple{};
        // Removes the tangent's part along the normal (exactly so for unit normals); null normals
        // give the zero triple, so the tangent is only normalised.
        Store(Normalised(Minus(tangent, Scaled(normal, Dot(normal, tangent)))), tangents[i]);
        Store(Normalised(Of(binormals[i])), binormals[i]);
    }
}

}  // namespace vorlak
