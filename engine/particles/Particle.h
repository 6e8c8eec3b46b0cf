#pragma once

#include <cstdint>
#include <vector>

#include "d3d9/d3d9types.h"
#include "d3dx9/d3dx9math.h"

// One particle and the fixed pool the particle systems keep them in. A
// particle is plain data, so that a pool of them is one array that the
// systems step and write to their vertex buffers in order.
namespace vorlak {

struct Particle {
    // Ages the particle by the step and moves it by its velocity times its
    // speed factor; false once it is dead: a life that is not 0 or more, or
    // an age beyond the life or below 0.
    bool Update(float step) {
        if (!(m_fLife >= 0.0f)) return false;
        m_fAge += step;
        if (m_fAge > m_fLife || m_fAge < 0.0f) return false;
        m_CPosition.x += m_CVelocity.x * m_fSpeedFactor * step;
        m_CPosition.y += m_CVelocity.y * m_fSpeedFactor * step;
        m_CPosition.z += m_CVelocity.z * m_fSpeedFactor * step;
        return true;
    }

    // The age at which the particle dies, and its age, in seconds.
    float m_fLife = 0.0f;
    float m_fAge = 0.0f;
    // Where it was emitted (recorded twice, as the emitters do).
    D3DXVECTOR3 m_COrigin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_CPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_CStartPosition{0.0f, 0.0f, 0.0f};
    // Units per second.
    D3DXVECTOR3 m_CVelocity{0.0f, 0.0f, 0.0f};
    D3DCOLORVALUE m_CColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_fSize = 1.0f;
    // 1 / mass.
    float m_fSpeedFactor = 1.0f;
};

// A fixed array of particle records with a flag per slot, so that emitting
// and dying never allocate: a new particle takes the first free slot from
// where the last one was taken, a dying one only clears its flag.
class OverArray {
public:
    // Frees the slots and makes count fresh ones, all free.
    void AllocateParticles(uint32_t count);
    // A fresh record in a free slot, or null when every slot is taken.
    Particle* Allocate();
    // Frees the slot; one at or beyond the capacity throws CKWException
    // "OverArray::Delete: Value out of range!".
    void Delete(uint32_t slot);

    bool IsUsed(uint32_t slot) const { return m_CFlags[slot] != 0; }
    Particle& operator[](uint32_t slot) { return m_CRecords[slot]; }
    const Particle& operator[](uint32_t slot) const { return m_CRecords[slot]; }
    // The slot of a record of the pool.
    uint32_t SlotOf(const Particle& particle) const { return static_cast<uint32_t>(&particle - m_CRecords.data()); }
    int32_t GetCapacity() const { return m_iCapacity; }
    int32_t GetLiveCount() const { return m_iLiveCount; }
    bool IsFull() const { return m_iCapacity - m_iLiveCount <= 0; }

private:
    int32_t m_iCapacity = 0;
    int32_t m_iLiveCount = 0;
    // Where the next search for a free slot starts.
    int32_t m_iCursor = 0;
    std::vector<uint8_t> m_CFlags;
    std::vector<Particle> m_CRecords;
};

}  // namespace vorlak
