#include "IO/KWRarFormat.h"

#include <array>

namespace Kabelwurm::IO {
namespace {

// Eight tables so that the CRC advances eight bytes per step: members are
// checked after every extraction, and their CRC must not cost more than the
// unpacking.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int t = 1; t < 8; ++t) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

uint32_t KWRarCrc32(const void* data, size_t size, uint32_t previous) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t c = ~previous;
    for (; size >= 8; size -= 8, p += 8) {
        const uint32_t low = c ^ KWRarRead32(p);
        const uint32_t high = KWRarRead32(p + 4);
        c = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^ kCrcTables[5][(low >> 16) & 0xFF] ^
            kCrcTables[4][low >> 24] ^ kCrcTables[3][high & 0xFF] ^ kCrcTables[2][(high >> 8) & 0xFF] ^
            kCrcTables[1][(high >> 16) & 0xFF] ^ kCrcTables[0][high >> 24];
    }
    for (; size > 0; --size, ++p) c = (c >> 8) ^ kCrcTables[0][(c ^ *p) & 0xFF];
    return ~c;
}

}  // namespace Kabelwurm::IO
