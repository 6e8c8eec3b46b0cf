#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "IO/IKWStream.h"

// An input stream over a byte string that hands out at most `chunk` bytes per
// read, the way a socket delivers a message in pieces. Once the bytes are used
// up every read returns `endResult` (0 for an orderly end, -1 for an error).
class CTestInputStream : public Kabelwurm::IO::CKWIStream<char> {
public:
    explicit CTestInputStream(std::string bytes, unsigned int chunk = 1u << 30, int endResult = 0)
        : m_bytes(std::move(bytes)), m_uChunk(chunk), m_iEndResult(endResult) {}

    void Open(const Kabelwurm::Data::CKWString&) override {}
    void Close() override {}

    int Read(char* buffer, unsigned int count) override {
        const size_t size = std::min<size_t>({count, m_uChunk, m_bytes.size() - m_position});
        if (size == 0) return m_iEndResult;
        std::memcpy(buffer, m_bytes.data() + m_position, size);
        m_position += size;
        m_iBytesRead += static_cast<int>(size);
        return static_cast<int>(size);
    }

    // The bytes no read has taken yet.
    std::string Rest() const { return m_bytes.substr(m_position); }

private:
    std::string m_bytes;
    size_t m_position = 0;
    unsigned int m_uChunk;
    int m_iEndResult;
};

// An output stream that keeps every write call apart.
class CTestOutputStream : public Kabelwurm::IO::CKWOStream<char> {
public:
    int Write(const char* data, int count) override {
        m_writes.emplace_back(data, static_cast<size_t>(count));
        m_iBytesWritten += count;
        return count;
    }
    void Close() override {}

    const std::vector<std::string>& Writes() const { return m_writes; }
    std::string Bytes() const {
        std::string bytes;
        for (const std::string& write : m_writes) bytes += write;
        return bytes;
    }

private:
    std::vector<std::string> m_writes;
};
