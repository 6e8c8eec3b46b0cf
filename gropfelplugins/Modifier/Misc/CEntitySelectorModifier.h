#pragma once

#include "Data/CKWEnum.h"
#include "DemoSys/IModifier.h"

class CEntitySelectorModifier;
class IPlayerHost;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CEntitySelectorModifier, "Entity Selector");
}

// Lets one entity stand in for another: its one parameter, "Modifiers",
// chooses among all entities of the player, listed by name (value n names
// the entity at position n - 1), and each frame the chosen entity is
// updated with this modifier's interval. A complex thus switches which
// existing entity it drives without a change of the graph.
class CEntitySelectorModifier : public Kabelwurm::DemoSys::CKWModifier<CEntitySelectorModifier>,
                                public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CEntitySelectorModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    // In edit mode the choice is looked up anew by position, since the
    // graph may have changed; then the selected entity is updated. Always
    // true.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;

    // Called before the entity is destroyed: a selection of it is cleared
    // and stays empty until "Modifiers" changes.
    void Forget(const Kabelwurm::DemoSys::IEntity* entity);
    Kabelwurm::DemoSys::IEntity* GetSelected() const { return m_pISelected; }

private:
    // The choice: a dynamic set that lists the player's entities before it
    // is set from a name, so that a name works without a listing first.
    class CChoice : public Kabelwurm::Data::CKWEnum {
    public:
        CChoice() : CKWEnum(false) {}
        void FromString(const char* text) override;
    };

    // Fills the names: value n with the name of the entity at position
    // n - 1, up to the first position without one.
    static void ListEntities(void* self, Kabelwurm::Data::CKWEnum::CNames* names);
    // Change of "Modifiers".
    void Select();
    IPlayerHost* Player() const;

    CChoice m_CChoice;
    Kabelwurm::DemoSys::IEntity* m_pISelected = nullptr;
    // Set during the update of the selected entity: a selector that is
    // reached again (it chose itself, or selectors chose each other) does
    // nothing.
    bool m_bUpdating = false;
};
