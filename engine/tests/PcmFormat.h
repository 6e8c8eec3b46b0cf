#pragma once

#include "ui/WinTypes.h"

// The format of plain PCM sound of the given rate, channels and bits.
inline WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    const WORD blockAlign = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}
