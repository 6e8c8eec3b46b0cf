#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Help for tests of the video files: a reader of AVI 1.0 files that checks
// their structure as strictly as the writer promises it.
namespace plat::vfw::testing {

struct AviStream {
    std::string type;     // "vids" or "auds"
    std::string handler;  // the compressor's code, "\0\0\0\0" for sound
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t length = 0;  // frames, or sample frames of sound
    uint32_t suggestedBufferSize = 0;
    uint32_t sampleSize = 0;
    int16_t frame[4] = {};  // left, top, right, bottom
    std::vector<uint8_t> format;
    std::string name;
    std::vector<std::vector<uint8_t>> chunks;  // the stream's data, in order
};

struct AviContents {
    uint32_t microSecondsPerFrame = 0;
    uint32_t flags = 0;
    uint32_t totalFrames = 0;
    uint32_t suggestedBufferSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<AviStream> streams;
    std::vector<std::string> chunkIds;  // every 'movi' chunk's id, in file order
};

// Reads the file and checks it: the RIFF size is the file's, every chunk lies
// inside its list and is padded to an even size; 'hdrl' holds 'avih' and one
// 'strl' ('strh', 'strf', 'strn') per stream; 'movi' holds only chunks named
// after its streams ("00db", "00dc", "01wb" ...); each stream's length in its
// header matches its chunks; an 'idx1' (required when the main header says
// there is one) lists every chunk at its offset from the 'movi' type, with
// its size, as a key frame. Returns what is wrong, empty when all is right.
std::string ReadAvi(const std::string& path, AviContents& contents);

// A sound stream's 16-bit samples, its chunks joined.
std::vector<int16_t> SoundOf(const AviStream& stream);

// Whether Debian's ffprobe and ffmpeg can be run.
bool HaveFfmpeg();

// Sample frames [first, first + count) of a known 16-bit stereo signal, the
// same whatever slices it is asked for in.
std::vector<int16_t> Signal(uint32_t first, uint32_t count);

}  // namespace plat::vfw::testing
