#pragma once

// The decoders of the image files the player reads besides DDS: stb_image
// compiled once for each format, with that format's decoder and no other
// (PngDecoder.cpp, JpegDecoder.cpp, BmpDecoder.cpp, TgaDecoder.cpp), so that
// a file reaches only the decoder of the format it was taken for. Each has
// stb_image's functions of the same names.
namespace plat::d3dx9 {

struct ImageDecoder {
    // The sides and the channels (1 to 4) of the image the file holds; 0
    // when the header does not read.
    int (*info)(const unsigned char* data, int size, int* width, int* height, int* channels);
    // The pixels, rows from the top, channels bytes each (0 wanted: as
    // many as the file has), to be given to release; null when the file
    // does not decode.
    unsigned char* (*load)(const unsigned char* data, int size, int* width, int* height, int* channels, int wanted);
    void (*release)(void* pixels);
    // Why this decoder's last call on this thread failed, or null.
    const char* (*failureReason)();
};

extern const ImageDecoder kPngDecoder;
extern const ImageDecoder kJpegDecoder;
extern const ImageDecoder kBmpDecoder;
extern const ImageDecoder kTgaDecoder;

}  // namespace plat::d3dx9
