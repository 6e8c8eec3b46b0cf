/*
 * Connects a scene object to a scene or a parent mesh instance taken from input data. It detaches
 * the object from both again.
 */
#include "Modifier/Base/SceneObjectInputs.h"

#include "scene/MeshInstance.h"
#include "scene/Scene.h"

bool AttachToInput(vorlak::SceneObject& object, Kabelwurm::DemoSys::IModifierData* data) {
    // A scene is tried first; data that is neither returns false and leaves the object untouched.
    if (auto* scene = dynamic_cast<vorlak::Scene*>(data)) {
        object.SetScene(scene);
        return true;
    }
    if (auto* instance = dynamic_cast<vorlak::MeshInstance*>(data)) {
        object.SetParent(instance);
        return true;
    }
    return false;
}

void DetachFromInputs(vorlak::SceneObject& object) {
    // Both links are cleared, whichever input set them.
    object.SetParent(nullptr);
    object.SetScene(nullptr);
}
