#pragma once

#include <cstdint>

namespace plat::os {

// Executes CPUID for the leaf; false when the processor has no such leaf
// group (the registers are then left alone).
bool Cpuid(uint32_t leaf, uint32_t registers[4]);
// The processor's time-stamp counter.
uint64_t Rdtsc();

}  // namespace plat::os
