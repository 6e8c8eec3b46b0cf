#pragma once

#include <vector>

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
    // position when asked. An update at the time of the last one would
    // change nothing, unless a particle was born with a life below 0 or of
    // no number, which it frees: only then is it made.
    void Render(float time) override;

    // Written by the modifier; no force of gravity acts on the particles.
    float m_fGravity = 0.1f;
    // Draw the spawn position after the particles.
    bool m_bRenderPosition = false;

protected:
    // Ages the particles by the step and frees the dead ones, keeping the
    // vertex of each live one for the draw: particles are stepped and their
    // vertices made in one pass.
    void StepParticles(float step);
    // The vertex of the new particle: its position and colour.
    void KeepVertex(const Particle& particle);
    // The kept vertices of the live particles in slot order, in batches of
    // the vertex buffer's size.
    void DrawParticles();

private:
    // Each slot's vertex as of the last update.
    std::vector<PointVertex> m_CVertices;
    // A live particle was born with a life that the next update ends.
    bool m_bLifeless = false;
};

// The colour a particle is drawn with at its age: its own until the fade
// start (in seconds), then moving towards the colour at death by
// (age - fade start) / life.
inline DWORD FadedColour(const Particle& particle, float fadeStart, const D3DCOLORVALUE& death) {
    const D3DCOLORVALUE& start = particle.m_CColor;
    if (static_cast<double>(particle.m_fAge) < static_cast<double>(fadeStart) * particle.m_fLife)
        return Color::PackChannels(start.r, start.g, start.b, start.a);
    const float f = (particle.m_fAge - fadeStart) / particle.m_fLife;
    return Color::PackChannels((death.r - start.r) * f + start.r, (death.g - start.g) * f + start.g,
                               (death.b - start.b) * f + start.b, (death.a - start.a) * f + start.a);
}

}  // namespace vorlak
