#pragma once

#include <string>
#include <vector>

#include "ui/WinTypes.h"

// Where a recording goes: the engine hands it every rendered frame as a
// 24-bit bottom-up picture and every frame's slice of decoded music.
namespace vorlak {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;

    virtual void SetFrameSize(int width, int height) = 0;
    // One picture of width x height x 3 bytes: blue, green, red, rows packed,
    // bottom row first.
    virtual void WriteFrame(const void* pixels) = 0;
    // The format of the sound given from now on; false when it cannot be
    // recorded.
    virtual bool SetAudioFormat(const WAVEFORMATEX& format) = 0;
    // The format last given, once the sound is being recorded; else zeros.
    virtual void GetAudioFormat(WAVEFORMATEX& format) = 0;
    // Sample frames of sound in the format last given.
    virtual void WriteAudio(const void* samples, int frames) = 0;
    // The paths of the files begun so far, in order; none for a recording
    // that is not kept in files.
    virtual std::vector<std::string> Files() const { return {}; }
};

}  // namespace vorlak
