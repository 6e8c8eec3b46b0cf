#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tools::Rar {

// Collects bits most significant first, as the RAR 2.0 decoder reads them.
class CRarBitWriter {
public:
    // Appends the low count bits of value (count at most 32).
    void Write(uint32_t value, unsigned count) {
        for (unsigned done = 0; done < count;) {
            const unsigned step = count - done < 24 ? count - done : 24;
            const uint32_t part = (value >> (count - done - step)) & ((1u << step) - 1);
            m_uAccumulator = (m_uAccumulator << step) | part;
            m_uPending += step;
            done += step;
            for (; m_uPending >= 8; m_uPending -= 8)
                m_vBytes.push_back(static_cast<uint8_t>(m_uAccumulator >> (m_uPending - 8)));
            m_uAccumulator &= (1u << m_uPending) - 1;
        }
    }

    // Fills the last byte with zero bits.
    void AlignToByte() {
        if (m_uPending) Write(0, 8 - m_uPending);
    }

    uint64_t GetBitCount() const { return m_vBytes.size() * 8 + m_uPending; }
    // The bytes written so far, the last one completed with zero bits.
    std::vector<uint8_t> TakeBytes() {
        AlignToByte();
        return std::move(m_vBytes);
    }

private:
    std::vector<uint8_t> m_vBytes;
    uint64_t m_uAccumulator = 0;
    unsigned m_uPending = 0;
};

}  // namespace Tools::Rar
