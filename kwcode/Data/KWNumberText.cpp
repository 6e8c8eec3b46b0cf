#include "Data/KWNumberText.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Kabelwurm::Data {

namespace {

// A short text assembled on the stack before it is copied to the caller.
class TextBuilder {
public:
    void Put(char c) { text_[length_++] = c; }

    void Put(const char* text) {
        while (*text != '\0') Put(*text++);
    }

    // Writes value with exactly count digits, padding with leading zeros.
    void PutDigits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            text_[length_ + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        length_ += count;
    }

    void PutDecimal(uint32_t value) {
        int count = 1;
        for (uint32_t rest = value / 10; rest != 0; rest /= 10) ++count;
        PutDigits(value, count);
    }

    void PutSignedDecimal(int value) {
        if (value < 0) Put('-');
        PutDecimal(static_cast<uint32_t>(value < 0 ? -value : value));
    }

    // Drops the zeros at the end of the text.
    void TrimZeros() {
        while (text_[length_ - 1] == '0') --length_;
    }

    const char* Text() const { return text_; }
    int Length() const { return length_; }

    // Copies the text with its terminator when it fits; otherwise leaves the
    // buffer alone.
    bool CopyTo(char* buffer, int size) const {
        if (length_ >= size) return false;
        std::memcpy(buffer, text_, static_cast<size_t>(length_));
        buffer[length_] = '\0';
        return true;
    }

private:
    char text_[32];
    int length_ = 0;
};

// An unsigned integer of 32-bit limbs, least significant first. The largest
// number the digit generation forms is m * 5^1074 with m < 2^53, which needs
// 2547 bits.
class BigNumber {
public:
    explicit BigNumber(uint64_t value) {
        while (value != 0) {
            Append(static_cast<uint32_t>(value));
            value >>= 32;
        }
    }

    bool IsZero() const { return count_ == 0; }

    // Multiplies by base^exponent, a limb-sized power at a time.
    void MultiplyByPower(uint32_t base, int exponent) {
        while (exponent > 0) {
            uint32_t factor = 1;
            for (; exponent > 0 && factor <= UINT32_MAX / base; --exponent) factor *= base;
            Multiply(factor);
        }
    }

    // Divides in place and returns the remainder.
    uint32_t Divide(uint32_t divisor) {
        uint64_t remainder = 0;
        for (int i = count_ - 1; i >= 0; --i) {
            uint64_t part = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        while (count_ > 0 && limbs_[count_ - 1] == 0) --count_;
        return static_cast<uint32_t>(remainder);
    }

private:
    static constexpr int kMaxLimbs = 80;

    void Multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < count_; ++i) {
            uint64_t product = uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) Append(static_cast<uint32_t>(carry));
    }

    void Append(uint32_t limb) {
        assert(count_ < kMaxLimbs);
        limbs_[count_++] = limb;
    }

    uint32_t limbs_[kMaxLimbs];
    int count_ = 0;
};

constexpr int kSignificantDigits = 12;

// The leading significant decimal digits of a value, as characters, and the
// decimal exponent of the first one: the value is d.ddd... x 10^exponent.
struct LeadingDigits {
    char digit[kSignificantDigits + 1];
    int exponent;
};

// Computes the first 13 significant digits of a positive finite value exactly
// (truncated, not rounded). The value is m * 2^e; for e >= 0 that is an
// integer, for e < 0 it is m * 5^-e / 10^-e, so the digits are those of the
// integer m * 5^-e with the decimal point moved -e places.
LeadingDigits ExactLeadingDigits(double magnitude) {
    uint64_t bits = std::bit_cast<uint64_t>(magnitude);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int biased = static_cast<int>(bits >> 52);
    int binaryExponent = -1074;
    if (biased != 0) {
        mantissa |= uint64_t{1} << 52;
        binaryExponent = biased - 1075;
    }
    // Fewer powers of five to multiply when the mantissa ends in zero bits.
    while ((mantissa & 1) == 0 && binaryExponent < 0) {
        mantissa >>= 1;
        ++binaryExponent;
    }

    BigNumber number(mantissa);
    int pointShift = 0;
    if (binaryExponent >= 0) {
        number.MultiplyByPower(2, binaryExponent);
    } else {
        pointShift = -binaryExponent;
        number.MultiplyByPower(5, pointShift);
    }

    // Groups of nine decimal digits, least significant first; the number has
    // at most 767 digits.
    static constexpr uint32_t kGroupSize = 1000000000;
    uint32_t groups[86];
    int groupCount = 0;
    while (!number.IsZero()) groups[groupCount++] = number.Divide(kGroupSize);

    TextBuilder digits;
    digits.PutDecimal(groups[groupCount - 1]);
    int digitCount = digits.Length() + 9 * (groupCount - 1);
    for (int i = groupCount - 2; i >= 0 && digits.Length() <= kSignificantDigits; --i) {
        digits.PutDigits(groups[i], 9);
    }
    while (digits.Length() <= kSignificantDigits) digits.Put('0');

    LeadingDigits result;
    std::memcpy(result.digit, digits.Text(), sizeof(result.digit));
    result.exponent = digitCount - 1 - pointShift;
    return result;
}

