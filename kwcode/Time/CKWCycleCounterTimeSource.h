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
// player) while the selector is 0, else to its own free-running clock.
class CKWTimerProvider : public IKWTimeSource {
public:
    explicit CKWTimerProvider(IKWTimeSource* primary);

    CKWGenTimeValue<int> GetTime() override { return Source()->GetTime(); }
    void SetTime(const CKWGenTimeValue<int>& time) override { Source()->SetTime(time); }
    bool Start() override { return Source()->Start(); }
    bool Stop() override { return Source()->Stop(); }
    bool Pause() override { return Source()->Pause(); }
    int GetState() override { return Source()->GetState(); }

    IKWTimeSource* GetPrimarySource() const { return m_pIPrimary; }
    IKWTimeSource* GetSecondarySource() const { return m_pISecondary; }

private:
    IKWTimeSource* Source() const { return m_iSelector == 0 ? m_pIPrimary : m_pISecondary; }

    int m_iSelector = 0;
    IKWTimeSource* m_pIPrimary;
    IKWTimeSource* m_pISecondary;
    CKWCycleCounterTimeSource m_CClock;
};

}  // namespace Kabelwurm::Time
