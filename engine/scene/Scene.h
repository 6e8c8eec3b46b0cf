#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Data/CKWMap.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "Data/Serialization/CKWSerializable.h"
#include "DemoSys/IModifierData.h"
#include "scene/RenderQueue.h"

namespace vorlak {
class Scene;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Scene, "class vorlak::Scene");
}

// A scene: what one scene file describes (cameras, lights, meshes with one
// instance each, the scene's own materials) and the objects in it, which
// enter their renderables into its render queue. The scene owns what it
// loaded and the objects it took in. Scenes travel along graph edges as
// modifier data.
namespace vorlak {

class Camera;
class Light;
class MaterialManager;
class Mesh;
class MeshInstance;
class SceneObject;

class Scene : public Kabelwurm::Data::Serialization::CKWSerializable,
              public Kabelwurm::DemoSys::CKWModifierData<Scene> {
public:
    Scene();
    // The scene of a file: its name and version byte.
    Scene(const Kabelwurm::Data::CKWString& name, uint8_t version);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Cuts the hierarchy of the objects it holds and deletes each of them
    // once, then the meshes, cameras, lights and materials.
    ~Scene() override;

    // The scene record: scene value, length, cameras, lights and meshes
    // (each with its flags from version 30 on). Reading makes one instance
    // per mesh and links the scene (ResolveLinks). A scene without cameras
    // throws "Number of cameras in scene is 0! Aborting.".
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // The cameras are written in the order of their names, cameras of one
    // name in the order they were read.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // After loading: the materials loaded and bound to the sub-meshes, each
    // mesh instance below the instance of its parent mesh, every instance
    // taken into the scene.
    void ResolveLinks();

    // Enters the object's renderables into the queue.
    void AddObject(SceneObject* object);
    // Takes the object's renderables out of the queue and drops the holder
    // the scene had.
    void RemoveObject(SceneObject* object);
    // The object's renderables 0 to its count minus 1, in or out of the queue.
    void RegisterRenderables(SceneObject* object);
    void UnregisterRenderables(SceneObject* object);
    // The scene takes the object (it deletes it with itself) and moves it
    // into the scene, unless it is in the scene already.
    void TakeObject(SceneObject* object);

    // The camera of the name becomes current; an unknown name changes nothing.
    void SetActiveCamera(const Kabelwurm::Data::CKWString& name);
    // The scene takes the manager of its materials.
    void SetMaterialManager(std::unique_ptr<MaterialManager> manager);
    // The scene takes the mesh, the camera and the light; each after those
    // it has (the writer of scene files builds scenes this way).
    Mesh* AddMesh(std::unique_ptr<Mesh> mesh);
    Camera* AddCamera(std::unique_ptr<Camera> camera);
    Light* AddLight(std::unique_ptr<Light> light);
    void SetLength(float seconds) { m_CLength = seconds; }
    void SetSceneValue(unsigned int value) { m_CSceneValue = value; }

    RenderQueue& GetRenderQueue() { return m_CRenderQueue; }
    const Kabelwurm::Data::CKWString& GetName() const { return m_CName; }
    uint8_t GetVersion() const { return m_uVersion; }
    Kabelwurm::Data::CKWObject<float>& GetLength() { return m_CLength; }
    unsigned int GetSceneValue() const { return m_CSceneValue.GetValue(); }
    MaterialManager* GetMaterialManager() const { return m_pMaterialManager.get(); }
    Camera* GetCurrentCamera() const { return m_pCurrentCamera; }
    int16_t GetCameraCount() const { return m_iCameraCount; }
    int16_t GetLightCount() const { return m_iLightCount; }
    int GetMeshCount() const { return static_cast<int>(m_CMeshes.size()); }
    int GetMeshInstanceCount() const { return static_cast<int>(m_CMeshInstances.size()); }
    Camera* GetCamera(uint16_t index) const { return m_CCameras.at(index).get(); }
    Light* GetLight(uint16_t index) const { return m_CLights.at(index).get(); }
    Mesh* GetMesh(int index) const { return m_CMeshes.at(static_cast<size_t>(index)).get(); }
    MeshInstance* GetMeshInstance(uint16_t index) const { return m_CMeshInstances.at(index); }
    const std::vector<SceneObject*>& GetSceneObjects() const { return m_CSceneObjects; }

private:
    // The shader names of the materials of a skinned mesh's sub-meshes
    // become their skinned variants.
    void UseSkinnedShaders(const Mesh& mesh);

    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<float> m_CLength;
    std::unique_ptr<MaterialManager> m_pMaterialManager;
    std::vector<std::unique_ptr<Mesh>> m_CMeshes;
    Camera* m_pCurrentCamera = nullptr;
    // Read from the file and written back; nothing else reads it.
    Kabelwurm::Data::CKWObject<unsigned int> m_CSceneValue;
    int16_t m_iCameraCount = 0;
    int16_t m_iLightCount = 0;
    RenderQueue m_CRenderQueue;
    Kabelwurm::Data::CKWMap<Kabelwurm::Data::CKWString, Camera*> m_CCamerasByName;
    std::vector<std::unique_ptr<Camera>> m_CCameras;
    std::vector<std::unique_ptr<Light>> m_CLights;
    // Owned, as are the mesh instances (which are scene objects too once
    // linked).
    std::vector<SceneObject*> m_CSceneObjects;
    std::vector<MeshInstance*> m_CMeshInstances;
    uint8_t m_uVersion = 35;
};

}  // namespace vorlak
