/*
 * Every clock derives from one nanosecond reading: the steady clock or, while OverrideClock holds
 * a pointer, the value it points to. MillisecondTime truncates to 32 bits.
 */
#include "os/Clock.h"

#include <atomic>
#include <chrono>

namespace plat::os {
namespace {

std::atomic<const std::atomic<int64_t>*> g_pOverride{nullptr};

int64_t Nanoseconds() {
    if (const std::atomic<int64_t>* override = g_pOverride.load()) return override->load();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int64_t PerformanceCounter() { return Nanoseconds(); }

int64_t PerformanceFrequency() { return 1000000000; }

uint32_t MillisecondTime() { return static_cast<uint32_t>(Nanoseconds() / 1000000); }

void SetTimerResolution(uint32_t) {}

void OverrideClock(const std::atomic<int64_t>* nanoseconds) { g_pOverride = nanoseconds; }

}  // namespace plat::os
