/*
 * Edits a light received on input 0. SetInput keeps the light and reads its name, colours and
 * position into the parameters without writing anything back. Colour and multiplier callbacks
 * write each colour times the multiplier into the light straight away, while a position change
 * only sets a flag that Update consumes on the next frame. ClearInput drops the light and any
 * pending position.
 */
#include "Modifier/ScenePart/CLightModifier.h"

#include "common/CKWMethodPtr.h"
#include "resources/Light.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// Reads back whatever colour the light holds, so a colour already scaled by an earlier multiplier
// comes back scaled.
vorlak::Color ColorOf(const D3DCOLORVALUE& value) { return vorlak::Color(value.r, value.g, value.b, value.a); }

// The colour times the multiplier, every channel alpha included.
D3DCOLORVALUE Scaled(const vorlak::Color& colour, float multiplier) {
    // Computed in double and rounded to float: 0.5 with multiplier 2 gives 1.0, and a negative
    // multiplier makes every channel negative, alpha included.
    const double k = multiplier;
    return {static_cast<float>(colour.r * k), static_cast<float>(colour.g * k), static_cast<float>(colour.b * k),
            static_cast<float>(colour.a * k)};
}

}  // namespace

CLightModifier::CLightModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    DeclareInput<vorlak::Light>();

    using Callback = Kabelwurm::Common::CKWMethodPtr<CLightModifier>;
    const auto call = [this](void (CLightModifier::*method)()) { return new Callback(this, method); };
    auto* general = new CKWGizmo("General");
    general->Add(new CKWParam(&m_CName, "Name"));
    general->Add(new CKWParam(&m_CEnabled, "Enabled", call(&CLightModifier::UpdateEnabled)));
    general->Add(new CKWParam(&m_CMultiplier, "Multiplier", call(&CLightModifier::UpdateMultiplier),
                              "[-100.000,100.000]"));
    GetParamBlock()->Add(general);

    auto* position = new CKWGizmo("Position");
    const char* const names[] = {"X-Pos", "Y-Pos", "Z-Pos"};
    for (int axis = 0; axis < 3; ++axis)
        position->Add(new CKWParam(&m_CPosition[axis], names[axis], call(&CLightModifier::MarkPositionChanged)));
    GetParamBlock()->Add(position);

    auto* colours = new CKWGizmo("Color Components");
    colours->Add(new CKWParam(&m_CDiffuse, "Diffuse", call(&CLightModifier::UpdateDiffuse)));
    colours->Add(new CKWParam(&m_CAmbient, "Ambient", call(&CLightModifier::UpdateAmbient)));
    colours->Add(new CKWParam(&m_CSpecular, "Specular", call(&CLightModifier::UpdateSpecular)));
    GetParamBlock()->Add(colours);
}

// Only forgets the light; it keeps whatever values were written into it.
CLightModifier::~CLightModifier() { ClearInput(0); }

bool CLightModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) {
    // All three coordinates are written together once per change, then the flag is cleared until
    // the next edit.
    if (m_pLight != nullptr && m_bPositionChanged) {
        m_pLight->m_CLight.Position = {m_CPosition[0].GetValue(), m_CPosition[1].GetValue(), m_CPosition[2].GetValue()};
        m_bPositionChanged = false;
    }
    return true;
}

void CLightModifier::SetInput(unsigned int slot, IModifierData* data) {
    CKWModifier::SetInput(slot, data);
    // Only a light on slot 0 is taken, and reading it back does not set the position flag.
    auto* light = slot == 0 ? dynamic_cast<vorlak::Light*>(data) : nullptr;
    if (light == nullptr) return;
    m_pLight = light;
    m_CName = light->GetName();
    m_CDiffuse = ColorOf(light->m_CLight.Diffuse);
    m_CAmbient = ColorOf(light->m_CLight.Ambient);
    m_CSpecular = ColorOf(light->m_CLight.Specular);
    m_CPosition[0] = light->m_CLight.Position.x;
    m_CPosition[1] = light->m_CLight.Position.y;
    m_CPosition[2] = light->m_CLight.Position.z;
}

void CLightModifier::ClearInput(unsigned int slot) {
    if (slot == 0) {
        m_pLight = nullptr;
        // Dropping the flag stops a pending position from being written into a light connected
        // later.
        m_bPositionChanged = false;
    }
    CKWModifier::ClearInput(slot);
}

void CLightModifier::UpdateEnabled() {
    if (m_pLight != nullptr) m_pLight->SetEnabled(m_CEnabled.GetValue());
}

void CLightModifier::UpdateMultiplier() {
    // Rewrites all three colours from their unscaled values, so diffuse 0.8 with multiplier 0.5
    // becomes 0.4.
    UpdateDiffuse();
    UpdateAmbient();
    UpdateSpecular();
}

void CLightModifier::UpdateDiffuse() {
    if (m_pLight != nullptr) m_pLight->m_CLight.Diffuse = Scaled(m_CDiffuse, m_CMultiplier.GetValue());
}

void CLightModifier::UpdateAmbient() {
    if (m_pLight != nullptr) m_pLight->m_CLight.Ambient = Scaled(m_CAmbient, m_CMultiplier.GetValue());
}

void CLightModifier::UpdateSpecular() {
    if (m_pLight != nullptr) m_pLight->m_CLight.Specular = Scaled(m_CSpecular, m_CMultiplier.GetValue());
}

void CLightModifier::MarkPositionChanged() {
    // An edit made without a light sets no flag, and SetInput later replaces the position with the
    // light's own.
    if (m_pLight != nullptr) m_bPositionChanged = true;
}
