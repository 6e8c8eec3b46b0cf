/*
 * Tests the DirectSound-shaped buffer through its "manual" and "null" backends. SoundFixture sets
 * GROPFEL_AUDIO, creates the device and one buffer, and offers Write (Lock, copy, Unlock) and
 * Cursors. The manual tests move the play cursor only through AdvanceManual, which returns the
 * bytes heard in that step. The null test moves a FakeClock instead, so its cursor positions are
 * exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dsound/ManualBackend.h"
#include "dsound/dsound.h"
#include "os/Clock.h"
#include "os/LogSink.h"
#include "os/TestSupport.h"

namespace {

using plat::dsound::AdvanceManual;
using plat::dsound::SetManualLead;
using plat::os::testing::FakeClock;
using plat::os::testing::ScopedEnvironment;

// Block align is 2 bytes per channel and the byte rate is align × rate: 1000 Hz stereo gives
// 4-byte frames and 4000 bytes a second.
WAVEFORMATEX Pcm16(DWORD rate, WORD channels) {
    const WORD align = static_cast<WORD>(2 * channels);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, align * rate, align, 16, 0};
}

// The device and one buffer of the backend GROPFEL_AUDIO names, released at
// the end of the test.
class SoundFixture {
public:
    // The defaults make a 400-byte ring of 100 stereo frames at 1000 Hz, which is 100 ms of sound.
    explicit SoundFixture(const char* backend, DWORD rate = 1000, WORD channels = 2, DWORD bytes = 400)
        : m_environment("GROPFEL_AUDIO", backend), m_format(Pcm16(rate, channels)) {
        EXPECT_EQ(DirectSoundCreate8(nullptr, &m_pSound, nullptr), S_OK);
        EXPECT_EQ(m_pSound->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), S_OK);
        // The flags are DSBCAPS_GETCURRENTPOSITION2 | GLOBALFOCUS | CTRLVOLUME | CTRLPAN |
        // CTRLFREQUENCY, which sum to 0x180E0.
        DSBUFFERDESC description{36, 0x180E0, bytes, 0, &m_format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(m_pSound->CreateSoundBuffer(&description, &buffer, nullptr), S_OK);
        // QueryInterface hands out its own reference, so releasing the first pointer leaves the
        // fixture holding exactly one reference to the buffer.
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pBuffer)), S_OK);
        buffer->Release();
    }
    ~SoundFixture() {
        m_pBuffer->Release();
        m_pSound->Release();
    }
    SoundFixture(const SoundFixture&) = delete;
    SoundFixture& operator=(const SoundFixture&) = delete;

    IDirectSound8* Sound() { return m_pSound; }
    IDirectSoundBuffer8* operator->() { return m_pBuffer; }

    // Writes bytes into the ring at the offset through Lock and Unlock.
    void Write(DWORD offset, const std::vector<uint8_t>& bytes, DWORD flags = 0) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        ASSERT_EQ(m_pBuffer->Lock(offset, static_cast<DWORD>(bytes.size()), &first, &firstBytes, &second,
                                  &secondBytes, flags),
                  S_OK);
        // When the lock wraps, the first secondBytes bytes of the ring receive the rest of the
        // vector.
        std::memcpy(first, bytes.data(), firstBytes);
        if (secondBytes != 0) std::memcpy(second, bytes.data() + firstBytes, secondBytes);
        ASSERT_EQ(m_pBuffer->Unlock(first, firstBytes, second, secondBytes), S_OK);
    }

    std::pair<DWORD, DWORD> Cursors() {
        // The 12345 sentinel makes a call that leaves an output unwritten show up as a wrong
        // position.
        DWORD play = 12345, write = 12345;
        EXPECT_EQ(m_pBuffer->GetCurrentPosition(&play, &write), S_OK);
        return {play, write};
    }

private:
    ScopedEnvironment m_environment;
    WAVEFORMATEX m_format;
    IDirectSound8* m_pSound = nullptr;
    IDirectSoundBuffer8* m_pBuffer = nullptr;
};

std::vector<uint8_t> Counting(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    // The values wrap at 256, so a 400-byte ring repeats 0 to 255 and then 0 to 143.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

TEST(ManualSoundBuffer, PlaysTheRingFromThePlayCursorAndWraps) {
    SoundFixture buffer("manual");
    const std::vector<uint8_t> ring = Counting(400, 0);
    buffer.Write(0, ring);
    EXPECT_EQ(buffer.Cursors(), std::make_pair(0u, 0u));
    EXPECT_TRUE(AdvanceManual(40).empty()) << "a stopped buffer plays nothing";

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    EXPECT_EQ(AdvanceManual(100), Slice(ring, 0, 100));
    // Three bytes are less than one 4-byte frame, so this step is heard as nothing and the cursor
    // stays at 100.
    EXPECT_EQ(AdvanceManual(3), Slice(ring, 100, 0)) << "only whole frames are heard";
    EXPECT_EQ(buffer.Cursors(), std::make_pair(100u, 100u));

    // A write across the end of the ring lands in two regions.
    const std::vector<uint8_t> tail = Counting(16, 200);
    // The 16 bytes split into 8 at offsets 392 to 399 and 8 at offsets 0 to 7.
    buffer.Write(392, tail);
    ASSERT_EQ(buffer->SetCurrentPosition(388), S_OK);
    EXPECT_EQ(buffer.Cursors(), std::make_pair(388u, 388u));
    std::vector<uint8_t> expected = Slice(ring, 388, 4);
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), ring.begin() + 8, ring.begin() + 16);
    // 28 bytes from 388: four of the old ring, the 16 written bytes, then ring bytes 8 to 15; 388
    // + 28 = 416 wraps to 16.
    EXPECT_EQ(AdvanceManual(28), expected);
    EXPECT_EQ(buffer.Cursors().first, 16u);
}

TEST(ManualSoundBuffer, StopFreezesThePlayCursorAndPlayResumesThere) {
    SoundFixture buffer("manual");
    const std::vector<uint8_t> ring = Counting(400, 7);
    buffer.Write(0, ring);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    AdvanceManual(60);
    ASSERT_EQ(buffer->Stop(), S_OK);
    // Advancing while stopped yields nothing, and the cursors stay frozen at 60.
    EXPECT_TRUE(AdvanceManual(40).empty());
    EXPECT_EQ(buffer.Cursors(), std::make_pair(60u, 60u));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(AdvanceManual(8), Slice(ring, 60, 8));
}

TEST(ManualSoundBuffer, WriteCursorLeadsWhilePlayingAndLocksFromIt) {
    // The lead is taken when the buffer is created. Resetting it to 0 afterwards still leaves this
    // buffer with a 20-byte lead, and later tests start from no lead.
    SetManualLead(20);
    SoundFixture buffer("manual");
    SetManualLead(0);
    EXPECT_EQ(buffer.Cursors(), std::make_pair(0u, 0u)) << "no lead while stopped";
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    AdvanceManual(380);
    // The write cursor is 380 + 20 = 400, which wraps to 0.
    EXPECT_EQ(buffer.Cursors(), std::make_pair(380u, 0u));

    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // With DSBLOCK_FROMWRITECURSOR the offset 123 is ignored and the lock starts at the write
    // cursor, here 0. The whole-buffer lock below confirms this by reading byte 0.
    ASSERT_EQ(buffer->Lock(123, 8, &first, &firstBytes, &second, &secondBytes, DSBLOCK_FROMWRITECURSOR), S_OK);
    EXPECT_EQ(firstBytes, 8u);
    EXPECT_EQ(secondBytes, 0u);
    EXPECT_EQ(second, nullptr);
    std::memset(first, 0x55, firstBytes);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    ASSERT_EQ(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER), S_OK);
    EXPECT_EQ(firstBytes + secondBytes, 400u);
    EXPECT_EQ(static_cast<uint8_t*>(first)[0], 0x55) << "the write cursor was at the ring's start";
    buffer->Unlock(first, firstBytes, second, secondBytes);
}

TEST(ManualSoundBuffer, RefusesCallsOutsideTheRing) {
    SoundFixture buffer("manual");
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    struct Case {
        DWORD offset, bytes;
    } cases[] = {{400, 4}, {0, 0}, {0, 404}, {100, 401}};
    for (const Case& c : cases)
        EXPECT_EQ(buffer->Lock(c.offset, c.bytes, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM)
            << c.offset << " " << c.bytes;
    // From 396, eight bytes run past the end of the 400-byte ring, so the lock is refused without
    // somewhere to return the second part.
    EXPECT_EQ(buffer->Lock(396, 8, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
        << "a wrapping lock needs the second region";
    EXPECT_EQ(buffer->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDPARAM) << "nothing is locked";
    EXPECT_EQ(buffer->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    // This lock succeeds only if none of the refused calls above left the ring locked.
    EXPECT_EQ(buffer->Lock(0, 4, &first, &firstBytes, &second, &secondBytes, 0), S_OK)
        << "refused calls leave the ring unlocked";
    buffer->Unlock(first, firstBytes, second, secondBytes);
}

TEST(ManualSoundBuffer, VolumeScalesWhatIsHeard) {
    SoundFixture buffer("manual");
    std::vector<uint8_t> ring(400);
    const int16_t loud[2] = {10000, -20000};
    // Every frame holds the same pair of samples, so each one-frame AdvanceManual hears that pair
    // whatever the cursor.
    for (size_t i = 0; i < ring.size(); i += 4) std::memcpy(&ring[i], loud, 4);
    buffer.Write(0, ring);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    struct Case {
        LONG volume;
        int16_t left, right;
    } cases[] = {{0, 10000, -20000}, {-2000, 1000, -2000}, {-600, 5012, -10024}, {-10000, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(buffer->SetVolume(c.volume), S_OK);
        LONG volume = 1;
        ASSERT_EQ(buffer->GetVolume(&volume), S_OK);
        EXPECT_EQ(volume, c.volume);
        const std::vector<uint8_t> heard = AdvanceManual(4);
        int16_t frame[2];
        std::memcpy(frame, heard.data(), 4);
        EXPECT_EQ(frame[0], c.left) << c.volume;
        EXPECT_EQ(frame[1], c.right) << c.volume;
    }
    EXPECT_EQ(buffer->SetVolume(1), E_INVALIDARG);
    EXPECT_EQ(buffer->SetVolume(-10001), E_INVALIDARG);
}

TEST(SoundDevice, RefusesFormatsAndSizesItCannotPlay) {
    ScopedEnvironment manual("GROPFEL_AUDIO", "manual");
    IDirectSound8* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &sound, nullptr), S_OK);
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT result;
    } cases[] = {
        {"8-bit", {1, 2, 44100, 88200, 2, 8, 0}, 400, DSERR_BADFORMAT},
        {"not PCM", {3, 2, 44100, 176400, 4, 16, 0}, 400, DSERR_BADFORMAT},
        {"no channels", {1, 0, 44100, 0, 0, 16, 0}, 400, DSERR_BADFORMAT},
        {"nine channels", Pcm16(44100, 9), 36 * 10, DSERR_BADFORMAT},
        {"rate too low", Pcm16(99, 2), 400, DSERR_BADFORMAT},
        {"rate too high", Pcm16(65536, 2), 400, DSERR_BADFORMAT},
        {"wrong block align", {1, 2, 44100, 176400, 2, 16, 0}, 400, DSERR_BADFORMAT},
        {"part of a frame", Pcm16(44100, 2), 402, DSERR_INVALIDPARAM},
        {"empty", Pcm16(44100, 2), 0, DSERR_INVALIDPARAM},
        {"eight channels", Pcm16(100, 8), 16 * 5, S_OK},
        {"highest rate", Pcm16(65535, 1), 2, S_OK},
    };
    for (Case& c : cases) {
        DSBUFFERDESC description{36, 0x180E0, c.bytes, 0, &c.format, {}};
        // The buffer pointer starts as a non-null dummy, so a refusal is seen to write null rather
        // than leave it alone.
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&description);
        EXPECT_EQ(sound->CreateSoundBuffer(&description, &buffer, nullptr), c.result) << c.what;
        if (c.result == S_OK) {
            ASSERT_NE(buffer, nullptr);
            buffer->Release();
        } else {
            EXPECT_EQ(buffer, nullptr) << c.what;
        }
    }
    sound->Release();
}

TEST(NullSoundBuffer, PlayCursorRunsOnTheClockAtTheByteRate) {
    // The fake clock is installed before the buffer is made, so the null backend reads only faked
    // time.
    FakeClock clock;
    SoundFixture buffer("null", 1000, 2, 4000);  // 4000 bytes a second, one second
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(buffer.Cursors(), std::make_pair(0u, 0u));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    clock.AdvanceMilliseconds(250);
    // 250 ms at 4000 bytes a second is 1000 bytes. The 10 ms lead is 40 bytes.
    EXPECT_EQ(buffer.Cursors(), std::make_pair(1000u, 1040u)) << "the write cursor leads by 10 ms";
    // 1.5 ms is 6 bytes, but only the whole frame of 4 counts, so play reaches 1004.
    clock.AdvanceNanoseconds(1500000);  // 6 bytes: one whole frame
    EXPECT_EQ(buffer.Cursors().first, 1004u);
    clock.AdvanceMilliseconds(900);
    // 250 + 1.5 + 900 ms is 1151.5 ms, or 4606 bytes. That is 4604 in whole frames, and 604 after
    // one wrap of the 4000-byte ring.
    EXPECT_EQ(buffer.Cursors().first, 604u) << "wraps at the ring's end";
    // Stop freezes the cursor where playing stopped, not where it was last read.
    clock.AdvanceMilliseconds(50);
    buffer->Stop();
    clock.AdvanceMilliseconds(100);
    // 50 more ms adds 200 bytes to give 804. The 100 ms after Stop adds nothing.
    EXPECT_EQ(buffer.Cursors(), std::make_pair(804u, 804u));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    clock.AdvanceMilliseconds(10);
    EXPECT_EQ(buffer.Cursors().first, 844u) << "playing resumes there";
    buffer->Stop();
    // A position set while stopped is where playing resumes: 2000 plus 10 ms, or 40 bytes, gives
    // 2040.
    buffer->SetCurrentPosition(2000);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    clock.AdvanceMilliseconds(10);
    EXPECT_EQ(buffer.Cursors().first, 2040u);
}

// A feeder fills the ring behind the play cursor while another thread plays
// it and a third reads the cursors: every byte heard is one the feeder wrote
// for that place.
TEST(ManualSoundBuffer, FeederAndPlayerThreadsShareTheRing) {
    // This makes a mono ring of 256 two-byte frames at 1000 Hz. Because the ring is 256 bytes,
    // each byte's value equals its offset and also the heard position modulo 256.
    SoundFixture buffer("manual", 1000, 1, 256);
    std::vector<uint8_t> ring(256);
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i);
    buffer.Write(0, ring);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            DWORD play = 0;
            buffer->GetCurrentPosition(&play, nullptr);
            // Rewrite the ring with its own offsets, from the play cursor round.
            buffer.Write(play, Slice(ring, play, 256 - play), 0);
            if (play != 0) buffer.Write(0, Slice(ring, 0, play), 0);
        }
    });
    std::thread reader([&] {
        while (!done) {
            DWORD play = 0, write = 0;
            buffer->GetCurrentPosition(&play, &write);
            // With no lead set, the write cursor must equal the play cursor. With 2-byte frames,
            // the play cursor must stay even.
            EXPECT_EQ(play, write);
            EXPECT_EQ(play % 2, 0u);
        }
    });
    size_t mismatches = 0;
    // Advancing 2000 steps of 10 bytes wraps the 256-byte ring about 78 times.
    for (size_t position = 0; position < 20000; position += 10) {
        const std::vector<uint8_t> heard = AdvanceManual(10);
        ASSERT_EQ(heard.size(), 10u);
        for (size_t i = 0; i < heard.size(); ++i) mismatches += heard[i] != static_cast<uint8_t>(position + i);
    }
    done = true;
    feeder.join();
    reader.join();
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
