#pragma once

#include "d3dx9/d3dx9math.h"

// The engine's matrix, quaternion and vector routines in the Direct3D
// convention: row vectors multiplied from the left, matrices row by row,
// translation in the fourth row, a left-handed view space. Sums and
// products are computed in double precision from the float inputs and
// stored as floats.
namespace vorlak {

class Vector;

// Sixteen floats row by row (element i of row r at index 4r + i), the
// layout of D3DMATRIX. A default-made matrix is the identity.
class Matrix : public D3DMATRIX {
public:
    Matrix() { SetIdentity(); }
    Matrix(const D3DMATRIX& matrix) : D3DMATRIX(matrix) {}

    void SetIdentity();
    void Transpose();
    // Inverts in place; a matrix without an inverse stays as it is.
    void Invert();
    // destination := this × other.
    void Multiply(const Matrix& other, Matrix& destination) const;
};

// Exchanges the y and z axes: the row vector (x, y, z, w) becomes
// (x, z, y, w). Its own inverse. Set before main runs.
extern Matrix MatrixSwapYZ;

float FloatSin(float x);
float FloatCos(float x);
float FloatTan(float x);
// The square root in double precision, rounded to float.
float FloatSqrt(float x);

// out := a × b; out may not be a or b.
void MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b);

// The rotation about z by the angle, in one process-wide matrix that each
// call overwrites.
const Matrix& MakeRotationZ(float angle);

// The left-handed view matrix of an eye looking at the target. The fourth
// column (elements 3, 7 and 11) of out is left as it was.
void MatrixLookAt(const Vector& eye, Matrix* out, const Vector& target, const Vector& up);

// The rotation of the engine's cameras and objects from the angles a, b
// and c; returns out.
Matrix* MatrixRotationEuler(Matrix* out, float a, float b, float c);

// Scale by s (column by column), rotation by the quaternion q, then the
// translation t; returns out.
Matrix* MatrixTransformation(const D3DXQUATERNION& q, const Vector& s, Matrix* out, const Vector& t);

// Normalises the axis in place and makes the rotation by the angle about it.
void QuaternionFromAxisAngle(Vector& axis, D3DXQUATERNION* out, float angle);
// The angle and the normalised axis of the quaternion; the axis is (1, 0, 0)
// when the angle is 0. A w slightly outside [-1, 1] (from packed or
// interpolated keys) counts as -1 or 1.
void QuaternionToAxisAngle(const D3DXQUATERNION& q, Vector* axis, float* angle);

// The per-vertex tangents and binormals of an indexed triangle list
// (16-bit indices, three per triangle). A vertex no triangle uses keeps
// zero vectors; indices at or beyond the vertex count are skipped. Without
// normals (null) the tangents are not made orthogonal to them.
void ComputeTangents(D3DXVECTOR3* tangents, D3DXVECTOR3* binormals, const D3DXVECTOR3* positions,
                     const D3DXVECTOR2* textureCoordinates, const WORD* indices, const D3DXVECTOR3* normals,
                     UINT vertexCount, UINT indexCount);

}  // namespace vorlak
