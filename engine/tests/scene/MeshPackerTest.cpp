#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"
#include "core/EngineMath.h"
#include "scene/MeshPacker.h"

// The packer: float streams quantised to a maximum error, normals as two
// angle codes, transform keys as 30 bytes, the bit stream under them, and
// packed data that is truncated or hostile.

namespace {

using vorlak::BitStream;
using vorlak::MeshPacker;

constexpr const char* kPastTheEnd = "[vorlak][packer]: Packed stream ends before its data.";

// What a scene file keeps of a packed stream: the bytes up to the last bit
// written.
std::vector<unsigned char> Packed(MeshPacker& packer) {
    BitStream& bits = packer.GetBitStream();
    return {bits.GetData(), bits.GetData() + bits.GetUsedBytes()};
}

// A packer reading the bytes, as the scene reader sets it up.
void Load(MeshPacker& packer, const std::vector<unsigned char>& bytes) {
    packer.GetBitStream().SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The code width stored after the minimum and maximum.
int CodeWidth(const std::vector<unsigned char>& bytes) { return bytes.at(8); }

TEST(BitStreamTest, BitsComeBackInTheOrderAndWidthTheyWereWritten) {
    BitStream bits;
    EXPECT_EQ(bits.GetCapacity(), 1024u);
    const struct {
        uint32_t value;
        int n;
    } writes[] = {{1, 1}, {0x5, 3}, {0xABCDEF12, 32}, {0x3FF, 10}, {0, 0}, {0xFFFFFFFF, 32}, {0x2A, 7}};
    for (const auto& write : writes) bits.WriteBits(write.value, write.n);
    EXPECT_EQ(bits.GetPosition(), 85u);
    // Least significant bit first: the first byte holds 1, then 101, then the
    // low four bits of 0x12.
    EXPECT_EQ(bits.GetData()[0], 0x1 | 0x5 << 1 | 0x2 << 4);

    std::vector<unsigned char> bytes(bits.GetData(), bits.GetData() + bits.GetUsedBytes());
    EXPECT_EQ(bytes.size(), 11u);
    BitStream read;
    read.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (const auto& write : writes)
        EXPECT_EQ(static_cast<uint32_t>(read.ReadBits(write.n)), write.n == 0 ? 0u : write.value) << write.n;
    // The padding of the last byte is zero.
    EXPECT_EQ(read.ReadBits(3), 0);
    EXPECT_EQ(ThrownMessage([&] { read.ReadBits(1); }), kPastTheEnd);
    EXPECT_EQ(read.GetPosition(), 88u);
}

TEST(BitStreamTest, GrowsPastItsCapacityKeepingTheBitsWritten) {
    BitStream bits;
    for (uint32_t i = 0; i < 128; ++i) bits.WriteBits(i * 37 + 5, 8);
    EXPECT_EQ(bits.GetPosition(), 1024u);
    EXPECT_EQ(bits.GetCapacity(), 1024u);
    bits.WriteBits(0x1F, 5);
    EXPECT_EQ(bits.GetCapacity(), 2048u);
    for (uint32_t i = 0; i < 300; ++i) bits.WriteBits(i, 9);

    std::vector<unsigned char> bytes(bits.GetData(), bits.GetData() + bits.GetUsedBytes());
    BitStream read;
    read.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(read.ReadBits(8), static_cast<int32_t>((i * 37 + 5) & 0xFF)) << i;
    EXPECT_EQ(read.ReadBits(5), 0x1F);
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(read.ReadBits(9), static_cast<int32_t>(i)) << i;

    // Writing on after data that was set as the buffer grows it without
    // losing that data.
    read.WriteBits(0x7, 3);
    read.WriteBits(0xFFFF, 16);
    EXPECT_EQ(read.GetPosition(), 3748u);
    std::vector<unsigned char> grown(read.GetData(), read.GetData() + read.GetUsedBytes());
    BitStream again;
    again.SetData(grown.data(), static_cast<uint32_t>(grown.size()));
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(again.ReadBits(8), static_cast<int32_t>((i * 37 + 5) & 0xFF)) << i;
    for (int skipped = 1024; skipped < 3729; skipped += 1) again.ReadBits(1);
    EXPECT_EQ(again.ReadBits(3), 0x7);
    EXPECT_EQ(again.ReadBits(16), 0xFFFF);
    bits.Reset();
    EXPECT_EQ(bits.GetPosition(), 0u);
    EXPECT_EQ(bits.GetCapacity(), 1024u);
    EXPECT_EQ(bits.GetData()[0], 0);
}

TEST(MeshPackerTest, FloatStreamsComeBackWithinTheirMaximumError) {
    std::vector<float> ramp;
    for (int i = 0; i <= 100; ++i) ramp.push_back(static_cast<float>(i) / 100.0f);
    std::vector<float> mixed;
    for (int i = 0; i < 500; ++i) mixed.push_back(std::sin(static_cast<float>(i) * 0.37f) * 250.0f - 40.0f);
    const struct {
        const char* name;
        std::vector<float> values;
        float maxError;
        int width;  // the fewest bits that keep the error; 0: not checked
    } cases[] = {
        // All equal: every code 0 and an exact read-back.
        {"constant", {3.25f, 3.25f, 3.25f}, 0.001f, 4},
        {"two ends", {-1.0f, 1.0f}, 0.1f, 4},
        // Steps of 1/31 leave up to 1/62 > 0.01, steps of 1/63 up to 1/126.
        {"ramp", ramp, 0.01f, 6},
        {"ramp, finer", ramp, 0.0005f, 10},
        {"mixed", mixed, 0.0005f, 0},
        {"mixed, coarse", mixed, 5.0f, 0},
        {"exact", mixed, 0.0f, 32},
        {"one value", {-7.5f}, 0.5f, 4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MeshPacker packer;
        const int count = static_cast<int>(test.values.size());
        packer.PackFloatStream(test.values.data(), count, test.maxError);
        const std::vector<unsigned char> bytes = Packed(packer);
        EXPECT_EQ(bytes.size(), (72u + static_cast<size_t>(count * CodeWidth(bytes)) + 7) / 8);
        if (test.width != 0) {
            EXPECT_EQ(CodeWidth(bytes), test.width);
        }

        MeshPacker reader;
        Load(reader, bytes);
        std::vector<float> out(test.values.size(), -999.0f);
        reader.UnpackFloatStream(out.data(), count);
        for (size_t i = 0; i < out.size(); ++i) {
            const float v = test.values[i];
            if (test.maxError > 0) {
                ASSERT_LT(std::fabs(out[i] - v), test.maxError) << i;
            } else {
                ASSERT_NEAR(out[i], v, std::fabs(v) * 1e-6f + 1e-4f) << i;
            }
        }
        if (test.width == 4 && count != 2) {
            for (float value : out) EXPECT_EQ(value, test.values[0]);
        }
    }
}

// Stored minimum and maximum, a width, and then codes of that width.
std::vector<unsigned char> StreamHeader(float minimum, float maximum, int width) {
    BitStream bits;
    uint32_t pattern;
    std::memcpy(&pattern, &minimum, 4);
    bits.WriteBits(pattern, 32);
    std::memcpy(&pattern, &maximum, 4);
    bits.WriteBits(pattern, 32);
    bits.WriteBits(static_cast<uint32_t>(width), 8);
    return {bits.GetData(), bits.GetData() + bits.GetUsedBytes()};
}

TEST(MeshPackerTest, StreamsOfValuesThatAreNotNumbersStillPackAndUnpack) {
    // No width keeps such values within any bound: the search stops at 32
    // bits, and the codes stay inside their width.
    const float values[][4] = {{1.0f, NAN, 2.0f, 3.0f}, {-INFINITY, 0.0f, 1.0f, INFINITY}, {-3e38f, 3e38f, 0, 1}};
    for (const auto& stream : values) {
        MeshPacker packer;
        packer.PackFloatStream(stream, 4, 0.01f);
        const std::vector<unsigned char> bytes = Packed(packer);
        EXPECT_EQ(CodeWidth(bytes), 32);
        MeshPacker reader;
        Load(reader, bytes);
        float out[4];
        reader.UnpackFloatStream(out, 4);
        EXPECT_EQ(reader.GetBitStream().GetPosition(), 72u + 4 * 32);
    }
    // An empty stream is a header with minimum and maximum 0.
    MeshPacker packer;
    packer.PackFloatStream(nullptr, 0, 0.01f);
    EXPECT_EQ(Packed(packer), StreamHeader(0.0f, 0.0f, 4));
}

TEST(MeshPackerTest, PackingAFloatStreamIsLogged) {
    DiagnosticsCapture log;
    MeshPacker packer;
    const float values[] = {2.0f, 2.0f};
    packer.PackFloatStream(values, 2, 0.5f);
    EXPECT_EQ(log.Debug(), "[vorlak][packer]: Stream has 2 elements quantized to 4 bits.\r\n");
    MeshPacker reader;
    Load(reader, Packed(packer));
    float out[2];
    reader.UnpackFloatStream(out, 2);
    EXPECT_NE(log.Debug().find("[vorlak][packer]: Stream to decode has a Symbolsize of 4 Bits.\r\n"),
              std::string::npos);
}

TEST(MeshPackerTest, TruncatedOrHostileFloatStreamsAreRefusedBeforeAnythingIsWritten) {
    MeshPacker packer;
    const float values[] = {0.0f, 0.5f, 1.0f, 0.25f};
    packer.PackFloatStream(values, 4, 0.01f);
    std::vector<unsigned char> whole = Packed(packer);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        int count;
        std::string message;
    } cases[] = {
        {"no bytes", {}, 4, kPastTheEnd},
        {"header cut", {whole.begin(), whole.begin() + 5}, 4, kPastTheEnd},
        {"codes cut", {whole.begin(), whole.end() - 1}, 4, kPastTheEnd},
        {"more values than codes", whole, 40, kPastTheEnd},
        {"huge count", whole, 0x7FFFFFFF, kPastTheEnd},
        {"width above 32", StreamHeader(0.0f, 1.0f, 200), 1,
         "[vorlak][packer]: Packed stream has codes wider than 32 bits."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MeshPacker reader;
        Load(reader, test.bytes);
        float out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(ThrownMessage([&] { reader.UnpackFloatStream(out, test.count); }), test.message);
        for (float value : out) EXPECT_EQ(value, -1.0f);
    }

    // Codes of no bits all stand for the minimum.
    MeshPacker reader;
    Load(reader, StreamHeader(2.5f, 9.0f, 0));
    float out[3] = {-1, -1, -1};
    reader.UnpackFloatStream(out, 3);
    for (float value : out) EXPECT_EQ(value, 2.5f);
}

TEST(MeshPackerTest, NormalsPackToTwoAngleCodes) {
    const struct {
        D3DXVECTOR3 normal;
        int latitude, longitude;
    } cases[] = {
        {{0, 0, 1}, 255, 128}, {{1, 0, 0}, 128, 128}, {{0, 1, 0}, 128, 191},
        {{0, 0, -1}, 0, 128},  {{-1, 0, 0}, 128, 255}, {{0, -1, 0}, 128, 64},
    };
    std::vector<D3DXVECTOR3> normals;
    for (const auto& test : cases) normals.push_back(test.normal);
    // A direction a little longer than 1 still codes as the pole.
    normals.push_back(D3DXVECTOR3(0.0f, 0.0f, 1.0001f));
    MeshPacker packer;
    packer.PackNormals(static_cast<int>(normals.size()), normals.data());
    std::vector<unsigned char> bytes = Packed(packer);
    ASSERT_EQ(bytes.size(), 2 * normals.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(bytes[2 * i], cases[i].latitude) << i;
        EXPECT_EQ(bytes[2 * i + 1], cases[i].longitude) << i;
    }
    EXPECT_EQ(bytes[2 * std::size(cases)], 255);

    // Read back, each normal points within the codes' resolution of the
    // original.
    MeshPacker reader;
    Load(reader, bytes);
    std::vector<float> out(3 * normals.size());
    reader.UnpackNormals(static_cast<int>(std::size(cases)), out.data());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const D3DXVECTOR3& n = cases[i].normal;
        const float dot = out[3 * i] * n.x + out[3 * i + 1] * n.y + out[3 * i + 2] * n.z;
        EXPECT_GT(dot, 0.9995f) << i;
    }
    // Asking for more normals than the bytes hold is refused.
    MeshPacker shortReader;
    Load(shortReader, {bytes.begin(), bytes.begin() + 5});
    EXPECT_EQ(ThrownMessage([&] { shortReader.UnpackNormals(3, out.data()); }), kPastTheEnd);
}

std::string Hex(const unsigned char* bytes, size_t count) {
    std::string text;
    char piece[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(piece, sizeof piece, "%02X ", bytes[i]);
        text += piece;
    }
    return text;
}

TEST(MeshPackerTest, TheIdentityKeyHasItsKnownBytes) {
    unsigned char key[MeshPacker::kMatrixKeyBytes];
    static_assert(MeshPacker::kMatrixKeyBytes == 30);
    MeshPacker::PackMatrixKey(vorlak::Matrix(), key);
    EXPECT_EQ(Hex(key, 30),
              "00 00 80 80 00 80 3F "
              "00 FF 80 BF 00 80 3F "
              "FF 00 FF 80 00 80 3F "
              "00 00 00 00 00 00 00 00 00 ");
}

TEST(MeshPackerTest, TransformKeysComeBackWithTheirAxesLengthsAndTranslation) {
    vorlak::Matrix rotation;
    vorlak::MatrixRotationEuler(&rotation, 0.7f, -1.2f, 2.5f);
    const struct {
        const char* name;
        float scale[3];
        float translation[3];
    } cases[] = {
        {"unit", {1, 1, 1}, {1.0f, -2.0f, 0.0f}},
        {"scaled", {2.5f, 0.125f, 40.0f}, {-1234.5f, 0.001f, 77.0f}},
        {"flat", {3.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        vorlak::Matrix matrix = rotation;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) matrix.m[row][column] *= test.scale[row];
        for (int i = 0; i < 3; ++i) matrix.m[3][i] = test.translation[i];
        unsigned char key[MeshPacker::kMatrixKeyBytes];
        MeshPacker::PackMatrixKey(matrix, key);
        D3DMATRIX out;
        std::memset(&out, 0x7F, sizeof out);
        MeshPacker::UnpackMatrixKey(key, out);
        for (int row = 0; row < 3; ++row) {
            // 16-bit angles hold a direction to about 1e-4 of its length.
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(out.m[row][column], matrix.m[row][column], test.scale[row] * 2e-4f) << row << column;
            EXPECT_EQ(out.m[row][3], 0.0f);
        }
        for (int i = 0; i < 3; ++i) {
            // The top 24 bits of a float keep 15 bits of its mantissa.
            EXPECT_NEAR(out.m[3][i], test.translation[i], std::fabs(test.translation[i]) / 32768.0f) << i;
        }
        EXPECT_EQ(out.m[3][3], 1.0f);
    }

    // A translation keeps its top 24 bits: 1.0 exactly, low bits cleared.
    vorlak::Matrix matrix;
    uint32_t pattern = 0x3F8000FF;
    std::memcpy(&matrix.m[3][0], &pattern, 4);
    matrix.m[3][1] = 1.0f;
    unsigned char key[MeshPacker::kMatrixKeyBytes];
    MeshPacker::PackMatrixKey(matrix, key);
    EXPECT_EQ(Hex(key + 21, 9), "00 80 3F 00 80 3F 00 00 00 ");
    D3DMATRIX out;
    MeshPacker::UnpackMatrixKey(key, out);
    EXPECT_EQ(out.m[3][0], 1.0f);
    EXPECT_EQ(out.m[3][1], 1.0f);
}

}  // namespace
