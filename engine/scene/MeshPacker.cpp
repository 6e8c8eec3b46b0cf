/*
 * Packs and unpacks the scene-file data of the header: float streams and normals go through the
 * packer's BitStream, least significant bit first, and transform keys into fixed 30-byte arrays. A
 * float stream is written as a 72-bit header (minimum, maximum, code width) followed by one code
 * per value, and it must be read back with the same count, because the count itself is not stored.
 * Normals and key axes are turned into latitude and longitude, each coded over a symmetric range.
 * Reads check that the bits are there before they consume any bits for values, so a short buffer
 * throws CKWException.
 */
#include "scene/MeshPacker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Data/CKWException.h"
#include "Data/KWConvert.h"
#include "Data/KWStreamOperators.h"
#include "IO/CKWLog.h"
#include "core/EngineLog.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::KWToString;

namespace {

// The capacity counts bits and the buffer counts bytes. A fresh stream's 1024 bytes hold more bits
// than its capacity, and CanRead goes by the bytes.
constexpr uint32_t kFreshBytes = 1024;
constexpr uint32_t kFreshCapacity = 1024;

// Angle ranges of the codes: pi / 2 and pi in single precision for normals,
// 1.5708 and 3.1416 in single precision for transform keys (slightly wider
// than the angles, so their codes stay below 65536 without a mask).
constexpr double kNormalLatitudeRange = 1.5707963705062866;
constexpr double kNormalLongitudeRange = 3.1415927410125732;
constexpr double kKeyLatitudeRange = 1.5707999467849731;
constexpr double kKeyLongitudeRange = 3.1415998935699463;

// Shared by ReadBits and RequireBits, so every read past the buffer ends in the same exception.
[[noreturn]] void PastTheEnd() {
    throw CKWException("[vorlak][packer]: Packed stream ends before its data.");
}

// x truncated toward zero into 0 to limit; a value below 0 or not a number
// gives 0, one above the limit the limit.
uint32_t Truncate(double x, uint32_t limit) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0.
    if (!(x >= 0.0)) return 0;
    if (x >= static_cast<double>(limit)) return limit;
    return static_cast<uint32_t>(x);
}

// A shift by 32 is undefined for a 32-bit value, so that width is handled apart. For example, 8
// bits gives 255 and 16 bits gives 65535.
uint32_t CodeMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << bits) - 1; }

// The decoder's step between codes: the range divided by 2^bits - 1 in
// single precision; 0 for codes of no bits, which all stand for the minimum.
float DecodeScale(float minimum, float maximum, int bits) {
    // The shift is done in 64 bits so that a width of 32 works. Example: 4 bits over 0 to 1 gives
    // 15 levels and a step of 1/15, about 0.0667.
    const uint64_t levels = (uint64_t{1} << bits) - 1;
    if (levels == 0) return 0.0f;
    const float step = static_cast<float>(1.0 / static_cast<double>(levels));
    return (maximum - minimum) * step;
}

// Continuing the example, code 15 decodes to 15 × 0.0667 + 0 = 1.0.
float Decode(uint32_t code, float scale, float minimum) { return static_cast<float>(code) * scale + minimum; }

// The code of a value for a width: its place between minimum and maximum,
// scaled to the levels and rounded. A stream of one value codes 0.
uint32_t Encode(float value, float minimum, float range, float inverse, uint32_t levels) {
    // With a range of 0 the inverse is infinite, so this returns before it is used. Example: value
    // 0.5, minimum 0, inverse 1, 15 levels gives 7.5 + 0.5 = 8, which decodes to 0.533, an error
    // of 0.033.
    if (range == 0.0f) return 0;
    const double place = static_cast<double>(value - minimum) * static_cast<double>(inverse);
    return Truncate(place * static_cast<double>(levels) + 0.5, levels);
}

// The angle code of an angle scaled by its range into 0 to levels.
uint32_t AngleCode(double angle, double range, uint32_t levels) {
    // Maps -range to range onto 0 to levels. Angle 0 with 8 bits gives 127.5 + 0.5, so code 128,
    // which CodeAngle turns back into about 0.0039 × range.
    return Truncate((angle / range + 1.0) * 0.5 * static_cast<double>(levels) + 0.5, levels);
}

double CodeAngle(uint32_t code, double range, uint32_t levels) {
    return (static_cast<double>(code) / static_cast<double>(levels) * 2.0 - 1.0) * range;
}

