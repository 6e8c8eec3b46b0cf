/*
 * Checks RessourceManager's registration, lookup, removal and bulk loading through a subclass
 * whose resources record every Load, Unload and destruction in a shared Events map keyed by name.
 * Each test builds its own CountingManager over the fixture's Events, so every count starts at
 * zero, and DiagnosticsCapture collects the error log that the lookups write. Resources passed to
 * Register stay owned by the test, usually through a unique_ptr, while those made by
 * CountingManager::Load are deleted by the manager itself.
 */
#include <gmock/gmock.h>

#include <map>
#include <string>

#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"
#include "resources/Ressource.h"

// The resource manager's bookkeeping, on resources that count what is done
// to them.

namespace {

using Kabelwurm::Data::CKWString;
using vorlak::Ressource;
using vorlak::RessourceManager;

// What happened to the resources of one test, by name.
struct Events {
    // Keys are names exactly as the resource holds them, so "tex" and "Tex" are counted apart;
    // reading a name never touched yields 0, because operator[] inserts it.
    std::map<std::string, int> loads, unloads, deletions;
};

class CountedRessource : public Ressource {
public:
    // The size goes into the base's m_iSize after construction; Load passes 10, so two loads give
    // the manager a total of 20.
    CountedRessource(const char* name, Events& events, int size = 0) : Ressource(name), m_events(events) {
        m_iSize = size;
    }
    // Counting in the destructor shows who deleted a resource and how often: a second delete would
    // raise the count to 2.
    ~CountedRessource() override { ++m_events.deletions[GetName().GetText()]; }
    bool Load() override {
        ++m_events.loads[GetName().GetText()];
        // Also sets m_bLoaded, so every Load succeeds.
        return m_bLoaded = true;
    }
    void Unload() override { ++m_events.unloads[GetName().GetText()]; }

private:
    Events& m_events;
};

// A manager whose Load makes counted resources and keeps its total visible.
class CountingManager : public RessourceManager {
public:
    explicit CountingManager(Events& events) : m_events(events) {}
    // Adds a size-10 resource only for a name not yet present; Contains ignores case, so "A" is
    // refused after "a".
    bool Load(const CKWString& name) override {
        if (Contains(name)) return false;
        Add(new CountedRessource(name.GetText(), m_events, 10));
        return true;
    }
    int Total() const { return m_iTotalSize; }

private:
    Events& m_events;
};

class RessourceManagerTest : public ::testing::Test {
protected:
    // Only creates the resource; the caller must keep it or hand it over.
    Ressource* Make(const char* name) { return new CountedRessource(name, m_events); }

