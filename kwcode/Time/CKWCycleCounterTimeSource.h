#pragma once

#include "Time/CKWStopWatch.h"
#include "Time/IKWTimeSource.h"

namespace Kabelwurm::Time {

// A free-running clock on the performance counter. Starting always restarts
// it from 0; a paused clock stands still until it is started again.
class CKWCycleCounterTimeSource : public IKWTimeSource {
public:
    CKWCycleCounterTimeSource() = default;

    CKWGenTimeValue<int> GetTime() override;
    void SetTime(const CKWGenTimeValue<int>& time) override;
    bool Start() override;
    bool Stop() override;
    bool Pause() override;
    int GetState() override { return m_iState; }

private:
    // Counter values, kept in counts so that readings are exact milliseconds:
    // the counter value at which the clock reads 0, and the one at which a
    // paused or stopped clock stands.
    int m_iState = kStopped;
    CKWStopWatch m_CStopWatch;
    int64_t m_iStart = 0;
    int64_t m_iMark = 0;
};

// The demo clock: forwards every operation to the primary source (the music
// player). Its own free-running clock stands by as the secondary source.
class CKWTimerProvider : public IKWTimeSource {
public:
    explicit CKWTimerProvider(IKWTimeSource* primary) : m_pIPrimary(primary) {}

    CKWGenTimeValue<int> GetTime() override { return m_pIPrimary->GetTime(); }
    void SetTime(const CKWGenTimeValue<int>& time) override { m_pIPrimary->SetTime(time); }
    bool Start() override { return m_pIPrimary->Start(); }
    bool Stop() override { return m_pIPrimary->Stop(); }
    bool Pause() override { return m_pIPrimary->Pause(); }
    int GetState() override { return m_pIPrimary->GetState(); }

    IKWTimeSource* GetSecondarySource() { return &m_CClock; }

private:
    IKWTimeSource* m_pIPrimary;
    CKWCycleCounterTimeSource m_CClock;
};

}  // namespace Kabelwurm::Time
