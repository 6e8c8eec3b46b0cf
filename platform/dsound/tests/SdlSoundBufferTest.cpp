#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dsound/dsound.h"
#include "os/LogSink.h"
#include "os/TestSupport.h"

namespace {

using plat::os::testing::ScopedEnvironment;

std::vector<std::string> g_logLines;
void CollectLine(const char* line) { g_logLines.emplace_back(line); }

struct SdlSound {
    explicit SdlSound(const char* driver) : m_backend("GROPFEL_AUDIO", "sdl"), m_driver("SDL_AUDIODRIVER", driver) {
        g_logLines.clear();
        m_previous = plat::os::SetLogSink(&CollectLine);
        EXPECT_EQ(DirectSoundCreate8(nullptr, &m_pSound, nullptr), S_OK);
        DSBUFFERDESC description{36, 0x180E0, 176400, 0, &m_format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(m_pSound->CreateSoundBuffer(&description, &buffer, nullptr), S_OK);
        m_pBuffer = static_cast<IDirectSoundBuffer8*>(buffer);
    }
    ~SdlSound() {
        m_pBuffer->Release();
        m_pSound->Release();
        plat::os::SetLogSink(m_previous);
    }

    ScopedEnvironment m_backend;
    ScopedEnvironment m_driver;
    WAVEFORMATEX m_format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    plat::os::LogSink m_previous = nullptr;
    IDirectSound8* m_pSound = nullptr;
    IDirectSoundBuffer8* m_pBuffer = nullptr;
};

// Bytes played since the first reading, unwrapped over the ring.
struct Unwrapper {
    uint64_t Add(DWORD play) {
        total += (play + 176400 - last) % 176400;
        last = play;
        return total;
    }
    DWORD last = 0;
    uint64_t total = 0;
};

TEST(SdlSoundBuffer, PlayCursorIsSmoothAndFollowsPlayAndStop) {
    SdlSound sound("dummy");
    ASSERT_TRUE(g_logLines.empty()) << g_logLines.front();
    DWORD play = 1, write = 1;
    sound.m_pBuffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);

    sound.m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    // A reading may come late when the machine is busy: each step of the
    // cursor is measured against the real time since the reading before.
    constexpr double kBytesPerMs = 176.4;
    Unwrapper played;
    double largestLead = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastRead = start;
    while (lastRead - start < std::chrono::milliseconds(600)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sound.m_pBuffer->GetCurrentPosition(&play, nullptr);
        const auto read = std::chrono::steady_clock::now();
        const uint64_t before = played.total;
        const uint64_t after = played.Add(play);
        // A step of more than half the ring would be the cursor moving back.
        ASSERT_LT(after - before, 88200u) << "the play cursor moved back";
        const double real = std::chrono::duration<double, std::milli>(read - lastRead).count();
        largestLead = std::max(largestLead, (after - before) / kBytesPerMs - real);
        lastRead = read;
    }
    const double elapsed = std::chrono::duration<double, std::milli>(lastRead - start).count();
    EXPECT_GT(played.total / kBytesPerMs, elapsed / 2) << "the cursor keeps up with real time";
    // SDL's dummy device waits whole milliseconds per 11.6 ms of sound, so it
    // plays about 5 % fast.
    EXPECT_LT(played.total / kBytesPerMs, elapsed * 1.1 + 12) << "the cursor follows the device";
    EXPECT_LE(largestLead, 5.0) << "no jump of more than 5 ms";

    sound.m_pBuffer->Stop();
    DWORD stopped = 0;
    sound.m_pBuffer->GetCurrentPosition(&stopped, &write);
    EXPECT_EQ(write, stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sound.m_pBuffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, stopped);
}

// No sound device is touched until the buffer first plays; audio that
// cannot start then says so in one line, and the buffer plays silently on
// the clock.
TEST(SdlSoundBuffer, AudioThatCannotStartPlaysSilentlyAfterOneLogLineWhenItPlays) {
    SdlSound sound("no-such-driver");
    EXPECT_TRUE(g_logLines.empty()) << g_logLines.front();
    sound.m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("playing silently"), std::string::npos) << g_logLines[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DWORD play = 0;
    sound.m_pBuffer->GetCurrentPosition(&play, nullptr);
    EXPECT_GT(play, 0u) << "the silent buffer still keeps time";
    sound.m_pBuffer->Stop();
    sound.m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(g_logLines.size(), 1u) << "the device is tried once";
}

std::vector<std::string> g_debugLines;
void CollectDebugLine(const char* line) { g_debugLines.emplace_back(line); }

// A device ALSA cannot open: ALSA's own messages reach the debug sink, not
// the terminal, and the player's one line stays.
TEST(SdlSoundBuffer, TheSoundLibrarysOwnMessagesGoToTheDebugSink) {
    const ScopedEnvironment device("AUDIODEV", "no_such_device");
    SdlSound sound("alsa");
    g_debugLines.clear();
    const plat::os::LogSink previous = plat::os::SetDebugSink(&CollectDebugLine);
    testing::internal::CaptureStderr();
    sound.m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    const std::string terminal = testing::internal::GetCapturedStderr();
    plat::os::SetDebugSink(previous);
    EXPECT_EQ(terminal, "");
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("playing silently"), std::string::npos) << g_logLines[0];
    ASSERT_FALSE(g_debugLines.empty());
    EXPECT_EQ(g_debugLines[0].rfind("ALSA lib ", 0), 0u) << g_debugLines[0];
    EXPECT_NE(g_debugLines.back().find("no_such_device"), std::string::npos) << g_debugLines.back();
}

}  // namespace
