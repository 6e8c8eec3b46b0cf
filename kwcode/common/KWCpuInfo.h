#pragma once

#include <cstdint>

namespace Kabelwurm::Common {

// What the start-up report says of the processor.
struct KWCpuInfo {
    // Cycles per second, measured over 1/32 s; 0 when not measured, -1 when
    // the performance counter has no frequency.
    int64_t clock;
    char vendor[16];
    bool has3DNow;
    bool hasCMOV;
    bool hasMMX;
    bool hasTSC;
    bool hasSSE;
    bool hasSSE2;
    bool hasHTT;
    uint8_t logicalProcessors;
};

// The ways the description asks the machine; tests give their own.
struct KWCpuQueries {
    bool (*cpuid)(uint32_t leaf, uint32_t registers[4]);
    uint64_t (*timeStamp)();
    int64_t (*counter)();
    int64_t (*frequency)();
};

// Describes the processor (vendor, feature flags, measured clock).
KWCpuInfo KWDescribeCpu(const KWCpuQueries& queries);

// The processor's description, made on the first call; the same record on
// every call.
const KWCpuInfo* GetCpuInfo();

// The measured clock of GetCpuInfo, for turning time-stamp counts into time.
int64_t KWCyclesPerSecond();

}  // namespace Kabelwurm::Common
