/*
 * Provides the Video for Windows recording calls on top of AviWriter and writes each file into a
 * folder taken from the environment. AVIFileOpenA makes an AviFile, and each stream it creates is
 * a FileStream holding a reference to that file. AVIMakeCompressedStream wraps a video FileStream
 * in a CompressedStream that holds a reference to it. A picture written to the compressed stream
 * is compressed and forwarded to the FileStream, which hands the bytes to the writer. Because of
 * these references, the file is finished only after the file and all its streams have been
 * released, in any order.
 */
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "os/LogSink.h"
#include "ui/RefCounted.h"
#include "vfw/AviWriter.h"
#include "vfw/Compressors.h"
#include "vfw/vfw.h"

namespace plat::vfw {
namespace {

// The interfaces answer queries for IUnknown only: nothing asks for more.
template <class Interface>
using Object = plat::ui::RefCounted<Interface>;

// Owns the writer of one file; its streams reach the writer through Writer().
class AviFile final : public Object<IAVIFile> {
public:
    HRESULT Create(const std::string& folder, const std::string& name) { return m_writer.Create(folder, name); }
    AviWriter& Writer() { return m_writer; }
    HRESULT CreateStream(PAVISTREAM* stream, AVISTREAMINFOA* info) override;

private:
    // The last reference finishes the file; the writer logs what fails.
    ~AviFile() override { m_writer.Finish(); }

    AviWriter m_writer;
};

// A stream of the file; it keeps the file alive.
class FileStream final : public Object<IAVIStream> {
public:
    // number is the writer's index for this stream. The reference taken here keeps the file and
    // its writer alive until this stream is destroyed.
    FileStream(AviFile* file, int number, bool video) : m_file(file), m_number(number), m_video(video) {
        m_file->AddRef();
    }

    AviWriter& Writer() { return m_file->Writer(); }
    bool IsVideo() const { return m_video; }

    HRESULT SetFormat(LONG position, const void* format, LONG size) override {
        // A format goes only at position 0 and with a nonnegative size; the writer judges the
        // format itself.
        if (position != 0 || size < 0) {
            Writer().LogFailure("setting a format", "a format is set once, at position 0");
            return AVIERR_UNSUPPORTED;
        }
        return Writer().SetFormat(m_number, format, static_cast<size_t>(size));
    }

    HRESULT Write(LONG start, LONG samples, const void* data, LONG bytes, DWORD, LONG* samplesWritten,
                  LONG* bytesWritten) override {
        // The outputs are zeroed first so that a caller sees 0 stored on every failure; they are
        // set only after the writer accepts the chunk.
        if (samplesWritten) *samplesWritten = 0;
        if (bytesWritten) *bytesWritten = 0;
        // At least one sample is required. The flags argument is ignored, and start goes to the
        // writer without being checked here.
        if (samples <= 0 || bytes < 0) {
            Writer().LogFailure("writing", "no samples");
            return AVIERR_BADPARAM;
        }
        const HRESULT result =
            Writer().WriteChunk(m_number, start, data, static_cast<size_t>(bytes), static_cast<uint32_t>(samples));
        if (result != AVIERR_OK) return result;
        if (samplesWritten) *samplesWritten = samples;
        if (bytesWritten) *bytesWritten = bytes;
        return AVIERR_OK;
    }

private:
    ~FileStream() override { m_file->Release(); }

    AviFile* m_file;
    int m_number;
    bool m_video;
};

HRESULT AviFile::CreateStream(PAVISTREAM* stream, AVISTREAMINFOA* info) {
    if (stream == nullptr || info == nullptr) {
        m_writer.LogFailure("adding a stream", "no stream description");
        return AVIERR_BADPARAM;
    }
    *stream = nullptr;
    int number = 0;
    // *stream was set to null above, so it stays null when the writer refuses the stream; whether
    // the stream is video is judged by fccType alone.
    const HRESULT result = m_writer.AddStream(*info, number);
    if (result != AVIERR_OK) return result;
    *stream = new FileStream(this, number, info->fccType == streamtypeVIDEO);
    return AVIERR_OK;
}

// Compresses the pictures written to it into a video stream of the file.
class CompressedStream final : public Object<IAVIStream> {
public:
    // Holds a reference to the target until the destructor, so this stream can outlive the
    // caller's own reference to the video stream.
    CompressedStream(FileStream* target, std::unique_ptr<Compressor> compressor)
        : m_target(target), m_compressor(std::move(compressor)) {
        m_target->AddRef();
    }

