#include "scene/Scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Data/CKWException.h"
#include "Data/Color.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderManager.h"
#include "resources/ShaderStage.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/SceneObject.h"
#include "scene/SkinnedMesh.h"
#include "text/Font.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

// Mesh records carry their flags from this version on.
constexpr uint8_t kFirstMeshFlagsVersion = 30;

const CKWString kSkinnedShaderEnding("_skinned.vsh");

// The deepest hierarchy of mesh instances a scene file may link, far beyond
// any a modelling tool exports: an object updates its children in turn, so
// this is also how deep that recursion goes.
constexpr int kHierarchyLevels = 256;

// Why linking the child below the parent is refused: it would close a loop,
// or make the hierarchy deeper than kHierarchyLevels; empty when it may be
// made. `below` holds the levels below each object linked so far, and is
// brought up to date for the link when it may be made. Both walks go up
// the parent's hierarchy, which is never deeper than the limit.
std::string LinkRefusal(const SceneObject& child, const SceneObject& parent,
                        std::unordered_map<const SceneObject*, int>& below) {
    int depth = 0;
    for (const SceneObject* above = &parent; above != nullptr; above = above->GetParent()) {
        if (above == &child) return "would close a loop";
        ++depth;
    }
    int levels = below[&child];
    if (depth + 1 + levels > kHierarchyLevels)
        return "would make the hierarchy deeper than " + std::to_string(kHierarchyLevels) + " levels";
    for (const SceneObject* above = &parent; above != nullptr && below[above] <= levels; above = above->GetParent())
        below[above] = ++levels;
    return {};
}

// How far the shadow volumes are pushed back in depth: enough for the caps
// to lose against the surfaces under them, too little to move where their
// sides meet other surfaces.
constexpr float kVolumeDepthBias = 0.00001f;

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

Scene::Scene() : Scene(CKWString(), 35) {}

Scene::Scene(const CKWString& name, uint8_t version)
    : m_CName(name), m_pMaterialManager(std::make_unique<MaterialManager>()), m_uVersion(version) {
    m_CRenderQueue.SetResort();
}

Scene::~Scene() {
    m_pDebugFont.reset();
    // The objects the scene owns: the instance of each mesh and those it
    // took, each once.
    std::vector<SceneObject*> owned(m_CMeshInstances.begin(), m_CMeshInstances.end());
    std::unordered_set<SceneObject*> isOwned(owned.begin(), owned.end());
    for (SceneObject* object : m_CTakenObjects)
        if (isOwned.insert(object).second) owned.push_back(object);
    // Every object that names the scene, with the children attached below
    // them.
    std::vector<SceneObject*> named;
    std::unordered_set<SceneObject*> isNamed;
    std::vector<SceneObject*> pending(owned);
    pending.insert(pending.end(), m_CSceneObjects.begin(), m_CSceneObjects.end());
    while (!pending.empty()) {
        SceneObject* object = pending.back();
        pending.pop_back();
        if (!isNamed.insert(object).second) continue;
        named.push_back(object);
        for (SceneObject* child : object->GetChildren())
            if (child->GetScene() == this) pending.push_back(child);
    }
    // Cut from each other first, so that no parent deletes a child that is
    // deleted on its own or that others own.
    for (SceneObject* object : named) object->SetParent(nullptr);
    // Objects others own leave the scene and live on.
    for (SceneObject* object : named)
        if (!isOwned.contains(object)) object->SetScene(nullptr);
    // The last first: each leaves the end of the scene's objects.
    for (auto object = owned.rbegin(); object != owned.rend(); ++object) delete *object;
    m_CSceneObjects.clear();
    m_CMeshInstances.clear();
    m_CTakenObjects.clear();
    m_CMeshes.clear();
    m_pCurrentCamera = nullptr;
    m_CCameras.clear();
    for (Light* light : m_CLights) delete light;
    m_CLights.Clear();
}

void Scene::AddObject(SceneObject* object) {
    if (object == nullptr) return;
    // Moving the object into the scene comes back here.
    if (object->GetScene() != this) return object->SetScene(this);
    if (std::find(m_CSceneObjects.begin(), m_CSceneObjects.end(), object) == m_CSceneObjects.end())
        m_CSceneObjects.push_back(object);
    RegisterRenderables(object);
}

bool Scene::RemoveObject(SceneObject* object) {
    if (object == nullptr || object->GetScene() != this) return false;
    UnregisterRenderables(object);
    // From the end, where a scene that goes finds each of its objects.
    const auto at = std::find(m_CSceneObjects.rbegin(), m_CSceneObjects.rend(), object);
    if (at == m_CSceneObjects.rend()) return false;
    object->m_iInstanceCount -= 1;
    m_CSceneObjects.erase(std::next(at).base());
    return true;
}