// Latitude and longitude of a direction of unit length; the longitude of a
// direction along z is 0.
void Angles(double x, double y, double z, double& latitude, double& longitude) {
    // The clamp keeps asin defined when rounding pushes z just past ±1.
    latitude = std::asin(std::clamp(z, -1.0, 1.0));
    longitude = (x != 0.0 || y != 0.0) ? std::atan2(y, x) : 0.0;
}

// Keeps the sign, the exponent and the top 15 mantissa bits. ReadTop24 fills the dropped byte with
// zeros, so magnitudes are cut toward zero. Example: 1.0f is 0x3F800000, which is stored as bytes
// 00 80 3F.
void WriteTop24(float value, unsigned char* out) {
    const uint32_t top = std::bit_cast<uint32_t>(value) >> 8;
    out[0] = static_cast<unsigned char>(top & 0xFF);
    out[1] = static_cast<unsigned char>(top >> 8 & 0xFF);
    out[2] = static_cast<unsigned char>(top >> 16 & 0xFF);
}

float ReadTop24(const unsigned char* in) {
    return std::bit_cast<float>((uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16) << 8);
}

}  // namespace

BitStream::BitStream() { Reset(); }

void BitStream::Reset() {
    m_CData.assign(kFreshBytes, 0);
    m_uPosition = 0;
    m_uCapacity = kFreshCapacity;
}

// The capacity matches the copied bytes exactly, so reads stop at their end.
void BitStream::SetData(const unsigned char* bytes, uint32_t count) {
    m_CData.assign(bytes, bytes + count);
    m_uPosition = 0;
    m_uCapacity = count * 8;
}

void BitStream::WriteBits(uint32_t value, int n) {
    // Widths outside 0 to 32 are clamped rather than rejected.
    n = std::clamp(n, 0, 32);
    const uint64_t end = uint64_t{m_uPosition} + static_cast<uint64_t>(n);
    if (end > 0xFFFFFFFFu) throw CKWException("[vorlak][packer]: Bit stream is full.");
    if (m_uCapacity < end) {
        // Doubling starts from at least 8 bits. Example: a capacity of 1024 with the end at 1030
        // grows to 2048.
        uint64_t capacity = std::max<uint64_t>(m_uCapacity, 8);
        while (capacity < end) capacity *= 2;
        m_uCapacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, 0xFFFFFFFFu));
    }
    // The buffer holds at least the capacity's bytes and never loses the
    // bytes already in use.
    const size_t bytes = std::max<size_t>(m_uCapacity / 8, (end + 7) / 8);
    if (m_CData.size() < bytes) m_CData.resize(bytes, 0);
    // Each bit is cleared and then set, so writing over bytes that already hold data replaces
    // them. Example: at position 10, five bits land in bits 2 to 6 of byte 1.
    for (int i = 0; i < n; ++i, ++m_uPosition) {
        unsigned char& byte = m_CData[m_uPosition / 8];
        const unsigned bit = m_uPosition % 8;
        byte = static_cast<unsigned char>((byte & ~(1u << bit)) | ((value >> i & 1u) << bit));
    }
}

int32_t BitStream::ReadBits(int n) {
    n = std::clamp(n, 0, 32);
    // Checked before the loop, so a failed read moves no bits.
    if (!CanRead(static_cast<uint64_t>(n))) PastTheEnd();
    uint32_t result = 0;
    for (int i = 0; i < n; ++i, ++m_uPosition)
        result |= static_cast<uint32_t>(m_CData[m_uPosition / 8] >> (m_uPosition % 8) & 1u) << i;
    // A 32-bit read can come out negative. Callers bit_cast it or cast it back to uint32_t.
    return static_cast<int32_t>(result);
}

void MeshPacker::RequireBits(uint64_t n) const {
    if (!m_CBitStream.CanRead(n)) PastTheEnd();
}

