#include "Data/KWNumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

using namespace Kabelwurm::Data;

namespace {

std::string WriteDouble(double value) {
    char buffer[32];
    EXPECT_TRUE(KWWriteDouble(value, buffer, sizeof(buffer))) << value;
    return buffer;
}

std::string WriteRawFloat(float value) {
    char buffer[32];
    KWWriteRawFloat(value, buffer, sizeof(buffer));
    return buffer;
}

// A number text split into its significant digits (without trailing zeros)
// and the decimal exponent of the first one.
struct Decimal {
    std::string digits;
    int exponent;
};

Decimal SplitDecimal(std::string text) {
    if (text[0] == '-') text.erase(0, 1);
    int exponent = 0;
    size_t e = text.find_first_of("eE");
    if (e != std::string::npos) {
        exponent = std::atoi(text.c_str() + e + 1);
        text.resize(e);
    }
    size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
    } else {
        text.erase(point, 1);
    }
    size_t first = text.find_first_not_of('0');
    size_t last = text.find_last_not_of('0');
    return {text.substr(first, last + 1 - first), static_cast<int>(point) - 1 - static_cast<int>(first) + exponent};
}

// True when the exact decimal expansion of the magnitude continues after
// its 12th significant digit with exactly 5000..., where rounding half to
// even and half away from zero differ. 766 digits after the point show every
// double exactly.
bool IsTwelveDigitTie(double magnitude) {
    char exact[1024];
    std::snprintf(exact, sizeof(exact), "%.766e", magnitude);
    const char* rest = exact + 13;  // "d." and 11 more digits come first
    if (*rest++ != '5') return false;
    while (*rest == '0') ++rest;
    return *rest == 'e';
}

struct WriteDoubleCase {
    double value;
    const char* text;
};

const WriteDoubleCase kWriteDoubleCases[] = {
    {1.0, "1."},
    {0.5, "0.5"},
    {-2.25, "-2.25"},
    {12345.678, "12345.678"},
    {0.1f, "0.10000000149"},
    {0.05f, "5.00000007451e-002"},
    {1e12f, "999999995904"},
    {0.0, "0."},
    {-0.0, "0."},
    // Edges of the fixed notation: exponents -1 and 11.
    {0.1, "0.1"},
    {0.01, "1.e-002"},
    {1e11, "100000000000"},
    {123456789012.0, "123456789012"},
    {1e12, "1.e+012"},
    {-1e-5, "-1.e-005"},
    // Rounding carries that raise the exponent, also across the notations.
    {9.9999999999995, "10."},
    {0.0999999999999999, "0.1"},
    {99999999999.99, "100000000000"},
    {999999999999.5, "1.e+012"},
    // Exact ties round away from zero.
    {100000000000.5, "100000000001"},
    {-100000000000.5, "-100000000001"},
    // Far ends of the range.
    {1e-20, "1.e-020"},
    {1.5e300, "1.5e+300"},
    {DBL_MAX, "1.79769313486e+308"},
    {DBL_MIN, "2.22507385851e-308"},
    {std::bit_cast<double>(uint64_t{0x001FFFFFFFFFFFFF}), "4.45014771701e-308"},  // the longest exact expansion
    {4.9e-324, "4.94065645841e-324"},
    {-1e-322, "-9.88131291682e-323"},
};

TEST(NumberTextTest, WriteDoubleForms) {
    for (const WriteDoubleCase& c : kWriteDoubleCases) {
        EXPECT_EQ(WriteDouble(c.value), c.text) << "value " << c.value;
    }
}

TEST(NumberTextTest, WriteDoubleRejectsNonFiniteAndShortBuffers) {
    for (double value : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL}) {
        char buffer[32] = "untouched";
        EXPECT_FALSE(KWWriteDouble(value, buffer, sizeof(buffer))) << value;
        EXPECT_STREQ(buffer, "untouched");
    }
    char buffer[8] = "xxxxxxx";
    EXPECT_FALSE(KWWriteDouble(-2.25, buffer, 5));
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_TRUE(KWWriteDouble(-2.25, buffer, 6));
    EXPECT_STREQ(buffer, "-2.25");
}