void Scene::RegisterRenderables(SceneObject* object) {
    const int count = object->GetRenderableCount();
    for (int i = 0; i < count; ++i) LoadAll(object->GetRenderable(i));
}

void Scene::UnregisterRenderables(SceneObject* object) {
    const int count = object->GetRenderableCount();
    for (int i = 0; i < count; ++i) m_CRenderQueue.Remove(object->GetRenderable(i));
}

void Scene::LoadAll(Renderable* renderable) {
    if (renderable == nullptr) return;
    Material* material = renderable->GetMaterial();
    if (material == nullptr) {
        const CKWString dummy("dummy");
        if (!m_pMaterialManager->Contains(dummy)) m_pMaterialManager->Load(dummy);
        material = dynamic_cast<Material*>(m_pMaterialManager->Get(dummy));
        renderable->SetMaterial(material);
    }
    if (material == nullptr) return;
    RenderQueue::RenderQueueGroupKey group;
    const char* name;
    switch (material->GetEffectMaterialFlag()) {
        case 0:
            group = material->IsTransparent() ? RenderQueue::ALPHA : RenderQueue::SOLID;
            name = material->IsTransparent() ? "ALPHA" : "SOLID";
            break;
        case 1:
            group = RenderQueue::FX;
            name = "FX";
            break;
        case 2:
            group = RenderQueue::Particles;
            name = "Particles";
            break;
        default: return;
    }
    m_CRenderQueue.Add(group, renderable);
    DebugText(CKWString("[vorlak][scene]: Adding item ") + material->GetName() + CKWString(" to renderqueue (Group ") +
              CKWString(name) + CKWString("). \r\n"));
}

void Scene::TakeObject(SceneObject* object) {
    if (object == nullptr || object->GetScene() == this) return;
    m_CTakenObjects.push_back(object);
    object->SetScene(this);
}

void Scene::SetActiveCamera(const CKWString& name) {
    const auto entry = m_CCamerasByName.Find(name);
    if (entry != m_CCamerasByName.End()) m_pCurrentCamera = entry->value;
}

void Scene::SetMaterialManager(std::unique_ptr<MaterialManager> manager) {
    m_pMaterialManager = manager != nullptr ? std::move(manager) : std::make_unique<MaterialManager>();
}

Mesh* Scene::AddMesh(std::unique_ptr<Mesh> mesh) {
    m_CMeshes.push_back(std::move(mesh));
    return m_CMeshes.back().get();
}

Camera* Scene::AddCamera(std::unique_ptr<Camera> camera) {
    Camera* added = camera.get();
    // The camera's owning scene; cameras draw nothing, and only the current
    // one is updated with the scene.
    added->m_pScene = this;
    m_CCameras.push_back(std::move(camera));
    m_iCameraCount = static_cast<int16_t>(m_CCameras.size());
    // A later camera of a name replaces the earlier one in the map.
    m_CCamerasByName[added->GetName()] = added;
    m_pCurrentCamera = m_CCamerasByName.Begin()->value;
    return added;
}

Light* Scene::AddLight(std::unique_ptr<Light> light) {
    m_CLights.PushBack(light.release());
    m_iLightCount = static_cast<int16_t>(m_CLights.Size());
    return m_CLights.Back();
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
    WriteInt16(stream, static_cast<int16_t>(m_CLights.Size()));
    for (Light* light : m_CLights) light->Serialize(stream, context);
    WriteInt32(stream, static_cast<int32_t>(m_CMeshes.size()));
    for (const auto& mesh : m_CMeshes) {
        if (m_uVersion >= kFirstMeshFlagsVersion) WriteInt32(stream, mesh->GetFlags());
        mesh->Serialize(stream, context);
    }
}

