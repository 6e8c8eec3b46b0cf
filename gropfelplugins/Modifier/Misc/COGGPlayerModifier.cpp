/*
 * Controls the shared music player through three parameter callbacks: FileName opens a tune,
 * Playing starts or stops it and Volume sets the level. A static count allows one non-probe
 * instance at a time. Probes, made only to describe the kind, neither count nor touch the player
 * on destruction.
 */
#include "Modifier/Misc/COGGPlayerModifier.h"

#include <algorithm>

#include "Data/CKWException.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Sound/CKWMusicPlayer.h"
#include "Sound/KWMusic.h"
#include "common/CKWMethodPtr.h"

using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::Sound::CKWMusicPlayer;

int COGGPlayerModifier::s_iInstances = 0;

COGGPlayerModifier::COGGPlayerModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory),
      m_CPlaying(false),
      m_CVolume(100),
      m_pCPlayer(CKWMusicPlayer::Instance()),
      m_bProbe(Kabelwurm::DemoSys::CKWProbeScope::IsProbing()) {
    // The count is undone before throwing, so the first instance can still be replaced later.
    if (!m_bProbe && ++s_iInstances > 1) {
        --s_iInstances;
        throw Kabelwurm::Data::CKWException("One instance of the OGG player is enough!");
    }
    auto* sound = new CKWGizmo("Sound Parameters");
    sound->Add(new CKWParam(&m_CFileName, "FileName",
                            new CKWMethodPtr<COGGPlayerModifier>(this, &COGGPlayerModifier::OnFileNameChanged),
                            "Ogg Vorbis Files (*.ogg)|*.ogg"));
    sound->Add(new CKWParam(&m_CPlaying, "Playing",
                            new CKWMethodPtr<COGGPlayerModifier>(this, &COGGPlayerModifier::OnPlayingChanged)));
    sound->Add(new CKWParam(&m_CVolume, "Volume",
                            new CKWMethodPtr<COGGPlayerModifier>(this, &COGGPlayerModifier::OnVolumeChanged),
                            "[0,100]"));
    GetParamBlock()->Add(sound);
}

COGGPlayerModifier::~COGGPlayerModifier() {
    // A probe was never counted and must not stop music that belongs to the real instance.
    if (m_bProbe) return;
    --s_iInstances;
    if (m_pCPlayer->GetState() == Kabelwurm::Time::IKWTimeSource::kRunning) m_pCPlayer->Stop();
    m_pCPlayer->CloseTune();
}

void COGGPlayerModifier::OnFileNameChanged() { m_pCPlayer->Open(m_CFileName.GetText()); }

void COGGPlayerModifier::OnPlayingChanged() {
    if (m_CPlaying.GetValue())
        m_pCPlayer->Play();
    else
        m_pCPlayer->Stop();
}

void COGGPlayerModifier::OnVolumeChanged() {
    const int volume = std::clamp(m_CVolume.GetValue(), 0, 100);
    m_CVolume = volume;
    // Maps 0..100 onto -10000..0: 100 gives 0, 50 gives -5000 and 0 gives -10000.
    Kabelwurm::Sound::MusicSetVolume(volume * 10000 / 100 - 10000);
}
