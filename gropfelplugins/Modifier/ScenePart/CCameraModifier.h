#pragma once

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "core/EngineMath.h"

namespace vorlak {
class Camera;
}

class CCameraModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CCameraModifier, "Scene Part\\Camera");
}

// Takes a camera from a scene's outputs and steers it: every frame it either
// places the camera and its target ("Static") or offsets the animated ones,
// and its parameters set the projection and a rotation added after the
// camera's look. It draws nothing.
class CCameraModifier : public Kabelwurm::DemoSys::CKWModifier<CCameraModifier>,
                        public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CCameraModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets the connected camera go.
    ~CCameraModifier() override;

    // Applies the positions.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Takes the camera and reads its name, positions and projection into
    // the parameters; an occupied slot is let go first.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // Lets the camera go: it is no longer static and no longer reads this
    // modifier's rotation.
    void ClearInput(unsigned int slot) override;

    // Change notifications; none does anything without a camera.
    void UpdateStatic();
    void UpdateCustomRotation();
    void UpdateFieldOfView();
    void UpdateNearClip();
    void UpdateFarClip();
    void UpdateAspectRatio();
    void UpdateOrthographic();
    void UpdateViewVolume();
    void ApplyPositions();

    vorlak::Camera* GetCamera() const { return m_pCamera; }

private:
    vorlak::Camera* m_pCamera = nullptr;
    vorlak::Matrix m_CRotation;
    Kabelwurm::Data::CKWString m_CName;
    Kabelwurm::Data::CKWObject<bool, bool> m_CStatic{false};
    Kabelwurm::Data::CKWObject<float, float> m_CPosition[3];
    Kabelwurm::Data::CKWObject<float, float> m_CTarget[3];
    Kabelwurm::Data::CKWObject<float, float> m_CAngles[3];
    Kabelwurm::Data::CKWObject<float, float> m_CFieldOfView{0.8f};
    Kabelwurm::Data::CKWObject<float, float> m_CNearClip{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CFarClip{1000.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CAspectRatio{1.3f};
    Kabelwurm::Data::CKWObject<bool, bool> m_COrthographic{false};
    Kabelwurm::Data::CKWObject<float, float> m_CViewVolumeWidth{0.1f};
    Kabelwurm::Data::CKWObject<float, float> m_CViewVolumeHeight{0.1f};
};

// Makes camera modifiers.
class CCameraModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CCameraModifier(this); }
};
