/*
 * Shared buffer behaviour. Every call takes the ring's mutex and, while playing, brings the play
 * cursor up to date through the backend hook. The write cursor is the play cursor plus the
 * backend's lead, modulo the ring size. Lock keeps the mutex held until Unlock, so the caller
 * writes into the ring while backends cannot read it. Volume is stored as a gain that CopyOut
 * applies when backends read the ring, and the clock helpers give silent backends a cursor driven
 * by elapsed time.
 */
#include "dsound/SoundBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/Clock.h"

namespace plat::dsound {

SoundBuffer::SoundBuffer(const WAVEFORMATEX& format, DWORD bytes) : m_ring(bytes, 0), m_format(format) {}

HRESULT SoundBuffer::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    if (!(iid == IID_IUnknown || iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IDirectSoundBuffer8*>(this);
    return S_OK;
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_playing) AdvancePlayCursor();
    if (play != nullptr) *play = m_play;
    if (write != nullptr) *write = m_playing ? (m_play + Lead()) % m_ring.size() : m_play;
    return S_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                          DWORD* secondBytes, DWORD flags) {
    if (first == nullptr || firstBytes == nullptr) return DSERR_INVALIDPARAM;
    // On success the mutex stays held past return and is released by Unlock, which must come from
    // the same thread because a std::mutex is unlocked by its owner. Every error path unlocks
    // first.
    m_lock.lock();
    const DWORD size = static_cast<DWORD>(m_ring.size());
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
        if (m_playing) AdvancePlayCursor();
        offset = m_playing ? (m_play + Lead()) % size : m_play;
    }
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    // Splits at the ring's end: with a 1000-byte ring, offset 900 and 300 bytes, the first part is
    // 100 bytes at offset 900 and the second is 200 bytes at the start, which needs a second
    // pointer.
    const DWORD head = std::min(bytes, size - std::min(offset, size));
    if (offset >= size || bytes == 0 || bytes > size || (bytes > head && second == nullptr)) {
        m_lock.unlock();
        return DSERR_INVALIDPARAM;
    }
    m_locked = true;
    *first = m_ring.data() + offset;
    *firstBytes = head;
    if (second != nullptr) *second = bytes > head ? m_ring.data() : nullptr;
    if (secondBytes != nullptr) *secondBytes = bytes - head;
    return S_OK;
}

HRESULT SoundBuffer::Unlock(void*, DWORD, void*, DWORD) {
    if (!m_locked.exchange(false)) return DSERR_INVALIDPARAM;
    m_lock.unlock();
    return S_OK;
}

HRESULT SoundBuffer::Play(DWORD, DWORD, DWORD) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_playing) return S_OK;
    m_playing = true;
    StartPlaying();
    return S_OK;
}

HRESULT SoundBuffer::Stop() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_playing) return S_OK;
    // The cursor is updated before m_playing is cleared, so a stop keeps the position reached.
    AdvancePlayCursor();
    m_playing = false;
    return S_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (position >= m_ring.size()) return DSERR_INVALIDPARAM;
    // Positions snap to whole frames. Restarting while playing lets the backend rebase its timing
    // at the new position.
    m_play = AlignDown(position);
    if (m_playing) StartPlaying();
    return S_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_lock);
    m_volume = volume;
    // Volume is in hundredths of a decibel: -600 gives 10^-0.3, about 0.501. The minimum is forced
    // to full silence.
    m_gain = volume == DSBVOLUME_MIN ? 0.0 : std::pow(10.0, volume / 2000.0);
    return S_OK;
}

HRESULT SoundBuffer::GetVolume(LONG* volume) {
    if (volume == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_lock);
    *volume = m_volume;
    return S_OK;
}

void SoundBuffer::StartClock() {
    m_startCounter = os::PerformanceCounter();
    m_startPosition = m_play;
}

void SoundBuffer::AdvanceClock() {
    const int64_t elapsed = os::PerformanceCounter() - m_startCounter;
    const long double seconds = static_cast<long double>(elapsed) / os::PerformanceFrequency();
    // For example, 176400 bytes/s for 0.5 s plays 88200 bytes, and with a 65536-byte ring started
    // at 0 the cursor lands at 22664.
    const uint64_t played = AlignDown(static_cast<uint64_t>(seconds * m_format.nAvgBytesPerSec));
    m_play = static_cast<DWORD>((m_startPosition + played) % m_ring.size());
}

DWORD SoundBuffer::CopyOut(DWORD from, uint8_t* out, DWORD bytes) const {
    const DWORD size = static_cast<DWORD>(m_ring.size());
    while (bytes > 0) {
        const DWORD run = std::min(bytes, size - from);
        // Only volume 0 gives exactly 1.0 and a plain copy. Otherwise each 16-bit sample is scaled
        // and rounded in native byte order.
        if (m_gain == 1.0) {
            std::memcpy(out, m_ring.data() + from, run);
        } else {
            for (DWORD i = 0; i + 1 < run; i += 2) {
                int16_t sample;
                std::memcpy(&sample, m_ring.data() + from + i, 2);
                sample = static_cast<int16_t>(std::lround(sample * m_gain));
                std::memcpy(out + i, &sample, 2);
            }
        }
        out += run;
        bytes -= run;
        from = (from + run) % size;
    }
    return from;
}

}  // namespace plat::dsound
