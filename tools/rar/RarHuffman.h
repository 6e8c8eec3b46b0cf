#pragma once

#include <cstdint>
#include <vector>

namespace Tools::Rar {

// Code lengths of a Huffman code for the given symbol frequencies, none
// longer than maxLength. Unused symbols get length 0; a single used symbol
// gets length 1.
std::vector<uint8_t> RarCodeLengths(const std::vector<uint32_t>& frequencies, unsigned maxLength);

// The canonical codes of the RAR 2.0 decoder for the given lengths: shorter
// codes first, symbols of one length in ascending order.
std::vector<uint32_t> RarCanonicalCodes(const std::vector<uint8_t>& lengths);

// The bits the given frequencies take with the given lengths.
uint64_t RarCodedSize(const std::vector<uint32_t>& frequencies, const std::vector<uint8_t>& lengths);

}  // namespace Tools::Rar
