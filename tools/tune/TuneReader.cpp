#include "TuneReader.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <stdexcept>

namespace Tools::Tune {

namespace {

struct CSource {
    const std::string* bytes;
    size_t position;
};

size_t Read(void* destination, size_t size, size_t count, void* data) {
    auto* source = static_cast<CSource*>(data);
    const size_t n = std::min(size * count, source->bytes->size() - source->position);
    std::memcpy(destination, source->bytes->data() + source->position, n);
    source->position += n;
    return size == 0 ? 0 : n / size;
}

int Seek(void* data, ogg_int64_t offset, int whence) {
    auto* source = static_cast<CSource*>(data);
    const ogg_int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(source->position)
                                                  : static_cast<ogg_int64_t>(source->bytes->size());
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(source->bytes->size())) return -1;
    source->position = static_cast<size_t>(target);
    return 0;
}

long Tell(void* data) { return static_cast<long>(static_cast<CSource*>(data)->position); }

}  // namespace

CDecodedTune DecodeTune(const std::string& bytes) {
    CSource source{&bytes, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks{Read, Seek, nullptr, Tell};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
        throw std::runtime_error("not an Ogg Vorbis tune");
    CDecodedTune tune;
    const vorbis_info* info = ov_info(&file, -1);
    tune.rate = static_cast<int>(info->rate);
    tune.channels = info->channels;
    char chunk[4096];
    int bitstream = 0;
    for (;;) {
        const long got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &bitstream);
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        const size_t old = tune.samples.size();
        tune.samples.resize(old + static_cast<size_t>(got) / 2);
        std::memcpy(tune.samples.data() + old, chunk, static_cast<size_t>(got));
    }
    ov_clear(&file);
    return tune;
}

}  // namespace Tools::Tune
