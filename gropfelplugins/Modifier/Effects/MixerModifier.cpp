/*
 * Runs the mixer over two render-texture inputs. SetInput stores each input in m_pInputs, hands
 * both inputs to the mixer through PassInputs and marks the render texture as pulled, so that
 * Update draws it before rendering the mix. ClearInput undoes this, and the destructor clears both
 * slots before deleting the mixer.
 */
#include "Modifier/Effects/MixerModifier.h"

#include "Modifier/Base/CRenderTextureModifier.h"
#include "effects/Mixer.h"
#include "fx/FXMaterial.h"
#include "resources/RenderTarget.h"

using Kabelwurm::DemoSys::CKWEntity;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

MixerModifier::MixerModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CFXMatHostingModifierStub(factory), m_pMixer(new vorlak::Mixer()) {
    DeclareInput<vorlak::RenderTarget>();
    DeclareInput<vorlak::RenderTarget>();
    auto* general = new CKWGizmo("General");
    m_CEffectFileName.SetFixedSet(false);
    general->Add(new CKWParam(&m_CEffectFileName, "Filename",
                              new Kabelwurm::Common::CKWMethodPtr<MixerModifier>(this, &MixerModifier::LoadEffect),
                              "Effect File (*.fx)|*.fx|All Files (*.*)|*.*"));
    GetParamBlock()->Add(general);
}

MixerModifier::~MixerModifier() {
    // The slots are cleared first, so that neither render texture is still pulled when the mixer
    // goes.
    for (unsigned int slot = 0; slot < 2; ++slot) ClearInput(slot);
    m_CMirror.Forget();
    delete m_pMixer;
    m_pMixer = nullptr;
}

void MixerModifier::LoadEffect() {
    vorlak::fx::FXMaterial* material = m_pMixer->GetFXMaterial();
    m_CMirror.Reload(material, [this] { m_pMixer->LoadEffect(m_CEffectFileName); });
}

bool MixerModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    for (IModifierData* input : m_pInputs) {
        CKWEntity* owner = input != nullptr ? input->GetOwner() : nullptr;
        // A pulled owner is updated here, with the mixer's context, instead of by its complex.
        if (owner != nullptr && owner->IsPulled()) {
            owner->SetContext(GetContext());
            owner->Update(time);
        }
    }
    // Time is in milliseconds: 1500 renders the mix at 1.5 seconds.
    if (m_pMixer != nullptr) m_pMixer->Render(static_cast<float>(time.Get()) / 1000.0f);
    return true;
}

void MixerModifier::PassInputs() {
    // An empty slot casts to null, so the mixer is given the current state of both slots.
    m_pMixer->SetInputs(dynamic_cast<vorlak::RenderTarget*>(m_pInputs[0]),
                        dynamic_cast<vorlak::RenderTarget*>(m_pInputs[1]));
}

void MixerModifier::SetInput(unsigned int slot, IModifierData* data) {
    // OfInput runs before the base stores the data, so a refused input throws with nothing
    // changed.
    CRenderTextureModifier* renderTexture =
        slot <= 1 && data != nullptr ? CRenderTextureModifier::OfInput(data) : nullptr;
    CKWModifier::SetInput(slot, data);
    if (slot > 1 || data == nullptr) return;
    m_pInputs[slot] = data;
    PassInputs();
    renderTexture->SetPulled(true);
    renderTexture->SetActive(true);
}

void MixerModifier::ClearInput(unsigned int slot) {
    if (slot <= 1 && m_pInputs[slot] != nullptr) {
        if (CKWEntity* owner = m_pInputs[slot]->GetOwner()) owner->SetPulled(false);
        m_pInputs[slot] = nullptr;
        PassInputs();
    }
    CKWModifier::ClearInput(slot);
}
