/*
 * Plays a nested timeline owned by this modifier. SetHost appends the timeline to a player's list
 * with the length of the player's first timeline, then makes a 32x32 render target. Each frame,
 * Update turns the complex's local time into a play time through PlayTime according to
 * "Play-Type". It can push the render target, and renders the timeline inside a CPlayScope that
 * sets m_bPlaying and undoes the push even if rendering throws. OnSizeChanged rebuilds the target
 * at the chosen size. The destructor removes the timeline from the player.
 */
#include "Modifier/Misc/CTimeLineModifier.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "Data/KWThrow.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Base/IPlayerHost.h"
#include "common/CKWMethodPtr.h"
#include "core/Core.h"
#include "resources/RenderTarget.h"

using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::Time::CKWGenInterval;
using Kabelwurm::Time::CKWGenTimeValue;

namespace {

// Every timeline modifier's target has this name (the texture manager
// numbers the second and later ones).
const char kTargetName[] = "<TIMELINE_RT> ";

// The time into the current lap of a loop of the length, and the number of
// laps done; a time before the start stays as it is, in lap 0.
int64_t IntoLap(int64_t time, int64_t length) { return time >= length ? time % length : time; }
// With length 4000 and time 9000, IntoLap gives 1000 and Laps gives 2.
int64_t Laps(int64_t time, int64_t length) { return time >= length ? time / length : 0; }

// Clamps a 64-bit time into the int range.
int ToTime(int64_t time) { return static_cast<int>(std::clamp<int64_t>(time, INT_MIN, INT_MAX)); }

// Restores what playing the timeline changed, also when the play throws.
class CPlayScope {
public:
    // The push happens before this scope is built, so the destructor pops only what was pushed.
    CPlayScope(bool& playing, bool toTarget) : m_bPlaying(playing), m_bToTarget(toTarget) { m_bPlaying = true; }
    CPlayScope(const CPlayScope&) = delete;
    CPlayScope& operator=(const CPlayScope&) = delete;
    ~CPlayScope() {
        if (m_bToTarget) vorlak::PopRenderTarget();
        m_bPlaying = false;
    }

private:
    bool& m_bPlaying;
    const bool m_bToTarget;
};

}  // namespace

CTimeLineModifier::CTimeLineModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory), m_CTimeLine(nullptr), m_bProbe(Kabelwurm::DemoSys::CKWProbeScope::IsProbing()) {
    m_CPlayType.Add(kOnce, "Once");
    m_CPlayType.Add(kLoop, "Loop");
    m_CPlayType.Add(kRevLoop, "RevLoop");
    m_CPlayType.Add(kPingPong, "PingPong");
    m_CPlayType.Add(kStretch, "Stretch");
    m_CPlayType.SetValue(kOnce);
    // Value 1 follows the back buffer; values 2 to 256 give squares of side 4 × value, from 8x8 up
    // to 1024x1024.
    m_CSize.Add(1, "Screenresolution");
    for (int size = 2; size <= 256; size *= 2) {
        const CKWString side(std::to_string(4 * size).c_str());
        m_CSize.Add(size, side + CKWString("x") + side);
    }
    // Value 8 is 32x32, the size SetHost first creates.
    m_CSize.SetValue(8);

    auto* general = new CKWGizmo("General");
    general->Add(new CKWParam(&m_CStartTime, "Starting Time", "[0,]"));
    general->Add(new CKWParam(&m_CEndTime, "End Time", "[0,]"));
    general->Add(new CKWParam(&m_CPlayType, "Play-Type"));
    GetParamBlock()->Add(general);
    auto* target = new CKWGizmo("Rendertarget Handling");
    target->Add(new CKWParam(&m_CSize, "Size",
                             new CKWMethodPtr<CTimeLineModifier>(this, &CTimeLineModifier::OnSizeChanged)));
    target->Add(new CKWParam(&m_CRenderToTexture, "Render To Texture"));
    GetParamBlock()->Add(target);
}

CTimeLineModifier::~CTimeLineModifier() {
    // Only a listed timeline is removed; probes and non-player hosts never added one.
    if (m_pIPlayer != nullptr) m_pIPlayer->RemoveTimeLine(&m_CTimeLine);
}

void CTimeLineModifier::SetHost(Kabelwurm::DemoSys::IKWHost* host) {
    CKWModifier::SetHost(host);
    // Probes do nothing, and a repeated call after setup neither adds the timeline twice nor
    // remakes the target.
    if (m_bProbe || m_pIPlayer != nullptr || m_pRenderTarget != nullptr) return;
    if (auto* player = dynamic_cast<IPlayerHost*>(host)) {
        Kabelwurm::Data::CKWArray<Kabelwurm::DemoSys::CKWTimeLine*>& timelines = player->GetTimeLines();
        if (timelines.Size() == 0) Kabelwurm::Data::KWThrowIndexOutOfBounds();
        // The nested timeline takes the length of the player's first timeline.
        m_CTimeLine.SetLength(timelines[0]->GetLength());
        timelines.PushBack(&m_CTimeLine);
        m_pIPlayer = player;
    }
    // A host that is not a player still gets a render target.
    CreateRenderTarget(32, 32);
}

