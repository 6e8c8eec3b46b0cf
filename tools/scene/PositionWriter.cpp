/*
 * Turns built-in shapes into point sets and encodes them in the position-file layout. The shapes
 * are a sphere of rings between two poles, a centred grid, and a word drawn in a dot font with
 * extra points between neighbouring lit dots. Each set becomes a record of a little-endian 32-bit
 * count followed by little-endian float triples. EncodePositionFile joins the records with counts
 * taken from the set sizes, and WritePositionFile writes the result to disk.
 */
#include "PositionWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace Tools::Scene {

namespace {

// Seven rows of five dots per character, the leftmost dot the highest bit.
struct CGlyph {
    char character;
    std::array<uint8_t, 7> rows;
};

// Only upper-case letters and digits have entries; Glyph folds lower case onto them, and every
// other character has no glyph.
constexpr CGlyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

const CGlyph* Glyph(char character) {
    // The unsigned char cast keeps toupper defined for characters whose char value is negative.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    for (const CGlyph& glyph : kFont)
        if (glyph.character == upper) return &glyph;
    return nullptr;
}

void Append(std::string& bytes, const void* data, size_t size) {
    bytes.append(static_cast<const char*>(data), size);
}

}  // namespace

CPositionSet SpherePoints(float radius, int rings, int segments) {
    // Fewer than one ring or three segments are raised to those minimums, so a sphere always has
    // at least 3 + 2 points.
    rings = std::max(rings, 1);
    segments = std::max(segments, 3);
    const double pi = 3.14159265358979323846;
    CPositionSet points;
    points.push_back({0.0f, radius, 0.0f});
    for (int ring = 1; ring <= rings; ++ring) {
        // Ring angles lie strictly between the poles: rings = 3 gives pi/4, pi/2 and 3pi/4 from
        // +y, with the +y pole pushed before the rings and the -y pole after them.
        const double polar = pi * ring / (rings + 1);
        for (int segment = 0; segment < segments; ++segment) {
            const double around = 2.0 * pi * segment / segments;
            points.push_back({static_cast<float>(radius * std::sin(polar) * std::cos(around)),
                              static_cast<float>(radius * std::cos(polar)),
                              static_cast<float>(radius * std::sin(polar) * std::sin(around))});
        }
    }
    points.push_back({0.0f, -radius, 0.0f});
    return points;
}

// Columns run along x and rows run down y from the top, centred by subtracting half the extent:
// columns = 3 and spacing = 2 give x = -2, 0, 2. Zero or negative counts give an empty set.
CPositionSet GridPoints(int columns, int rows, float spacing) {
    CPositionSet points;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            points.push_back({(column - (columns - 1) / 2.0f) * spacing, ((rows - 1) / 2.0f - row) * spacing, 0.0f});
    return points;
}

CPositionSet WordPoints(const std::string& word, float height) {
    const float dot = height / 7.0f;
    // Five dots and a gap of one per character.
    const float width = (static_cast<float>(word.size()) * 6.0f - 1.0f) * dot;
    CPositionSet points;
    for (size_t index = 0; index < word.size(); ++index) {
        const CGlyph* glyph = Glyph(word[index]);
        if (glyph == nullptr) continue;
        const auto lit = [&](int row, int column) {
            // An out-of-range row or column reads as unlit, so the look-ahead at column 5 or row 7
            // below stays inside the glyph; column 0 is bit 4.
            return row < 7 && column < 5 && (glyph->rows[static_cast<size_t>(row)] >> (4 - column) & 1) != 0;
        };
        // Each character starts 6 dots after the previous one, shifted by half the width so the
        // word is centred on x = 0.
        const float left = static_cast<float>(index) * 6.0f * dot - width / 2.0f;
        const auto at = [&](float column, float row) {
            // Row 3 sits at y = 0, so the seven rows span +3 to -3 dots about the origin.
            return CVec3{left + column * dot, (3.0f - row) * dot, 0.0f};
        };
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                if (!lit(row, column)) continue;
                points.push_back(at(static_cast<float>(column), static_cast<float>(row)));
                // Only the right and lower neighbours are checked, so each pair of adjacent lit
                // dots gets its midpoint exactly once.
                if (lit(row, column + 1)) points.push_back(at(column + 0.5f, static_cast<float>(row)));
                if (lit(row + 1, column)) points.push_back(at(static_cast<float>(column), row + 0.5f));
            }
    }
    return points;
}

std::string EncodePositionRecord(int32_t count, const CPositionSet& points) {
    static_assert(sizeof(float) == 4, "points are 32-bit floats");
    std::string bytes;
    // Going through uint32_t makes the byte split well defined for negative counts: -1 becomes FF
    // FF FF FF.
    const uint32_t value = static_cast<uint32_t>(count);
    const unsigned char counted[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    Append(bytes, counted, 4);
    for (const CVec3& point : points)
        for (float component : point) {
            uint32_t bits = 0;
            // memcpy reads the float's bit pattern without aliasing it, and the shifts below give
            // little-endian bytes whatever the host's byte order.
            std::memcpy(&bits, &component, 4);
            const unsigned char little[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                             static_cast<unsigned char>(bits >> 16),
                                             static_cast<unsigned char>(bits >> 24)};
            Append(bytes, little, 4);
        }
    return bytes;
}

std::string EncodePositionFile(const std::vector<CPositionSet>& sets) {
    std::string bytes;
    // Each record's count is its set's own size, so files made here always match their contents.
    for (const CPositionSet& set : sets) bytes += EncodePositionRecord(static_cast<int32_t>(set.size()), set);
    return bytes;
}

void WritePositionFile(const std::vector<CPositionSet>& sets, const std::string& path) {
    const std::string bytes = EncodePositionFile(sets);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked once after writing, which catches both a file that could not be
    // opened and a failed write.
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace Tools::Scene
