#pragma once

#include <memory>
#include <vector>

#include "Data/Serialization/CKWSerializable.h"
#include "effects/Ribbon.h"
#include "scene/AnimationController.h"

// The ribbon as a ribbon file holds it: the keys of a position track become
// its path, and every update grows the drawn window up to the time. It may
// bring cameras and lights of its own from the scene it was made in; when it
// owns them, its update makes the chosen camera's view and projection
// current and sets its lights on the device.
namespace vorlak {

class Camera;
class Light;

class AnimatedRibbon : public Ribbon, public Kabelwurm::Data::Serialization::CKWSerializable {
public:
    AnimatedRibbon();
    ~AnimatedRibbon() override;

    // The record: int32 type, float32 animation speed, float32 length, uint8
    // owns cameras, uint8 owns lights, the path's vector keys, then (when
    // owned) an int32 count and that many camera records (read as version
    // 35), the same for lights, and the material's name (uint32 length,
    // then the characters; 0 for none). The material is looked up in the
    // engine's shared material manager; one it does not hold is shown in a
    // message box and the ribbon draws without. The path, its frames, rings
    // and buffers are made at once. A record cut short throws
    // CorruptFileException.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    // The window from 0 to the time; with own cameras the chosen camera at
    // the time scaled by the animation speed becomes the Core's view and
    // projection; with own lights they are set on the device and lighting
    // switched on, else off. Children are not updated.
    void Update(float time) override;

    float GetAnimationSpeed() const { return m_fAnimationSpeed; }
    void SetAnimationSpeed(float speed) { m_fAnimationSpeed = speed; }
    bool GetOwnsCameras() const { return m_bOwnsCameras; }
    void SetOwnsCameras(bool owns) { m_bOwnsCameras = owns; }
    bool GetOwnsLights() const { return m_bOwnsLights; }
    void SetOwnsLights(bool owns) { m_bOwnsLights = owns; }
    // The own camera used: the index, or the last camera for an index beyond.
    void SetCameraIndex(unsigned int index);
    unsigned int GetCameraIndex() const { return m_uiCameraIndex; }

    // The cameras and lights the ribbon owns, in the record's order; the
    // writer of ribbon files adds them.
    void AddCamera(std::unique_ptr<Camera> camera);
    void AddLight(std::unique_ptr<Light> light);
    int GetCameraCount() const { return static_cast<int>(m_CCameras.size()); }
    int GetLightCount() const { return static_cast<int>(m_CLights.size()); }
    Camera* GetCamera(int index) const { return m_CCameras.at(static_cast<size_t>(index)).get(); }
    Light* GetLight(int index) const { return m_CLights.at(static_cast<size_t>(index)).get(); }
    AnimationControllerVec& GetPositionKeys() { return m_CPositionKeys; }

private:
    float m_fAnimationSpeed = 0.001f;
    bool m_bOwnsCameras = false;
    bool m_bOwnsLights = false;
    unsigned int m_uiCameraIndex = 0;
    std::vector<std::unique_ptr<Camera>> m_CCameras;
    std::vector<std::unique_ptr<Light>> m_CLights;
    AnimationControllerVec m_CPositionKeys;
};

}  // namespace vorlak