void CTimeLineModifier::CreateRenderTarget(unsigned int width, unsigned int height) {
    m_pRenderTarget = std::make_unique<vorlak::RenderTarget>(kTargetName, width, height, true, true);
}

void CTimeLineModifier::OnSizeChanged() {
    // Before SetHost, and for probes, there is no target, so a size change does nothing.
    if (m_pRenderTarget == nullptr) return;
    m_pRenderTarget.reset();
    const int size = m_CSize.GetValue();
    if (size == 1) {
        const vorlak::Core* core = vorlak::Core::Instance();
        CreateRenderTarget(core->m_uiBackBufferWidth, core->m_uiBackBufferHeight);
    } else {
        // Values outside 2..256 are clamped before the side is computed.
        const auto side = static_cast<unsigned int>(4 * std::clamp(size, 2, 256));
        CreateRenderTarget(side, side);
    }
}

bool CTimeLineModifier::PlayTime(int64_t a, const CKWGenInterval<int>& interval, int& time) const {
    const int64_t start = m_CStartTime.GetValue();
    const int64_t end = m_CEndTime.GetValue();
    const int64_t length = end - start;
    int64_t p = 0;
    // In every mode, an end not after the start leaves the play time at 0.
    switch (m_CPlayType.GetValue()) {
        case kOnce:
            // With start 1000 and end 5000, a local time of 3999 plays 4999, and 4000 reports the
            // end.
            if (start < end) {
                p = start + a;
                if (p >= end) return false;
            }
            break;
        case kLoop:
            if (start < end) p = start + IntoLap(a, length);
            break;
        case kRevLoop:
            // With start 1000 and end 5000, a local time of 1000 plays 3999.
            if (start < end) p = end - 1 - IntoLap(a, length);
            break;
        case kPingPong:
            // Even laps run forward and odd laps backward; with length 4000, local time 5000 is in
            // lap 1 and plays 3999.
            if (start < end) p = Laps(a, length) % 2 == 0 ? start + IntoLap(a, length) : end - 1 - IntoLap(a, length);
            break;
        case kStretch: {
            // The whole interval maps onto the start to the end - 1; over an
            // interval of 1 ms the quotient is not a finite number, and the
            // time is 0.
            const int64_t span = static_cast<int64_t>(interval.GetEnd()) - interval.GetStart() - 1;
            if (span == 0) break;
            const float q = static_cast<float>(a) / static_cast<float>(span);
            // For the interval 0..10000 with start 1000 and end 5000, local time 9999 gives q = 1,
            // offset 3999.5 and play time 4999; local time 0 plays 1000.
            const double offset = static_cast<double>(q) * static_cast<double>(end - start - 1) + 0.5;
            if (!std::isfinite(offset)) break;
            const double stretched = static_cast<double>(start) + std::trunc(offset);
            // Results at or below 0 leave 0, and large results are capped at INT_MAX.
            if (stretched > 0) p = stretched >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int64_t>(stretched);
            break;
        }
        default:
            break;
    }
    time = ToTime(p);
    return true;
}

bool CTimeLineModifier::Update(const CKWGenTimeValue<int>& time) {
    // A timeline that holds this modifier's complex would play itself
    // without end.
    if (m_bPlaying) return true;
    const CKWGenInterval<int> none;
    // Without a context, a default interval is used as the complex's interval.
    const CKWGenInterval<int>& interval = GetContext() != nullptr ? *GetContext() : none;
    int p = 0;
    // When "Once" is over, nothing is rendered.
    if (!PlayTime(static_cast<int64_t>(time.Get()) - interval.GetStart(), interval, p)) return true;

    const bool toTarget =
        m_CRenderToTexture.GetValue() && m_pRenderTarget != nullptr && m_pRenderTarget->GetSlot() >= 0;
    if (toTarget) vorlak::RenderTargetStack.Push(m_pRenderTarget.get());
    const CPlayScope playing(m_bPlaying, toTarget);
    if (toTarget) {
        vorlak::Core* core = vorlak::Core::Instance();
        // Binds the core's target at the render target's slot.
        core->SetRenderTarget(core->m_CRenderTargets[static_cast<size_t>(m_pRenderTarget->GetSlot())].get(), true);
    }
    // Renders the nested timeline at the computed play time; the scope then restores the target
    // and the flag.
    m_CTimeLine.Render(CKWGenTimeValue<int>(p), false);
    return false;
}
