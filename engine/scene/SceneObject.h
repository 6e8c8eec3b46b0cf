#pragma once

#include <vector>

// A node of the scene hierarchy: parent, owned children, the scene it is in
// and a count of the holders that keep it alive. It shows its renderables
// to the scene, which enters them into the render queue.
namespace vorlak {

class Matrix;
class Renderable;
class RenderTarget;
class Scene;
class Vector;

class SceneObject {
public:
    SceneObject() = default;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    // Leaves the parent and the scene, then deletes every child that no
    // scene holds (those a scene holds are only let go).
    virtual ~SceneObject();

    // Updates every child in order.
    virtual void Update(float time);
    virtual int GetRenderableCount() { return 0; }
    virtual Renderable* GetRenderable(int) { return nullptr; }
    virtual void SetRenderTarget(RenderTarget*) {}
    virtual void GetWorldMatrixAtTime(Matrix*, float) {}
    virtual void GetWorldMatrix(Matrix*) {}

    // Drops one holder; the last one deletes the object. A null object is
    // ignored; one without holders only logs.
    static void Release(SceneObject* object);
    void Release() { Release(this); }
    // Appends the child once and becomes its parent; null is logged.
    void AddChild(SceneObject* child);
    // Detaches the child (dropping the holder the tree had) without deleting it.
    void RemoveChild(SceneObject* child);
    // Attaches below a parent that is in a scene, or detaches with null.
    void SetParent(SceneObject* parent);
    // Moves the object and its subtree into the scene, or out with null.
    void SetScene(Scene* scene);
    // A position relative to the parent turned into world space.
    void TransformToWorld(Vector& v);

    SceneObject* GetParent() const { return m_pParent; }
    Scene* GetScene() const { return m_pScene; }
    int GetInstanceCount() const { return m_iInstanceCount; }
    const std::vector<SceneObject*>& GetChildren() const { return m_CChildren; }

protected:
    // Takes the renderables out of the scene's queue and leaves the scene.
    // Classes that have renderables call it from their own destructor, while
    // their renderables can still be reached.
    void LeaveScene();

private:
    friend class Scene;

    SceneObject* m_pParent = nullptr;
    Scene* m_pScene = nullptr;
    int m_iInstanceCount = 1;
    std::vector<SceneObject*> m_CChildren;
};

}  // namespace vorlak
