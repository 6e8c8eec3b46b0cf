#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Data/CKWArray.h"
#include "Data/CKWMap.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "Data/Serialization/CKWSerializable.h"
#include "DemoSys/IModifierData.h"
#include "renderable/Renderable.h"
#include "scene/RenderQueue.h"
#include "scene/ShadowQuad.h"

namespace vorlak {
class Scene;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Scene, "class vorlak::Scene");
}

// A scene: what one scene file describes (cameras, lights, meshes with one
// instance each, the scene's own materials), made ready to draw, and the
// objects in it, which enter their renderables into its render queue by the
// kind of their material. Each frame it updates its objects and camera,
// culls the sub-mesh instances against the camera's frustum, draws the
// queue's passes into its target, darkens what the mesh instances' shadow
// volumes mark, runs its post effects and can print the time. The scene
// owns what it loaded and the objects it took; objects others entered
// leave it when it goes. It travels along graph edges as modifier data.
namespace vorlak {

class Camera;
class Font2D;
class Light;
class MaterialManager;
class Mesh;
class MeshInstance;
class SceneObject;

// An effect a scene runs after its render queue, with the time in seconds.
class IScenePostEffect {
public:
    virtual ~IScenePostEffect() = default;
    virtual void Apply(float time) = 0;
};

class Scene : public Kabelwurm::Data::Serialization::CKWSerializable,
              public Kabelwurm::DemoSys::CKWModifierData<Scene>,
              public IAbstractRenderable {
public:
    // The transparent objects' ordering a scene starts with.
    static constexpr int kDefaultAlphaSorting = RenderQueue::kBoundingSphereCentre;

    Scene();
    // The scene of a file: its name and version byte.
    Scene(const Kabelwurm::Data::CKWString& name, uint8_t version);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Cuts the hierarchy of the objects in it, lets go of the objects others
    // entered and deletes each object it owns once, then the meshes,
    // cameras, lights and materials.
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
    // in the scene. A link that would close a loop or make the hierarchy
    // deeper than 256 levels is refused with an error-log line naming the
    // mesh, as a missing parent is: that instance stays at the top level.
    void ResolveLinks();

    // Updates, culls and draws the scene at the time (seconds). A scene
    // without camera logs and throws "[vorlak][Scene]: No Cameras specified
    // in scene...".
    void Render(float time) override;
    // Every object, then the current camera, to the time; with culling on,
    // each sub-mesh instance of the mesh instances is tested against the
    // camera's frustum.
    void Update(float time);
    // The flag, and every mesh instance's.
    void SetFlag(bool value) override;
    // A new target goes to every object in the scene.
    RenderTarget* SetRenderTarget(RenderTarget* target) override;

    // Moves the object into the scene (SetScene) and enters its renderables.
    void AddObject(SceneObject* object);
    // Takes the object's renderables out of the queue and the object out of
    // the scene's objects, dropping the holder the scene had: false for an
    // object that is not in this scene.
    bool RemoveObject(SceneObject* object);
    // The object's renderables 0 to its count minus 1, in or out of the queue.
    void RegisterRenderables(SceneObject* object);
    void UnregisterRenderables(SceneObject* object);
    // Enters the renderable into the queue's group of its material's kind:
    // opaque or transparent standard, effect file, particles. One without
    // material gets the scene's material "dummy".
    void LoadAll(Renderable* renderable);
    // The scene takes the object (it deletes it with itself) and moves it
    // into the scene, unless it is in the scene already.
    void TakeObject(SceneObject* object);

    // The camera of the name becomes current; an unknown name changes nothing.
    void SetActiveCamera(const Kabelwurm::Data::CKWString& name);
    // Post effects are not owned; removing one that is not there changes
    // nothing.
    void AddPostEffect(IScenePostEffect* effect);
    void RemovePostEffect(IScenePostEffect* effect);
    const std::vector<IScenePostEffect*>& GetPostEffects() const { return m_CPostEffects; }
    // Every sub-mesh instance counts as in the frustum until the next cull.
    void SetCulling(bool culling);
    // On: every mesh instance builds its shadow geometry, and each frame
    // the volumes of the closed ones mark the stencil buffer for each
    // enabled light, where the shadow quad darkens the picture.
    void SetShadowsEnabled(bool shadows);
    // Reaches the render queue at the next Render.
    void SetAlphaSortingStrategy(int strategy);
    // Keeps the view and projection transforms as they are instead of the
    // camera's.
    void SetKeepTransforms(bool keep) { m_bKeepTransforms = keep; }
    ShadowQuad& GetShadowOverlay() { return m_CShadowQuad; }
    // The font that prints the time at the bottom left of each frame (edit
    // mode), made once; a face that cannot be made is logged and leaves
    // the scene without it.
    void CreateDebugFont();

    // The scene takes the manager of its materials.
    void SetMaterialManager(std::unique_ptr<MaterialManager> manager);
    // The scene takes the mesh, the camera and the light; each after those
    // it has (the writer of scene files builds scenes this way).
    Mesh* AddMesh(std::unique_ptr<Mesh> mesh);
    Camera* AddCamera(std::unique_ptr<Camera> camera);
    Light* AddLight(std::unique_ptr<Light> light);
    void SetLength(float seconds) { m_CLength = seconds; }
    // Whether the scene modifier plays the scene in a loop; the scene
    // itself draws the time it is given.
    void SetLoop(bool loop) { m_bLoop = loop; }
    bool GetLoop() const { return m_bLoop; }
    void SetSceneValue(unsigned int value) { m_CSceneValue = value; }

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }
    const Kabelwurm::Data::CKWString& GetDescription() override { return m_CName; }

