#pragma once

#include "Renderable.h"

// A screen effect that works on the picture of an input render target. Its
// drawable part is a virtual base, so that an effect that is also a scene
// object has one renderable.
namespace vorlak {

class RenderTarget;

class IEffect : public virtual Renderable {
public:
    // Null takes the input away.
    virtual void SetInput(RenderTarget* input) { m_pInput = input; }
    RenderTarget* GetInput() const { return m_pInput; }

protected:
    RenderTarget* m_pInput = nullptr;
};

}  // namespace vorlak
