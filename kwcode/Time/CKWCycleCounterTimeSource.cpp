/*
 * Keeps time as raw performance-counter counts. m_iStart is the count at which the clock reads 0,
 * and m_iMark is the count at which a clock that is not running stands. GetTime turns their
 * difference into milliseconds only when it is read, and SetTime moves whichever of the two the
 * current state uses.
 */
#include "Time/CKWCycleCounterTimeSource.h"

namespace Kabelwurm::Time {

CKWGenTimeValue<int> CKWCycleCounterTimeSource::GetTime() {
    const int64_t end = m_iState == kRunning ? m_CStopWatch.GetCounter() : m_iMark;
    // With a frequency of 10000000 and a difference of 25000000 counts, the reading is 2500 ms.
    return CKWGenTimeValue<int>(static_cast<int>((end - m_iStart) * 1000 / m_CStopWatch.GetFrequency()));
}

void CKWCycleCounterTimeSource::SetTime(const CKWGenTimeValue<int>& time) {
    const int64_t now = m_CStopWatch.GetCounter();
    const int64_t counts = int64_t{time.Get()} * m_CStopWatch.GetFrequency() / 1000;
    if (m_iState == kRunning)
        m_iStart = now - counts;
    else if (m_iState == kPaused)
        m_iMark = m_iStart + counts;
}

bool CKWCycleCounterTimeSource::Start() {
    if (m_iState == kRunning) return false;
    m_iStart = m_CStopWatch.GetCounter();
    m_iMark = 0;
    m_iState = kRunning;
    return true;
}

bool CKWCycleCounterTimeSource::Stop() {
    if (m_iState == kStopped) return false;
    // The mark equals the start, so a stopped clock reads 0.
    m_iMark = m_iStart;
    m_iState = kStopped;
    return true;
}

bool CKWCycleCounterTimeSource::Pause() {
    if (m_iState == kPaused) return false;
    m_iMark = m_CStopWatch.GetCounter();
    m_iState = kPaused;
    return true;
}

}  // namespace Kabelwurm::Time
