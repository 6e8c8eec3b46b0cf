#include "scene/Scene.h"

#include <algorithm>
#include <set>

#include "Data/CKWException.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/SceneObject.h"
#include "scene/SkinnedMesh.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

// Mesh records carry their flags from this version on.
constexpr uint8_t kFirstMeshFlagsVersion = 30;

const CKWString kSkinnedShaderEnding("_skinned.vsh");

// "amb_diffuse.vsh" becomes "amb_diffuse_skinned.vsh"; a name too short to
// end in ".vsh", or one that is a skinned variant already, stays.
void UseSkinnedShader(ShaderStage& stage) {
    const CKWString& name = stage.GetShaderName();
    const int length = static_cast<int>(name.GetLength());
    const int ending = static_cast<int>(kSkinnedShaderEnding.GetLength());
    if (length < 4) return;
    if (length >= ending && name.SubString(length - ending, ending) == kSkinnedShaderEnding) return;
    stage.SetShaderName(name.SubString(0, length - 4) + kSkinnedShaderEnding);
}

}  // namespace

Scene::Scene() = default;

Scene::Scene(const CKWString& name, uint8_t version) : m_CName(name), m_uVersion(version) {}

Scene::~Scene() {
    // Every object once, whether it came as a mesh instance, was taken in,
    // or both.
    std::vector<SceneObject*> owned(m_CSceneObjects);
    for (MeshInstance* instance : m_CMeshInstances)
        if (std::find(owned.begin(), owned.end(), instance) == owned.end()) owned.push_back(instance);
    // Cut from each other first, so that no parent deletes a child the scene
    // deletes too.
    for (SceneObject* object : owned) object->SetParent(nullptr);
    for (SceneObject* object : owned) delete object;
    m_CSceneObjects.clear();
    m_CMeshInstances.clear();
    m_CMeshes.clear();
    m_pCurrentCamera = nullptr;
    m_CCameras.clear();
    m_CLights.clear();
}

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

void Scene::TakeObject(SceneObject* object) {
    if (object == nullptr || object->GetScene() == this) return;
    m_CSceneObjects.push_back(object);
    object->SetScene(this);
}

void Scene::SetActiveCamera(const CKWString& name) {
    const auto entry = m_CCamerasByName.Find(name);
    if (entry != m_CCamerasByName.End()) m_pCurrentCamera = entry->value;
}

void Scene::SetMaterialManager(std::unique_ptr<MaterialManager> manager) { m_pMaterialManager = std::move(manager); }

Mesh* Scene::AddMesh(std::unique_ptr<Mesh> mesh) {
    m_CMeshes.push_back(std::move(mesh));
    return m_CMeshes.back().get();
}

Camera* Scene::AddCamera(std::unique_ptr<Camera> camera) {
    Camera* added = camera.get();
    m_CCameras.push_back(std::move(camera));
    m_iCameraCount = static_cast<int16_t>(m_CCameras.size());
    // A later camera of a name replaces the earlier one in the map.
    m_CCamerasByName[added->GetName()] = added;
    m_pCurrentCamera = m_CCamerasByName.Begin()->value;
    return added;
}

Light* Scene::AddLight(std::unique_ptr<Light> light) {
    m_CLights.push_back(std::move(light));
    m_iLightCount = static_cast<int16_t>(m_CLights.size());
    return m_CLights.back().get();
}

