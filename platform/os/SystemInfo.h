#pragma once

#include <cstdint>
#include <string>

namespace plat::os {

// The machine's memory in bytes.
struct MemoryStatus {
    uint32_t memoryLoad;  // percent in use
    uint64_t totalPhysical;
    uint64_t availablePhysical;
    uint64_t totalSwap;
    uint64_t availableSwap;
};

// False (with the last error set) when the system cannot tell.
bool GetMemoryStatus(MemoryStatus& status);

// The page faults the process has taken so far, minor (a page mapped in
// without reading it from a disk) and major together.
uint64_t PageFaultCount();

// The running kernel: system name, release and version ("Linux 6.1.0 #1 SMP ...").
std::string KernelVersionText();

// Asks the scheduler to favour the calling thread (priority 1: above normal);
// refusal is ignored.
void SetCurrentThreadPriority(int priority);

// value * numerator / denominator with a 64-bit product, rounded half away
// from zero; -1 when the denominator is 0 or the result does not fit.
int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator);

}  // namespace plat::os
