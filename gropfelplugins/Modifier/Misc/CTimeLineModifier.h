#pragma once

#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "DemoSys/CKWTimeLine.h"
#include "DemoSys/IModifier.h"

namespace vorlak {
class RenderTarget;
}

class CTimeLineModifier;
class IPlayerHost;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CTimeLineModifier, "Misc\\TimeLine");
}

// Nests a timeline inside another: it owns a timeline that it adds to the
// player's timelines, so that the editor can select it and fill its slots,
// and each frame plays it at a time taken from the local time of its own
// complex: once, looped, looped backwards, back and forth, or stretched over
// the complex's interval; optionally into a render target of its own.
class CTimeLineModifier : public Kabelwurm::DemoSys::CKWModifier<CTimeLineModifier>,
                          public Kabelwurm::DemoSys::CKWAnimatable {
public:
    enum EPlayType { kOnce = 0, kLoop = 1, kRevLoop = 2, kPingPong = 3, kStretch = 4 };

    explicit CTimeLineModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Takes its timeline out of the player's list (when it was put there),
    // then deletes the render target.
    ~CTimeLineModifier() override;

    // Plays the timeline; true when "Once" is over (nothing is played then).
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Keeps the host; a player's host gets the timeline (as long as the
    // player's first, "Index out of bounds" when it has none) appended to
    // its list, then the render target is made. A probe made to list the
    // kind claims neither.
    void SetHost(Kabelwurm::DemoSys::IKWHost* host) override;

    Kabelwurm::DemoSys::CKWTimeLine& GetTimeLine() { return m_CTimeLine; }
    vorlak::RenderTarget* GetRenderTarget() const { return m_pRenderTarget.get(); }

private:
    // Change of "Size": the render target is made anew at the new size.
    void OnSizeChanged();
    void CreateRenderTarget(unsigned int width, unsigned int height);
    // The time the timeline is played at, from the time within the
    // complex's interval; false when "Once" is over.
    bool PlayTime(int64_t localTime, const Kabelwurm::Time::CKWGenInterval<int>& interval, int& time) const;

    Kabelwurm::DemoSys::CKWTimeLine m_CTimeLine;
    Kabelwurm::Data::CKWObject<int, int> m_CStartTime{0};
    Kabelwurm::Data::CKWObject<int, int> m_CEndTime{5000};
    Kabelwurm::Data::CKWEnum m_CPlayType;
    Kabelwurm::Data::CKWEnum m_CSize;
    Kabelwurm::Data::CKWObject<bool, bool> m_CRenderToTexture{false};
    std::unique_ptr<vorlak::RenderTarget> m_pRenderTarget;
    // The player whose list holds the timeline; null while it is not listed.
    IPlayerHost* m_pIPlayer = nullptr;
    const bool m_bProbe;
    // Set while the timeline plays: a timeline that holds this modifier's
    // own complex plays nothing the second time round.
    bool m_bPlaying = false;
};
