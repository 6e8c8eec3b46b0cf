/*
 * Implements seeking and closing of memory blocks, reading through the shared ReadFromBlock, and
 * an output stream that appends every write to a std::string.
 */
#include "IO/CKWMStream.h"

#include <cstdlib>

#include "Data/CKWException.h"

namespace Kabelwurm::IO {

CKWMStream<char>::~CKWMStream() { CKWMStream<char>::Close(); }

int CKWMStream<char>::Seek(int offset, int whence) {
    // The end is the last byte. With a size of 10, Seek(0, 2) lands on 9, and Seek(1, 2) aims at
    // 10, which is refused.
    const long long target = SeekTarget(offset, whence, m_iSize - 1);
    if (target < 0 || target >= m_iSize) {
        m_iPosition = -1;
        return -1;
    }
    m_iPosition = static_cast<int>(target);
    m_bEOS = false;
    return m_iPosition;
}

void CKWMStream<char>::Close() {
    if (!m_bOpen) return;
    switch (m_iReleaseMode) {
        // kReleaseNone and any other mode leave the block to its owner. The pointer is cleared
        // either way, so later reads deliver nothing.
        case kReleaseFree: std::free(m_pBuffer); break;
        case kReleaseDelete: delete m_pBuffer; break;
        case kReleaseDeleteArray: delete[] m_pBuffer; break;
        default: break;
    }
    m_pBuffer = nullptr;
    m_bOpen = false;
}

CKWIMStream<char>::CKWIMStream(char* buffer, int size, int releaseMode) {
    m_pBuffer = buffer;
    m_iReleaseMode = releaseMode;
    m_iPosition = 0;
    m_iSize = size;
    m_bOpen = true;
    m_bEOS = size <= 0;  // an empty block is at its end before any read
}

void CKWIMStream<char>::Open(const Data::CKWString&) {
    throw Data::CKWException("Open is not supported on CKWIMStream");
}

int CKWIMStream<char>::Read(char* buffer, unsigned int count) {
    const int amount = ReadFromBlock(m_pBuffer, buffer, count);
    m_iBytesRead += amount;
    return amount;
}

int CKWOMemoryStream::Write(const char* data, int count) {
    if (count <= 0) return 0;
    m_CBytes.append(data, static_cast<size_t>(count));
    m_iBytesWritten += count;
    return count;
}

}  // namespace Kabelwurm::IO
