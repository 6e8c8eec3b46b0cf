/*
 * Turns performance-counter ticks into seconds: Resume sets the reference, and each
 * GetElapsedSeconds measures from it and then moves the reference to the new reading.
 */
#include "Time/CKWStopWatch.h"

#include "os/Clock.h"

namespace Kabelwurm::Time {

CKWStopWatch::CKWStopWatch() : m_iFrequency(plat::os::PerformanceFrequency()) {}

void CKWStopWatch::Resume() {
    m_iLastReference = GetCounter();
}

float CKWStopWatch::GetElapsedSeconds() {
    const int64_t counter = GetCounter();
    const int64_t elapsed = counter - m_iLastReference;
    m_iLastReference = counter;
    // The division is done in double before narrowing, e.g. 2500 ticks at a frequency of 1000 give
    // 2.5 seconds.
    const float seconds = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(m_iFrequency));
    return seconds < 0.0f ? 0.0f : seconds;
}

int64_t CKWStopWatch::GetCounter() const { return plat::os::PerformanceCounter(); }

}  // namespace Kabelwurm::Time