void Scene::ResolveLinks() {
    m_pMaterialManager->LoadAll();
    for (const auto& mesh : m_CMeshes)
        for (int index = 0; index < mesh->GetSubMeshCount(); ++index) {
            SubMesh* subMesh = mesh->GetSubMesh(index);
            subMesh->SetMaterial(dynamic_cast<Material*>(m_pMaterialManager->Get(subMesh->GetName())));
        }
    // The first two instances of each mesh name, in order: the parent of an
    // instance is the first of them that is another instance.
    std::map<CKWString, std::array<MeshInstance*, 2>, Kabelwurm::Common::Less<CKWString>> byName;
    for (MeshInstance* instance : m_CMeshInstances) {
        std::array<MeshInstance*, 2>& first = byName[instance->GetMesh()->GetName()];
        if (first[1] == nullptr) first[first[0] == nullptr ? 0 : 1] = instance;
    }
    std::unordered_map<const SceneObject*, int> below;
    for (MeshInstance* instance : m_CMeshInstances) {
        instance->SetParentRelative(false);
        MeshInstance* parent = nullptr;
        const CKWString& parentName = instance->GetMesh()->GetParentName();
        if (!parentName.IsEmpty()) {
            const auto named = byName.find(parentName);
            if (named != byName.end()) parent = named->second[named->second[0] == instance ? 1 : 0];
            if (parent == nullptr)
                ErrorLine("[scene][loadall]: Mesh has loaded a parent name, but parent was not found! No hierarchy "
                          "was built!");
        }
        if (parent != nullptr)
            if (const std::string refusal = LinkRefusal(*instance, *parent, below); !refusal.empty()) {
                ErrorLine(CKWString("[scene][loadall]: Mesh '") + instance->GetMesh()->GetName() +
                          CKWString("' was not linked to its parent '") + parentName + CKWString("': the link ") +
                          CKWString(refusal.c_str()) + CKWString(". The mesh stays at the top level."));
                parent = nullptr;
            }
        instance->BindMaterials();
        if (parent != nullptr) {
            parent->AddChild(instance);
            instance->SetParentRelative(false);
        }
        instance->SetScene(this);
    }
}

template <class F>
void Scene::ForEachMeshInstance(F&& action) {
    for (MeshInstance* instance : m_CMeshInstances) action(*instance);
    for (SceneObject* object : m_CSceneObjects) {
        auto* instance = dynamic_cast<MeshInstance*>(object);
        if (instance != nullptr && std::find(m_CMeshInstances.begin(), m_CMeshInstances.end(), instance) ==
                                       m_CMeshInstances.end())
            action(*instance);
    }
}

void Scene::SetFlag(bool value) {
    IAbstractRenderable::SetFlag(value);
    ForEachMeshInstance([value](MeshInstance& instance) { instance.SetFlag(value); });
}

RenderTarget* Scene::SetRenderTarget(RenderTarget* target) {
    if (target != m_pRenderTarget)
        for (SceneObject* object : m_CSceneObjects) object->SetRenderTarget(target);
    return IAbstractRenderable::SetRenderTarget(target);
}

void Scene::AddPostEffect(IScenePostEffect* effect) { m_CPostEffects.push_back(effect); }

void Scene::RemovePostEffect(IScenePostEffect* effect) {
    const auto at = std::find(m_CPostEffects.begin(), m_CPostEffects.end(), effect);
    if (at != m_CPostEffects.end()) m_CPostEffects.erase(at);
}

void Scene::SetCulling(bool culling) {
    m_bCulling = culling;
    ForEachMeshInstance([](MeshInstance& instance) {
        for (int index = 0; index < instance.GetRenderableCount(); ++index)
            instance.GetSubMeshInstance(index)->m_bInFrustum = true;
    });
}

void Scene::SetShadowsEnabled(bool shadows) {
    m_bShadows = shadows;
    if (shadows) ForEachMeshInstance([](MeshInstance& instance) { instance.BuildShadowGeometry(); });
}

void Scene::SetAlphaSortingStrategy(int strategy) {
    m_iAlphaSortingStrategy = strategy;
    m_CRenderQueue.SetResort();
}

void Scene::CreateDebugFont() {
    if (m_pDebugFont != nullptr) return;
    auto font = std::make_unique<Font2D>();
    try {
        font->Create("Arial", static_cast<int>(Core::Instance()->m_uiBackBufferHeight / 30), 0, 1.0f);
        m_pDebugFont = std::move(font);
    } catch (const CKWException& failure) {
        ErrorLine(CKWString("[vorlak][scene]: The debug font could not be made: ") + CKWString(failure.GetMessage()));
    }
}

void Scene::Update(float time) {
    m_CTime = time;
    // By index: an object's update may enter or leave others.
    for (size_t index = 0; index < m_CSceneObjects.size(); ++index)
        if (SceneObject* object = m_CSceneObjects[index]) object->Update(time);
    if (m_pCurrentCamera == nullptr) return;
    m_pCurrentCamera->Update(time);
    if (!m_bCulling) return;
    m_pCurrentCamera->ExtractFrustum();
    for (MeshInstance* instance : m_CMeshInstances)
        for (int index = 0; index < instance->GetRenderableCount(); ++index) {
            SubMeshInstance* part = instance->GetSubMeshInstance(index);
            part->m_bInFrustum = true;
            part->IsInFrustum(m_pCurrentCamera, time);
        }
}

