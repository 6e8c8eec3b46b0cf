#pragma once

#include "Data/CKWObject.h"
#include "DemoSys/IModifier.h"

class CGropfel;
class CGlobalModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CGlobalModifier, "$GLOBAL");
}

// The entity "$global" through which the editor and scripts switch the
// player's current timeline ("curtl") and edit mode with the file list
// ("dumpfiles"). It has no inputs or outputs and does nothing per frame.
class CGlobalModifier : public Kabelwurm::DemoSys::CKWModifier<CGlobalModifier>,
                        public Kabelwurm::DemoSys::CKWAnimatable {
public:
    // The player's own instance, released through the given factory.
    CGlobalModifier(CGropfel* player, Kabelwurm::DemoSys::IEntityFactory* factory);
    // One made through its factory: it has no player, so its parameters
    // change nothing.
    explicit CGlobalModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }

    // Makes timeline "curtl" current; a refused index is put back to the
    // current one before "Index out of bounds" is thrown.
    void OnCurrentTimeLineChanged();
    // Switches the file list and edit mode.
    void OnDumpFilesChanged();

    // Sets "curtl" to the index and applies it.
    void SelectTimeLine(int index);
    // Makes "curtl" name the current timeline again after the timelines
    // changed.
    void FollowCurrentTimeLine();

private:
    void DeclareParams();

    Kabelwurm::Data::CKWObject<int, int> m_CCurrentTimeLine;
    CGropfel* m_pCPlayer = nullptr;
    Kabelwurm::Data::CKWObject<bool, bool> m_CDumpFiles;
};