// Rounds to 12 digits, half away from zero; the 13th digit decides. A carry
// through all nines gives 1000... and raises the exponent.
void RoundToTwelveDigits(LeadingDigits& digits) {
    if (digits.digit[kSignificantDigits] < '5') return;
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits.digit[i] == '9') digits.digit[i--] = '0';
    if (i >= 0) {
        ++digits.digit[i];
    } else {
        digits.digit[0] = '1';
        ++digits.exponent;
    }
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* text) {
    while (IsBlank(*text)) ++text;
    return text;
}

const char* SkipDigits(const char* text) {
    while (IsDigit(*text)) ++text;
    return text;
}

// Reads an optional '+' or '-'.
const char* ReadSign(const char* text, bool& negative) {
    negative = *text == '-';
    return *text == '+' || *text == '-' ? text + 1 : text;
}

// Reads decimal digits into value, which stops growing at limit; returns the
// first character after the digits.
const char* ReadDigits(const char* text, uint64_t limit, uint64_t& value) {
    value = 0;
    for (; IsDigit(*text); ++text) {
        uint32_t digit = static_cast<uint32_t>(*text - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return text;
}

int64_t ReadClampedInteger(const char* text, int64_t lowest, int64_t highest) {
    bool negative;
    const char* digits = ReadSign(SkipBlanks(text), negative);
    uint64_t limit = negative ? static_cast<uint64_t>(-(lowest + 1)) + 1 : static_cast<uint64_t>(highest);
    uint64_t magnitude;
    ReadDigits(digits, limit, magnitude);
    if (!negative) return static_cast<int64_t>(magnitude);
    return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
}

// Decimal exponent of the first nonzero digit of a mantissa that has one,
// e.g. 2 for "012.5" and -2 for "0.01".
int64_t LeadingExponent(const char* mantissa, const char* point) {
    const char* first = mantissa;
    while (*first == '0' || *first == '.') ++first;
    return first < point ? point - first - 1 : point - first;
}

}  // namespace

bool KWWriteDouble(double value, char* buffer, int size) {
    if (!std::isfinite(value)) return false;
    TextBuilder text;
    if (value == 0) {
        text.Put("0.");
        return text.CopyTo(buffer, size);
    }
    if (value < 0) text.Put('-');

    LeadingDigits digits = ExactLeadingDigits(std::fabs(value));
    RoundToTwelveDigits(digits);
    int exponent = digits.exponent;
    bool fixed = exponent >= -1 && exponent <= 11;

    int wholeDigits = fixed ? exponent + 1 : 1;
    if (wholeDigits == 0) text.Put('0');
    for (int i = 0; i < wholeDigits; ++i) text.Put(digits.digit[i]);
    if (wholeDigits < kSignificantDigits) {
        text.Put('.');
        for (int i = wholeDigits; i < kSignificantDigits; ++i) text.Put(digits.digit[i]);
        text.TrimZeros();
    }
    if (!fixed) {
        // Decimal exponents of doubles lie within [-324, 308].
        text.Put(exponent < 0 ? "e-" : "e+");
        text.PutDigits(static_cast<uint32_t>(exponent < 0 ? -exponent : exponent), 3);
    }
    return text.CopyTo(buffer, size);
}

void KWWriteRawFloat(float value, char* buffer, int size) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    int biased = static_cast<int>((bits >> 23) & 0xFF);
    uint32_t fraction = bits & 0x7FFFFF;

    TextBuilder text;
    text.Put((bits >> 31) != 0 ? '-' : '+');
    if (biased == 255) {
        text.Put(fraction != 0 ? "NAN" : "INF");
    } else if (biased == 0) {
        text.Put(fraction != 0 ? "DENORMAL" : "0");
    } else {
        text.Put("0.");
        text.PutDecimal(fraction | 0x800000);
        text.Put('E');
        text.PutSignedDecimal(biased - 127);
    }
    text.CopyTo(buffer, size);
}

int KWReadInt32(const char* text) {
    return static_cast<int>(ReadClampedInteger(text, INT32_MIN, INT32_MAX));
}

int64_t KWReadInt64(const char* text) { return ReadClampedInteger(text, INT64_MIN, INT64_MAX); }

double KWReadDouble(const char* text) {
    bool negative;
    const char* mantissa = ReadSign(SkipBlanks(text), negative);
    const char* point = SkipDigits(mantissa);
    const char* end = *point == '.' ? SkipDigits(point + 1) : point;
    if (point == mantissa && end - point <= 1) return 0.0;

    // The exponent only counts when it has a digit. It is read saturated and
    // serves to tell overflow from underflow below.
    int64_t exponent = 0;
    if (*end == 'e' || *end == 'E') {
        bool exponentNegative;
        const char* digits = ReadSign(end + 1, exponentNegative);
        if (IsDigit(*digits)) {
            uint64_t magnitude;
            end = ReadDigits(digits, 1000000000000000000, magnitude);
            exponent = exponentNegative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        }
    }

    // The recognised text is a plain decimal number without sign, which
    // from_chars converts correctly rounded, whatever its length.
    double value = 0.0;
    if (std::from_chars(mantissa, end, value, std::chars_format::general).ec == std::errc::result_out_of_range) {
        value = LeadingExponent(mantissa, point) + exponent >= 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace Kabelwurm::Data
