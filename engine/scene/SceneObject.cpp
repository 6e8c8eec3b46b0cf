#include "scene/SceneObject.h"

#include <algorithm>

#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "core/Vector.h"

// A scene object enters its renderables into the scene it belongs to and
// leaves it again: the scene and its objects are one family.
#include "scene/Scene.h"

namespace vorlak {

SceneObject::~SceneObject() {
    if (m_pParent != nullptr) m_pParent->RemoveChild(this);
    LeaveScene();
    // The children no scene holds are deleted, whoever else counted them; a
    // scene deletes or lets go of its own. Each is cut from this object
    // first so that its own destructor leaves this array alone while it is
    // being walked.
    for (SceneObject*& child : m_CChildren) {
        child->m_pParent = nullptr;
        if (child->m_pScene == nullptr) delete child;
        child = nullptr;
    }
    m_CChildren.clear();
}

void SceneObject::LeaveScene() {
    if (m_pScene == nullptr) return;
    m_pScene->UnregisterRenderables(this);
    m_pScene->RemoveObject(this);
    m_pScene = nullptr;
}

void SceneObject::Update(float time) {
    for (SceneObject* child : m_CChildren) child->Update(time);
}

void SceneObject::Release(SceneObject* object) {
    if (object == nullptr) return;
    const int count = object->m_iInstanceCount;
    if (count <= 0) {
        ErrorLine(".\\sceneobject.cpp 33: Tried to delete 0-instance sceneobject. Something went horribly wrong...");
        // An object nobody holds any more is not deleted a second time.
        object->m_iInstanceCount = count - 1;
        return;
    }
    object->m_iInstanceCount = count - 1;
    if (count == 1) delete object;
}

void SceneObject::AddChild(SceneObject* child) {
    if (child != nullptr && std::find(m_CChildren.begin(), m_CChildren.end(), child) != m_CChildren.end()) return;
    if (child == nullptr) {
        ErrorLine("Tried to add NULL child...");
        return;
    }
    m_CChildren.push_back(child);
    child->m_pParent = this;
}

void SceneObject::RemoveChild(SceneObject* child) {
    if (child == nullptr) return;
    auto it = std::find(m_CChildren.begin(), m_CChildren.end(), child);
    if (it == m_CChildren.end()) return;
    child->m_iInstanceCount -= 1;
    child->m_pParent = nullptr;
    m_CChildren.erase(it);
}

void SceneObject::SetParent(SceneObject* parent) {
    if (parent == nullptr) {
        if (m_pParent != nullptr) m_pParent->RemoveChild(this);
        return;
    }
    m_pScene = parent->m_pScene;
    if (m_pScene == nullptr) return;
    m_pParent = parent;
    parent->AddChild(this);
    m_pScene->RegisterRenderables(this);
    m_iInstanceCount += 1;
}

void SceneObject::SetScene(Scene* scene) {
    if (scene == m_pScene) return;
    if (m_pScene != nullptr) {
        m_pScene->RemoveObject(this);
        m_pScene = nullptr;
    }
    m_pScene = scene;
    if (scene != nullptr) {
        scene->AddObject(this);
        m_iInstanceCount += 1;
    }
    for (SceneObject* child : m_CChildren) child->SetScene(scene);
}

void SceneObject::TransformToWorld(Vector& v) {
    if (m_pParent == nullptr) return;
    Matrix world;
    m_pParent->GetWorldMatrix(&world);
    const Vector moved = Vector::Transform(world, v);
    v.X() = moved.X();
    v.Y() = moved.Y();
    v.Z() = moved.Z();
}

}  // namespace vorlak
