#pragma once

#include <cstdint>

namespace Kabelwurm::Time {

// The engine's frame-rate meter: counts frames and turns them into frames per
// second every 200 ms.
class CKWTimer {
public:
    CKWTimer();
    virtual ~CKWTimer() = default;

    // Called once at the end of every frame.
    void Tick();
    float GetFramesPerSecond() const { return m_fFramesPerSecond; }

private:
    static constexpr float kPeriodMilliseconds = 200.0f;

    float m_fFramesPerSecond = 0.0f;
    uint32_t m_uLastMeasurement;
    int m_iFrames = 0;
};

}  // namespace Kabelwurm::Time
