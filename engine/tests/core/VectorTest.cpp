/*
 * Checks the three vector value objects both as text and as 3-vector arithmetic. ToString writes
 * each component with twelve significant digits, keeping a point on whole numbers, and FromString
 * reads components back. Equals and Assign accept only the same vector kind, and copies carry
 * components but not names. The clone and CreateObject paths yield a generic wrapper type rather
 * than a vector, and the arithmetic returns new vectors, checked with exact float equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Data/Color.h"
#include "ThrownMessage.h"
#include "core/Vector.h"

// The vectors as values that travel as text and as the engine's 3-vector
// arithmetic.

namespace {

using vorlak::Vector;
using vorlak::Vector2;
using vorlak::Vector4;

TEST(VectorTest, DefaultsAreZero) {
    const Vector v;
    // Whole numbers keep their decimal point, so zero prints as "0.".
    EXPECT_EQ(std::string(v.ToString()), "0. 0. 0.");
    const Vector2 v2;
    EXPECT_EQ(v2.X(), 0.0f);
    EXPECT_EQ(v2.Y(), 0.0f);
    const Vector4 v4;
    EXPECT_EQ(std::string(v4.ToString()), "0. 0. 0. 0.");
}

TEST(VectorTest, TextHoldsTwelveSignificantDigitsSeparatedBySpaces) {
    EXPECT_EQ(std::string(Vector(1.5f, -2, 3).ToString()), "1.5 -2. 3.");
    // 0.1f is stored as 0.100000001490116... and is cut to twelve digits, with the exponent
    // written in three digits; 1e12f is exactly 999999995904, twelve digits, so it needs no
    // exponent.
    EXPECT_EQ(std::string(Vector(0.1f, 1e-5f, 1e12f).ToString()), "0.10000000149 9.99999974738e-006 999999995904");
    EXPECT_EQ(std::string(Vector2(D3DXVECTOR2(4, 5)).ToString()), "4. 5.");
    EXPECT_EQ(std::string(Vector4(D3DXVECTOR4(1, 2, 3, -0.25f)).ToString()), "1. 2. 3. -0.25");
}

TEST(VectorTest, ReadsComponentsAfterEachSpace) {
    struct Case {
        const char* text;
        float x, y, z;
    };
    // Each further component starts after the next space from where the
    // previous one started, so every space separates (leading blanks too).
    // Components the text has no further space for keep their values.
    const Case cases[] = {
        {"1.5 -2 3", 1.5f, -2, 3},
        {"  7e1 8 9", 70, 70, 70},
        {"1  2 3", 1, 2, 2},
        {"4", 4, 8, 9},
        {"5 6", 5, 6, 9},
        {"x y z", 0, 0, 0},
        {"", 0, 8, 9},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        // Starting from 7, 8, 9 shows which components a text leaves alone. With "  7e1 8 9", each
        // of the three starts falls before 7e1, and the reader skips blanks, so all read 70.
        Vector v(7, 8, 9);
        v.FromString(test.text);
        EXPECT_EQ(v.X(), test.x);
        EXPECT_EQ(v.Y(), test.y);
        EXPECT_EQ(v.Z(), test.z);
    }
    Vector2 v2;
    v2.FromString("4 5");
    EXPECT_EQ(v2.X(), 4.0f);
    EXPECT_EQ(v2.Y(), 5.0f);
    Vector4 v4;
    v4.FromString("1 2 3 4");
    EXPECT_TRUE(v4.Equals(Vector4(D3DXVECTOR4(1, 2, 3, 4))));
    // The text form reads back to the same value.
    Vector back;
    // Twelve significant digits exceed the nine a float needs, so the round trip is exact.
    back.FromString(Vector(0.1f, -1e-7f, 123456.7f).ToString());
    EXPECT_TRUE(back.Equals(Vector(0.1f, -1e-7f, 123456.7f)));
}

TEST(VectorTest, EqualsComparesEveryComponentOfTheSameKind) {
    EXPECT_TRUE(Vector(1, 2, 3).Equals(Vector(1, 2, 3)));
    EXPECT_FALSE(Vector(1, 2, 3).Equals(Vector(1, 2, 4)));
    EXPECT_FALSE(Vector2(D3DXVECTOR2(1, 2)).Equals(Vector2(D3DXVECTOR2(1, 3))));
    EXPECT_FALSE(Vector4(D3DXVECTOR4(1, 2, 3, 4)).Equals(Vector4(D3DXVECTOR4(1, 2, 3, 5))));
    // Another kind of value object is never equal, and is not read as a vector.
    EXPECT_FALSE(Vector2(D3DXVECTOR2(0, 0)).Equals(Vector4(D3DXVECTOR4(0, 0, 0, 0))));
    // A Color whose components are all zero still compares unequal.
    EXPECT_FALSE(Vector(0, 0, 0).Equals(vorlak::Color(0, 0, 0, 0)));
}

TEST(VectorTest, AssignTakesOnlyAVectorOfTheSameKind) {
    Vector v(1, 2, 3);
    v.Assign(Vector(4, 5, 6));
    EXPECT_TRUE(v.Equals(Vector(4, 5, 6)));
    // A Vector4 is ignored without error, so the components stay 4, 5, 6.
    v.Assign(Vector4(D3DXVECTOR4(7, 7, 7, 7)));
    EXPECT_TRUE(v.Equals(Vector(4, 5, 6)));
    Vector4 v4;
    v4.Assign(Vector4(D3DXVECTOR4(1, 2, 3, 4)));
    EXPECT_EQ(v4.W(), 4.0f);
}

TEST(VectorTest, CopiesTakeTheComponentsButNotTheNames) {
    Vector named(1, 2, 3);
    named.SetName("position");
    named.SetRange("[0,1]");
    const Vector copy(named);
    // Copy construction leaves the name null, and the range reads "<N/A>".
    EXPECT_EQ(copy.GetName(), nullptr);
    EXPECT_EQ(std::string(copy.GetRange()), "<N/A>");
    EXPECT_TRUE(copy.Equals(named));

    Vector target(9, 9, 9);
    target.SetName("target");
    // Assignment takes the components but keeps the target's own name.
    target = named;
    EXPECT_EQ(std::string(target.GetName()), "target");
    EXPECT_TRUE(target.Equals(named));
    // The copy's components are its own.
    Vector other(copy);
    // X() gives a writable reference.
    other.X() = 5;
    EXPECT_EQ(copy.X(), 1.0f);
}

TEST(VectorTest, ClonesAndDescriptorObjectsArePlainValues) {
    const Vector v(1, 2, 3);
    EXPECT_EQ(std::string(v.GetType()->GetName()), "class vorlak::Vector");
    EXPECT_EQ(std::string(Vector2().GetType()->GetName()), "class vorlak::Vector2");
    EXPECT_EQ(std::string(Vector4().GetType()->GetName()), "class vorlak::Vector4");
    // Clone returns a generic wrapper holding the D3DXVECTOR3, not a Vector; its text starts with
    // "0x" and its FromString throws.
    const std::unique_ptr<Kabelwurm::Data::IObject> clone(v.Clone());
    EXPECT_EQ(std::string(clone->GetType()->GetName()),
              "class Kabelwurm::Data::CKWObject<struct D3DXVECTOR3,class vorlak::Vector>");
    EXPECT_EQ(std::string(clone->ToString()).rfind("0x", 0), 0u) << clone->ToString();
    EXPECT_TRUE(v.Equals(*clone)) << "the vector compares the value the clone holds";
    EXPECT_FALSE(clone->Equals(v)) << "the clone compares descriptors first";
    EXPECT_EQ(ThrownMessage([&] { clone->FromString("1 2 3"); }), "KWFromString failed. Type is not supported!");
    const std::unique_ptr<Kabelwurm::Data::IObject> made(v.GetType()->CreateObject());
    EXPECT_EQ(std::string(made->GetType()->GetName()),
              "class Kabelwurm::Data::CKWObject<struct D3DXVECTOR3,class vorlak::Vector>");
    const std::unique_ptr<Kabelwurm::Data::IObject> made4(Vector4().GetType()->CreateObject());
    EXPECT_EQ(std::string(made4->GetType()->GetName()),
              "class Kabelwurm::Data::CKWObject<struct D3DXVECTOR4,class vorlak::Vector4>");
    EXPECT_FALSE(v.IsNumeric());
    // ToAny carries the plain D3DXVECTOR3, so the z read back through any_cast is 3.
    Kabelwurm::Data::CKWAny any = v.ToAny();
    EXPECT_EQ(Kabelwurm::Data::any_cast<D3DXVECTOR3>(&any)->z, 3.0f);
}

TEST(VectorTest, ArithmeticGivesNewVectors) {
    const Vector a(1, 2, 3), b(0.5f, -1, 4);
    struct Case {
        const char* name;
        Vector result;
        float x, y, z;
    };
    // Identity plus translation (10, 20, 30) in row 3; the translated result shows Transform uses
    // the vector as a row with w = 1.
    D3DMATRIX translation{};
    translation._11 = translation._22 = translation._33 = translation._44 = 1;
    translation._41 = 10, translation._42 = 20, translation._43 = 30;
    D3DMATRIX general{};
    // Row r holds 4r+1 to 4r+4. Worked: (1, 2, 3, 1) times it gives x = 1 + 10 + 27 + 13 = 51, and
    // w = 72 is dropped, not divided out.
    for (int i = 0; i < 16; ++i) general.m[i / 4][i % 4] = static_cast<float>(i + 1);
    // Cross worked: (2*4 - 3*-1, 3*0.5 - 1*4, 1*-1 - 2*0.5) = (11, -2.5, -2). Division by 3 equals
    // 3 * (1/3f) bit for bit, so division multiplies by the reciprocal.
    const Case cases[] = {
        {"sum", a + b, 1.5f, 1, 7},
        {"difference", a - b, 0.5f, 3, -1},
        {"scaled", a * -2.0f, -2, -4, -6},
        {"divided", a / 2.0f, 0.5f, 1, 1.5f},
        {"divided by 3 through the reciprocal", Vector(3, 6, 9) / 3.0f, 3 * (1.0f / 3), 6 * (1.0f / 3), 9 * (1.0f / 3)},
        {"cross of x and y", Vector::Cross(Vector(1, 0, 0), Vector(0, 1, 0)), 0, 0, 1},
        {"cross", Vector::Cross(a, b), 11, -2.5f, -2},
        {"translated", Vector::Transform(translation, a), 11, 22, 33},
        {"transformed, no division by w", Vector::Transform(general, a), 51, 58, 65},
        {"negated", a.Negate(), -1, -2, -3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.result.X(), test.x);
        EXPECT_EQ(test.result.Y(), test.y);
        EXPECT_EQ(test.result.Z(), test.z);
    }
    EXPECT_TRUE(std::signbit(Vector().Negate().Y())) << "the sign bit is flipped, also of 0";
    EXPECT_TRUE(std::isinf((a / 0.0f).X()));
}

// Component by component, each product rounded once to float.
TEST(VectorTest, MultiplyComponentsMultipliesEachAxisOnItsOwn) {
    struct Case {
        Vector a, b, product;
    };
    // 1e20 squared overflows float to infinity, and 1e-30 squared underflows to 0.
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{Vector(1, 2, 3), Vector(4, -5, 0.5f), Vector(4, -10, 1.5f)},
                          {Vector(-1, 0, 1e20f), Vector(0.25f, 7, 1e20f), Vector(-0.25f, 0, inf)},
                          {Vector(1e-30f, 3, 1.5f), Vector(1e-30f, 1, -3), Vector(0, 3, -4.5f)}};
    for (const Case& c : cases) {
        // Both operand orders must give the same product.
        for (const Vector& product : {Vector::MultiplyComponents(c.a, c.b), Vector::MultiplyComponents(c.b, c.a)}) {
            EXPECT_EQ(product.X(), c.product.X()) << c.a.ToString();
            EXPECT_EQ(product.Y(), c.product.Y()) << c.a.ToString();
            EXPECT_EQ(product.Z(), c.product.Z()) << c.a.ToString();
        }
    }
}

}  // namespace
