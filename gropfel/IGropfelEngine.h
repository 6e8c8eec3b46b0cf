#pragma once

#include "Data/CKWString.h"
#include "DemoSys/CKWTimeLine.h"
#include "DemoSys/IEntity.h"

namespace vorlak {
class Core;
}

// What the player asks of the 3D engine: draw a frame of a timeline and
// export the scene of a scene modifier.
class IGropfelEngine {
public:
    virtual ~IGropfelEngine() = default;
    virtual vorlak::Core* GetCore() = 0;
    // Begins a frame, renders the timeline at the time, ends and presents it.
    virtual void RenderFrame(Kabelwurm::DemoSys::CKWTimeLine& timeline, int time, bool modifiersOnly) = 0;
    // Writes the scene of a scene modifier to the file; false when the entity
    // is no scene modifier.
    virtual bool ExportScene(Kabelwurm::DemoSys::IEntity* entity, const Kabelwurm::Data::CKWString& fileName,
                             bool compressed) = 0;
};

// The engine of a player without display: frames evaluate the timeline's
// complexes and draw nothing.
class CNullEngine : public IGropfelEngine {
public:
    vorlak::Core* GetCore() override { return nullptr; }
    void RenderFrame(Kabelwurm::DemoSys::CKWTimeLine& timeline, int time, bool modifiersOnly) override {
        timeline.Render(Kabelwurm::Time::CKWGenTimeValue<int>(time), modifiersOnly);
    }
    bool ExportScene(Kabelwurm::DemoSys::IEntity*, const Kabelwurm::Data::CKWString&, bool) override { return false; }
};
