/*
 * Checks the engine's matrix and quaternion helpers against values worked by hand, with points
 * written as row vectors multiplied on the left of a matrix. Rows fills a matrix row by row, Times
 * applies a matrix to a homogeneous row, and the Expect helpers compare cell by cell or component
 * by component, where a tolerance of 0 means exact equality. Several tests prefill outputs with 9s
 * or 7s, so any cell a function leaves unwritten shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/EngineMath.h"
#include "core/Vector.h"

// The engine's matrices and quaternions against worked values, including
// degenerate inputs.

namespace {

using vorlak::Matrix;
using vorlak::Vector;

struct Row4 {
    float v[4];
};

// Computes row times m: out[c] sums row[k] * m[k][c] over k, so (1, 0, 0, 1) gives row 0 of m plus
// row 3.
Row4 Times(const Row4& row, const D3DMATRIX& m) {
    Row4 out{};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) out.v[c] += row.v[k] * m.m[k][c];
    return out;
}

// Copies the values in row-major order from m[0][0], so the fifth value lands in m[1][0], which is
// _21; cells past the end of the list keep the default matrix's values.
Matrix Rows(std::initializer_list<float> values) {
    Matrix matrix;
    std::copy(values.begin(), values.end(), &matrix.m[0][0]);
    return matrix;
}

void ExpectMatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected, float tolerance = 1e-6f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << ", column " << c;
}

void ExpectVectorNear(const Vector& actual, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.X(), x, tolerance);
    EXPECT_NEAR(actual.Y(), y, tolerance);
    EXPECT_NEAR(actual.Z(), z, tolerance);
}

// Default-constructed; the first test shows that multiplying by it changes nothing, so it serves
// as the identity.
const Matrix kIdentity;

TEST(EngineMathTest, MatricesMultiplyAsRowVectorsDo) {
    const Matrix a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix b = Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    Matrix out;
    vorlak::MatrixMultiply(&out, a, kIdentity);
    ExpectMatrixNear(out, a, 0);
    vorlak::MatrixMultiply(&out, kIdentity, a);
    ExpectMatrixNear(out, a, 0);
    // Worked cell: row 0 of a is (1, 2, 3, 4), and b scales columns by 2, 3, 4 and adds its last
    // row (1, 2, 3, 1) times 4, giving 1*2 + 4 = 6, 2*3 + 8 = 14, 3*4 + 12 = 24 and 4.
    vorlak::MatrixMultiply(&out, a, b);
    ExpectMatrixNear(out, Rows({6, 14, 24, 4, 18, 34, 52, 8, 30, 54, 80, 12, 42, 74, 108, 16}), 0);
    // Multiply may write onto its own operand.
    Matrix self = a;
    // The member form given b leaves the same a times b that MatrixMultiply wrote into out.
    self.Multiply(b, self);
    ExpectMatrixNear(self, out, 0);

    Matrix transposed = a;
    // _12 takes the old _21 (5), _41 the old _14 (4), and the diagonal cell _33 stays 11.
    transposed.Transpose();
    EXPECT_EQ(transposed._12, 5.0f);
    EXPECT_EQ(transposed._41, 4.0f);
    EXPECT_EQ(transposed._33, 11.0f);
}

TEST(EngineMathTest, RotationAboutZTurnsXIntoY) {
    // The x axis times a quarter turn about z becomes the y axis; float pi/2 leaves a cosine of
    // about -4e-8, inside the tolerance.
    const Row4 turned = Times({{1, 0, 0, 1}}, vorlak::MakeRotationZ(static_cast<float>(std::numbers::pi / 2)));
    EXPECT_NEAR(turned.v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(turned.v[1], 1.0f, 1e-6f);
    EXPECT_NEAR(turned.v[2], 0.0f, 1e-6f);
    EXPECT_NEAR(turned.v[3], 1.0f, 1e-6f);
    // One static matrix: the next call overwrites the previous result.
    const Matrix& first = vorlak::MakeRotationZ(1.0f);
    const Matrix& second = vorlak::MakeRotationZ(0.0f);
    EXPECT_EQ(&first, &second);
    ExpectMatrixNear(first, kIdentity, 0);
}

TEST(EngineMathTest, SwapOfYAndZIsItsOwnInverse) {
    const Row4 swapped = Times({{1, 2, 3, 1}}, vorlak::MatrixSwapYZ);
    EXPECT_EQ(swapped.v[0], 1.0f);
    EXPECT_EQ(swapped.v[1], 3.0f);
    EXPECT_EQ(swapped.v[2], 2.0f);
    EXPECT_EQ(swapped.v[3], 1.0f);
    Matrix square;
    vorlak::MatrixMultiply(&square, vorlak::MatrixSwapYZ, vorlak::MatrixSwapYZ);
    ExpectMatrixNear(square, kIdentity, 0);
    Matrix inverted = vorlak::MatrixSwapYZ;
    // A permutation matrix's inverse is its transpose, which for this symmetric swap is itself, so
    // Invert must give the same cells exactly.
    inverted.Invert();
    ExpectMatrixNear(inverted, vorlak::MatrixSwapYZ, 0);
}

TEST(EngineMathTest, InvertingASingularMatrixLeavesItAsItWas) {
    Matrix flat = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1});
    const Matrix before = flat;
    // The third row and column are zero, so the determinant is 0, and every cell, translation
    // included, must stay as it was.
    flat.Invert();
    ExpectMatrixNear(flat, before, 0);
    Matrix scale = Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 8, 1});
    // Worked: inverting scale (2, 4, 8) then translate (2, 4, 8) gives scales 0.5, 0.25, 0.125 and
    // translation -(2*0.5, 4*0.25, 8*0.125) = (-1, -1, -1); powers of two keep it exact.
    scale.Invert();
    ExpectMatrixNear(scale, Rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1}), 0);
}

TEST(EngineMathTest, LookAtGivesTheViewMatrixAndKeepsTheFourthColumn) {
    struct Case {
        const char* name;
        Vector eye, target, up;
        Matrix expected;
    };
    const Case cases[] = {
        {"looking down +z", Vector(0, 0, -5), Vector(0, 0, 0), Vector(0, 1, 0),
         Rows({1, 0, 0, 7, 0, 1, 0, 7, 0, 0, 1, 7, 0, 0, 5, 1})},
        {"looking down -x from (3, 0, 0)", Vector(3, 0, 0), Vector(0, 0, 0), Vector(0, 1, 0),
         Rows({0, 0, -1, 7, 0, 1, 0, 7, 1, 0, 0, 7, 0, 0, 3, 1})},
        // Up along the view direction: no side axis; the zero vector stays zero.
        {"up along the view", Vector(0, 0, -5), Vector(0, 0, 0), Vector(0, 0, 1),
         Rows({0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 1, 7, 0, 0, 5, 1})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // 9s fill the 3x3 part and bottom row, 7s the first three cells of the fourth column; the
        // expected matrices show the former written (with _44 = 1) and the 7s kept.
        Matrix out = Rows({9, 9, 9, 7, 9, 9, 9, 7, 9, 9, 9, 7, 9, 9, 9, 9});
        // Argument order is eye, output, target, up. Second case worked: forward (-1, 0, 0), side
        // = up x forward = (0, 0, 1), up' = forward x side = (0, 1, 0) form the columns, and row 3
        // is minus each axis dotted with the eye, (0, 0, 3).
        vorlak::MatrixLookAt(test.eye, &out, test.target, test.up);
        ExpectMatrixNear(out, test.expected);
    }
}

TEST(EngineMathTest, EulerRotationKeepsItsNonOrthonormalTerm) {
    Matrix out = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(vorlak::MatrixRotationEuler(&out, 0, 0, 0), &out);
    ExpectMatrixNear(out, kIdentity, 0);

    const float a = 0.3f, b = 0.5f, c = 0.7f;
    vorlak::MatrixRotationEuler(&out, a, b, c);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const Matrix expected = Rows({static_cast<float>(ca * cc), static_cast<float>(-ca * sc), static_cast<float>(sa), 0,
                                  static_cast<float>(sc * cb + cc * sa * sb), static_cast<float>(cc * cb - sc * sa * sb),
                                  static_cast<float>(-sa * sb), 0, static_cast<float>(sc * sb - cc * sa * cb),
                                  static_cast<float>(cc * sb + sc * sa * cb), static_cast<float>(ca * cb), 0, 0, 0, 0,
                                  1});
    ExpectMatrixNear(out, expected);
    // Worked: with a = 0.3 and b = 0.5, -sin a * sin b is about -0.142 while -cos a * sin b is
    // about -0.458; the gap of about 0.32 shows which term the code computes.
    EXPECT_GT(std::abs(out._23 - static_cast<float>(-ca * sb)), 0.1f) << "row 1, column 2 is -sa*sb";
}

TEST(EngineMathTest, TransformationScalesRotatesAndTranslates) {
    Matrix out = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(vorlak::MatrixTransformation(D3DXQUATERNION(0, 0, 0, 1), Vector(2, 3, 4), &out, Vector(1, 2, 3)), &out);
    ExpectMatrixNear(out, Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}), 0);

    // 90 degrees about z: x goes to y; columns scaled after the rotation.
    const float h = static_cast<float>(std::sqrt(0.5));
    vorlak::MatrixTransformation(D3DXQUATERNION(0, 0, h, h), Vector(2, 3, 4), &out, Vector(0, 0, 0));
    // Rotated x axis (0, 1, 0) times scales (2, 3, 4) gives row 0 = (0, 3, 0); rotated y axis (-1,
    // 0, 0) gives row 1 = (-2, 0, 0).
    ExpectMatrixNear(out, Rows({0, 3, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), 1e-6f);
}

TEST(EngineMathTest, QuaternionFromAxisAngleNormalisesTheAxisInPlace) {
    Vector axis(0, 0, 2);
    D3DXQUATERNION q;
    // q = (axis * sin(angle/2), cos(angle/2)), with the axis normalised in place first: (0, 0, 2)
    // becomes (0, 0, 1), and sin and cos of pi/4 are both sqrt(0.5).
    vorlak::QuaternionFromAxisAngle(axis, &q, static_cast<float>(std::numbers::pi / 2));
    ExpectVectorNear(axis, 0, 0, 1, 0);
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, 0.0f, 1e-7f);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-7f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-7f);

    Vector zero;
    // A zero axis stays zero instead of being divided by its length, and w is still cos(0.5), so q
    // is not unit length.
    vorlak::QuaternionFromAxisAngle(zero, &q, 1.0f);
    ExpectVectorNear(zero, 0, 0, 0, 0);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, std::cos(0.5f));
}

TEST(EngineMathTest, QuaternionToAxisAngleIncludingWJustOutsideTheUnitRange) {
    struct Case {
        const char* name;
        D3DXQUATERNION q;
        float angle;
        float x, y, z;
    };
    const float h = static_cast<float>(std::sqrt(0.5));
    const Case cases[] = {
        {"identity", {0, 0, 0, 1}, 0.0f, 1, 0, 0},
        {"quarter turn about z", {0, 0, h, h}, static_cast<float>(std::numbers::pi / 2), 0, 0, 1},
        {"half turn about y, axis not unit", {0, 2, 0, 0}, static_cast<float>(std::numbers::pi), 0, 1, 0},
        {"w a little above 1", {0, 0, 0, 1.0000001f}, 0.0f, 1, 0, 0},
        // sin(pi) in float is not 0: the axis divides zeros and stays zero.
        {"w a little below -1", {0, 0, 0, -1.0000001f}, static_cast<float>(2 * std::numbers::pi), 0, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Vector axis(9, 9, 9);
        float angle = -1;
        // The angle is 2 * acos(w) and the axis comes back unit length, so (0, 2, 0, 0) gives pi
        // about (0, 1, 0); w just past 1 or -1 gives 0 or 2*pi rather than NaN.
        vorlak::QuaternionToAxisAngle(test.q, &axis, &angle);
        EXPECT_NEAR(angle, test.angle, 1e-6f);
        ExpectVectorNear(axis, test.x, test.y, test.z, 1e-6f);
    }
}

TEST(EngineMathTest, TangentsFollowTheTextureAxesAndSkipUnusedVertices) {
    // Texture coordinates equal to x and y; the winding makes the basis
    // flip, so the binormal points along -y. Vertex 3 is used by no
    // triangle; the second triangle names a vertex that does not exist.
    const D3DXVECTOR3 positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    const D3DXVECTOR2 coordinates[] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
    const D3DXVECTOR3 normals[] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0, 1}, {0, 0, 1}};
    // Seven indices make two whole triangles, (0, 1, 2) and (0, 1, 9), plus a leftover 3 that
    // forms none.
    const WORD indices[] = {0, 1, 2, 0, 1, 9, 3};
    D3DXVECTOR3 tangents[4], binormals[4];
    // The 7s show which outputs are written; vertex 3 comes back zero, so unused vertices are
    // cleared, not left as they were.
    for (int i = 0; i < 4; ++i) tangents[i] = binormals[i] = D3DXVECTOR3(7, 7, 7);
    // Argument order: tangents, binormals, positions, texture coordinates, indices, normals, then
    // 4 vertices and 7 indices.
    vorlak::ComputeTangents(tangents, binormals, positions, coordinates, indices, normals, 4, 7);

    // Vertex 1 worked: (1, 0, 0) minus its projection on n = (0.6, 0, 0.8) is (0.64, 0, -0.48), of
    // length 0.8, normalised to (0.8, 0, -0.6).
    const struct {
        D3DXVECTOR3 tangent, binormal;
    } expected[] = {
        {{1, 0, 0}, {0, -1, 0}},
        // Made orthogonal to its tilted normal; the binormal is not.
        {{0.8f, 0, -0.6f}, {0, -1, 0}},
        {{1, 0, 0}, {0, -1, 0}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tangents[i].x, expected[i].tangent.x, 1e-6f);
        EXPECT_NEAR(tangents[i].y, expected[i].tangent.y, 1e-6f);
        EXPECT_NEAR(tangents[i].z, expected[i].tangent.z, 1e-6f);
        EXPECT_NEAR(binormals[i].x, expected[i].binormal.x, 1e-6f);
        EXPECT_NEAR(binormals[i].y, expected[i].binormal.y, 1e-6f);
        EXPECT_NEAR(binormals[i].z, expected[i].binormal.z, 1e-6f);
    }
}

TEST(EngineMathTest, FloatFunctionsRoundToSinglePrecision) {
    // FloatSqrt matches the double square root rounded to float; the trigonometric functions match
    // the float overloads bit for bit.
    EXPECT_EQ(vorlak::FloatSqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(vorlak::FloatSqrt(0.0f), 0.0f);
    EXPECT_EQ(vorlak::FloatSin(0.5f), std::sin(0.5f));
    EXPECT_EQ(vorlak::FloatCos(0.5f), std::cos(0.5f));
    EXPECT_EQ(vorlak::FloatTan(0.5f), std::tan(0.5f));
}

}  // namespace
