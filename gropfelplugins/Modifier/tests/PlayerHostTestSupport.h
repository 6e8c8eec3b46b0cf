/*
 * Test helpers for modifier tests. UpdateRecorder logs each Update call. TestPlayer implements
 * both host interfaces. Lookups, log, core and stream dispatcher return null. Timelines, entities
 * and edit mode come from public fields the test fills directly.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IKWHost.h"
#include "DemoSys/IModifier.h"
#include "Modifier/Base/IPlayerHost.h"
#include "core/Core.h"

// Declared ahead so the type-name macro below can name the class before its definition.
class UpdateRecorder;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(UpdateRecorder, "Test\\Update Recorder");
}

// A modifier that remembers each update: the time, the interval it ran in
// and the render-target slot current at that moment.
class UpdateRecorder : public Kabelwurm::DemoSys::CKWModifier<UpdateRecorder> {
public:
    using CKWModifier::CKWModifier;

    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override {
        // The three vectors grow together, so index i of each describes the same update.
        times.push_back(time.Get());
        contexts.push_back(GetContext());
        targets.push_back(vorlak::Core::Instance()->m_pCurrentRenderTarget);
        // Returns true on every call.
        return true;
    }

    std::vector<int> times;
    std::vector<const Kabelwurm::Time::CKWGenInterval<int>*> contexts;
    std::vector<vorlak::RenderTargetSlot*> targets;
};

// A player as the modifiers see it: its timelines, its entities in order and
// its edit mode, set by the test.
class TestPlayer : public Kabelwurm::DemoSys::IKWHost, public IPlayerHost {
public:
    Kabelwurm::DemoSys::CKWStreamDispatcher* GetStreamDispatcher() override { return nullptr; }
    Kabelwurm::IO::ILog* GetLog() override { return nullptr; }
    vorlak::Core* GetCore() override { return nullptr; }
    Kabelwurm::DemoSys::IEntity* FindEntityByTypeName(const Kabelwurm::Data::CKWString&) override { return nullptr; }
    void FindEntity(const Kabelwurm::Data::CKWString&, const Kabelwurm::Data::CKWString&,
                    Kabelwurm::DemoSys::CKWComplex*& complexOut, Kabelwurm::DemoSys::IEntity*& entityOut) override {
        complexOut = nullptr;
        entityOut = nullptr;
    }

    // Hands out the field itself, so changes made through it show in the test's list.
    Kabelwurm::Data::CKWArray<Kabelwurm::DemoSys::CKWTimeLine*>& GetTimeLines() override { return timelines; }
    void RemoveTimeLine(Kabelwurm::DemoSys::CKWTimeLine* timeline) override {
        // Every call is recorded, including duplicates and timelines that were never listed.
        removed.push_back(timeline);
        auto listed = std::find(timelines.begin(), timelines.end(), timeline);
        // Erases only the first match; a timeline not in the list leaves it unchanged.
        if (listed != timelines.end()) timelines.Erase(listed, listed + 1);
    }
    Kabelwurm::DemoSys::IEntity* GetEntity(int position) const override {
        // A position outside the list gives nullptr, for example -1 or 2 with two entities.
        return position >= 0 && position < static_cast<int>(entities.size()) ? entities[static_cast<size_t>(position)]
                                                                               : nullptr;
    }
    bool IsEditMode() const override { return edit; }

    Kabelwurm::Data::CKWArray<Kabelwurm::DemoSys::CKWTimeLine*> timelines;
    std::vector<Kabelwurm::DemoSys::CKWTimeLine*> removed;
    std::vector<Kabelwurm::DemoSys::IEntity*> entities;
    bool edit = false;
};
