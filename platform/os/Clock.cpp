#include "os/Clock.h"

#include <atomic>
#include <chrono>

namespace plat::os {
namespace {

std::atomic<bool> g_bFake{false};
std::atomic<int64_t> g_fakeNanoseconds{0};

int64_t Nanoseconds() {
    if (g_bFake) return g_fakeNanoseconds;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int64_t PerformanceCounter() { return Nanoseconds(); }

int64_t PerformanceFrequency() { return 1000000000; }

uint32_t MillisecondTime() { return static_cast<uint32_t>(Nanoseconds() / 1000000); }

void SetTimerResolution(uint32_t) {}

namespace testing {

FakeClock::FakeClock(int64_t startNanoseconds) {
    g_fakeNanoseconds = startNanoseconds;
    g_bFake = true;
}

FakeClock::~FakeClock() { g_bFake = false; }

void FakeClock::AdvanceNanoseconds(int64_t nanoseconds) { g_fakeNanoseconds += nanoseconds; }

}  // namespace testing
}  // namespace plat::os
