#pragma once

#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"

namespace vorlak {
class BillBoard;
class Camera;
}  // namespace vorlak

class CBillBoardModifier3D;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CBillBoardModifier3D, "Scene Part\\Billboard");
}

// A textured quad placed in 3D space, with its own material: a scene
// connected to either input takes it in as one of its objects (and draws
// it), a connected mesh instance becomes its parent. A billboard in neither
// is drawn by the modifier, through a camera of its own when asked, once it
// has a render target.
class CBillBoardModifier3D : public Kabelwurm::DemoSys::CKWModifier<CBillBoardModifier3D>,
                             public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CBillBoardModifier3D(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets scene and parent go, then the billboard and the camera.
    ~CBillBoardModifier3D() override;

    // True without doing anything while a scene or a parent holds the
    // billboard; otherwise its own camera's view and projection when asked,
    // then the billboard drawn when it has a render target. False without a
    // billboard, or without the camera it asks for.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // A scene on either slot takes the billboard in, a mesh instance becomes
    // its parent.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection of an occupied slot: the billboard leaves its
    // parent and its scene.
    void ClearInput(unsigned int slot) override;

    vorlak::BillBoard* GetBillBoard() const { return m_pBillBoard.get(); }
    vorlak::Camera* GetCamera() const { return m_pCamera.get(); }

private:
    // The texture file, then the alpha map when one is named.
    void ApplyTextures();
    void ApplyBackfaceCulling();
    // Position, both rotations and the scale together.
    void ApplyGeometry();
    // Transparency as the switch says, and the alpha (1).
    void ApplyAlpha();
    void ApplyBlendModes();

    using Float = Kabelwurm::Data::CKWObject<float, float>;
    Kabelwurm::Data::CKWFileName m_CTextureName;
    Kabelwurm::Data::CKWFileName m_CAlphaMapName;
    std::unique_ptr<vorlak::BillBoard> m_pBillBoard;
    std::unique_ptr<vorlak::Camera> m_pCamera;
    Kabelwurm::Data::CKWObject<bool, bool> m_COwnCamera{false};
    Kabelwurm::Data::CKWObject<bool, bool> m_CBackfaceCulling{false};
    // No parameter shows it.
    Float m_CAlpha{1.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CAlphaBlending{false};
    Float m_CX{0.0f}, m_CY{0.0f}, m_CZ{0.0f};
    Float m_CRotationX{0.0f}, m_CRotationY{0.0f}, m_CRotationZ{1.0f}, m_CRotationAngle{0.0f};
    Float m_COrientationX{0.0f}, m_COrientationY{0.0f}, m_COrientationZ{1.0f}, m_COrientationAngle{0.0f};
    Float m_CScaleX{1.0f}, m_CScaleY{1.0f}, m_CScaleZ{1.0f};
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
    // Nothing to act on: the modifier keeps no input renderable.
    Kabelwurm::Data::CKWObject<bool, bool> m_CHandleInput{true};
};

class CBillBoardModifier3DFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CBillBoardModifier3D(this); }
};