    RenderQueue& GetRenderQueue() { return m_CRenderQueue; }
    const Kabelwurm::Data::CKWString& GetName() const { return m_CName; }
    uint8_t GetVersion() const { return m_uVersion; }
    Kabelwurm::Data::CKWObject<float>& GetLength() { return m_CLength; }
    float GetTime() const { return m_CTime.GetValue(); }
    unsigned int GetSceneValue() const { return m_CSceneValue.GetValue(); }
    MaterialManager* GetMaterialManager() const { return m_pMaterialManager.get(); }
    Camera* GetCurrentCamera() const { return m_pCurrentCamera; }
    int16_t GetCameraCount() const { return m_iCameraCount; }
    int16_t GetLightCount() const { return m_iLightCount; }
    int GetMeshCount() const { return static_cast<int>(m_CMeshes.size()); }
    int GetMeshInstanceCount() const { return static_cast<int>(m_CMeshInstances.size()); }
    Camera* GetCamera(uint16_t index) const { return m_CCameras.at(index).get(); }
    Light* GetLight(uint16_t index) const { return m_CLights.At(index); }
    const SceneLights& GetLights() const { return m_CLights; }
    Mesh* GetMesh(int index) const { return m_CMeshes.at(static_cast<size_t>(index)).get(); }
    MeshInstance* GetMeshInstance(uint16_t index) const { return m_CMeshInstances.at(index); }
    const std::vector<SceneObject*>& GetSceneObjects() const { return m_CSceneObjects; }
    bool GetCulling() const { return m_bCulling; }
    bool GetShadowsEnabled() const { return m_bShadows; }
    int GetAlphaSortingStrategy() const { return m_iAlphaSortingStrategy; }
    Font2D* GetDebugFont() const { return m_pDebugFont.get(); }

private:
    // The shader names of the materials of a skinned mesh's sub-meshes
    // become their skinned variants.
    void UseSkinnedShaders(const Mesh& mesh);
    // The camera's view and projection as the Core's transforms.
    void UseCameraTransforms();
    // For each light: the stencil cleared, the volumes of the mesh
    // instances for an enabled light, then the shadow quad; afterwards the
    // stencil test off and the camera's transforms again.
    void RenderShadows();
    void RenderShadowVolumes(const Light& light);
    // Every mesh instance in the scene: those it loaded and the others.
    template <class F>
    void ForEachMeshInstance(F&& action);

    std::unique_ptr<Font2D> m_pDebugFont;
    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<float> m_CLength;
    Kabelwurm::Data::CKWObject<float> m_CTime;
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
    // Owned.
    SceneLights m_CLights;
    // Every object in the scene, in the order it came; updated each frame.
    std::vector<SceneObject*> m_CSceneObjects;
    // Owned: the instance of each mesh, and the objects the scene took.
    std::vector<MeshInstance*> m_CMeshInstances;
    std::vector<SceneObject*> m_CTakenObjects;
    std::vector<IScenePostEffect*> m_CPostEffects;
    bool m_bCulling = true;
    bool m_bShadows = false;
    bool m_bKeepTransforms = false;
    bool m_bLoop = false;
    uint8_t m_uVersion = 35;
    ShadowQuad m_CShadowQuad;
    int m_iAlphaSortingStrategy = kDefaultAlphaSorting;
};

}  // namespace vorlak
