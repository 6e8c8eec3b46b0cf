/*
 * Tests KWDescribeCpu against a scripted processor, then checks the description of the real
 * machine. FakeCpu keeps its cpuid registers, counter and cycle count in static fields, so every
 * scripted test calls Reset before it sets the leaves it needs. Describe hands the four static
 * functions to KWDescribeCpu as its probes for cpuid, time stamp, counter and frequency. Each
 * counter read advances both the counter and the cycle count, so the measured clock follows from
 * how often the code reads the counter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/KWCpuInfo.h"

using namespace Kabelwurm::Common;

namespace {

// A scripted processor: registers per leaf and counters that move per read.
struct FakeCpu {
    // Registers of each leaf in the order EAX, EBX, ECX, EDX, as cpuid returns them.
    static inline uint32_t leaf0[4], leaf1[4], extended0[4], extended1[4];
    static inline bool hasCpuid = true;
    static inline int64_t counter = 0;
    static inline uint64_t cycles = 0;
    static inline int counterReads = 0;

    static void Reset() {
        std::memset(leaf0, 0, sizeof leaf0);
        std::memset(leaf1, 0, sizeof leaf1);
        std::memset(extended0, 0, sizeof extended0);
        std::memset(extended1, 0, sizeof extended1);
        hasCpuid = true;
        counter = 0;
        cycles = 0;
        counterReads = 0;
    }
    static void SetVendor(const char* vendor) {
        // The vendor string lives in EBX, EDX, ECX in that order, so its three four-byte pieces go
        // to indices 1, 3 and 2.
        std::memcpy(&leaf0[1], vendor, 4);
        std::memcpy(&leaf0[3], vendor + 4, 4);
        std::memcpy(&leaf0[2], vendor + 8, 4);
    }
    static bool Cpuid(uint32_t leaf, uint32_t registers[4]) {
        if (!hasCpuid) return false;
        // Leaves other than 0, 1 and 0x80000000 all answer from extended1, which stands for leaf
        // 0x80000001.
        const uint32_t* source = leaf == 0 ? leaf0 : leaf == 1 ? leaf1 : leaf == 0x80000000 ? extended0 : extended1;
        std::memcpy(registers, source, 16);
        return true;
    }
    // Every counter read is 1 ms of a 1 MHz counter and 3000 cycles.
    static int64_t Counter() {
        ++counterReads;
        cycles += 3000;
        // Returns 1000, 2000, 3000 and so on, one millisecond per read at the frequency below.
        return counter += 1000;
    }
    static uint64_t TimeStamp() { return cycles; }
    static int64_t Frequency() { return 1000000; }
    static KWCpuInfo Describe() { return KWDescribeCpu({&Cpuid, &TimeStamp, &Counter, &Frequency}); }
};

// EDX bits of leaf 1 for the time-stamp counter, CMOV, MMX, SSE, SSE2 and hyper-threading.
constexpr uint32_t kEdxTsc = 1u << 4, kEdxCmov = 1u << 15, kEdxMmx = 1u << 23, kEdxSse = 1u << 25,
                   kEdxSse2 = 1u << 26, kEdxHtt = 1u << 28;

TEST(CpuInfo, IntelWithHyperThreadingAndMeasuredClock) {
    FakeCpu::Reset();
    FakeCpu::SetVendor("GenuineIntel");
    FakeCpu::leaf1[0] = 0xF00;            // family 15
    FakeCpu::leaf1[1] = 2u << 16;          // two logical processors
    FakeCpu::leaf1[3] = kEdxTsc | kEdxCmov | kEdxMmx | kEdxSse | kEdxSse2 | kEdxHtt;
    // EAX of leaf 0x80000000 gives the highest extended leaf, so a value of at least 0x80000001
    // makes extended1 visible.
    FakeCpu::extended0[0] = 0x80000008;
    // EDX bit 31 of leaf 0x80000001 is the 3DNow flag checked below.
    FakeCpu::extended1[3] = 1u << 31;
    const KWCpuInfo info = FakeCpu::Describe();
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_TRUE(info.hasTSC && info.hasCMOV && info.hasMMX && info.hasSSE && info.hasSSE2 && info.hasHTT);
    EXPECT_TRUE(info.has3DNow);
    EXPECT_EQ(info.logicalProcessors, 2);
    // 1/32 s of a 1 MHz counter is 31250 counts: 32 reads after the first,
    // 3000 cycles each, times 32.
    EXPECT_EQ(info.clock, 32 * 3000 * 32);
}

// Although HTT is set and EBX claims eight logical processors, only a GenuineIntel vendor turns
// them into a count above 1.
TEST(CpuInfo, OtherVendorsNeverHaveHyperThreading) {
    FakeCpu::Reset();
    FakeCpu::SetVendor("AuthenticAMD");
    FakeCpu::leaf1[0] = 0xF00;
    FakeCpu::leaf1[1] = 8u << 16;
    FakeCpu::leaf1[3] = kEdxHtt | kEdxMmx;
    const KWCpuInfo info = FakeCpu::Describe();
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    EXPECT_FALSE(info.hasHTT);
    EXPECT_EQ(info.logicalProcessors, 1);
    EXPECT_FALSE(info.has3DNow);  // no extended leaves
    // Without a time-stamp counter there is nothing to measure.
    EXPECT_EQ(info.clock, 0);
    EXPECT_EQ(FakeCpu::counterReads, 0);
}

// When Cpuid reports failure, every register read is skipped and the description falls back to the
// generic vendor.
TEST(CpuInfo, ProcessorWithoutCpuidIsGeneric) {
    FakeCpu::Reset();
    FakeCpu::hasCpuid = false;
    const KWCpuInfo info = FakeCpu::Describe();
    EXPECT_STREQ(info.vendor, "Generic_x86");
    EXPECT_FALSE(info.hasTSC || info.hasMMX || info.hasSSE);
    EXPECT_EQ(info.logicalProcessors, 1);
}

// Runs on the real processor, so only plausible ranges are checked. GetCpuInfo returns the same
// pointer on both calls, so the description is built once.
TEST(CpuInfo, ThisMachineIsDescribedOnceAndPlausibly) {
    const KWCpuInfo* info = GetCpuInfo();
    EXPECT_EQ(GetCpuInfo(), info);
    EXPECT_GT(std::strlen(info->vendor), 0u);
    EXPECT_TRUE(info->hasTSC);
    EXPECT_TRUE(info->hasSSE2);  // every x86-64 processor has it
    // Between 100 MHz and 20 GHz.
    EXPECT_GT(info->clock, 100000000);
    EXPECT_LT(info->clock, 20000000000);
    EXPECT_EQ(KWCyclesPerSecond(), info->clock);
}

}  // namespace
