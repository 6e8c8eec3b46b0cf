/*
 * A particle pool of fixed size. Allocate scans for a free slot from the cursor, wrapping at the
 * end, and resets the record it returns. Delete only clears the flag. With capacity 0, Allocate
 * returns null at once.
 */
#include "particles/Particle.h"

#include "Data/CKWException.h"

namespace vorlak {

void OverArray::AllocateParticles(uint32_t count) {
    m_CFlags.assign(count, 0);
    m_CRecords.assign(count, Particle());
    m_iCapacity = static_cast<int32_t>(count);
    m_iLiveCount = 0;
    m_iCursor = 0;
}

Particle* OverArray::Allocate() {
    if (IsFull()) return nullptr;
    int32_t slot = m_iCursor;
    // This bounds the scan to one lap.
    for (int32_t steps = 0; m_CFlags[static_cast<size_t>(slot)] != 0; ++steps) {
        if (steps == m_iCapacity) return nullptr;
        slot = slot + 1 == m_iCapacity ? 0 : slot + 1;
    }
    m_CRecords[static_cast<size_t>(slot)] = Particle();
    m_CFlags[static_cast<size_t>(slot)] = 1;
    ++m_iLiveCount;
    // The cursor stays on the slot just taken; the next search steps past it.
    m_iCursor = slot;
    return &m_CRecords[static_cast<size_t>(slot)];
}

void OverArray::Delete(uint32_t slot) {
    if (slot >= static_cast<uint32_t>(m_iCapacity))
        throw Kabelwurm::Data::CKWException("OverArray::Delete: Value out of range!");
    if (m_CFlags[slot] == 0) return;
    m_CFlags[slot] = 0;
    --m_iLiveCount;
}

}  // namespace vorlak
