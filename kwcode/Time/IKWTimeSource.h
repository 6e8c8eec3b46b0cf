#pragma once

#include "Time/KWTime.h"

namespace Kabelwurm::Time {

// A clock in milliseconds that can be started, stopped, paused and set.
// Refused transitions answer false and change nothing.
class IKWTimeSource {
public:
    enum { kRunning = 0, kPaused = 1, kStopped = 2 };

    virtual CKWGenTimeValue<int> GetTime() = 0;
    virtual void SetTime(const CKWGenTimeValue<int>& time) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;
    virtual int GetState() = 0;

protected:
    ~IKWTimeSource() = default;
};

}  // namespace Kabelwurm::Time
