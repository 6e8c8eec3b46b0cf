/*
 * Generates seeded sample byte streams with std::mt19937, so one seed and size always give the
 * same bytes. Each generator appends whole words, records, runs or frames until it reaches or
 * passes size, then truncates to exactly size. The reserves leave room for that one overshooting
 * piece.
 */
#include "rar/RarSampleData.h"

#include <cmath>
#include <random>
#include <string_view>

namespace Tools::Rar {

std::vector<uint8_t> RarSampleText(size_t size, uint32_t seed) {
    static constexpr std::string_view kWords[] = {
        "the",    "demo",   "player", "window", "texture", "scene",   "effect",  "music",  "script",
        "camera", "light",  "ribbon", "archive", "member", "stream",  "frame",   "shader", "vertex",
        "matrix", "render", "target", "sound",  "buffer", "command", "editor",  "timeline", "key"};
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        // Each word is followed by a space, or with a 1 in 16 chance each, a newline or a comma.
        // Another 1 in 16 pick adds a digit after the space.
        const std::string_view word = kWords[random() % std::size(kWords)];
        bytes.insert(bytes.end(), word.begin(), word.end());
        const uint32_t pick = random() % 16;
        bytes.push_back(pick == 0 ? '\n' : pick == 1 ? ',' : ' ');
        if (pick == 2) bytes.push_back(static_cast<uint8_t>('0' + random() % 10));
    }
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> RarSampleRecords(size_t size, uint32_t seed) {
    constexpr size_t kRecord = 16, kKept = 12;
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + kRecord);
    // The first record is all random. Each later record copies the first 12 bytes of the record 16
    // bytes back and adds 4 random bytes, so every record repeats a 12-byte copy at distance 16.
    for (size_t i = 0; i < kRecord; ++i) bytes.push_back(static_cast<uint8_t>(random()));
    while (bytes.size() < size) {
        const size_t start = bytes.size() - kRecord;
        for (size_t i = 0; i < kKept; ++i) bytes.push_back(bytes[start + i]);
        for (size_t i = kKept; i < kRecord; ++i) bytes.push_back(static_cast<uint8_t>(random()));
    }
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> RarSampleRuns(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 300);
    while (bytes.size() < size) bytes.insert(bytes.end(), 1 + random() % 300, static_cast<uint8_t>(random()));
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> RarSampleNoise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> RarSampleAudio(size_t size, int channels, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size + 2 * channels);
    for (double t = 0; bytes.size() < size; t += 1) {
        for (int c = 0; c < channels; ++c) {
            // Each channel mixes two sines whose frequencies rise with the channel index, with
            // amplitudes 9000 and 3000, plus noise from -128 to 127. The sum stays within a signed
            // 16-bit sample.
            const double tone = 9000 * std::sin(t * (0.013 + 0.004 * c)) + 3000 * std::sin(t * 0.0021 * (c + 1));
            const int sample = static_cast<int>(tone) + static_cast<int>(random() % 256) - 128;
            // Low byte first, then high byte; masking keeps the two's-complement bits of negative
            // samples.
            bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    // When size is not a multiple of 2 * channels, truncation cuts the last frame part way
    // through.
    bytes.resize(size);
    return bytes;
}

}  // namespace Tools::Rar
