/*
 * Reads, writes and updates the animated ribbon. Deserialize takes the record's fields in a fixed
 * order, turns the position keys into ribbon elements and then builds the geometry. Serialize
 * writes the same fields in the same order. Update sets the drawn window and, for owned cameras
 * and lights, the Core's view, projection, lights and lighting state.
 */
#include "effects/AnimatedRibbon.h"

#include <algorithm>

#include "common/KWDiagnostics.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "scene/Camera.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

// The version the cameras of a ribbon record are read and written in: their
// records carry roll keys.
constexpr uint8_t kCameraVersion = 35;

}  // namespace

AnimatedRibbon::AnimatedRibbon() = default;

AnimatedRibbon::~AnimatedRibbon() = default;

void AnimatedRibbon::SetCameraIndex(unsigned int index) {
    // An empty list gives 0; e.g. index 7 with three cameras gives 2.
    const auto count = static_cast<unsigned int>(m_CCameras.size());
    m_uiCameraIndex = count == 0 ? 0 : std::min(index, count - 1);
}

void AnimatedRibbon::AddCamera(std::unique_ptr<Camera> camera) { m_CCameras.push_back(std::move(camera)); }

void AnimatedRibbon::AddLight(std::unique_ptr<Light> light) { m_CLights.push_back(std::move(light)); }

void AnimatedRibbon::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream, CKWSerializationContext* context) {
    // The reader takes the plain fields, while the position keys, cameras and lights read
    // themselves from the same stream, so this order must match Serialize.
    RecordReader reader(stream, "ribbon record");
    SetType(reader.ReadInt32());
    m_fAnimationSpeed = reader.ReadFloat();
    SetLength(reader.ReadFloat());
    m_bOwnsCameras = reader.ReadByte() != 0;
    m_bOwnsLights = reader.ReadByte() != 0;
    m_CPositionKeys.Deserialize(stream, context);
    const auto& keys = m_CPositionKeys.GetKeys();
    const auto points = static_cast<UINT>(GetShape().GetPointCount());
    AllocateBuffers();
    // The vertex count checked is the key count times the shape's point count; e.g. 10 keys of an
    // 8-point shape give 80.
    CheckResize(keys.Size() * points, GetVertexCapacity());

    if (m_bOwnsCameras) {
        const int32_t count = reader.ReadInt32();
        for (int32_t i = 0; i < count; ++i) {
            // Each camera starts with an empty name and version 35, so its record is read with
            // roll keys.
            auto camera = std::make_unique<Camera>(CKWString(), kCameraVersion);
            camera->Deserialize(stream, context);
            AddCamera(std::move(camera));
        }
    }
    if (m_bOwnsLights) {
        const int32_t count = reader.ReadInt32();
        for (int32_t i = 0; i < count; ++i) {
            auto light = std::make_unique<Light>(CKWString());
            light->Deserialize(stream, context);
            AddLight(std::move(light));
        }
    }
    const CKWString materialName = reader.ReadText();
    if (!materialName.IsEmpty()) {
        auto* material = dynamic_cast<Material*>(MaterialManagerSingleton::Instance()->Get(materialName));
        // SetMaterial is called even with null, so a material the manager lacks clears any earlier
        // one.
        SetMaterial(material);
        if (material == nullptr)
            Kabelwurm::Common::KWShowMessageBox("Error", "Could not load material for ribbon..", nullptr, 0);
    }

    // The scales spread from the start scale over the keys.
    const float share = keys.Size() != 0 ? 1.0f / static_cast<float>(keys.Size()) : 0.0f;
    const Vector step = (m_CEndScale - m_CStartScale) * share;
    for (unsigned int i = 0; i < keys.Size(); ++i) {
        RibbonElement element;
        element.m_CPosition = keys[i].value;
        element.m_fTime = keys[i].time;
        // Element i gets start + step × i, so the last of n keys gets start + (end - start)(n -
        // 1)/n; e.g. four keys scaling from 1 to 2 give 1, 1.25, 1.5, 1.75.
        element.m_CScale = m_CStartScale + step * static_cast<float>(i);
        AppendElement(element);
    }
    // Frames, rings and upload run only after every element is appended.
    ComputeFrames();
    BuildRings();
    UploadGeometry();
}

void AnimatedRibbon::Serialize(Kabelwurm::IO::IKWOStream<char>* stream, CKWSerializationContext* context) {
    WriteInt32(stream, GetType());
    WriteFloat(stream, m_fAnimationSpeed);
    WriteFloat(stream, GetLength());
    WriteByte(stream, m_bOwnsCameras ? 1 : 0);
    WriteByte(stream, m_bOwnsLights ? 1 : 0);
    m_CPositionKeys.Serialize(stream, context);
    // Counts and records are written only for owned cameras and lights, just as Deserialize reads
    // them.
    if (m_bOwnsCameras) {
        WriteInt32(stream, GetCameraCount());
        for (const auto& camera : m_CCameras) camera->Serialize(stream, context);
    }
    if (m_bOwnsLights) {
        WriteInt32(stream, GetLightCount());
        for (const auto& light : m_CLights) light->Serialize(stream, context);
    }
    Material* material = GetMaterial();
    // With no material an empty name is written, which Deserialize skips.
    WriteText(stream, material != nullptr ? material->GetName() : CKWString());
}

void AnimatedRibbon::Update(float time) {
    SetTimeWindow(0.0f, time);
    Core* core = Core::Instance();
    if (m_bOwnsCameras) {
        if (m_CCameras.empty()) {
            ErrorText("[vorlak][AnimatedRibbon]: Camera selected, but no own cameras found.");
        } else {
            Camera& camera = *m_CCameras[m_uiCameraIndex];
            // The camera's time is the update time scaled by the animation speed; e.g. 0.001 at
            // time 5000 gives 5.
            camera.Update(m_fAnimationSpeed * time);
            core->SetViewTransform(*camera.GetViewMatrix());
            core->SetProjectionTransform(*camera.GetProjectionMatrix());
        }
    }
    if (m_bOwnsLights) {
        // Each light goes to the device index of its place in the list; lighting is switched on
        // even when the list is empty.
        for (size_t i = 0; i < m_CLights.size(); ++i) core->SetLight(static_cast<DWORD>(i), m_CLights[i]->m_CLight);
        core->SetRenderState(D3DRS_LIGHTING, TRUE);
    } else {
        core->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
}

}  // namespace vorlak
