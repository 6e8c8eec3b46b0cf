/*
 * Tests D3DXMatrixInverse three ways: against a table of invertible matrices, in place with no
 * determinant pointer, and against singular or non-finite matrices. Each invertible case checks
 * the reported determinant and that both products with the inverse land within 1e-5 of kIdentity.
 * Exact cases also check every element against the listed inverse. Each singular case must return
 * null and leave an output pre-filled with 7 unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "d3dx9/d3dx9math.h"

// Matrix inversion: known inverses, products with the inverse, the
// determinant, and matrices without an inverse that leave the output alone.

namespace {

// Accumulates each element in double and rounds to float once, so the identity check mostly
// measures the inverse's own error.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double{a.m[r][k]} * b.m[k][c];
            p.m[r][c] = static_cast<float>(sum);
        }
    return p;
}

// Elements go in row by row, with translation in the fourth row.
const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

struct InverseCase {
    const char* name;
    D3DXMATRIX matrix;
    float determinant;
    // False when the case checks only the products with the matrix.
    bool exact;
    // Read only when exact is true, so the general projective case leaves it value-initialised.
    D3DXMATRIX inverse;
};

// Scale and translation: the determinant is 2·4·0.5 = 4, and the inverse translation is (−10/2,
// 8/4, −3/0.5) = (−5, 2, −6).
const InverseCase kInvertible[] = {
    {"identity", kIdentity, 1.0f, true, kIdentity},
    {"scale and translation", D3DXMATRIX(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 10, -8, 3, 1), 4.0f, true,
     D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -5, 2, -6, 1)},
    {"swap of y and z", D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1), -1.0f, true,
     D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
    {"rotation about z by 90 degrees", D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1.0f, true,
     D3DXMATRIX(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
    {"general projective", D3DXMATRIX(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3), 98.0f, false, {}},
};

TEST(MatrixInverseTest, InvertsMatricesAndReportsTheDeterminant) {
    for (const InverseCase& test : kInvertible) {
        SCOPED_TRACE(test.name);
        D3DXMATRIX inverse;
        float determinant = 0;
        // An ASSERT failure here returns from the whole test, skipping the remaining cases.
        ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &test.matrix), &inverse);
        EXPECT_NEAR(determinant, test.determinant, 1e-4f);
        const D3DXMATRIX left = Product(test.matrix, inverse), right = Product(inverse, test.matrix);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(left.m[r][c], kIdentity.m[r][c], 1e-5f) << r << "," << c;
                EXPECT_NEAR(right.m[r][c], kIdentity.m[r][c], 1e-5f) << r << "," << c;
                if (test.exact) {
                    // No tolerance is needed because every listed inverse element (0, ±1, powers
                    // of two, −5, 2, −6) is exact in binary.
                    EXPECT_EQ(inverse.m[r][c], test.inverse.m[r][c]) << r << "," << c;
                }
            }
        }
    }
}

TEST(MatrixInverseTest, InvertsInPlaceWithoutDeterminant) {
    D3DXMATRIX matrix(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 10, -8, 3, 1);
    // Source and output are the same matrix, so the result must match as though the whole input
    // were read before any write.
    ASSERT_EQ(D3DXMatrixInverse(&matrix, nullptr, &matrix), &matrix);
    const D3DXMATRIX expected(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -5, 2, -6, 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix.m[r][c], expected.m[r][c]) << r << "," << c;
}

TEST(MatrixInverseTest, MatrixWithoutInverseGivesNullAndLeavesTheOutputUntouched) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        D3DXMATRIX matrix;
    } cases[] = {
        {"zero matrix", D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"two equal rows", D3DXMATRIX(1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"flattened z axis", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1)},
        {"not a number", D3DXMATRIX(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"infinite element", D3DXMATRIX(infinity, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Any write by the function would disturb this sentinel value of 7.
        D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
        EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &test.matrix), nullptr);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(out.m[r][c], 7.0f);
    }
}

}  // namespace
