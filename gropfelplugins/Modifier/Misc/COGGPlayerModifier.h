#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/IModifier.h"

namespace Kabelwurm::Sound {
class CKWMusicPlayer;
}

class COGGPlayerModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(COGGPlayerModifier, "OGG Tune");
}

// The production's music: selects the tune, plays or stops it and sets its
// volume, all through the change callbacks of its parameters. It has no
// inputs or outputs, and only one may exist at a time.
class COGGPlayerModifier : public Kabelwurm::DemoSys::CKWModifier<COGGPlayerModifier>,
                           public Kabelwurm::DemoSys::CKWAnimatable {
public:
    // A second one alive throws "One instance of the OGG player is enough!";
    // a probe is not counted.
    explicit COGGPlayerModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Stops the music if it runs and closes the tune before its bytes go; a
    // probe leaves the music to the modifier that plays it.
    ~COGGPlayerModifier() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }

    // Opens the named tune; a failure leaves the name in the parameter.
    void OnFileNameChanged();
    // Plays, or stops and goes back to 0.
    void OnPlayingChanged();
    // Clamps the volume to 0..100, writes it back and sets the sound's.
    void OnVolumeChanged();

private:
    Kabelwurm::Data::CKWFileName m_CFileName;
    Kabelwurm::Data::CKWObject<bool, bool> m_CPlaying;
    Kabelwurm::Data::CKWObject<int, int> m_CVolume;
    Kabelwurm::Sound::CKWMusicPlayer* m_pCPlayer;
    const bool m_bProbe;

    static int s_iInstances;
};
