#include "CLoadingScreen.h"

#include <algorithm>

int CountScriptMessages(Kabelwurm::IO::IKWIStream<char>* stream) {
    auto* seekable = dynamic_cast<Kabelwurm::IO::IKWSeekableStream*>(stream);
    if (seekable == nullptr) return 0;
    long long semicolons = 0;
    char block[4096];
    for (;;) {
        const int read = stream->Read(block, sizeof block);
        if (read <= 0) break;
        semicolons += std::count(block, block + read, ';');
    }
    seekable->Seek(0, 0);
    return static_cast<int>(std::clamp(semicolons / 3, 1LL, 1LL << 30));
}
