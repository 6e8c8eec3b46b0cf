/*
 * Counts frames per Tick and, after each period longer than 200 ms, turns the count into frames
 * per second and starts counting again.
 */
#include "Time/CKWTimer.h"

#include "os/Clock.h"

namespace Kabelwurm::Time {

CKWTimer::CKWTimer() {
    plat::os::SetTimerResolution(1);
    m_uLastMeasurement = plat::os::MillisecondTime();
}

void CKWTimer::Tick() {
    const uint32_t now = plat::os::MillisecondTime();
    ++m_iFrames;
    const uint32_t elapsed = now - m_uLastMeasurement;
    if (static_cast<float>(elapsed) > kPeriodMilliseconds) {
        // E.g. 50 frames over 250 ms give 1000 / 250 * 50 = 200 frames per second.
        m_fFramesPerSecond = static_cast<float>(1000.0 / elapsed * m_iFrames);
        m_uLastMeasurement = now;
        m_iFrames = 0;
    }
}

}  // namespace Kabelwurm::Time
