#pragma once

#include "Data/CKWObject.h"
#include "Data/KWTypeName.h"
#include "DemoSys/IModifier.h"
#include "DemoSys/IModifierData.h"
#include "renderable/Renderable.h"

namespace vorlak {
class IAbstractRenderableModifier;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::IAbstractRenderableModifier, "class vorlak::IAbstractRenderableModifier");
}

// Modifiers that draw: each is at once the data on its own outgoing edges,
// so that a consumer receives the modifier itself, reaches its parameters and
// can take over its drawing.
namespace vorlak {

// The data view of a drawing modifier: the root of all its parameters and the
// engine object that does the drawing (not owned).
class IAbstractRenderableModifier : public Kabelwurm::DemoSys::CKWModifierData<IAbstractRenderableModifier>,
                                    public Kabelwurm::DemoSys::CKWAnimatable {
public:
    IAbstractRenderableModifier() = default;
    IAbstractRenderableModifier(const IAbstractRenderableModifier&) = delete;
    IAbstractRenderableModifier& operator=(const IAbstractRenderableModifier&) = delete;

    // Draws for the frame at the time in milliseconds.
    virtual bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) = 0;
    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return this; }

    IAbstractRenderable* GetRenderable() const { return m_pRenderable; }
    // The old renderable is not deleted.
    void SetRenderable(IAbstractRenderable* renderable) { m_pRenderable = renderable; }
    // While set, the modifier draws when the complex updates it; a consumer
    // that draws it instead clears it.
    void SetSelfRendering(bool selfRendering) { m_bSelfRendering = selfRendering; }
    bool IsSelfRendering() const { return m_bSelfRendering; }
    // Passes the value to the renderable's flag and remembers it; a
    // renderable must be set.
    void SetRenderableFlag(bool value);
    bool GetRenderableFlag() const { return m_CRenderableFlag.GetValue(); }

protected:
    // The renderable at the time in seconds, with the interval it is drawn in.
    void RenderRenderable(const Kabelwurm::DemoSys::CKWGenInterval<int>* interval, int milliseconds);

    IAbstractRenderable* m_pRenderable = nullptr;
    bool m_bSelfRendering = true;
    Kabelwurm::Data::CKWObject<bool, bool> m_CRenderableFlag{false};
};

// A drawing modifier of class T: the data view first, then the modifier. The
// data's owner is the modifier, so a consumer finds the producing entity.
template <class T>
class AbstractRenderableModifier : public IAbstractRenderableModifier, public Kabelwurm::DemoSys::CKWModifier<T> {
public:
    explicit AbstractRenderableModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
        : Kabelwurm::DemoSys::CKWModifier<T>(factory) {
        SetOwner(this);
    }

    // Draws the renderable, when there is one, at the time in seconds.
    bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override {
        RenderRenderable(this->GetContext(), time.Get());
        return true;
    }
    // The complex's evaluation draws while the modifier draws itself.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override {
        return m_bSelfRendering ? Render(time) : true;
    }
    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return this; }
};

}  // namespace vorlak