void Scene::UseCameraTransforms() {
    Core* core = Core::Instance();
    core->SetViewTransform(*m_pCurrentCamera->GetViewMatrix());
    core->SetProjectionTransform(*m_pCurrentCamera->GetProjectionMatrix());
}

void Scene::Render(float time) {
    Update(time);
    if (m_iCameraCount == 0 || m_pCurrentCamera == nullptr) {
        const CKWString text("[vorlak][Scene]: No Cameras specified in scene...");
        ErrorText(text + CKWString("\n"));
        throw CKWException(text);
    }
    m_CRenderQueue.SetSortingMode(m_iAlphaSortingStrategy);
    if (!m_bKeepTransforms) UseCameraTransforms();
    Core* core = Core::Instance();
    Vector& eye = core->GetCameraPosition();
    const float camera[4] = {eye.X(), eye.Y(), eye.Z(), 0.0f};
    core->KWSetVSConstantFloat(16, camera, 1);
    ActivateRenderTarget();
    for (DWORD light = 0; light < 8; ++light) core->DisableLight(light);
    const float now = m_CTime.GetValue();
    for (int pass = 0; pass < RenderQueue::kTransparentPass; ++pass) m_CRenderQueue.Render(pass, now, m_CLights);
    m_CRenderQueue.RenderEffectPasses(now, m_CLights);
    m_CRenderQueue.RenderParticles(now);
    m_CRenderQueue.Render(RenderQueue::kTransparentPass, now, m_CLights);
    if (m_bShadows) RenderShadows();
    for (IScenePostEffect* effect : m_CPostEffects) effect->Apply(now);
    if (m_pDebugFont != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(now * 1000.0f));
        m_pDebugFont->DrawText(static_cast<float>(core->m_uiBackBufferWidth / 200),
                               static_cast<float>(core->m_uiBackBufferHeight) - 25.0f, Color(1.0f, 1.0f, 1.0f, 1.0f),
                               text, 9);
    }
}

void Scene::RenderShadows() {
    Core* core = Core::Instance();
    // Without a stencil buffer nothing can mark the shadows, and the quad
    // would darken everything.
    if (core->m_pCurrentRenderTarget == nullptr || !core->m_pCurrentRenderTarget->m_bHasStencil) return;
    for (Light* light : m_CLights) {
        UseCameraTransforms();
        core->Clear(D3DCLEAR_STENCIL, 0, 1.0f);
        if (light->IsEnabled()) RenderShadowVolumes(*light);
        core->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
        m_CShadowQuad.Render();
    }
    core->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    core->SetRenderState(D3DRS_DEPTHBIAS, 0);
    core->CommitStates();
    UseCameraTransforms();
}

void Scene::RenderShadowVolumes(const Light& light) {
    Core* core = Core::Instance();
    static const CKWString s_CVolume("shadowvolume.vsh");
    Shader* shader = ShaderManager::Instance()->GetShader(s_CVolume);
    if (shader == nullptr || shader->m_pVertexShader == nullptr) return;
    core->KWSetVertexShader(shader->m_pVertexShader);
    core->KWSetPixelShader(nullptr);
    // Depth fail: behind what is drawn, the volume's back faces count up
    // and its front faces down, so that a pixel inside a volume is left
    // with a count other than 0, wherever the eye is.
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    core->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    core->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    core->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    core->SetRenderState(D3DRS_STENCILREF, 0);
    core->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    core->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    core->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    core->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR);
    core->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    core->SetRenderState(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    core->SetRenderState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR);
    // The caps lie on the surfaces that cast them: pushed back a little, they
    // stay behind those surfaces instead of fighting them for the depth.
    core->SetRenderState(D3DRS_DEPTHBIAS, std::bit_cast<DWORD>(kVolumeDepthBias));
    const D3DVECTOR& p = light.m_CLight.Position;
    const float position[4] = {p.x, p.y, p.z, 1.0f};
    core->KWSetVSConstantFloat(21, position, 1);
    ForEachMeshInstance([](MeshInstance& instance) {
        const ShadowGeometry& geometry = instance.GetShadowGeometry();
        if (!instance.IsVisible() || !geometry.IsBuilt() || !geometry.IsClosed()) return;
        Matrix world;
        instance.GetWorldMatrix(&world);
        LoadWorld(world, true);
        geometry.Draw();
    });
}

}  // namespace vorlak