// A negative count packs as an empty stream, whose minimum and maximum stay 0.
void MeshPacker::PackFloatStream(const float* values, int count, float maxError) {
    count = std::max(count, 0);
    float minimum = count > 0 ? values[0] : 0.0f;
    float maximum = minimum;
    for (int i = 1; i < count; ++i) {
        if (values[i] < minimum) minimum = values[i];
        if (values[i] > maximum) maximum = values[i];
    }
    const float range = maximum - minimum;
    const float inverse = 1.0f / range;

    // The largest error of a width; while searching, the first one above
    // the bound ends the scan.
    const bool searching = maxError != 0.0f;
    // A NaN error always counts as the largest, and while searching it ends the scan like an error
    // above the bound.
    const auto widthError = [&](int bits) {
        const uint32_t levels = CodeMask(bits);
        const float scale = DecodeScale(minimum, maximum, bits);
        float largest = 0.0f;
        for (int i = 0; i < count; ++i) {
            const float error = std::fabs(Decode(Encode(values[i], minimum, range, inverse, levels), scale, minimum) -
                                          values[i]);
            if (error > largest || std::isnan(error)) largest = error;
            if (searching && !(error <= maxError)) break;
        }
        return largest;
    };
    int bits = kMaxCodeBits;
    float error = 0.0f;
    if (searching) {
        // Widths from 4 upward are tried, and the first whose largest error is strictly below
        // maxError wins. Example: values spread over 0 to 1 with maxError 0.05 take 4 bits, since
        // rounding errs by about half of the 0.0667 step. A negative bound is never met and ends
        // at 32 bits.
        for (bits = 4;; ++bits) {
            error = widthError(bits);
            if (error < maxError || bits == kMaxCodeBits) break;
        }
    } else {
        error = widthError(bits);
    }
    const uint32_t levels = CodeMask(bits);

    using Kabelwurm::Data::operator<<;
    *Kabelwurm::IO::CKWLog::Instance()->Info()
        << (CKWString("[vorlak][packer]: Packing float stream with ") + Decimal(count) + CKWString(" to ") +
            Decimal(bits) + CKWString(" bits. Maximum error encountered was ") + CKWString(KWToString(error)) +
            CKWString(". ") + CKWString(" Maximum error provided was: ") + CKWString(KWToString(maxError)) +
            CKWString("\r\n"));
    // The header is 72 bits (two raw floats and an 8-bit width), which is what UnpackFloatStream
    // requires before reading it.
    m_CBitStream.WriteBits(std::bit_cast<uint32_t>(minimum), 32);
    m_CBitStream.WriteBits(std::bit_cast<uint32_t>(maximum), 32);
    m_CBitStream.WriteBits(static_cast<uint32_t>(bits), 8);
    DebugText(CKWString("[vorlak][packer]: Stream has ") + Decimal(count) + CKWString(" elements quantized to ") +
              Decimal(bits) + CKWString(" bits.\r\n"));
    for (int i = 0; i < count; ++i) m_CBitStream.WriteBits(Encode(values[i], minimum, range, inverse, levels), bits);
}

void MeshPacker::UnpackFloatStream(float* out, int count) {
    count = std::max(count, 0);
    // If the width or the codes then fail their check, the position stays past the 72 header bits.
    RequireBits(72);
    const float minimum = std::bit_cast<float>(m_CBitStream.ReadBits(32));
    const float maximum = std::bit_cast<float>(m_CBitStream.ReadBits(32));
    const int bits = m_CBitStream.ReadBits(8);
    DebugText(CKWString("[vorlak][packer]: Stream to decode has a Symbolsize of ") + Decimal(bits) +
              CKWString(" Bits.\r\n"));
    // A width of 0 passes, reads no bits, and every value decodes to the minimum because the scale
    // is 0.
    if (bits > kMaxCodeBits) throw CKWException("[vorlak][packer]: Packed stream has codes wider than 32 bits.");
    RequireBits(static_cast<uint64_t>(count) * static_cast<uint64_t>(bits));
    const float scale = DecodeScale(minimum, maximum, bits);
    for (int i = 0; i < count; ++i)
        out[i] = Decode(static_cast<uint32_t>(m_CBitStream.ReadBits(bits)), scale, minimum);
}

// Each normal takes 16 bits. Latitude steps are about pi/255, roughly 0.0123 rad, and longitude
// steps twice that.
void MeshPacker::PackNormals(int count, const D3DXVECTOR3* normals) {
    const uint32_t levels = CodeMask(kNormalBits);
    for (int i = 0; i < count; ++i) {
        double latitude = 0.0, longitude = 0.0;
        Angles(normals[i].x, normals[i].y, normals[i].z, latitude, longitude);
        m_CBitStream.WriteBits(AngleCode(latitude, kNormalLatitudeRange, levels) & levels, kNormalBits);
        m_CBitStream.WriteBits(AngleCode(longitude, kNormalLongitudeRange, levels) & levels, kNormalBits);
    }
}

