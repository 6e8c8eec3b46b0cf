#pragma once

#include "Data/CKWArray.h"
#include "DemoSys/CKWTimeLine.h"
#include "DemoSys/IEntity.h"
#include "DemoSys/IKWHost.h"

// What the player offers the built-in modifiers that reach into its model
// beyond the services every host gives: its timelines, its entities by
// position and its edit mode. The player's host object implements it; a
// modifier finds it by casting its host.
class IPlayerHost {
public:
    // The player's timelines, its own first; a modifier appends the
    // timeline it nests.
    virtual Kabelwurm::Data::CKWArray<Kabelwurm::DemoSys::CKWTimeLine*>& GetTimeLines() = 0;
    // Takes the timeline out of the list; the current timeline and the
    // index the editor selects it by follow. Nothing for one not listed.
    virtual void RemoveTimeLine(Kabelwurm::DemoSys::CKWTimeLine* timeline) = 0;
    // The entity at the position, counting through the complexes and their
    // vertices in order; null beyond the last and below 0.
    virtual Kabelwurm::DemoSys::IEntity* GetEntity(int position) const = 0;
    virtual bool IsEditMode() const = 0;

protected:
    ~IPlayerHost() = default;
};
