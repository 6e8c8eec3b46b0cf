#pragma once

#include <cstdint>

#include "particles/PSysBasic.h"

// Sparks: each emission puts a burst of particles at one random point of
// the spawn box, and each particle of the burst flies off in a straight line
// in a random direction inside an upward cone. Drawn as the basic system
// draws.
namespace vorlak {

class PSysSpark : public PSysBasic {
public:
    // Particle size 0.5.
    PSysSpark();

    // Ages the particles; with self-emission on, bursts at the emission rate
    // around the parent's origin (its rotation does not turn the cone).
    void Update(float time) override;
    // One burst of the particles per spark at the position, as many as fit.
    void EmitSpark(const Vector& position, float size);

    // The generator of the directions.
    uint32_t m_uDirectionState = kRandomSeed;
    int32_t m_iParticlesPerSpark = 10;
    bool m_bSelfEmission = false;
};

}  // namespace vorlak
