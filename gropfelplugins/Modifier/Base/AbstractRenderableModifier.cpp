/*
 * Sends a drawing modifier's flag and frame time on to the engine renderable it holds.
 */
#include "Modifier/Base/AbstractRenderableModifier.h"

namespace vorlak {

void IAbstractRenderableModifier::SetRenderableFlag(bool value) {
    m_CRenderableFlag = value;
    m_pRenderable->SetFlag(value);
}

void IAbstractRenderableModifier::RenderRenderable(const Kabelwurm::DemoSys::CKWGenInterval<int>* interval,
                                                   int milliseconds) {
    // Without a renderable nothing is drawn.
    if (m_pRenderable == nullptr) return;
    // Stored before Render so the call sees this frame's interval.
    m_pRenderable->m_pInterval = const_cast<Kabelwurm::DemoSys::CKWGenInterval<int>*>(interval);
    // Milliseconds become seconds: 1500 is drawn at 1.5.
    m_pRenderable->Render(static_cast<float>(static_cast<double>(static_cast<float>(milliseconds)) / 1000.0));
}

}  // namespace vorlak
