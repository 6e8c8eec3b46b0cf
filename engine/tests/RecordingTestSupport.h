#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoSys/CKWStreamDispatcher.h"
#include "Sound/CKWMusicPlayer.h"
#include "os/TestSupport.h"
#include "tune/TuneReader.h"
#include "tune/TuneWriter.h"

// The music a recording takes its sound from: tunes written by the test into
// a folder of its own, opened by the music player (on the silent sound
// backend) through the stream dispatcher. The recordings go to the same
// folder.
class RecordingMusic {
public:
    RecordingMusic() : m_CAudio("GROPFEL_AUDIO", "null"), m_CVideo("GROPFEL_VIDEO_DIR", m_CFolder.Path().c_str()) {
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                                  Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        Player()->Init(nullptr);
    }
    ~RecordingMusic() {
        Player()->Stop();
        Player()->CloseTune();
    }
    RecordingMusic(const RecordingMusic&) = delete;
    RecordingMusic& operator=(const RecordingMusic&) = delete;

    static Kabelwurm::Sound::CKWMusicPlayer* Player() { return Kabelwurm::Sound::CKWMusicPlayer::Instance(); }

    // Writes the tune, opens it as the player's music and returns it decoded.
    Tools::Tune::CDecodedTune Open(const std::string& name, const Tools::Tune::CTuneRecipe& recipe) {
        const std::string bytes = Tools::Tune::EncodeTune(recipe);
        Player()->Open(m_CFolder.AddFile(name, bytes).c_str());
        return Tools::Tune::DecodeTune(bytes);
    }
    const plat::os::testing::TemporaryDirectory& Folder() const { return m_CFolder; }

private:
    plat::os::testing::TemporaryDirectory m_CFolder;
    plat::os::testing::ScopedEnvironment m_CAudio;
    plat::os::testing::ScopedEnvironment m_CVideo;
};

// Sample frames [first, first + count) of a decoded tune as 16-bit stereo
// (a mono tune in both channels), silence past its end.
inline std::vector<int16_t> StereoExcerpt(const Tools::Tune::CDecodedTune& tune, int64_t first, int64_t count) {
    std::vector<int16_t> values;
    for (int64_t frame = first; frame < first + count; ++frame)
        for (int channel = 0; channel < 2; ++channel) {
            const int64_t index = frame * tune.channels + (tune.channels == 1 ? 0 : channel);
            values.push_back(frame < tune.Frames() ? tune.samples[static_cast<size_t>(index)] : int16_t{0});
        }
    return values;
}
