/*
 * Wraps compiler intrinsics for CPUID and the time-stamp counter; __get_cpuid gives zero for
 * unsupported leaves.
 */
#include "os/Cpu.h"

#include <cpuid.h>
#include <x86intrin.h>

namespace plat::os {

bool Cpuid(uint32_t leaf, uint32_t registers[4]) {
    return __get_cpuid(leaf, &registers[0], &registers[1], &registers[2], &registers[3]) != 0;
}

uint64_t Rdtsc() { return __rdtsc(); }

}  // namespace plat::os