void MeshPacker::UnpackNormals(int count, float* out) {
    count = std::max(count, 0);
    RequireBits(static_cast<uint64_t>(count) * 2 * kNormalBits);
    const uint32_t levels = CodeMask(kNormalBits);
    for (int i = 0; i < count; ++i) {
        const double latitude =
            CodeAngle(static_cast<uint32_t>(m_CBitStream.ReadBits(kNormalBits)), kNormalLatitudeRange, levels);
        const double longitude =
            CodeAngle(static_cast<uint32_t>(m_CBitStream.ReadBits(kNormalBits)), kNormalLongitudeRange, levels);
        // Rebuilds a unit vector from the angles. For a normal along z, the nonzero decoded
        // longitude hardly matters, because cos(latitude) is close to 0.
        out[3 * i] = static_cast<float>(std::cos(longitude) * std::cos(latitude));
        out[3 * i + 1] = static_cast<float>(std::cos(latitude) * std::sin(longitude));
        out[3 * i + 2] = static_cast<float>(std::sin(latitude));
    }
}

// Each of the first three rows is stored as a direction and a length, so its scale survives apart
// from its angle. The fourth column is not stored: UnpackMatrixKey sets it to 0, 0, 0, 1.
void MeshPacker::PackMatrixKey(const D3DMATRIX& matrix, unsigned char (&out)[kMatrixKeyBytes]) {
    const uint32_t levels = CodeMask(kAngleBits);
    for (int row = 0; row < 3; ++row) {
        const float x = matrix.m[row][0], y = matrix.m[row][1], z = matrix.m[row][2];
        const float squared = x * x + y * y + z * z;
        const float length = squared != 0.0f ? std::sqrt(squared) : 0.0f;
        double latitude = 0.0, longitude = 0.0;
        // A zero row keeps angles 0 and length 0, so it decodes to a zero vector whatever its
        // angle codes.
        if (length != 0.0f) Angles(x / length, y / length, z / length, latitude, longitude);
        const uint32_t latitudeCode = AngleCode(latitude, kKeyLatitudeRange, levels);
        const uint32_t longitudeCode = AngleCode(longitude, kKeyLongitudeRange, levels);
        // Seven bytes per row: the low bytes of the latitude and longitude codes, then their high
        // bytes, then the 24-bit length. The rows fill bytes 0 to 20.
        unsigned char* axis = out + 7 * row;
        axis[0] = static_cast<unsigned char>(latitudeCode & 0xFF);
        axis[1] = static_cast<unsigned char>(longitudeCode & 0xFF);
        axis[2] = static_cast<unsigned char>(latitudeCode >> 8 & 0xFF);
        axis[3] = static_cast<unsigned char>(longitudeCode >> 8 & 0xFF);
        WriteTop24(length, axis + 4);
    }
    // The translation (row 3, columns 0 to 2) fills bytes 21 to 29, making the 30 bytes of
    // kMatrixKeyBytes.
    for (int i = 0; i < 3; ++i) WriteTop24(matrix.m[3][i], out + 21 + 3 * i);
}

void MeshPacker::UnpackMatrixKey(const unsigned char (&in)[kMatrixKeyBytes], D3DMATRIX& matrix) {
    const uint32_t levels = CodeMask(kAngleBits);
    for (int row = 0; row < 3; ++row) {
        const unsigned char* axis = in + 7 * row;
        // Reassembles the interleaved code bytes in the order PackMatrixKey wrote them.
        const double latitude = CodeAngle(uint32_t{axis[0]} | uint32_t{axis[2]} << 8, kKeyLatitudeRange, levels);
        const double longitude = CodeAngle(uint32_t{axis[1]} | uint32_t{axis[3]} << 8, kKeyLongitudeRange, levels);
        const double length = ReadTop24(axis + 4);
        matrix.m[row][0] = static_cast<float>(std::cos(longitude) * std::cos(latitude) * length);
        matrix.m[row][1] = static_cast<float>(std::cos(latitude) * std::sin(longitude) * length);
        matrix.m[row][2] = static_cast<float>(std::sin(latitude) * length);
        matrix.m[row][3] = 0.0f;
    }
    for (int i = 0; i < 3; ++i) matrix.m[3][i] = ReadTop24(in + 21 + 3 * i);
    matrix.m[3][3] = 1.0f;
}

}  // namespace vorlak