    DiagnosticsCapture m_log;
    Events m_events;
};

TEST_F(RessourceManagerTest, RegisterKeepsATakenNameUnlessAskedToReplace) {
    CountingManager manager(m_events);
    Ressource* first = Make("tex");
    manager.Register(first, false);
    // "TEX" matches "tex" regardless of case, so without replacing, the first one stays and this
    // one is deleted by its unique_ptr.
    const std::unique_ptr<Ressource> refused(Make("TEX"));
    manager.Register(refused.get(), false);
    EXPECT_EQ(manager.Get("tex"), first);
    EXPECT_EQ(m_events.unloads["tex"], 0);

    // The replaced resource is unloaded, not deleted: it stays its maker's.
    const std::unique_ptr<Ressource> replaced(first);
    Ressource* second = Make("Tex");
    manager.Register(second, true);
    EXPECT_EQ(manager.Get("TEX"), second);
    EXPECT_EQ(m_events.unloads["tex"], 1);
    EXPECT_EQ(m_events.deletions["tex"], 0);

    // The registered resource itself again: nothing changes.
    manager.Register(second, true);
    EXPECT_EQ(manager.Get("tex"), second);
    // Registering the same pointer again unloads nothing, so its count stays 0.
    EXPECT_EQ(m_events.unloads["Tex"], 0);
    EXPECT_EQ(m_log.Errors(), "");
}

TEST_F(RessourceManagerTest, UnregisterUnloadsAndForgetsWithoutDeleting) {
    CountingManager manager(m_events);
    const std::unique_ptr<Ressource> kept(Make("a.jpg"));
    manager.Register(kept.get(), false);
    // A null resource has no effect: afterwards the unload count is only 1.
    manager.Unregister(nullptr);
    manager.Unregister(kept.get());
    EXPECT_FALSE(manager.Contains("a.jpg"));
    EXPECT_EQ(m_events.unloads["a.jpg"], 1);
    EXPECT_EQ(m_events.deletions["a.jpg"], 0);

    // The name was forgotten by the first Unregister, so a second one throws.
    EXPECT_EQ(ThrownMessage([&] { manager.Unregister(kept.get()); }),
              "[vorlak]: Tried to unregister unknown Ressource: a.jpg");
}

TEST_F(RessourceManagerTest, GetFindsNamesWhateverTheirCaseAndLogsUnknownOnes) {
    CountingManager manager(m_events);
    ASSERT_TRUE(manager.Load("walls/brick.jpg"));
    ASSERT_NE(manager.Get("WALLS/BRICK.JPG"), nullptr);
    EXPECT_EQ(manager.Get("WALLS/BRICK.JPG")->GetName(), CKWString("walls/brick.jpg"));
    EXPECT_EQ(m_log.Errors(), "");

    EXPECT_EQ(manager.Get("nothing.png"), nullptr);
    // An exact comparison, so this one message is the whole error log, without a line break.
    EXPECT_EQ(m_log.Errors(), "[vorlak]: Requested unknown Ressource: nothing.png.");
}

TEST_F(RessourceManagerTest, LoadAddsTheSizeOfWhatItMakes) {
    CountingManager manager(m_events);
    ASSERT_TRUE(manager.Load("a"));
    ASSERT_TRUE(manager.Load("b"));
    ASSERT_FALSE(manager.Load("A"));
    EXPECT_EQ(manager.Total(), 20);
    EXPECT_EQ(manager.GetRessources()->Size(), 2u);
}

TEST_F(RessourceManagerTest, RemoveDeletesAndDestroyAllEmptiesTheEntries) {
    {
        CountingManager manager(m_events);
        for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(manager.Load(name));
        // Remove matches names regardless of case; an unknown name is ignored without any error
        // line, as the check at 359 shows.
        manager.Remove("B");
        manager.Remove("missing");
        EXPECT_FALSE(manager.Contains("b"));
        EXPECT_EQ(m_events.unloads["b"], 1);
        EXPECT_EQ(m_events.deletions["b"], 1);

        manager.DestroyAll();
        EXPECT_EQ(m_events.deletions["a"], 1);
        EXPECT_EQ(m_events.deletions["c"], 1);
        // The names stay, without resource and without a message.
        EXPECT_TRUE(manager.Contains("a"));
        EXPECT_EQ(manager.Get("a"), nullptr);
        EXPECT_EQ(m_log.Errors(), "");
        // Empty entries are skipped.
        manager.LoadAll();
        manager.UnloadAll();
        EXPECT_EQ(m_events.loads["a"], 0);
    }
    // Nothing is deleted twice when the manager goes.
    EXPECT_EQ(m_events.deletions["a"], 1);
}

TEST_F(RessourceManagerTest, LoadAllAndUnloadAllReachEveryResourceAndTheManagerDeletesThemAtTheEnd) {
    {
        CountingManager manager(m_events);
        for (const char* name : {"x", "y"}) ASSERT_TRUE(manager.Load(name));
        // The manager's Load only adds resources, so the single load each comes from LoadAll.
        manager.LoadAll();
        manager.UnloadAll();
        for (const char* name : {"x", "y"}) {
            EXPECT_EQ(m_events.loads[name], 1) << name;
            EXPECT_EQ(m_events.unloads[name], 1) << name;
            EXPECT_EQ(m_events.deletions[name], 0) << name;
        }
    }
    // Both were made by Load, so the manager's destruction deletes each of them once.
    EXPECT_EQ(m_events.deletions["x"], 1);
    EXPECT_EQ(m_events.deletions["y"], 1);
}

TEST_F(RessourceManagerTest, MakeFreeNameCountsOnFromTwo) {
    struct Case {
        std::vector<const char*> registered;
        const char* base;
        const char* expected;
    };
    // Registered names match regardless of case, and numbering takes the first free number from 2,
    // not the one after the highest: with "TEX" and "tex3", "tex" is taken and "tex2" is free;
    // with only "tex2", the base itself is free.
    const Case cases[] = {
        {{}, "tex", "tex"},
        {{"tex"}, "tex", "tex2"},
        {{"tex", "tex2"}, "tex", "tex3"},
        {{"TEX", "tex3"}, "tex", "tex2"},
        {{"tex2"}, "tex", "tex"},
    };
    for (const Case& c : cases) {
        Events events;
        CountingManager manager(events);
        for (const char* name : c.registered) manager.Load(name);
        // Streaming the count of registered names tells the failing case apart.
        EXPECT_EQ(std::string(manager.MakeFreeName(c.base).GetText()), c.expected) << c.registered.size();
    }
}

}  // namespace
