#pragma once

#include "Controllers/ControllerSupport.h"
#include "DemoSys/IEntityFactory.h"

class CSineController;
class CNoiseController;
class CPerlinNoiseController;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CSineController, "Sine");
KW_DECLARE_TYPE_NAME(CNoiseController, "Incoherent Noise");
KW_DECLARE_TYPE_NAME(CPerlinNoiseController, "Perlin Noise");
}  // namespace Kabelwurm::Data

// The part shared by the controllers that compute a base value v from the
// time alone: "Frequency", "Amplitude" and "Min Value", and the writer that
// stores v × Amplitude + Min Value into an int, unsigned int or float target.
// T computes v with its Compute (time in milliseconds).
template <class T>
class CGeneratorController : public Kabelwurm::DemoSys::CKWController<T>, public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CGeneratorController(Kabelwurm::DemoSys::IEntityFactory* factory);

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    void SetTarget(Kabelwurm::DemoSys::CKWParam* target) override;

protected:
    Controllers::CFloatValue m_CFrequency{1.0f};
    Controllers::CFloatValue m_CAmplitude{1.0f};
    Controllers::CFloatValue m_CMinValue{0.0f};

private:
    using Writer = void (CGeneratorController::*)(float v);
    using CChoices = Controllers::CWriterChoice<Writer>[3];
    static const CChoices& Choices();

    template <class V>
    void Write(float v);

    Writer m_fCalc = nullptr;
};

// sin(Phase + 2π × Frequency × t): oscillates around "Min Value".
class CSineController : public CGeneratorController<CSineController> {
public:
    explicit CSineController(Kabelwurm::DemoSys::IEntityFactory* factory);
    float Compute(int time) const;

private:
    Kabelwurm::Data::CKWObject<unsigned short, unsigned short> m_CPhase{0};
};

// One entry of the permutation table per step, held until the next step.
class CNoiseController : public CGeneratorController<CNoiseController> {
public:
    using CGeneratorController::CGeneratorController;
    float Compute(int time) const;
};

// The permutation table's entries blended smoothly from step to step.
class CPerlinNoiseController : public CGeneratorController<CPerlinNoiseController> {
public:
    using CGeneratorController::CGeneratorController;
    float Compute(int time) const;
};

// The one-dimensional noise at x, in [0, 1].
float PerlinNoise1D(float x);

extern template class CGeneratorController<CSineController>;
extern template class CGeneratorController<CNoiseController>;
extern template class CGeneratorController<CPerlinNoiseController>;