    HRESULT SetFormat(LONG position, const void* format, LONG size) override {
        // The compressor is started once, for one picture size.
        if (m_pictureBytes != 0) {
            m_target->Writer().LogFailure("setting a format", "the pictures' format is set already");
            return AVIERR_UNSUPPORTED;
        }
        BITMAPINFOHEADER picture{};
        // A format shorter than the header is not copied, and the zeroed header then fails the
        // checks below.
        if (format != nullptr && size >= static_cast<LONG>(sizeof picture)) std::memcpy(&picture, format, sizeof picture);
        // Computed in 64 bits so that width times height cannot overflow, for example 37 x 22 x 3
        // = 2442 bytes. The limit keeps the value within a LONG for the comparison in Write.
        const int64_t pictureBytes = int64_t{picture.biWidth} * picture.biHeight * 3;
        // Only 24-bit BI_RGB with a positive width and height is accepted, so a negative, top-down
        // height is refused.
        if (position != 0 || picture.biBitCount != 24 || picture.biCompression != BI_RGB || picture.biWidth <= 0 ||
            picture.biHeight <= 0 || pictureBytes > 0x7FFFFFFF) {
            m_target->Writer().LogFailure("setting a format",
                                          "pictures are given as 24-bit bottom-up rows below 2 GiB, once");
            return AVIERR_BADFORMAT;
        }
        std::vector<uint8_t> stored;
        std::string cause;
        // The compressor returns the stored format, and that format, not the picture header,
        // becomes the target's format.
        if (!m_compressor->Start(picture.biWidth, picture.biHeight, stored, cause)) {
            m_target->Writer().LogFailure("starting the compressor", cause);
            return AVIERR_COMPRESSOR;
        }
        const HRESULT result = m_target->SetFormat(0, stored.data(), static_cast<LONG>(stored.size()));
        // If the target refuses the format, m_pictureBytes stays 0, so writes keep failing with
        // AVIERR_BADFORMAT.
        if (result == AVIERR_OK) m_pictureBytes = pictureBytes;
        return result;
    }

    HRESULT Write(LONG start, LONG samples, const void* data, LONG bytes, DWORD flags, LONG* samplesWritten,
                  LONG* bytesWritten) override {
        if (samplesWritten) *samplesWritten = 0;
        if (bytesWritten) *bytesWritten = 0;
        if (m_pictureBytes == 0) {
            m_target->Writer().LogFailure("writing", "the stream has no format");
            return AVIERR_BADFORMAT;
        }
        // Each write holds one whole picture: exactly one sample of exactly m_pictureBytes bytes.
        if (samples != 1 || bytes != m_pictureBytes || data == nullptr) {
            m_target->Writer().LogFailure("writing", "a write holds one whole picture");
            return AVIERR_BADSIZE;
        }
        std::string cause;
        // m_frame is reused from one write to the next, and Compress fills it with one frame.
        if (!m_compressor->Compress(static_cast<const uint8_t*>(data), m_frame, cause)) {
            m_target->Writer().LogFailure("compressing", cause);
            return AVIERR_COMPRESSOR;
        }
        // Forwards the frame as one sample of the compressed size, so bytesWritten reports the
        // bytes stored, not the picture's size.
        return m_target->Write(start, 1, m_frame.data(), static_cast<LONG>(m_frame.size()), flags, samplesWritten,
                               bytesWritten);
    }

private:
    ~CompressedStream() override { m_target->Release(); }

    FileStream* m_target;
    std::unique_ptr<Compressor> m_compressor;
    int64_t m_pictureBytes = 0;
    std::vector<uint8_t> m_frame;
};

// The last part of a name in either kind of separator.
std::string LastPart(const char* name) {
    const std::string path = name;
    // Both separators count, so 'c:\tmp\bla.01.avi' and '..\..\bla.01.avi' both give 'bla.01.avi',
    // and a name ending in a separator gives an empty string.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string VideoFolder() {
    // Unset or empty means the current folder.
    const char* folder = std::getenv("GROPFEL_VIDEO_DIR");
    return folder != nullptr && *folder != '\0' ? folder : ".";
}

struct CompressorName {
    const char* name;
    FOURCC code;
};
// 'mjpg' is a second name for the same compressor as 'mjpeg'.
constexpr CompressorName kCompressorNames[] = {
    {"dib", kCompressorDib}, {"mjpeg", kCompressorMjpeg}, {"mjpg", kCompressorMjpeg}, {"ffv1", kCompressorFfv1}};

FOURCC ChosenCompressor() {
    const char* value = std::getenv("GROPFEL_VIDEO_CODEC");
    // Unset or empty selects uncompressed recording without a log line.
    if (value == nullptr || *value == '\0') return kCompressorDib;
    std::string name = value;
    // Compared in lower case so that 'FFV1' matches; spaces are kept, so 'mjpeg ' is unknown.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const CompressorName& known : kCompressorNames)
        if (name == known.name) return known.code;
    // An unknown name is logged once and falls back to uncompressed recording.
    plat::os::WriteLogLine(std::string("[vfw] GROPFEL_VIDEO_CODEC '") + value +
                           "' names no compressor (dib, mjpeg, ffv1); recording uncompressed.");
    return kCompressorDib;
}

LONG ChosenQuality() {
    constexpr LONG kBest = 10000;
    const char* value = std::getenv("GROPFEL_VIDEO_QUALITY");
    if (value == nullptr || *value == '\0') return kBest;
    LONG quality = -1;
    const char* end = value + std::strlen(value);
    // The whole value must parse: '75%' stops early and '10001' is out of range, and each is
    // logged once and gives 10000. A leading '-' parses, so '-1' is caught by the range check
    // instead.
    const auto parsed = std::from_chars(value, end, quality);
    if (parsed.ec != std::errc() || parsed.ptr != end || quality < 0 || quality > kBest) {
        plat::os::WriteLogLine(std::string("[vfw] GROPFEL_VIDEO_QUALITY '") + value +
                               "' is no number from 0 to 10000; recording at 10000.");
        return kBest;
    }
    return quality;
}

}  // namespace
}  // namespace plat::vfw

