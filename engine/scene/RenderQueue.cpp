#include "scene/RenderQueue.h"

#include <algorithm>

namespace vorlak {

void RenderQueue::Add(Renderable* renderable) {
    if (renderable == nullptr || Contains(renderable)) return;
    m_CRenderables.push_back(renderable);
}

void RenderQueue::Remove(Renderable* renderable) {
    auto it = std::find(m_CRenderables.begin(), m_CRenderables.end(), renderable);
    if (it != m_CRenderables.end()) m_CRenderables.erase(it);
}

bool RenderQueue::Contains(const Renderable* renderable) const {
    return std::find(m_CRenderables.begin(), m_CRenderables.end(), renderable) != m_CRenderables.end();
}

}  // namespace vorlak
