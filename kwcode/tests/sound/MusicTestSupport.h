#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DemoSys/CKWStreamDispatcher.h"
#include "Sound/CKWMusicPlayer.h"
#include "Sound/KWMusic.h"
#include "dsound/ManualBackend.h"
#include "os/TestSupport.h"
#include "tune/TuneReader.h"
#include "tune/TuneWriter.h"

// The music player on the manual sound backend: the test moves the play
// cursor and receives what was heard. Tunes are written into a temporary
// folder and opened through the stream dispatcher as plain files.
class MusicTest : public ::testing::Test {
protected:
    MusicTest() : m_CAudio("GROPFEL_AUDIO", "manual") {
        // Like a sound card, the buffer fetches ahead of what is heard.
        plat::dsound::SetManualLead(2048);
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                                  Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        m_pCPlayer = Kabelwurm::Sound::CKWMusicPlayer::Instance();
        m_pCPlayer->Init(nullptr);
    }
    ~MusicTest() override {
        plat::dsound::SetManualLead(0);
        // A test may have shut the player down itself.
        try {
            m_pCPlayer->ShutDown();
        } catch (const Kabelwurm::Data::CKWException&) {
        }
        m_pCPlayer->Stop();
        m_pCPlayer->CloseTune();
    }

    // Writes the tune into the folder; returns its path.
    std::string AddTune(const std::string& name, const Tools::Tune::CTuneRecipe& recipe) {
        return m_CFolder.AddFile(name, Tools::Tune::EncodeTune(recipe));
    }

    // Plays the frames as the sound card would, with a refill of the decoder
    // thread after every quarter of the buffer; returns the sample values heard.
    std::vector<int16_t> Play(double seconds) {
        const WAVEFORMATEX format = Kabelwurm::Sound::MusicGetFormat();
        int64_t bytes = static_cast<int64_t>(seconds * format.nSamplesPerSec + 0.5) * format.nBlockAlign;
        std::vector<int16_t> heard;
        while (bytes > 0) {
            const int64_t quarter = format.nAvgBytesPerSec / 4 / format.nBlockAlign * format.nBlockAlign;
            const uint32_t step = static_cast<uint32_t>(std::min<int64_t>(bytes, quarter));
            const std::vector<uint8_t> chunk = plat::dsound::AdvanceManual(step);
            const size_t old = heard.size();
            heard.resize(old + chunk.size() / 2);
            if (!chunk.empty()) std::memcpy(heard.data() + old, chunk.data(), chunk.size());
            Kabelwurm::Sound::MusicRefill();
            bytes -= step;
        }
        return heard;
    }

    int Time() { return m_pCPlayer->GetTime().Get(); }

    plat::os::testing::ScopedEnvironment m_CAudio;
    plat::os::testing::TemporaryDirectory m_CFolder;
    Kabelwurm::Sound::CKWMusicPlayer* m_pCPlayer = nullptr;
};

// The sample values of a decoded tune from a time on for a while, silence
// past its end.
inline std::vector<int16_t> Excerpt(const Tools::Tune::CDecodedTune& tune, double from, double seconds) {
    const int64_t first = static_cast<int64_t>(from * tune.rate + 0.5) * tune.channels;
    const int64_t count = static_cast<int64_t>(seconds * tune.rate + 0.5) * tune.channels;
    std::vector<int16_t> values(static_cast<size_t>(count), 0);
    for (int64_t i = 0; i < count && first + i < static_cast<int64_t>(tune.samples.size()); ++i)
        values[static_cast<size_t>(i)] = tune.samples[static_cast<size_t>(first + i)];
    return values;
}

// Where two runs of sample values first differ (-1: nowhere), so that a
// failure names one place instead of printing a second of sound.
inline int64_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    if (a.size() != b.size()) return static_cast<int64_t>(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return -1;
}
