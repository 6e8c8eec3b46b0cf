#pragma once

#include <vector>

#include "DemoSys/IModifierData.h"
#include "Modifier/Base/AbstractRenderableModifier.h"
#include "Time/KWTime.h"
#include "renderable/Renderable.h"

// Fakes and helpers shared by the tests of the drawing modifiers.

class CountingModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CountingModifier, "Test\\Counting");
}

// A drawable that remembers its draws: the times and the intervals.
class CountingRenderable : public vorlak::IAbstractRenderable {
public:
    void Render(float time) override {
        times.push_back(time);
        intervals.push_back(m_pInterval);
    }
    std::vector<float> times;
    std::vector<void*> intervals;
};

// A drawing modifier that is not an overlay: it draws a counting drawable,
// and its picture is its render target's.
class CountingModifier : public vorlak::AbstractRenderableModifier<CountingModifier> {
public:
    explicit CountingModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : AbstractRenderableModifier(factory) {
        PublishOutput(this);
        SetRenderable(&m_CDrawable);
    }
    CountingRenderable m_CDrawable;
};

inline Kabelwurm::Time::CKWGenTimeValue<int> At(int milliseconds) {
    return Kabelwurm::Time::CKWGenTimeValue<int>(milliseconds);
}

// The data view of a modifier, as a consumer receives it on an input.
inline Kabelwurm::DemoSys::IModifierData* Data(vorlak::IAbstractRenderableModifier* modifier) { return modifier; }
