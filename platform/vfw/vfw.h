#pragma once

#include <string>

#include "ui/WinTypes.h"

// Video recording in the shape of Video for Windows' AVIFile functions: an
// AVI 1.0 file with a video stream, made "compressed" by one of the layer's
// compressors, and a PCM sound stream. Files go into the folder named by
// GROPFEL_VIDEO_DIR (the working directory when it is unset): only the last
// part of a file name is used, so "c:\tmp\bla.01.avi" becomes
// "$GROPFEL_VIDEO_DIR/bla.01.avi". The headers and the index are written when
// the file is finished, at its last release, so streams may be added late and
// every count in the headers is exact.
//
// Every failure returns an AVIERR_ code and writes one line naming the file
// and the cause to the log sink (os/LogSink.h); a write that failed once (a
// full disk) fails again for the rest of the file. The objects are meant for
// one thread at a time.

using FOURCC = DWORD;
using LPSTR = char*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
constexpr FOURCC ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');

// The compressors: uncompressed rows, Motion JPEG (lossy, quality from the
// options) and FFV1 (lossless). Every frame of each is a key frame.
constexpr FOURCC kCompressorDib = mmioFOURCC('D', 'I', 'B', ' ');
constexpr FOURCC kCompressorMjpeg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr FOURCC kCompressorFfv1 = mmioFOURCC('F', 'F', 'V', '1');

constexpr UINT OF_WRITE = 0x1;
constexpr UINT OF_CREATE = 0x1000;

constexpr DWORD ICMF_COMPVARS_VALID = 1;
constexpr DWORD AVIIF_KEYFRAME = 0x10;

constexpr HRESULT MAKE_AVIERR(DWORD error) { return static_cast<HRESULT>(0x80044000u + error); }
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = MAKE_AVIERR(101);
constexpr HRESULT AVIERR_BADFORMAT = MAKE_AVIERR(102);
constexpr HRESULT AVIERR_MEMORY = MAKE_AVIERR(103);
constexpr HRESULT AVIERR_INTERNAL = MAKE_AVIERR(104);
constexpr HRESULT AVIERR_BADFLAGS = MAKE_AVIERR(105);
constexpr HRESULT AVIERR_BADPARAM = MAKE_AVIERR(106);
constexpr HRESULT AVIERR_BADSIZE = MAKE_AVIERR(107);
constexpr HRESULT AVIERR_BADHANDLE = MAKE_AVIERR(108);
constexpr HRESULT AVIERR_FILEREAD = MAKE_AVIERR(109);
constexpr HRESULT AVIERR_FILEWRITE = MAKE_AVIERR(110);
constexpr HRESULT AVIERR_FILEOPEN = MAKE_AVIERR(111);
constexpr HRESULT AVIERR_COMPRESSOR = MAKE_AVIERR(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = MAKE_AVIERR(113);

// What a new stream is: its type ('vids' or 'auds'), its rate as dwRate /
// dwScale samples per second (a sample is a frame of video or a sample frame
// of sound), the size of its samples (0 for video), a buffer size hint, the
// picture rectangle and a name. The file corrects the buffer size and the
// rectangle from what it stores.
struct AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};

// How a compressed stream compresses: the compressor (0 for uncompressed
// rows) and its quality, 0 to 10000. The other fields are not used.
struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    void* lpFormat;
    DWORD cbFormat;
    void* lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

struct HIC__;
using HIC = HIC__*;

// The compressor chosen for a recording and its quality (lQ, 0 to 10000).
struct COMPVARS {
    LONG cbSize;
    DWORD dwFlags;
    HIC hic;
    DWORD fccType;
    DWORD fccHandler;
    void* lpbiIn;
    void* lpbiOut;
    void* lpBitsOut;
    void* lpBitsPrev;
    LONG lFrame;
    LONG lKey;
    LONG lDataRate;
    LONG lQ;
    LONG lKeyCount;
    void* lpState;
    LONG cbState;
};

// One stream of a file being written.
class IAVIStream : public IUnknown {
public:
    // Sets the stream's format before its first sample: a BITMAPINFOHEADER
    // for video, a PCM WAVEFORMATEX for sound. A compressed stream takes the
    // format of the pictures it is given (24 bits, BI_RGB, bottom-up) and
    // stores the compressor's format in the file.
    virtual HRESULT SetFormat(LONG position, const void* format, LONG size) = 0;
    // Appends samples at position start, which must be the stream's length
    // so far; bytesWritten receives the bytes stored in the file.
    virtual HRESULT Write(LONG start, LONG samples, const void* data, LONG bytes, DWORD flags, LONG* samplesWritten,
                          LONG* bytesWritten) = 0;

protected:
    ~IAVIStream() = default;
};
using PAVISTREAM = IAVIStream*;

// A file being written. It is finished (index and headers) when its last
// reference goes: each of its streams holds one.
class IAVIFile : public IUnknown {
public:
    virtual HRESULT CreateStream(PAVISTREAM* stream, AVISTREAMINFOA* info) = 0;

protected:
    ~IAVIFile() = default;
};
using PAVIFILE = IAVIFile*;

// The library needs no setting up: these do nothing, callers may pair them.
void AVIFileInit();
void AVIFileExit();

// Creates the file, or empties an existing one, in the video folder; only
// writing (OF_WRITE | OF_CREATE) is offered. AVIERR_FILEOPEN when the folder
// or the file cannot be made.
HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR name, UINT mode, const GUID* handler);

// Where AVIFileOpenA puts a file of the name: the video folder and the
// name's last part, as an absolute path.
std::string AVIFilePath(LPCSTR name);

// Adds a stream ('vids' or 'auds', at most four) to the file; its number in
// the file is the order of creation.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);

// A stream that compresses the pictures written to it into the video stream
// source, with the compressor of the options (AVIERR_NOCOMPRESSOR for one the
// layer does not have). Pictures are width x height x 3 bytes, blue, green,
// red, rows packed without padding, bottom row first.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const GUID* handler);

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void* format, LONG size);

// Appends samples to the stream (see IAVIStream::Write); samplesWritten and
// bytesWritten may be null.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void* data, LONG bytes, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);

// Release the stream or file and return the remaining count. A file whose
// finishing fails (a full disk) logs the failure.
ULONG AVIStreamRelease(PAVISTREAM stream);
ULONG AVIFileRelease(PAVIFILE file);

// Opens no dialog: chooses the compressor named by GROPFEL_VIDEO_CODEC ("dib",
// the default, "mjpeg" or "ffv1"; another value gives "dib" and one log line)
// and the quality GROPFEL_VIDEO_QUALITY (0 to 10000, default 10000) into the
// COMPVARS, and returns TRUE. FALSE only without a COMPVARS.
BOOL ICCompressorChoose(HWND window, UINT flags, void* inputFormat, void* state, COMPVARS* choice, LPSTR title);

// Frees what the choice holds: nothing, as the choice holds nothing.
void ICCompressorFree(COMPVARS* choice);
