#pragma once

#include <memory>
#include <vector>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/CKWParamContainer.h"
#include "DemoSys/IModifier.h"
#include "import/SceneImporter.h"

namespace vorlak {
class AnimatedRibbon;
}

class CRibbonModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CRibbonModifier, "Effects\\Ribbon");
}

// Loads the animated ribbons of a ribbon file (".rbp") and hangs them into
// a scene: a connected scene takes them as objects of its own, a connected
// mesh instance becomes their parent. It draws nothing itself; the scene
// draws and animates them. Its outputs are the ribbons' materials, so that
// material modifiers can be wired to them. Type, shape, length, animation
// speed and whether the ribbons bring their own cameras and lights are its
// parameters, applied to every ribbon.
class CRibbonModifier : public Kabelwurm::DemoSys::CKWModifier<CRibbonModifier>,
                        public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CRibbonModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets scene and mesh instance go, then deletes the ribbons.
    ~CRibbonModifier() override;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }
    // A scene (whatever the slot) takes every ribbon in, a mesh instance
    // becomes every ribbon's parent.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection of either slot: every ribbon leaves its scene and
    // its parent.
    void ClearInput(unsigned int slot) override;

    const std::vector<std::unique_ptr<vorlak::AnimatedRibbon>>& GetRibbons() const { return m_CRibbons; }
    bool IsConnected() const { return m_bConnected; }

private:
    // Change of "Filename": the file is read first; only when it was read
    // its ribbons replace the current ones (outputs retracted, old ribbons
    // deleted, the new ones' materials published) and the parameters show
    // the last ribbon's values. A missing or refused file keeps the ribbons
    // and throws. The new ribbons join a scene or mesh instance at its next
    // connection.
    void LoadRibbons();
    // Changes of the other parameters, each to every ribbon.
    void OnTypeChanged();
    void OnShapeChanged();
    void OnSpeedChanged();
    void OnLengthChanged();
    void OnOwnsLightsChanged();
    void OnOwnsCamerasChanged();
    // Every ribbon out of its scene and away from its parent.
    void DetachRibbons();
    template <class F>
    void ForEachRibbon(F apply) {
        for (const auto& ribbon : m_CRibbons) apply(*ribbon);
    }

    vorlak::SceneImporter m_CImporter;
    std::vector<std::unique_ptr<vorlak::AnimatedRibbon>> m_CRibbons;
    bool m_bConnected = false;
    Kabelwurm::Data::CKWFileName m_CFileName;
    Kabelwurm::Data::CKWObject<float, float> m_CAnimationSpeed{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CLength{0.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_COwnsLights{false};
    Kabelwurm::Data::CKWObject<bool, bool> m_COwnsCameras{false};
    Kabelwurm::Data::CKWEnum m_CType;
    Kabelwurm::Data::CKWEnum m_CShape;
    // "Behaviour & Look" and "DependENCY Settings": the parameters they hold
    // are deleted with the modifier.
    Kabelwurm::Data::CKWParamContainer m_CBehaviour;
    Kabelwurm::Data::CKWParamContainer m_CDependency;
};
