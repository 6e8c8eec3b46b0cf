#pragma once

#include "ui/WinTypes.h"

// A DirectSound-8-shaped streaming sound buffer: one ring of 16-bit PCM that
// the program fills through Lock and Unlock while a backend plays it. The
// backend is chosen by GROPFEL_AUDIO: "sdl" (the default, the sound card
// through SDL2), "null" (silent, its play cursor runs on the real-time clock)
// or "manual" (the play cursor moves only when a test says so). Audio that
// cannot start falls back to null with one log line, so creating the sound
// never fails for want of a sound card.

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

constexpr DWORD DSSCL_EXCLUSIVE = 3;

constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBPLAY_LOOPING = 1;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 2;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;

constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;

// {279AFA85-4981-11CE-A521-0020AF0BE560}
constexpr GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {6825A449-7524-4D82-920F-50E36AB3AB1E}
constexpr GUID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};

// A looping ring of bytes with a play cursor P (the next byte heard) and a
// write cursor W (the first byte that may still be changed: P plus the
// backend's lead while playing, P when stopped). Every method may be called
// from any thread.
class IDirectSoundBuffer : public IUnknown {
public:
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    // Points into the ring at [offset, offset + bytes), split in two at its
    // end; the ring stays locked until Unlock, which publishes the bytes.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                         DWORD* secondBytes, DWORD flags) = 0;
    // Plays from P on (looping is the only way it plays).
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    // Moves both cursors to the position at once.
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Hundredths of a decibel, DSBVOLUME_MIN (silent) to DSBVOLUME_MAX (as written).
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    // Freezes P; bytes fetched but not heard yet are dropped, so Play resumes at P.
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;

protected:
    ~IDirectSoundBuffer() = default;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {
protected:
    ~IDirectSoundBuffer8() = default;
};

class IDirectSound8 : public IUnknown {
public:
    // PCM, 16 bits, 1 to 8 channels, 100 to 65535 Hz; otherwise DSERR_BADFORMAT.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) = 0;
    // The backend needs no window: always succeeds.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

protected:
    ~IDirectSound8() = default;
};

// The default device of the backend GROPFEL_AUDIO names; always succeeds
// unless out is null.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, IUnknown* outer);
