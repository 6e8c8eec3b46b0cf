#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic sample contents for archive fixtures and benchmarks, each
// shaped to exercise one part of the packer.
namespace Tools::Rar {

// Words and lines: long and short matches at near and far distances.
std::vector<uint8_t> RarSampleText(size_t size, uint32_t seed);
// Records whose first 12 bytes repeat those of the record before: the same
// copy again and again (repeat-last and recent-distance codes).
std::vector<uint8_t> RarSampleRecords(size_t size, uint32_t seed);
// Runs of one byte of random lengths: copies from distance 1.
std::vector<uint8_t> RarSampleRuns(size_t size, uint32_t seed);
// Random bytes: nothing to find.
std::vector<uint8_t> RarSampleNoise(size_t size, uint32_t seed);
// 16-bit little-endian samples of channels interleaved tones with a little
// noise: what the multimedia mode is for.
std::vector<uint8_t> RarSampleAudio(size_t size, int channels, uint32_t seed);

}  // namespace Tools::Rar
