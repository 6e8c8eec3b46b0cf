/*
 * Loads a scene file, publishes its parts as outputs and renders it each frame at a scene time
 * derived from the frame's local time. LoadScene reads the file before touching anything, retracts
 * consumers of the old outputs, then republishes in a fixed order. Render makes the local time
 * relative to the context interval, and SceneTimeAt either honours a pending jump, scales local
 * time by the playback speed, or, when a controller drives the speed, integrates it in
 * kStep-millisecond steps. Wrapped then loops the result or holds it at the scene's ends, and a
 * change of context interval resets the accumulated time.
 */
#include "Modifier/ScenePart/CSceneModifier.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Data/CKWException.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IController.h"
#include "Modifier/Base/IPlayerHost.h"
#include "Modifier/Base/OutputRetraction.h"
#include "Modifier/ScenePart/CMaterialManagerModifier.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineLog.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// A time computed in double precision, truncated toward zero and kept
// within the range of an int; a value that is no number counts as 0.
int64_t Truncated(double milliseconds) {
    // Clamping to the int range before truncation keeps the int64 conversion defined; 3e12 gives
    // 2147483647, and -7.9 gives -7.
    if (std::isnan(milliseconds)) return 0;
    constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int64_t>(std::trunc(std::clamp(milliseconds, -kLimit, kLimit)));
}

// The start of the step of the integration grid that holds the time.
int64_t Floor(int64_t milliseconds) {
    const int64_t step = CSceneModifier::kStep;
    // Integer division truncates toward zero, so negative times are first shifted down by step-1
    // to round toward minus infinity; with step 10, 25 gives 20, -1 gives -19/10*10 = -10, and -10
    // stays -10.
    return (milliseconds >= 0 ? milliseconds : milliseconds - (step - 1)) / step * step;
}

