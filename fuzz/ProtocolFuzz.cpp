// The protocol reader on arbitrary input from several connections, each split
// into blocks at arbitrary points, as TCP may deliver it. A control byte
// before each block gives its length (1 to 31), or, from 0xF0 up, starts the
// next connection. Every connection's messages must come out the same as when
// its bytes arrive in one piece: splitting never changes a message, and
// nothing of one connection reaches the next.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Data/CKWException.h"
#include "Data/CKWMessage.h"
#include "Data/CKWMessageParser.h"

using namespace Kabelwurm::Data;

namespace {

// One message as read, or the error of an over-long one.
std::string Describe(CKWMessageParser& parser) {
    CKWMessage message;
    try {
        parser.Take(message);
    } catch (const CKWException& e) {
        return std::string("error ") + e.GetMessage();
    }
    if (message.GetText().GetLength() > 255) {
        std::fprintf(stderr, "a text of %u characters came through\n", message.GetText().GetLength());
        std::abort();
    }
    return std::to_string(message.GetSize()) + ";" + std::to_string(message.GetType()) + ";" +
           message.GetText().GetText() + (message.HasNulByte() ? ";nul" : ";");
}

// Feeds one block and collects the messages it completes.
void Feed(CKWMessageParser& parser, const uint8_t* data, size_t size, std::vector<std::string>& messages) {
    while (size != 0) {
        const size_t taken = parser.Feed(reinterpret_cast<const char*>(data), size);
        data += taken;
        size -= taken;
        if (parser.IsComplete()) messages.push_back(Describe(parser));
    }
}

void CheckConnection(const std::vector<std::string>& split, const std::string& bytes) {
    CKWMessageParser whole;
    std::vector<std::string> expected;
    Feed(whole, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expected);
    if (split != expected) {
        std::fprintf(stderr, "a split connection read %zu messages, in one piece %zu\n", split.size(),
                     expected.size());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKWMessageParser parser;
    std::vector<std::string> messages;
    std::string bytes;
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        if (control >= 0xF0) {
            CheckConnection(messages, bytes);
            parser.Reset();
            messages.clear();
            bytes.clear();
            continue;
        }
        const size_t length = std::min<size_t>(control % 31 + 1, size - at);
        Feed(parser, data + at, length, messages);
        bytes.append(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    CheckConnection(messages, bytes);
    return 0;
}
