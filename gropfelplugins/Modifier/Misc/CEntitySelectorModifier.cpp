/*
 * Lets one modifier update an entity chosen by name from the player's list. The "Modifiers" choice
 * is filled by ListEntities with value n for the entity at position n - 1. Select resolves the
 * value whenever it changes, and in edit mode Update resolves it again every frame. Update then
 * passes its own context to the chosen entity and updates it, guarded by m_bUpdating so that
 * selection cycles stop. Forget drops a selection whose entity is going away.
 */
#include "Modifier/Misc/CEntitySelectorModifier.h"

#include <climits>

#include "DemoSys/CKWParam.h"
#include "Modifier/Base/IPlayerHost.h"
#include "common/CKWMethodPtr.h"

using Kabelwurm::Common::CKWMethodPtr;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IEntity;

namespace {

// The entity a value of the choice names: value n is position n - 1.
IEntity* EntityOf(const IPlayerHost* player, int value) {
    // Values below 1, including the initial -1, select nothing.
    if (player == nullptr || value < 1) return nullptr;
    return player->GetEntity(value - 1);
}

}  // namespace

void CEntitySelectorModifier::CChoice::FromString(const char* text) {
    // Filling the names first lets a stored name be matched before any listing has been requested.
    GetRange();
    CKWEnum::FromString(text);
}

CEntitySelectorModifier::CEntitySelectorModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory) {
    m_CChoice.SetFillCallback(&CEntitySelectorModifier::ListEntities, this);
    // -1 starts with no selection and also skips the edit-mode lookup in Update.
    m_CChoice.SetValue(-1);
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CChoice, "Modifiers",
                                 new CKWMethodPtr<CEntitySelectorModifier>(this, &CEntitySelectorModifier::Select)));
    GetParamBlock()->Add(parameters);
}

IPlayerHost* CEntitySelectorModifier::Player() const { return dynamic_cast<IPlayerHost*>(GetHost()); }

void CEntitySelectorModifier::ListEntities(void* self, Kabelwurm::Data::CKWEnum::CNames* names) {
    *names = Kabelwurm::Data::CKWEnum::CNames();
    const IPlayerHost* player = static_cast<CEntitySelectorModifier*>(self)->Player();
    if (player == nullptr) return;
    // Stops at the first empty position; an existing name for a value is kept.
    for (int n = 1; n < INT_MAX; ++n) {
        IEntity* entity = player->GetEntity(n - 1);
        if (entity == nullptr) return;
        if (names->Find(n) == names->End()) (*names)[n] = entity->GetName();
    }
}

void CEntitySelectorModifier::Select() { m_pISelected = EntityOf(Player(), m_CChoice.GetValue()); }

void CEntitySelectorModifier::Forget(const IEntity* entity) {
    if (m_pISelected == entity) m_pISelected = nullptr;
}

bool CEntitySelectorModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    if (m_bUpdating) return true;
    if (const IPlayerHost* player = Player(); player != nullptr && player->IsEditMode() && m_CChoice.GetValue() >= 0)
        m_pISelected = EntityOf(player, m_CChoice.GetValue());
    if (m_pISelected == nullptr) return true;
    // The chosen entity is updated within this modifier's context.
    if (auto* selected = dynamic_cast<Kabelwurm::DemoSys::CKWEntity*>(m_pISelected)) selected->SetContext(GetContext());
    m_bUpdating = true;
    try {
        m_pISelected->Update(time);
    } catch (...) {
        // The flag is cleared before rethrowing, so a failed update does not leave the selector
        // silent for good.
        m_bUpdating = false;
        throw;
    }
    m_bUpdating = false;
    return true;
}