// Compares the digits with the C library's rounding of the exact value to 12
// significant digits, for doubles across the whole range and for floats,
// whose short mantissas take the path with fewer powers of five. The text
// must also read back to the same text.
TEST(NumberTextTest, WriteDoubleDigitsAreExact) {
    std::mt19937_64 random(12345);
    int checked = 0;
    while (checked < 4000) {
        uint64_t bits = random();
        double value = checked % 2 == 0 ? std::bit_cast<double>(bits)
                                        : std::bit_cast<float>(static_cast<uint32_t>(bits));
        if (!std::isfinite(value) || value == 0 || IsTwelveDigitTie(std::fabs(value))) continue;
        ++checked;

        std::string text = WriteDouble(value);
        char expected[32];
        std::snprintf(expected, sizeof(expected), "%.11e", std::fabs(value));
        Decimal ours = SplitDecimal(text);
        Decimal library = SplitDecimal(expected);
        ASSERT_EQ(ours.digits, library.digits) << text << " vs " << expected;
        ASSERT_EQ(ours.exponent, library.exponent) << text << " vs " << expected;
        ASSERT_EQ(text[0] == '-', value < 0) << text;
        bool fixed = ours.exponent >= -1 && ours.exponent <= 11;
        ASSERT_EQ(text.find('e') == std::string::npos, fixed) << text;

        double readBack = KWReadDouble(text.c_str());
        ASSERT_EQ(readBack, std::strtod(text.c_str(), nullptr)) << text;
        ASSERT_EQ(WriteDouble(readBack), text);
    }
}

struct RawFloatCase {
    float value;
    const char* text;
};

TEST(NumberTextTest, WriteRawFloatForms) {
    const RawFloatCase cases[] = {
        {1.0f, "+0.8388608E0"},
        {2.0f, "+0.8388608E1"},
        {0.5f, "+0.8388608E-1"},
        {-1.5f, "-0.12582912E0"},
        {FLT_MAX, "+0.16777215E127"},
        {FLT_MIN, "+0.8388608E-126"},
        {0.0f, "+0"},
        {-0.0f, "-0"},
        {1e-45f, "+DENORMAL"},
        {-1e-40f, "-DENORMAL"},
        {std::numeric_limits<float>::infinity(), "+INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
        {std::bit_cast<float>(0x7FC00000u), "+NAN"},
        {std::bit_cast<float>(0xFF800001u), "-NAN"},
    };
    for (const RawFloatCase& c : cases) {
        EXPECT_EQ(WriteRawFloat(c.value), c.text) << "bits " << std::bit_cast<uint32_t>(c.value);
    }
}

struct ReadIntegerCase {
    const char* text;
    int64_t value;
};

TEST(NumberTextTest, ReadInt32) {
    const ReadIntegerCase cases[] = {
        {" 42abc", 42},
        {"\t\n\v\f\r-12", -12},
        {"+7", 7},
        {"0x1F", 0},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"000000000000000000000123", 123},
        {"184467440737095516170", INT32_MAX},
    };
    for (const ReadIntegerCase& c : cases) {
        EXPECT_EQ(KWReadInt32(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(NumberTextTest, ReadInt64) {
    const ReadIntegerCase cases[] = {
        {"-1", -1},
        {"  4294967295 ", 4294967295},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775809", INT64_MIN},
        {"184467440737095516170", INT64_MAX},
        {"-99999999999999999999999999", INT64_MIN},
        {"x1", 0},
    };
    for (const ReadIntegerCase& c : cases) {
        EXPECT_EQ(KWReadInt64(c.text), c.value) << '"' << c.text << '"';
    }
}

struct ReadDoubleCase {
    const char* text;
    double value;
};

TEST(NumberTextTest, ReadDouble) {
    const ReadDoubleCase cases[] = {
        {"0.1", 0.1},
        {" -2.5e3xyz", -2500.0},
        {"+1.25E-2", 0.0125},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2E-x", 2.0},
        {"1e5.5", 1e5},
        {"12.5.3", 12.5},
        {"abc", 0.0},
        {".", 0.0},
        {"-.e1", 0.0},
        {"", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        {"1.7976931348623157e308", DBL_MAX},
        {"4.9e-324", 4.9e-324},
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
        {"1.8e308", HUGE_VAL},
        {"0.0001e309", 1e305},
        {"1000e-1000", 0.0},
        {"1e-999", 0.0},
        {"2e-324", 0.0},
        {"1e99999999999999999999999999", HUGE_VAL},
        {"0e99999999999999999999999999", 0.0},
        {"1e-99999999999999999999999999", 0.0},
    };
    for (const ReadDoubleCase& c : cases) {
        EXPECT_EQ(KWReadDouble(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::signbit(KWReadDouble("-0")));
    EXPECT_TRUE(std::signbit(KWReadDouble("-1e-999")));
}

// Thousands of digits are read exactly: a digit far behind the point
// decides between the two neighbours of 2^53 + 1, and long runs of zeros
// move the magnitude far out of range.
TEST(NumberTextTest, ReadDoubleLongDigitStrings) {
    const std::string zeros(5000, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740993." + zeros + "1", 9007199254740994.0},
        {"0." + zeros + "1e5002", 10.0},
        {"0." + zeros + "1", 0.0},
        {"1" + zeros, HUGE_VAL},
        {"-1" + zeros + "e-4999", -10.0},
        {"0.1" + zeros, 0.1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KWReadDouble(c.text.c_str()), c.value) << c.text.substr(0, 40);
    }
}

}  // namespace
