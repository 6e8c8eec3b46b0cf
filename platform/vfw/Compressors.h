#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vfw/vfw.h"

namespace plat::vfw {

// Turns pictures of width x height x 3 bytes (blue, green, red, rows packed,
// bottom row first) into the frames of one stored format. Every frame is a
// key frame.
class Compressor {
public:
    virtual ~Compressor() = default;

    // Prepares for pictures of the size and gives the stored format (a
    // BITMAPINFOHEADER, followed by the decoder's setup bytes where the
    // format has them). False with the cause on failure.
    virtual bool Start(LONG width, LONG height, std::vector<uint8_t>& format, std::string& cause) = 0;
    // Compresses one picture of the started size into frame.
    virtual bool Compress(const uint8_t* picture, std::vector<uint8_t>& frame, std::string& cause) = 0;
};

// The compressor of the code (kCompressorDib, kCompressorMjpeg,
// kCompressorFfv1) with the quality 0 to 10000; null for another code.
std::unique_ptr<Compressor> MakeCompressor(FOURCC handler, DWORD quality);

}  // namespace plat::vfw
