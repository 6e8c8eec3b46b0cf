#pragma once

#include <cstdint>

// The system's clocks: a high-resolution performance counter on the steady
// clock and the millisecond multimedia time. Tests replace both with a fake
// clock so they never sleep.
namespace plat::os {

// Counts of the performance counter (nanoseconds of the steady clock).
int64_t PerformanceCounter();
// Counts per second of the performance counter.
int64_t PerformanceFrequency();
// Milliseconds of the steady clock, wrapping at 2^32.
uint32_t MillisecondTime();
// Asks for 1 ms timer resolution; the steady clock always has it.
void SetTimerResolution(uint32_t milliseconds);

namespace testing {

// While an object of this class lives, every clock above reads its time,
// which moves only when the test says so.
class FakeClock {
public:
    explicit FakeClock(int64_t startNanoseconds = 1000000000);
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    ~FakeClock();

    void AdvanceNanoseconds(int64_t nanoseconds);
    void AdvanceMilliseconds(int64_t milliseconds) { AdvanceNanoseconds(milliseconds * 1000000); }
};

}  // namespace testing
}  // namespace plat::os
