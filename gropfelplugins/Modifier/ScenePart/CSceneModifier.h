#pragma once

#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Base/AbstractRenderableModifier.h"
#include "import/SceneImporter.h"

namespace vorlak {
class Scene;
}

class CResourceManagerModifierData;
class CSceneModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CSceneModifier, "Scene");
}

// Brings a scene file (".vlk") into a production: it loads the scene, draws
// it every frame at a scene time made from the complex's local time (the
// playback speed, integrated step by step while a controller drives it,
// looping or held at the ends, and a jump to a chosen time), and offers the
// parts of the scene on its outputs: itself, every mesh instance, camera and
// light, the scene's material manager and the scene. The scene-part
// modifiers connect there to move, light, recolour and re-texture it.
class CSceneModifier : public vorlak::AbstractRenderableModifier<CSceneModifier> {
public:
    // The length of one step of the speed's integration, milliseconds.
    static constexpr int kStep = 10;

    explicit CSceneModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Deletes the scene.
    ~CSceneModifier() override;

    // Draws the scene at the scene time of the frame. Without a scene it
    // draws nothing and answers false, with one error-log line until a
    // scene is loaded; without an interval it answers false as well.
    bool Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;

    // Change notifications. A scene that is not there does nothing.
    // "FileName": the file is read first; a refused or missing file throws
    // and leaves the scene and the outputs as they were. A scene read whole
    // replaces the old one, whose consumers are disconnected first.
    void LoadScene();
    // "Camera": the camera of that index becomes current; one the scene
    // does not have changes nothing.
    void SelectCamera();
    void UpdateAlphaSortingStrategy();
    void UpdateCulling();
    // "Current Time": the next frame shows that time.
    void SetJumpTime() { m_bJumpPending = true; }

    vorlak::Scene* GetScene() const { return m_pScene.get(); }

private:
    // The time in milliseconds the scene is drawn at for the local time:
    // a jump, or the speed applied since the interval began, wrapped into
    // the scene or held at its ends.
    int SceneTimeAt(int localTime);
    // The scene time advanced from the last local time to this one by the
    // speed the controller gives, step by step.
    void Integrate(Kabelwurm::DemoSys::IController& controller, int localTime);
    // The time wrapped into the scene, or held at its ends.
    int Wrapped(int sceneTime) const;

    vorlak::SceneImporter m_CImporter;
    std::unique_ptr<vorlak::Scene> m_pScene;
    Kabelwurm::Data::CKWFileName m_CFileName;
    Kabelwurm::Data::CKWObject<int, int> m_CCamera{0};
    Kabelwurm::Data::CKWEnum m_CAlphaSorting;
    Kabelwurm::Data::CKWObject<bool, bool> m_CCulling{true};
    bool m_bJumpPending = false;
    Kabelwurm::Data::CKWObject<int, int> m_CCurrentTime{-1};
    Kabelwurm::Data::CKWObject<float, float> m_CPlaybackSpeed{100.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CLoop{false};
    // The accumulated scene time and the local time it was accumulated to.
    int64_t m_iSceneTime = 0;
    int64_t m_iLastTime = 0;
    std::unique_ptr<CResourceManagerModifierData> m_pMaterialManagerData;
    Kabelwurm::DemoSys::CKWParam* m_pSpeedParam = nullptr;
    // The interval the last frame ran in; the start -1 matches none.
    Kabelwurm::Time::CKWGenInterval<int> m_CLastInterval;
    bool m_bReportedNoScene = false;
};

// Makes scene modifiers.
class CSceneModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CSceneModifier(this); }
};