using namespace plat::vfw;

// There is no state to set up or tear down.
void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR name, UINT mode, const GUID*) {
    if (file == nullptr) return AVIERR_BADPARAM;
    *file = nullptr;
    // Only the last part of the name is used, and an empty result, '.' and '..' are refused below.
    const std::string folder = VideoFolder();
    const std::string leaf = name != nullptr ? LastPart(name) : std::string();
    if (leaf.empty() || leaf == "." || leaf == "..") {
        LogFailure("opening", folder + "/" + leaf, "the name is no file name");
        return AVIERR_BADPARAM;
    }
    // Only a new file for writing is allowed, so the mode must be exactly OF_WRITE | OF_CREATE.
    if (mode != (OF_WRITE | OF_CREATE)) {
        LogFailure("opening", folder + "/" + leaf, "only new files for writing are offered");
        return AVIERR_BADFLAGS;
    }
    auto* created = new AviFile();
    const HRESULT result = created->Create(folder, leaf);
    if (result != AVIERR_OK) {
        // Drops the only reference to the object that failed to open, and *file stays null.
        created->Release();
        return result;
    }
    *file = created;
    return AVIERR_OK;
}

std::string AVIFilePath(LPCSTR name) {
    const std::filesystem::path path =
        std::filesystem::path(VideoFolder()) / (name != nullptr ? LastPart(name) : std::string());
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Falls back to the relative path if absolute fails; lexically_normal then removes steps such
    // as the '.' in 'videos/./takes'.
    return (error ? path : absolute).lexically_normal().string();
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info) {
    if (file == nullptr) return AVIERR_BADHANDLE;
    return file->CreateStream(stream, info);
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const GUID*) {
    if (compressed == nullptr) return AVIERR_BADPARAM;
    *compressed = nullptr;
    // Only a FileStream made by this layer can be wrapped. Any other stream, a compressed one
    // included, fails the cast and is refused without a log line.
    auto* target = dynamic_cast<FileStream*>(source);
    if (target == nullptr || options == nullptr) return AVIERR_BADPARAM;
    if (!target->IsVideo()) {
        target->Writer().LogFailure("compressing", "only a video stream is compressed");
        return AVIERR_BADPARAM;
    }
    std::unique_ptr<Compressor> compressor = MakeCompressor(options->fccHandler, options->dwQuality);
    if (!compressor) {
        // Prints the code's four bytes lowest first, so mmioFOURCC('X', 'V', 'I', 'D') shows as
        // XVID.
        const char code[5] = {static_cast<char>(options->fccHandler), static_cast<char>(options->fccHandler >> 8),
                              static_cast<char>(options->fccHandler >> 16), static_cast<char>(options->fccHandler >> 24),
                              '\0'};
        target->Writer().LogFailure("compressing", std::string("there is no compressor '") + code + "'");
        return AVIERR_NOCOMPRESSOR;
    }
    *compressed = new CompressedStream(target, std::move(compressor));
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void* format, LONG size) {
    if (stream == nullptr) return AVIERR_BADHANDLE;
    return stream->SetFormat(position, format, size);
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void* data, LONG bytes, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten) {
    if (stream == nullptr) return AVIERR_BADHANDLE;
    return stream->Write(start, samples, data, bytes, flags, samplesWritten, bytesWritten);
}

// A null stream is accepted and reported as 0 references.
ULONG AVIStreamRelease(PAVISTREAM stream) { return stream != nullptr ? stream->Release() : 0; }

ULONG AVIFileRelease(PAVIFILE file) { return file != nullptr ? file->Release() : 0; }

// No dialog is shown: the handler and quality come from GROPFEL_VIDEO_CODEC and
// GROPFEL_VIDEO_QUALITY, and no compressor handle is opened.
BOOL ICCompressorChoose(HWND, UINT, void*, void*, COMPVARS* choice, LPSTR) {
    if (choice == nullptr) return FALSE;
    choice->dwFlags |= ICMF_COMPVARS_VALID;
    choice->hic = nullptr;
    choice->fccType = ICTYPE_VIDEO;
    choice->fccHandler = ChosenCompressor();
    choice->lQ = ChosenQuality();
    return TRUE;
}

// There is nothing to free, because the choice holds no handle.
void ICCompressorFree(COMPVARS*) {}
