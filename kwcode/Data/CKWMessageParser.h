#pragma once

#include <cstddef>
#include <string>

namespace Kabelwurm::Data {

class CKWMessage;

// Assembles protocol messages ("size;type;text;") from bytes as they arrive,
// in blocks of any size, split anywhere. A parser serves one source: a new
// connection starts with a fresh parser (or Reset), so that no bytes of an
// earlier peer's unfinished message reach the next peer's first one.
//
// A field longer than 255 characters makes its message over-long: the rest of
// that message is consumed and Take throws, so the bytes of the long field
// are never taken for a message of their own. A NUL byte in any field is
// kept as a mark on the message (HasNulByte), since its text stops there.
class CKWMessageParser {
public:
    // Takes bytes up to the end of the next message and returns how many it
    // took: all of them while the message is not complete.
    size_t Feed(const char* data, size_t count);
    // The end of input: the fields still missing read as 0 and an empty text.
    void Finish();
    bool IsComplete() const { return m_iField == kFields; }
    // Hands the complete message over and starts the next one. Throws
    // "Buffer overflow at GetValue ..." for an over-long message.
    void Take(CKWMessage& message);
    // Drops what was gathered of an unfinished message.
    void Reset();

private:
    static constexpr int kFields = 3;
    static constexpr size_t kMaxFieldLength = 255;

    std::string m_sFields[kFields];
    int m_iField = 0;
    bool m_bOverLong = false;
    bool m_bNul = false;
};

}  // namespace Kabelwurm::Data