void Scene::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream, CKWSerializationContext* context) {
    RecordReader reader(stream, "scene record");
    m_CSceneValue = reader.ReadUInt32();
    m_CLength = reader.ReadFloat();
    const int16_t cameraCount = reader.ReadInt16();
    if (cameraCount == 0) throw CKWException("Number of cameras in scene is 0! Aborting.");
    for (uint16_t index = 0; index < static_cast<uint16_t>(cameraCount); ++index) {
        auto camera = std::make_unique<Camera>(CKWString(), m_uVersion);
        camera->Deserialize(stream, context);
        camera->SetScene(this);
        AddCamera(std::move(camera));
    }
    m_iCameraCount = cameraCount;

    const int16_t lightCount = reader.ReadInt16();
    for (uint16_t index = 0; index < static_cast<uint16_t>(lightCount); ++index) {
        auto light = std::make_unique<Light>(CKWString());
        light->Deserialize(stream, context);
        AddLight(std::move(light));
    }
    m_iLightCount = lightCount;

    const int32_t meshCount = reader.ReadInt32();
    if (meshCount < 0) reader.Corrupt();
    // Every mesh record holds at least a name length, a sub-mesh count and
    // its transform's flag byte and key count.
    reader.Require(static_cast<uint64_t>(meshCount), 13);
    for (int32_t index = 0; index < meshCount; ++index) {
        bool skinned = false;
        if (m_uVersion >= kFirstMeshFlagsVersion) skinned = (reader.ReadInt32() & Mesh::kSkinned) != 0;
        std::unique_ptr<Mesh> mesh =
            skinned ? std::make_unique<SkinnedMesh>(CKWString()) : std::make_unique<Mesh>(CKWString());
        mesh->Deserialize(stream, context);
        Mesh* added = AddMesh(std::move(mesh));
        auto instance = std::make_unique<MeshInstance>(added->GetName(), added, false);
        instance->SetLoadingScene(this);
        if (skinned) UseSkinnedShaders(*added);
        m_CMeshInstances.push_back(instance.release());
    }
    ResolveLinks();
}

void Scene::UseSkinnedShaders(const Mesh& mesh) {
    if (m_pMaterialManager == nullptr) return;
    for (int index = 0; index < mesh.GetSubMeshCount(); ++index) {
        auto* material = dynamic_cast<Material*>(m_pMaterialManager->Get(mesh.GetSubMesh(index)->GetName()));
        if (material == nullptr) continue;
        for (int pass = 0; pass < Material::kPasses; ++pass)
            if (ShaderStage* stage = material->GetPass(pass)) UseSkinnedShader(*stage);
    }
}

void Scene::Serialize(Kabelwurm::IO::IKWOStream<char>* stream, CKWSerializationContext* context) {
    WriteUInt32(stream, m_CSceneValue.GetValue());
    WriteFloat(stream, m_CLength.GetValue());
    std::vector<Camera*> cameras;
    for (const auto& camera : m_CCameras) cameras.push_back(camera.get());
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->GetName().Compare(b->GetName()) < 0; });
    WriteInt16(stream, static_cast<int16_t>(cameras.size()));
    for (Camera* camera : cameras) camera->Serialize(stream, context);
    WriteInt16(stream, static_cast<int16_t>(m_CLights.size()));
    for (const auto& light : m_CLights) light->Serialize(stream, context);
    WriteInt32(stream, static_cast<int32_t>(m_CMeshes.size()));
    for (const auto& mesh : m_CMeshes) {
        if (m_uVersion >= kFirstMeshFlagsVersion) WriteInt32(stream, mesh->GetFlags());
        mesh->Serialize(stream, context);
    }
}

void Scene::ResolveLinks() {
    if (m_pMaterialManager != nullptr) m_pMaterialManager->LoadAll();
    for (const auto& mesh : m_CMeshes)
        for (int index = 0; index < mesh->GetSubMeshCount(); ++index) {
            SubMesh* subMesh = mesh->GetSubMesh(index);
            subMesh->SetMaterial(m_pMaterialManager != nullptr
                                     ? dynamic_cast<Material*>(m_pMaterialManager->Get(subMesh->GetName()))
                                     : nullptr);
        }
    for (MeshInstance* instance : m_CMeshInstances) {
        instance->SetParentRelative(false);
        MeshInstance* parent = nullptr;
        const CKWString& parentName = instance->GetMesh()->GetParentName();
        if (!parentName.IsEmpty()) {
            for (MeshInstance* candidate : m_CMeshInstances)
                if (candidate != instance && candidate->GetMesh()->GetName() == parentName) {
                    parent = candidate;
                    break;
                }
            if (parent == nullptr)
                ErrorLine("[scene][loadall]: Mesh has loaded a parent name, but parent was not found! No hierarchy "
                          "was built!");
        }
        instance->BindMaterials();
        if (parent != nullptr) {
            parent->AddChild(instance);
            instance->SetParentRelative(false);
        }
        TakeObject(instance);
    }
}

}  // namespace vorlak
