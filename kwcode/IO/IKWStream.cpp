/*
 * Computes seek targets and reads from in-memory blocks for the seekable streams.
 */
#include "IO/IKWStream.h"

#include <cstring>

namespace Kabelwurm::IO {

long long CKWSeekableStream::SeekTarget(int offset, int whence, int end) const {
    switch (whence) {
        case 0: return offset;
        case 1: return static_cast<long long>(m_iPosition) + offset;
        case 2: return static_cast<long long>(end) + offset;
        default: return -1;
    }
}

int CKWSeekableStream::ReadFromBlock(const char* block, char* buffer, unsigned int count) {
    // A position past the size is refused. With size 10, position 7 and count 5, three bytes are
    // copied, the position becomes 10 and the end flag is set.
    if (m_bEOS || block == nullptr || m_iPosition < 0 || m_iPosition > m_iSize) return 0;
    const auto left = static_cast<unsigned int>(m_iSize - m_iPosition);
    const unsigned int amount = count < left ? count : left;
    if (amount > 0) std::memcpy(buffer, block + m_iPosition, amount);
    m_iPosition += static_cast<int>(amount);
    m_bEOS = m_iPosition >= m_iSize;
    return static_cast<int>(amount);
}

}  // namespace Kabelwurm::IO
