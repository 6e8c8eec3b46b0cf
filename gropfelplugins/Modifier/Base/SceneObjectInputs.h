#pragma once

#include "DemoSys/IModifierData.h"

namespace vorlak {
class SceneObject;
}

// The connection step of the modifiers that own scene objects (particle
// systems, 3D billboards, ribbons): a scene connected to any of their inputs
// takes the object in, a mesh instance becomes its parent, and a
// disconnection takes the object out of both.

// True when the data was a scene or a mesh instance.
bool AttachToInput(vorlak::SceneObject& object, Kabelwurm::DemoSys::IModifierData* data);
// The object leaves its parent and its scene.
void DetachFromInputs(vorlak::SceneObject& object);
