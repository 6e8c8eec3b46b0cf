/*
 * Lets tests compare a writer's output byte for byte, or feed a reader exact bytes: written bytes
 * are kept in a string, and records are built field by field, lowest byte first.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IO/CKWMStream.h"
#include "IO/IKWStream.h"

// Records in memory: an output stream that keeps what is written, an input
// stream over given bytes, and a builder that lays out record fields
// little-endian by hand.

class KeptOStream : public Kabelwurm::IO::CKWOStream<char> {
public:
    int Write(const char* data, int count) override {
        bytes.append(data, static_cast<size_t>(count));
        m_iBytesWritten += count;
        return count;
    }
    void Close() override {}

    std::string bytes;
};

inline std::unique_ptr<Kabelwurm::IO::CKWIMStream<char>> InputOf(const std::string& bytes) {
    // One byte more than the data, so an empty string still gets a block; the stream is given the
    // data's length without that byte.
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<Kabelwurm::IO::CKWIMStream<char>>(block, static_cast<int>(bytes.size()));
}

class RecordBuilder {
public:
    RecordBuilder& I32(int32_t value) {
        const uint32_t bits = static_cast<uint32_t>(value);
        // Lowest byte first: 0x01020304 gives the bytes 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) m_bytes += static_cast<char>(bits >> shift & 0xFF);
        return *this;
    }
    RecordBuilder& F32(float value) {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return I32(bits);
    }
    RecordBuilder& U8(uint8_t value) {
        m_bytes += static_cast<char>(value);
        return *this;
    }
    RecordBuilder& Text(const std::string& text) {
        // A text is its length as a 32-bit field, then its bytes with no terminator: "ab" gives 02
        // 00 00 00 'a' 'b'.
        I32(static_cast<int32_t>(text.size()));
        m_bytes += text;
        return *this;
    }
    RecordBuilder& Bytes(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& Get() const { return m_bytes; }

private:
    std::string m_bytes;
};