int Clamped(int64_t milliseconds) {
    // Saturates a 64-bit time to the int range instead of letting it wrap.
    return static_cast<int>(std::clamp<int64_t>(milliseconds, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

CSceneModifier::CSceneModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : AbstractRenderableModifier(factory), m_CLastInterval(-1, -1) {
    const char* const strategies[] = {"Furthest Point",
                                      "Nearest Point",
                                      "Center of bounding sphere",
                                      "Closest Vertex to bounding sphere center",
                                      "Assigned id",
                                      "World Transform Z Coordinate",
                                      "Triangle based sorting",
                                      "3DSMax Compliant"};
    // The strategy names are registered under the values 0 to 7 in list order, and
    // UpdateAlphaSortingStrategy passes those values on unchanged.
    for (int value = 0; value < 8; ++value) m_CAlphaSorting.Add(value, strategies[value]);
    m_CAlphaSorting.SetValue(vorlak::Scene::kDefaultAlphaSorting);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CSceneModifier>;
    const auto call = [this](void (CSceneModifier::*method)()) { return new Callback(this, method); };
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CFileName, "FileName", call(&CSceneModifier::LoadScene),
                                 "Vorlak Scene Files (*.vlk)|*.vlk"));
    // "Camera" takes an index; SelectCamera ignores one the loaded scene does not have.
    parameters->Add(new CKWParam(&m_CCamera, "Camera", call(&CSceneModifier::SelectCamera), "[0,1000]"));
    parameters->Add(new CKWParam(&m_CAlphaSorting, "Alpha Sorting Strategy",
                                 call(&CSceneModifier::UpdateAlphaSortingStrategy)));
    parameters->Add(new CKWParam(&m_CCulling, "Culling", call(&CSceneModifier::UpdateCulling)));
    GetParamBlock()->Add(parameters);
    auto* timing = new CKWGizmo("Timing");
    // The speed parameter is kept so that SceneTimeAt can ask whether a controller animates it; it
    // has no callback because the speed is read every frame.
    m_pSpeedParam = new CKWParam(&m_CPlaybackSpeed, "Playback Speed", "[-5000,5000]");
    timing->Add(m_pSpeedParam);
    timing->Add(new CKWParam(&m_CCurrentTime, "Current Time", call(&CSceneModifier::SetJumpTime)));
    // "Loop Playback" has no callback: Wrapped reads it every frame, and it reaches the scene
    // itself only on the next load.
    timing->Add(new CKWParam(&m_CLoop, "Loop Playback"));
    GetParamBlock()->Add(timing);
}

// The scene and the material-manager wrapper are released by their unique_ptr members after this
// body.
CSceneModifier::~CSceneModifier() { vorlak::DebugText("destroying scene\r\n"); }

void CSceneModifier::LoadScene() {
    vorlak::DebugText(CKWString("[ScenePlugin]: Loading scene '") + m_CFileName + CKWString("'\r\n"));
    // A missing or corrupt file throws from here, before anything changed.
    std::unique_ptr<vorlak::Scene> scene = m_CImporter.Load(m_CFileName.GetText());
    if (scene == nullptr)
        throw Kabelwurm::Data::CKWException(CKWString("[ScenePlugin]: Loading scene '") + m_CFileName +
                                            CKWString("' failed."));
    // Whoever holds a part of the old scene lets it go before it goes.
    RetractOutputs(*this);
    SetRenderable(scene.get());
    scene->SetLoop(m_CLoop.GetValue());
    scene->SetCulling(m_CCulling.GetValue());
    const auto* player = dynamic_cast<const IPlayerHost*>(GetHost());
    // The debug font is created only when the host is a player in edit mode.
    if (player != nullptr && player->IsEditMode()) scene->CreateDebugFont();

    // The output order is this modifier, the mesh instances, cameras, lights, the material manager
    // and the scene; two meshes, one camera and no lights give six outputs.
    m_COutput.Clear();
    PublishOutput(static_cast<IAbstractRenderableModifier*>(this));
    for (int i = 0; i < scene->GetMeshInstanceCount(); ++i)
        PublishOutput(scene->GetMeshInstance(static_cast<uint16_t>(i)));
    for (int i = 0; i < scene->GetCameraCount(); ++i) PublishOutput(scene->GetCamera(static_cast<uint16_t>(i)));
    for (int i = 0; i < scene->GetLightCount(); ++i) PublishOutput(scene->GetLight(static_cast<uint16_t>(i)));
    // The wrapper is owned here so that the published pointer stays valid until a later load
    // replaces it.
    m_pMaterialManagerData = std::make_unique<CResourceManagerModifierData>(scene->GetMaterialManager());
    PublishOutput(m_pMaterialManagerData.get());
    PublishOutput(static_cast<vorlak::Scene*>(scene.get()));
    m_pScene = std::move(scene);
    // Runs after the commit, so that m_pScene is set and the chosen camera index applies to the
    // new scene.
    SelectCamera();
}

void CSceneModifier::SelectCamera() {
    if (m_pScene == nullptr) return;
    const int index = m_CCamera.GetValue();
    // A negative or too-large index leaves the active camera unchanged; a valid camera is
    // activated by its name.
    if (index >= 0 && index < m_pScene->GetCameraCount())
        m_pScene->SetActiveCamera(m_pScene->GetCamera(static_cast<uint16_t>(index))->GetName());
}

void CSceneModifier::UpdateAlphaSortingStrategy() {
    if (m_pScene != nullptr) m_pScene->SetAlphaSortingStrategy(m_CAlphaSorting.GetValue());
}

void CSceneModifier::UpdateCulling() {
    if (m_pScene != nullptr) m_pScene->SetCulling(m_CCulling.GetValue());
}

bool CSceneModifier::Render(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    if (m_pScene == nullptr) {
        // The error line is written once per stretch without a scene; the flag rearms as soon as a
        // scene renders.
        if (!m_bReportedNoScene) vorlak::ErrorLine("[ScenePlugin]: Please load a scene!");
        m_bReportedNoScene = true;
        return false;
    }
    m_bReportedNoScene = false;
    // While m_bSelfRendering is false, the frame counts as handled without drawing.
    if (!m_bSelfRendering) return true;
    const Kabelwurm::Time::CKWGenInterval<int>* interval = GetContext();
    if (interval == nullptr) return false;
    // Computed in 64 bits and saturated to int; frame time 5000 in an interval starting at 3000
    // gives local time 2000.
    const int localTime = Clamped(int64_t{time.Get()} - interval->GetStart());
    RenderRenderable(interval, SceneTimeAt(localTime));
    return true;
}

int CSceneModifier::SceneTimeAt(int localTime) {
    if (m_bJumpPending) {
        // The accumulated time stays: later frames go on from it.
        m_bJumpPending = false;
        // With the default "Current Time" of -1, this shows 0 without looping and the last
        // millisecond with looping.
        return Wrapped(m_CCurrentTime.GetValue());
    }
    // A change in the interval's start, end or length restarts the accumulated scene time from
    // zero.
    if (const Kabelwurm::Time::CKWGenInterval<int>* interval = GetContext();
        interval != nullptr &&
        (interval->GetStart() != m_CLastInterval.GetStart() || interval->GetEnd() != m_CLastInterval.GetEnd() ||
         interval->GetLength() != m_CLastInterval.GetLength())) {
        m_CLastInterval = *interval;
        m_iSceneTime = m_iLastTime = 0;
    }
    if (Kabelwurm::DemoSys::IController* controller = m_pSpeedParam->GetController()) {
        Integrate(*controller, localTime);
    } else {
        // With a constant speed, scene time is local time scaled by the speed percentage: local
        // 2000 at 150 gives 3000, at -50 gives -1000. m_iLastTime is still kept, so that a
        // controller added later integrates from here.
        m_iSceneTime = Truncated(localTime * (static_cast<double>(m_CPlaybackSpeed.GetValue()) / 100.0));
        m_iLastTime = localTime;
    }
    // The 64-bit accumulation is saturated to int before wrapping.
    return Wrapped(Clamped(m_iSceneTime));
}

void CSceneModifier::Integrate(Kabelwurm::DemoSys::IController& controller, int localTime) {
    // The step grid is anchored at the interval's start, and the controller is evaluated at
    // absolute times.
    const int64_t start = m_CLastInterval.GetStart();
    const int64_t to = localTime;
    // Each piece of the way between the last time and this one lies in one
    // step of the grid from the interval's start and goes at the speed the
    // controller gives at the start of that step. A piece counted once is
    // not counted again when the next frame completes its step.
    for (int64_t from = m_iLastTime; from != to;) {
        // Going forward, the step holding from is used; going back, the step holding from-1, so a
        // boundary time belongs to the step below. From 20 down to 5: Floor(19) is 10, the piece
        // runs to 10, then Floor(9) is 0 and the piece runs to 5.
        const int64_t step = (from < to ? Floor(from) : Floor(from - 1));
        controller.Update(Kabelwurm::Time::CKWGenTimeValue<int>(Clamped(step + start)));
        // Forward from 3 to 27, the pieces are 3 to 10, 10 to 20 and 20 to 27.
        const int64_t next = from < to ? std::min(step + kStep, to) : std::max(step, to);
        // The speed parameter is read after the controller update for this step, and each piece is
        // truncated on its own: 7 ms at 50 adds 3, not 3.5.
        m_iSceneTime += Truncated(static_cast<double>(next - from) * m_CPlaybackSpeed.GetValue() / 100.0);
        from = next;
    }
    m_iLastTime = to;
}

int CSceneModifier::Wrapped(int sceneTime) const {
    // The scene length is multiplied by 1000 into milliseconds and truncated.
    const int64_t length = Truncated(static_cast<double>(m_pScene->GetLength().GetValue()) * 1000.0);
    // A scene shorter than a millisecond has only its start to show.
    if (length < 1) return 0;
    const int64_t time = sceneTime;
    // With a length of 5000, 6200 gives 1200 when looping and 4999 when not; -300 gives 4700 when
    // looping and 0 when not.
    if (time >= length) return static_cast<int>(m_CLoop.GetValue() ? time % length : length - 1);
    if (time < 0) return static_cast<int>(m_CLoop.GetValue() ? (time % length + length) % length : 0);
    return sceneTime;
}
