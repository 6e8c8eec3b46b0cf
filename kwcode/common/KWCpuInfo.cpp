/*
 * Reads the processor's CPUID leaves through a set of query callbacks and turns them into a
 * KWCpuInfo holding the vendor text, feature flags, logical processor count and a measured clock.
 * KWDescribeCpu is the only code that fills a record. It calls MeasureClock only when the
 * time-stamp flag is set, and MeasureClock times the cycle counter against the performance
 * counter. GetCpuInfo builds one record from the platform functions on its first call.
 * KWCyclesPerSecond reads the clock from that record.
 */
#include "common/KWCpuInfo.h"

#include <cstring>

#include "os/Clock.h"
#include "os/Cpu.h"

namespace Kabelwurm::Common {
namespace {

enum { EAX, EBX, ECX, EDX };

// Returns bit number `bit` of `value`, counting from 0 at the least significant end.
bool Bit(uint32_t value, int bit) { return (value >> bit) & 1; }

// Counts cycles while the performance counter advances by 1/32 s.
int64_t MeasureClock(const KWCpuQueries& queries) {
    const int64_t start = queries.counter();
    const int64_t frequency = queries.frequency();
    // A frequency of 0 or below leaves no interval to time, so the caller's clock becomes -1.
    if (frequency <= 0) return -1;
    // Shifting by 5 divides by 32. For example, a frequency of 10,000,000 gives a target of
    // 312,500 counter ticks.
    const int64_t target = frequency >> 5;
    const uint64_t startCycles = queries.timeStamp();
    for (long reads = 1;; ++reads) {
        const int64_t now = queries.counter();
        if (now - start >= target) break;
        // Stops the loop when the counter keeps reading 0, which would otherwise never reach the
        // target.
        if (now == 0 && reads > 500000) break;
    }
    // Scales the cycles counted over 1/32 s up to one second. For example, 93,750,000 cycles gives
    // 3,000,000,000.
    return static_cast<int64_t>(queries.timeStamp() - startCycles) * 32;
}

}  // namespace

KWCpuInfo KWDescribeCpu(const KWCpuQueries& queries) {
    // Value-initialisation zeroes every field, so clock stays 0 without a TSC and the 12 vendor
    // bytes copied below stay NUL-terminated.
    KWCpuInfo info{};
    uint32_t reg[4];

    // Leaf 0x80000001 is only asked for when the highest extended leaf reported in EAX lies above
    // 0x80000000.
    if (queries.cpuid(0x80000000, reg) && reg[EAX] > 0x80000000 && queries.cpuid(0x80000001, reg))
        info.has3DNow = Bit(reg[EDX], 31);

    uint32_t leaf1[4] = {};
    const bool hasLeaf1 = queries.cpuid(1, leaf1);
    uint32_t leaf0[4] = {};
    const bool hasLeaf0 = queries.cpuid(0, leaf0);
    if (hasLeaf1) {
        info.hasCMOV = Bit(leaf1[EDX], 15);
        info.hasMMX = Bit(leaf1[EDX], 23);
        info.hasTSC = Bit(leaf1[EDX], 4);
        info.hasSSE = Bit(leaf1[EDX], 25);
        info.hasSSE2 = Bit(leaf1[EDX], 26);
        // The vendor text is spread over EBX, EDX and ECX in that order and spells "GenuineIntel".
        const bool intel = hasLeaf0 && std::memcmp(&leaf0[EBX], "Genu", 4) == 0 &&
                           std::memcmp(&leaf0[EDX], "ineI", 4) == 0 && std::memcmp(&leaf0[ECX], "ntel", 4) == 0;
        const uint32_t family = (leaf1[EAX] >> 8) & 0xF;
        const uint32_t extendedFamily = (leaf1[EAX] >> 20) & 0xFF;
        // The HTT bit counts only on Intel parts of base family 0xF or with a nonzero extended
        // family.
        info.hasHTT = intel && (family == 0xF || extendedFamily != 0) && Bit(leaf1[EDX], 28);
    }

    if (hasLeaf0) {
        std::memcpy(info.vendor, &leaf0[EBX], 4);
        std::memcpy(info.vendor + 4, &leaf0[EDX], 4);
        std::memcpy(info.vendor + 8, &leaf0[ECX], 4);
    } else {
        std::strcpy(info.vendor, "Generic_x86");
    }

    if (info.hasTSC) info.clock = MeasureClock(queries);
    // With HTT set, EBX bits 16 to 23 of leaf 1 give the count. Otherwise the count is 1, which
    // also covers a missing leaf 1.
    info.logicalProcessors = info.hasHTT ? static_cast<uint8_t>((leaf1[EBX] >> 16) & 0xFF) : 1;
    return info;
}

const KWCpuInfo* GetCpuInfo() {
    // A function-local static is built once, on the first call, and the language makes that
    // initialisation thread-safe.
    static const KWCpuInfo s_info = KWDescribeCpu(
        {&plat::os::Cpuid, &plat::os::Rdtsc, &plat::os::PerformanceCounter, &plat::os::PerformanceFrequency});
    return &s_info;
}

int64_t KWCyclesPerSecond() { return GetCpuInfo()->clock; }

}  // namespace Kabelwurm::Common
