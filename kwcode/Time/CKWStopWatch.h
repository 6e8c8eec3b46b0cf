#pragma once

#include <cstdint>

namespace Kabelwurm::Time {

// The main loop's frame limiter: seconds between two readings of the
// performance counter.
class CKWStopWatch {
public:
    CKWStopWatch();

    // Starts measuring from now.
    void Resume();
    // The seconds since the last reading (or Resume), never negative; the
    // reading becomes the new reference.
    float GetElapsedSeconds();

    int64_t GetCounter() const;
    int64_t GetFrequency() const { return m_iFrequency; }

private:
    int64_t m_iFrequency;
    int64_t m_iLastReference = 0;
};

}  // namespace Kabelwurm::Time
