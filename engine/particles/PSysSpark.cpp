/*
 * Emits sparks. Update takes the parent's world origin, advances the clock and ages the particles.
 * With self-emission on, it asks the base how many bursts the step holds and emits each burst at a
 * spawn-box point shifted by that origin. EmissionCount's remainder carries fractions over.
 * EmitSpark fills one burst particle by particle from the pool, taking colour and life from their
 * ranges and a direction from its own generator.
 */
#include "particles/PSysSpark.h"

namespace vorlak {

namespace {

// Pi as a float, taken in double.
constexpr double kPi = 3.1415927f;

}  // namespace

PSysSpark::PSysSpark() { m_fParticleSize = 0.5f; }

void PSysSpark::Update(float time) {
    Vector origin(0.0f, 0.0f, 0.0f);
    TransformToWorld(origin);
    const float step = StepTo(time);
    StepParticles(step);
    if (m_bSelfEmission) {
        const int bursts = EmissionCount(step);
        // Bursts stop once the pool fills; the unemitted ones are not carried over.
        for (int i = 0; i < bursts && !m_CParticles.IsFull(); ++i) EmitSpark(m_CSpawnBox.Next() + origin, m_fParticleSize);
    }
    SceneObject::Update(time);
}

void PSysSpark::EmitSpark(const Vector& position, float size) {
    for (int32_t i = 0; i < m_iParticlesPerSpark; ++i) {
        Particle* particle = m_CParticles.Allocate();
        // A full pool ends the burst early; the particles already made stay.
        if (particle == nullptr) return;
        const Color colour = m_CStartColor.Next();
        particle->m_CColor = {colour.r, colour.g, colour.b, colour.a};
        particle->m_fLife = m_CLife.Next();
        particle->m_fSize = size;
        particle->m_CPosition = particle->m_CStartPosition = position.GetValue();
        const float u1 = RandomStep(m_uDirectionState);
        const float u2 = RandomStep(m_uDirectionState);
        // Theta spans a full turn and phi 0 to a quarter turn. At phi = pi/4, sin and cos are both
        // about 0.707, so the rise reaches about 1.06 for a third draw of 1.
        const auto theta = static_cast<float>(u1 * kPi * 2.0);
        const auto phi = static_cast<float>(u2 * kPi * 0.25);
        const float sinPhi = FloatSin(phi);
        const float sinTheta = FloatSin(theta);
        const float cosPhi = FloatCos(phi);
        const float u3 = RandomStep(m_uDirectionState);
        particle->m_CVelocity = {sinPhi * FloatCos(theta), u3 * cosPhi * 1.5f, sinPhi * sinTheta};
        particle->m_fSpeedFactor = 1.0f;
        KeepVertex(*particle);
    }
}

}  // namespace vorlak
