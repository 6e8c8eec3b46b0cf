#pragma once

#include "particles/ParticleSystem.h"

// The general-purpose particle system: particles emitted at a rate from a
// random spawn box, flying with a random velocity, changing colour towards a
// colour at death late in their life, drawn as point sprites. Below a parent
// scene object, spawn points and directions turn with the parent's rotation
// and scale (its translation does not move them).
namespace vorlak {

class PSysBasic : public ParticleSystem {
public:
    // The defaults of every particle system (100 particles).
    PSysBasic() = default;
    // Count particles (held to the capacity's bounds) at the rate, with the
    // ranges copied as they are, generator states included.
    PSysBasic(uint32_t count, float rate, const RandomRange<Vector>& spawnBox, const RandomRange<Vector>& directions,
              const RandomRange<Color>& colours, const Color& deathColour, float fadeStart, float size,
              const RandomRange<float>& life, const RandomRange<float>& mass);

    // Ages the particles by the time since the last update, frees the dead
    // ones and emits the new ones.
    void Update(float time) override;
    // Updates to the time first, then draws the particles through the
    // scene's camera (nothing without a scene or a camera), and the spawn
    // position when asked.
    void Render(float time) override;

    // Written by the modifier; no force of gravity acts on the particles.
    float m_fGravity = 0.1f;
    // Draw the spawn position after the particles.
    bool m_bRenderPosition = false;

protected:
    // The live particles in slot order, in batches of the vertex buffer's
    // size; a particle past the fade start moves towards the colour at
    // death.
    void DrawParticles();
};

// The colour a particle is drawn with at its age: its own until the fade
// start (in seconds), then moving towards the colour at death by
// (age - fade start) / life.
DWORD FadedColour(const Particle& particle, float fadeStart, const Color& death);

}  // namespace vorlak
