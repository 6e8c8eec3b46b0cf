#pragma once

#include "scene/RenderQueue.h"

// A scene: the objects in it enter their renderables into its render queue.
namespace vorlak {

class SceneObject;

class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Enters the object's renderables into the queue.
    void AddObject(SceneObject* object);
    // Takes the object's renderables out of the queue and drops the holder
    // the scene had.
    void RemoveObject(SceneObject* object);
    // The object's renderables 0 to its count minus 1, in or out of the queue.
    void RegisterRenderables(SceneObject* object);
    void UnregisterRenderables(SceneObject* object);

    RenderQueue& GetRenderQueue() { return m_CRenderQueue; }

private:
    RenderQueue m_CRenderQueue;
};

}  // namespace vorlak
