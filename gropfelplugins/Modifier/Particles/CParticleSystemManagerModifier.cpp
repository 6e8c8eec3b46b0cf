/*
 * Wraps a particle-system manager as a modifier. Particle systems connected to its inputs join the
 * manager's list, and each Update advances them by the local time and draws them. A camera owned
 * here is offered on the output and is used for drawing while "Enable dummy camera" is on.
 * Parameter callbacks pass the camera choice and the offset straight to the manager.
 */
#include "Modifier/Particles/CParticleSystemManagerModifier.h"

#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"
#include "particles/ParticleSystem.h"
#include "scene/Camera.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

CParticleSystemManagerModifier::CParticleSystemManagerModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory) {
    for (unsigned int slot = 0; slot < kInputs; ++slot) DeclareInput<vorlak::IParticleSystem>();
    // The value 35 is passed to the camera's constructor. The camera sits at (0, 3, -20) and looks
    // at the origin.
    m_pCamera = std::make_unique<vorlak::Camera>("ParticleSystemManager cam", 35);
    m_pCamera->SetManual(true);
    // Without an aspect of its own the projection would flatten every
    // picture onto the middle row.
    m_pCamera->SetAspect(vorlak::Camera::BackBufferAspect());
    m_pCamera->SetPosition(vorlak::Vector(0.0f, 3.0f, -20.0f));
    m_pCamera->SetTarget(vorlak::Vector(0.0f, 0.0f, 0.0f));
    m_CManager.SetCamera(m_pCamera.get());

    using Callback = Kabelwurm::Common::CKWMethodPtr<CParticleSystemManagerModifier>;
    const auto offset = [this] { return new Callback(this, &CParticleSystemManagerModifier::ApplyOffset); };
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CName, "Name"));
    parameters->Add(new CKWParam(&m_CDummyCamera, "Enable dummy camera",
                                 new Callback(this, &CParticleSystemManagerModifier::OnDummyCameraChanged)));
    parameters->Add(new CKWParam(&m_COffsetX, "pos x", offset()));
    parameters->Add(new CKWParam(&m_COffsetY, "pos y", offset()));
    parameters->Add(new CKWParam(&m_COffsetZ, "pos z", offset()));
    GetParamBlock()->Add(parameters);
    PublishOutput(m_pCamera.get());
}

CParticleSystemManagerModifier::~CParticleSystemManagerModifier() {
    m_CManager.RemoveAll();
    m_COutput.Clear();
}

bool CParticleSystemManagerModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    // Without a context the start is 0, so the absolute time is used. For example, time 12500 with
    // start 2500 gives (12500 - 2500) / 1000 = 10.0.
    const int start = GetContext() != nullptr ? GetContext()->GetStart() : 0;
    m_CManager.Update(static_cast<float>(time.Get() - start) / 1000.0f);
    m_CManager.Render();
    return true;
}

void CParticleSystemManagerModifier::SetInput(unsigned int slot, IModifierData* data) {
    CKWModifier::SetInput(slot, data);
    // Data that is not a particle system is stored by the base but never reaches the manager.
    if (auto* system = dynamic_cast<vorlak::IParticleSystem*>(data)) m_CManager.Add(system);
}

void CParticleSystemManagerModifier::ClearInput(unsigned int slot) {
    // The entry is removed while the slot still holds it; once the base has cleared the slot, it
    // could no longer be found.
    m_CManager.RemoveOne(dynamic_cast<vorlak::IParticleSystem*>(GetInput(slot)));
    CKWModifier::ClearInput(slot);
}

void CParticleSystemManagerModifier::OnDummyCameraChanged() {
    // When the option is off, null is passed, so the manager no longer draws through this
    // modifier's camera.
    m_CManager.SetCamera(m_CDummyCamera.GetValue() ? m_pCamera.get() : nullptr);
}

void CParticleSystemManagerModifier::ApplyOffset() {
    m_CManager.SetOffset(vorlak::Vector(m_COffsetX.GetValue(), m_COffsetY.GetValue(), m_COffsetZ.GetValue()));
}
