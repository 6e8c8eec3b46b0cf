#pragma once

#include "d3d9/d3d9types.h"

// The D3DX math types the engine computes with: plain floats in the
// Direct3D layout (row vectors, row-major matrices, translation in the
// fourth row), and matrix inversion.

struct D3DXVECTOR2 {
    D3DXVECTOR2() = default;
    D3DXVECTOR2(float vx, float vy) : x(vx), y(vy) {}
    bool operator==(const D3DXVECTOR2&) const = default;

    float x;
    float y;
};

struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float vx, float vy, float vz) : D3DVECTOR{vx, vy, vz} {}
    bool operator==(const D3DXVECTOR3& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct D3DXVECTOR4 {
    D3DXVECTOR4() = default;
    D3DXVECTOR4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    bool operator==(const D3DXVECTOR4&) const = default;

    float x;
    float y;
    float z;
    float w;
};

struct D3DXQUATERNION {
    D3DXQUATERNION() = default;
    D3DXQUATERNION(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
    bool operator==(const D3DXQUATERNION&) const = default;

    float x;
    float y;
    float z;
    float w;
};

struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() = default;
    D3DXMATRIX(const D3DMATRIX& matrix) : D3DMATRIX(matrix) {}
    // Sixteen elements, row by row.
    D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
               float m32, float m33, float m34, float m41, float m42, float m43, float m44);

    float& operator()(UINT row, UINT column) { return m[row][column]; }
    float operator()(UINT row, UINT column) const { return m[row][column]; }
};

// The inverse of m, computed in double precision, into out; the
// determinant into determinant when it is not null. A matrix without an
// inverse (a determinant of zero or one that is not finite) gives null and
// leaves out untouched. out may be m.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
