/*
 * Implements the file streams on top of the platform's file and mapped-view objects. The base
 * stream opens with a disposition built from the mode bits and an access built from the desired
 * access, and it keeps its own position, size and end-of-stream flag. Input streams then map the
 * whole file and read out of that view, while output streams write straight to the file. Closing
 * unmaps first and closes the file after, and the destructors swallow close failures.
 * KWReadWholeFile reads any file block by block into a malloc block that it hands to a memory
 * stream.
 */
#include "IO/CKWFStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"

namespace Kabelwurm::IO {
namespace {

using Data::CKWString;
using Data::KWFormatString;
using Data::Exceptions::CKWException;
using Data::Exceptions::CKWFileNotFoundException;
using Data::Exceptions::KWGetLastErrorString;

struct ModeBit {
    int bit;
    uint32_t disposition;
};

// Each listed bit gives one disposition value; bits 0x01 and 0x02, and any bit not listed, have no
// row and add nothing.
constexpr ModeBit kModeBits[] = {{0x04, 2}, {0x08, 1}, {0x10, 4}, {0x20, 3}, {0x40, 5}};

// The disposition is the OR of the values of all bits set; a mix that gives
// no valid disposition fails to open.
plat::os::Disposition DispositionOf(int mode) {
    // For example, 0x21 gives 3 from the 0x20 row, 0x06 gives 2 from the 0x04 row, and 0 gives 0.
    uint32_t disposition = 0;
    for (const ModeBit& row : kModeBits)
        if (mode & row.bit) disposition |= row.disposition;
    return static_cast<plat::os::Disposition>(disposition);
}

plat::os::FileAccess AccessOf(uint32_t desiredAccess) {
    const bool read = desiredAccess & CKWFStream<char>::kGenericRead;
    const bool write = desiredAccess & CKWFStream<char>::kGenericWrite;
    // Without the write bit the access is read, even when the read bit is clear too.
    if (!write) return plat::os::FileAccess::Read;
    return read ? plat::os::FileAccess::ReadWrite : plat::os::FileAccess::Write;
}

}  // namespace

CKWFStream<char>::CKWFStream() {
    m_iPosition = 0;
    m_iSize = 0;
}

// Destructors never throw: a failing close leaves its message in the error
// log (every CKWException writes it there when it is destroyed).
CKWFStream<char>::~CKWFStream() {
    if (!m_bOpen) return;
    try {
        CKWFStream<char>::Close();
    } catch (...) {
    }
}

void CKWFStream<char>::Open(const CKWString& name, int mode) {
    m_CFileName = name;
    // The name and the mode are kept even when the open fails.
    m_iMode = mode;
    if (!m_CFile.Open(name.GetText(), AccessOf(m_dwDesiredAccess), DispositionOf(mode)))
        throw CKWFileNotFoundException(name, KWGetLastErrorString());
    // Sizes are 32 bits wide: the low half of the file's size.
    m_iSize = static_cast<int>(static_cast<uint32_t>(m_CFile.Size()));
    m_iPosition = 0;
    m_bOpen = true;
}

int CKWFStream<char>::Seek(int offset, int whence) {
    // The target is checked against the size taken at Open, so a refused seek never moves the
    // file.
    const long long target = SeekTarget(offset, whence, m_iSize);
    if (target < 0 || target > m_iSize) {
        m_iPosition = -1;
        return -1;
    }
    // The file gets the raw offset and whence, while the stream's position is the target computed
    // here.
    if (m_CFile.Seek(offset, static_cast<plat::os::SeekOrigin>(whence)) < 0)
        throw CKWException(KWGetLastErrorString());
    m_iPosition = static_cast<int>(target);
    // A target exactly at the size sets end of stream; for example, size 100 and target 100.
    m_bEOS = m_iPosition >= m_iSize;
    return m_iPosition;
}

void CKWFStream<char>::Close() {
    // When the file is not open, Close only clears the open flag.
    if (m_CFile.IsOpen() && !m_CFile.Close())
        throw CKWException(KWFormatString("An error occurred closing the file '%s' :'%s'", m_CFileName.GetText(),
                                          KWGetLastErrorString()));
    m_bOpen = false;
}

CKWIFStream<char>::CKWIFStream() { m_dwDesiredAccess = kGenericRead; }

CKWIFStream<char>::CKWIFStream(const CKWString& name, int mode) {
    m_dwDesiredAccess = kGenericRead;
    // Access is set to read first, because Open reads it.
    CKWFStream<char>::Open(name, mode);
    MapFile();
}

// The view is released here; the file stream's destructor closes the file
// even when unmapping failed.
CKWIFStream<char>::~CKWIFStream() {
    if (!m_bOpen) return;
    try {
        CKWIFStream<char>::Close();
    } catch (...) {
    }
}

void CKWIFStream<char>::Open(const CKWString& name) {
    if (m_bOpen) Close();
    // Mode 0x21 opens an existing file and fails when it is missing.
    CKWFStream<char>::Open(name, 0x21);
    MapFile();
}

// An empty file has nothing to map: it opens as an empty stream.
void CKWIFStream<char>::MapFile() {
    // When mapping fails, m_bOpen is already set by the base Open, so the opened file is still
    // closed later.
    if (m_iSize != 0 && !m_CView.Map(m_CFile)) throw CKWFileNotFoundException(m_CFileName, KWGetLastErrorString());
    m_bEOS = m_iSize == 0;
    m_bOpen = true;
}

int CKWIFStream<char>::Read(char* buffer, unsigned int count) {
    const int amount = ReadFromBlock(m_CView.Data(), buffer, count);
    m_iBytesRead += amount;
    return amount;
}

void CKWIFStream<char>::Close() {
    // When unmapping throws, the file stays open and m_bOpen stays true.
    if (m_CView.IsMapped() && !m_CView.Unmap())
        throw CKWException(KWFormatString("An error occurred when unmapping a view for file '%s' :'%s'",
                                          m_CFileName.GetText(), KWGetLastErrorString()));
    CKWFStream<char>::Close();
}

const char* CKWIFStream<char>::GetData() const {
    if (!m_bOpen || m_iPosition < 0) return nullptr;
    // An empty file has no view, so it gives an empty text rather than null.
    return m_CView.IsMapped() ? m_CView.Data() + m_iPosition : "";
}

std::unique_ptr<CKWIMStream<char>> KWReadWholeFile(const CKWString& name) {
    // 1 << 30 bytes is 1 GiB, the largest total that is accepted.
    constexpr size_t kLargest = size_t{1} << 30;
    plat::os::File file;
    if (!file.OpenAnyKind(name.GetText())) throw CKWFileNotFoundException(name, KWGetLastErrorString());
    std::string bytes;
    char block[65536];
    // Reading goes on until a read returns 0, and a negative count is a read error.
    for (int64_t read; (read = file.Read(block, sizeof block)) != 0;) {
        if (read < 0) throw CKWFileNotFoundException(name, KWGetLastErrorString());
        // The check runs before appending, so the buffer never grows past 1 GiB.
        if (bytes.size() + static_cast<size_t>(read) > kLargest)
            throw CKWFileNotFoundException(name, CKWString("The file holds more than 1 GiB."));
        bytes.append(block, static_cast<size_t>(read));
    }
    // The stream gives its block back with free.
    char* data = static_cast<char*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
    if (data == nullptr) throw CKWException(CKWString("Out of memory reading the file."));
    std::memcpy(data, bytes.data(), bytes.size());
    // The size fits an int because it is at most 1 GiB.
    return std::make_unique<CKWIMStream<char>>(data, static_cast<int>(bytes.size()));
}

CKWOFStream<char>::CKWOFStream(const CKWString& name, int mode) { CKWFStream<char>::Open(name, mode); }

int CKWOFStream<char>::Write(const char* data, int count) {
    // A zero or negative count writes nothing and returns 0.
    if (count <= 0) return 0;
    if (!m_CFile.Write(data, static_cast<size_t>(count)))
        throw CKWException(
            KWFormatString("Error writing to file '%s' : '%s'", m_CFileName.GetText(), KWGetLastErrorString()));
    m_iPosition += count;
    return count;
}

}  // namespace Kabelwurm::IO
