#include "scene/Scene.h"

#include "scene/SceneObject.h"

namespace vorlak {

void Scene::AddObject(SceneObject* object) {
    if (object == nullptr) return;
    RegisterRenderables(object);
}

void Scene::RemoveObject(SceneObject* object) {
    if (object == nullptr) return;
    UnregisterRenderables(object);
    object->m_iInstanceCount -= 1;
}

void Scene::RegisterRenderables(SceneObject* object) {
    const int count = object->GetRenderableCount();
    for (int i = 0; i < count; ++i) m_CRenderQueue.Add(object->GetRenderable(i));
}

void Scene::UnregisterRenderables(SceneObject* object) {
    const int count = object->GetRenderableCount();
    for (int i = 0; i < count; ++i) m_CRenderQueue.Remove(object->GetRenderable(i));
}

}  // namespace vorlak
