#pragma once

#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9math.h"

// Packing of the float streams, unit normals and transform keys of scene
// files. A float stream is quantised to the fewest bits that keep a given
// maximum error, a normal becomes two 8-bit angle codes, and a transform key
// becomes three axis directions of two 16-bit angle codes each, with the axis
// lengths and the translation cut to their top 24 bits. Float streams and
// normals go through the packer's bit stream; a transform key is 30 bytes of
// its own.
namespace vorlak {

// The packer's bit buffer: bit k of the stream is bit (k mod 8) of byte
// (k div 8); values go in and come out least significant bit first.
class BitStream {
public:
    // A fresh zero-filled buffer of 1024 bytes, a capacity of 1024 bits.
    BitStream();

    // Appends the n low bits of the value (n from 0 to 32), growing the
    // buffer when the capacity runs out.
    void WriteBits(uint32_t value, int n);
    // Reads n bits (0 to 32); bit i of the result is the i-th bit read.
    // Reading past the end of the buffer throws CKWException and leaves the
    // position where it was.
    int32_t ReadBits(int n);
    // Whether n more bits can be read.
    bool CanRead(uint64_t n) const { return m_uPosition + n <= uint64_t{m_CData.size()} * 8; }
    // Back to a fresh buffer, position 0.
    void Reset();
    // Takes a copy of the bytes as the buffer to read from, position 0.
    void SetData(const unsigned char* bytes, uint32_t count);

    const unsigned char* GetData() const { return m_CData.data(); }
    // The bytes that hold the bits written or read so far, the last one
    // padded with zero bits.
    uint32_t GetUsedBytes() const { return (m_uPosition + 7) / 8; }
    uint32_t GetPosition() const { return m_uPosition; }
    // In bits.
    uint32_t GetCapacity() const { return m_uCapacity; }

private:
    std::vector<unsigned char> m_CData;
    uint32_t m_uPosition = 0;
    uint32_t m_uCapacity = 0;
};

class MeshPacker {
public:
    // The widths are fixed by the scene-file format.
    static constexpr int kNormalBits = 8;
    static constexpr int kTranslationBits = 24;
    static constexpr int kAxisLengthBits = 24;
    static constexpr int kAngleBits = 16;
    static constexpr int kMatrixKeyBytes = (kTranslationBits + kAxisLengthBits + 2 * kAngleBits) * 3 / 8;
    // A float stream is never coded wider than this.
    static constexpr int kMaxCodeBits = 32;

    MeshPacker() = default;
    MeshPacker(const MeshPacker&) = delete;
    MeshPacker& operator=(const MeshPacker&) = delete;

    // Appends the stream: its minimum and maximum, the code width, and one
    // code per value. A maximum error of 0 (or one that no width meets)
    // codes with 32 bits. An empty stream has minimum and maximum 0.
    void PackFloatStream(const float* values, int count, float maxError);
    // Reads a stream of count values. A stream whose header or codes run
    // past the buffer, or whose code width is above 32, throws CKWException
    // before anything is written to out.
    void UnpackFloatStream(float* out, int count);
    // Appends two angle codes per normal (latitude, then longitude).
    void PackNormals(int count, const D3DXVECTOR3* normals);
    // Reads count normals into out, three floats each; a buffer too short
    // for them throws CKWException before anything is written.
    void UnpackNormals(int count, float* out);

    static void PackMatrixKey(const D3DMATRIX& matrix, unsigned char (&out)[kMatrixKeyBytes]);
    static void UnpackMatrixKey(const unsigned char (&in)[kMatrixKeyBytes], D3DMATRIX& matrix);

    BitStream& GetBitStream() { return m_CBitStream; }

private:
    // Throws CKWException unless n more bits can be read.
    void RequireBits(uint64_t n) const;

    BitStream m_CBitStream;
};

}  // namespace vorlak
