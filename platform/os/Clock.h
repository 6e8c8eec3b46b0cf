#pragma once

#include <atomic>
#include <cstdint>

// The system's clocks: a high-resolution performance counter on the steady
// clock and the millisecond multimedia time. Tests replace both with a fake
// clock (os/TestSupport.h) so they never sleep.
namespace plat::os {

// Counts of the performance counter (nanoseconds of the steady clock).
int64_t PerformanceCounter();
// Counts per second of the performance counter.
int64_t PerformanceFrequency();
// Milliseconds of the steady clock, wrapping at 2^32.
uint32_t MillisecondTime();
// Asks for 1 ms timer resolution; the steady clock always has it.
void SetTimerResolution(uint32_t milliseconds);

// While the pointer is not null, every clock above reads the nanoseconds it
// points to instead of the steady clock.
void OverrideClock(const std::atomic<int64_t>* nanoseconds);

}  // namespace plat::os
