/*
 * Records the engine's pictures and sound through the Video for Windows AVI file functions. The
 * constructor opens file number 1 at once. The first frame that arrives with a known size sets the
 * compressed video format. Once the bytes stored reach the split size, WriteFrame closes the file
 * and opens the next number; if the old file had a sound stream, it makes one in the new file too.
 * Sound goes through an AudioResampler into 16-bit stereo. The lock is recursive because public
 * methods call helpers such as OpenFile, CloseFile and SetVideoFormat, which lock again.
 */
#include "capture/AVIVideoEncoderVFW.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "os/SystemInfo.h"

namespace vorlak {
namespace {

// The files are named after this one; the video layer puts them in its
// folder.
constexpr const char* kFileName = "bla.avi";
// The name buffer holds this many characters plus the terminator; snprintf cuts a longer name
// short.
constexpr int kMaxFileName = 259;
// Silence is written in pieces of at most this many stereo frames, all taken from one static
// buffer of zeros.
constexpr int kSilencePiece = 1024;

// The name without its extension: cut at the last "." after the last
// separator.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t separator = name.find_last_of("/\\");
    // A dot that comes before the last separator belongs to a folder name, not to an extension.
    // For example, "a.b/bla" stays as it is, and "bla.avi" gives "bla".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return name;
    return name.substr(0, dot);
}

// The sound stream is 16-bit stereo at the rate of the sound it is made
// for, or at 44100 Hz when that rate cannot be converted from.
WAVEFORMATEX StreamFormatFor(const WAVEFORMATEX& source) {
    // The range matches the one the resampler accepts. A stereo 16-bit frame is 4 bytes, so 22050
    // Hz gives 88200 bytes per second.
    const DWORD rate = source.nSamplesPerSec >= 4000 && source.nSamplesPerSec <= 48000 ? source.nSamplesPerSec : 44100;
    return {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
}

}  // namespace

AVIVideoEncoderVFW::AVIVideoEncoderVFW(float framesPerSecond, FOURCC compressor, int32_t quality, int64_t splitBytes)
    : m_framesPerSecond(framesPerSecond),
      m_baseName(WithoutExtension(kFileName)),
      m_compressor(compressor),
      m_quality(quality),
      m_splitBytes(splitBytes) {
    // The frame size is still 0 here, so the first file's video stream header has an empty frame
    // rectangle and a suggested buffer of 0.
    OpenFile();
}

AVIVideoEncoderVFW::~AVIVideoEncoderVFW() { CloseFile(); }

void AVIVideoEncoderVFW::SetFrameSize(int width, int height) {
    std::lock_guard lock(m_lock);
    m_width = width;
    m_height = height;
}

// Any result other than AVIERR_OK counts as a failure. Closing the file empties every stream, so
// the later calls of the public methods find nothing to write to.
bool AVIVideoEncoderVFW::Failed(HRESULT result, const char* operation) {
    if (result == AVIERR_OK) return false;
    char line[512];
    std::snprintf(line, sizeof line, "[vorlak][avi]: %s failed for file '%s'.", operation, m_fileName.c_str());
    ErrorLine(Kabelwurm::Data::CKWString(line));
    std::fprintf(stderr, "%s\n", line);
    CloseFile();
    return true;
}

void AVIVideoEncoderVFW::OpenFile() {
    std::lock_guard lock(m_lock);
    AVIFileInit();
    // The byte count is kept per file; WriteFrame compares it with the split size.
    m_bytesWritten = 0;
    char name[kMaxFileName + 1];
    // File number 1 gives "bla.01.avi"; a number of 100 or more simply widens the field, for
    // example "bla.100.avi".
    std::snprintf(name, sizeof name, "%s.%02d.avi", m_baseName.c_str(), m_fileNumber);
    m_fileName = name;

    PAVIFILE file = nullptr;
    if (Failed(AVIFileOpenA(&file, name, OF_WRITE | OF_CREATE, nullptr), "AVIFileOpen")) return;
    m_file.reset(file);
    // A path is listed only once its file has actually opened.
    m_files.push_back(AVIFilePath(name));

    AVISTREAMINFOA video{};
    video.fccType = streamtypeVIDEO;
    video.dwScale = 10000;
    // The rate is expressed as dwRate / dwScale with a scale of 10000, so a fractional frame rate
    // survives. For example, 60 fps gives 600000 / 10000, and 29.97 fps gives 299700 / 10000.
    video.dwRate = static_cast<DWORD>(m_framesPerSecond * 10000.0f + 0.5f);
    // The product is taken in 64 bits before the narrowing cast.
    video.dwSuggestedBufferSize = static_cast<DWORD>(int64_t{m_width} * m_height * 3);
    video.rcFrame = {0, 0, m_width, m_height};
    std::strcpy(video.szName, "Video");
    PAVISTREAM stream = nullptr;
    if (Failed(AVIFileCreateStreamA(m_file.get(), &stream, &video), "AVIFileCreateStream")) return;
    m_video.reset(stream);

    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    // A compressor of 0 falls back to kCompressorDib.
    options.fccHandler = m_compressor != 0 ? m_compressor : kCompressorDib;
    options.dwQuality = static_cast<DWORD>(m_quality);
    // stream is reused as the out parameter for the compressed stream. The uncompressed stream
    // stays held in m_video until CloseFile releases it.
    if (Failed(AVIMakeCompressedStream(&stream, m_video.get(), &options, nullptr), "AVIMakeCompressedStream")) return;
    m_compressed.reset(stream);
}

std::vector<std::string> AVIVideoEncoderVFW::Files() const {
    std::lock_guard lock(m_lock);
    return m_files;
}

void AVIVideoEncoderVFW::CloseFile() {
    std::lock_guard lock(m_lock);
    if (!m_file) return;
    // The file is finished when its last stream lets go of it.
    m_sound.reset();
    m_compressed.reset();
    m_video.reset();
    m_file.reset();
    // The conversion buffer is emptied and grows again in WriteAudio when it is next needed.
    m_conversion = {};
    AVIFileExit();
    // Each new file has to have its video format set again before any frame is written.
    m_videoFormatSet = false;
}

void AVIVideoEncoderVFW::SetVideoFormat() {
    std::lock_guard lock(m_lock);
    if (!m_compressed) return;
    BITMAPINFOHEADER picture{};
    picture.biSize = sizeof picture;
    picture.biWidth = m_width;
    picture.biHeight = m_height;  // positive: bottom-up rows
    picture.biPlanes = 1;
    picture.biBitCount = 24;
    picture.biCompression = BI_RGB;
    picture.biSizeImage = static_cast<DWORD>(int64_t{m_width} * m_height * 3);
    if (Failed(AVIStreamSetFormat(m_compressed.get(), 0, &picture, sizeof picture), "AVIStreamSetFormat")) return;
    // Frame indices restart at 0 in each file's stream.
    m_videoFramesWritten = 0;
    m_videoFormatSet = true;
}

void AVIVideoEncoderVFW::WriteFrame(const void* pixels) {
    std::lock_guard lock(m_lock);
    // Frames that arrive while the size is still 0 are dropped, because no format can be set for
    // them.
    if (m_videoFramesWritten == 0 && !m_videoFormatSet && m_width != 0 && m_height != 0) SetVideoFormat();
    if (!m_videoFormatSet) return;
    // The test runs before the frame is written, so a file can pass the split size by the last
    // frame and sound it stored. The byte count includes both streams.
    if (m_bytesWritten >= m_splitBytes) {
        // This has to be read before CloseFile, which resets m_sound.
        const bool hadSound = m_sound != nullptr;
        CloseFile();
        ++m_fileNumber;
        OpenFile();
        SetVideoFormat();
        // SetVideoFormat has just reset m_videoFramesWritten to 0, so the new sound stream gets no
        // leading silence. The resampler is not set up again, so the conversion carries on
        // seamlessly across the two files.
        if (hadSound) CreateAudioStream(m_streamFormat);
        // If the new file failed to open, the frame is dropped.
        if (!m_videoFormatSet) return;
    }
    LONG stored = 0;
    const LONG bytes = static_cast<LONG>(int64_t{m_width} * m_height * 3);
    if (Failed(AVIStreamWrite(m_compressed.get(), m_videoFramesWritten, 1, const_cast<void*>(pixels), bytes, 0,
                              nullptr, &stored),
               "AVIStreamWrite"))
        return;
    ++m_videoFramesWritten;
    // The count uses the bytes actually stored after compression, not the raw picture size.
    m_bytesWritten += stored;
}

bool AVIVideoEncoderVFW::SetAudioFormat(const WAVEFORMATEX& format) {
    std::lock_guard lock(m_lock);
    // The source format is kept even when Setup rejects it; WriteAudio then uses its rate to size
    // the silence it writes in place of the sound.
    m_sourceFormat = format;
    // The converter always ends in the stream's format, the one the stream
    // will have when it does not exist yet.
    m_converterReady = m_resampler.Setup(format, m_sound ? m_streamFormat : StreamFormatFor(format));
    return m_converterReady;
}

void AVIVideoEncoderVFW::GetAudioFormat(WAVEFORMATEX& format) {
    std::lock_guard lock(m_lock);
    format = m_sound ? m_sourceFormat : WAVEFORMATEX{};
}

void AVIVideoEncoderVFW::CreateAudioStream(const WAVEFORMATEX& format) {
    std::lock_guard lock(m_lock);
    // A stream can only be created while a file is open; after a failure no sound stream is made.
    if (!m_file) return;
    AVISTREAMINFOA sound{};
    sound.fccType = streamtypeAUDIO;
    sound.dwScale = 1;
    sound.dwRate = format.nSamplesPerSec;
    sound.dwSuggestedBufferSize = format.nAvgBytesPerSec;
    // Each sample is one stereo frame of nBlockAlign bytes at a scale of 1, so the stream counts
    // in sample frames.
    sound.dwSampleSize = format.nBlockAlign;
    std::strcpy(sound.szName, "Audio");
    PAVISTREAM stream = nullptr;
    if (Failed(AVIFileCreateStreamA(m_file.get(), &stream, &sound), "AVIFileCreateStream")) return;
    m_sound.reset(stream);
    WAVEFORMATEX stored = format;
    if (Failed(AVIStreamSetFormat(m_sound.get(), 0, &stored, sizeof stored), "AVIStreamSetFormat")) return;
    m_soundFramesWritten = 0;
    // The stream format is recorded only after the stream has accepted it.
    m_streamFormat = format;
    // Silence in front, so that the sound of time t lies at sample t x rate.
    if (m_framesPerSecond > 0)
        WriteSilence(static_cast<int64_t>(static_cast<double>(m_videoFramesWritten) * format.nSamplesPerSec /
                                          m_framesPerSecond));
}

// This takes no lock of its own; it is only called from methods that already hold the lock.
void AVIVideoEncoderVFW::WriteStreamFrames(const void* frames, int count) {
    LONG stored = 0;
    const LONG bytes = static_cast<LONG>(int64_t{count} * m_streamFormat.nBlockAlign);
    if (Failed(AVIStreamWrite(m_sound.get(), m_soundFramesWritten, count, const_cast<void*>(frames), bytes, 0, nullptr,
                              &stored),
               "AVIStreamWrite"))
        return;
    m_soundFramesWritten += count;
    m_bytesWritten += stored;
}

void AVIVideoEncoderVFW::WriteSilence(int64_t frames) {
    static const int16_t kSilence[kSilencePiece * 2] = {};
    // The loop stops early if a write fails, because Failed resets m_sound. For example, 2500
    // frames are written as pieces of 1024, 1024 and 452.
    while (frames > 0 && m_sound) {
        const int piece = static_cast<int>(std::min<int64_t>(frames, kSilencePiece));
        WriteStreamFrames(kSilence, piece);
        frames -= piece;
    }
}

void AVIVideoEncoderVFW::WriteAudio(const void* samples, int frames) {
    std::lock_guard lock(m_lock);
    // If SetAudioFormat was never called, the source format is all zeros, its rate of 0 is out of
    // range, and the stream is made at 44100 Hz.
    if (!m_sound) CreateAudioStream(StreamFormatFor(m_sourceFormat));
    // A call without samples or frames still creates the stream, but writes nothing.
    if (!m_sound || samples == nullptr || frames <= 0) return;
    if (!m_converterReady) {
        // Sound that cannot be converted keeps its place as silence.
        WriteSilence(plat::os::MulDiv(frames, static_cast<int32_t>(m_streamFormat.nSamplesPerSec),
                                      static_cast<int32_t>(m_sourceFormat.nSamplesPerSec)));
        return;
    }
    if (m_resampler.IsPassThrough()) {
        // Pass-through means the source is already 16-bit stereo at the stream's rate, so its
        // frames are written unchanged.
        WriteStreamFrames(samples, frames);
        return;
    }
    const int64_t room = m_resampler.OutputRoom(frames);
    // The buffer holds two int16 values per output frame and is never shrunk except by CloseFile.
    if (static_cast<int64_t>(m_conversion.size()) < room * 2) m_conversion.resize(static_cast<size_t>(room) * 2);
    const int converted =
        m_resampler.IsSourceEightBit()
            ? m_resampler.Convert8(static_cast<const uint8_t*>(samples), m_conversion.data(), frames)
            : m_resampler.Convert16(static_cast<const int16_t*>(samples), m_conversion.data(), frames);
    // The first three frames of a signal only fill the resampler's history, so a short first call
    // can give nothing to write.
    if (converted > 0) WriteStreamFrames(m_conversion.data(), converted);
}

}  // namespace vorlak
