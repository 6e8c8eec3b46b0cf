#pragma once

#include <vector>

// The renderables a scene draws, in the order they were entered.
namespace vorlak {

class Renderable;

class RenderQueue {
public:
    // A renderable in the queue already stays where it is.
    void Add(Renderable* renderable);
    // Takes the renderable out; one not in the queue changes nothing.
    void Remove(Renderable* renderable);
    bool Contains(const Renderable* renderable) const;
    const std::vector<Renderable*>& GetRenderables() const { return m_CRenderables; }

private:
    std::vector<Renderable*> m_CRenderables;
};

}  // namespace vorlak
