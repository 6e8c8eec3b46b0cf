/*
 * Tests CKWComplex, a directed acyclic graph of entities. Modifiers are joined output slot to
 * input slot, and controllers are attached to a named parameter. The fixture makes each entity in
 * a complex of its own, as the player does, and connecting or attaching merges complexes while
 * deleting a connection may split one. Each Update appends "name@time " to g_trace, so the tests
 * read the order of visits from it. TimeLineTest adds a CKWTimeLine of slots whose entries each
 * render a complex over a half-open time interval.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Data/CKWException.h"
#include "Data/CKWObject.h"
#include "DemoSys/CKWComplex.h"
#include "DemoSys/CKWTimeLine.h"
#include "DemoSys/IController.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"
#include "Time/CKWCycleCounterTimeSource.h"
#include "os/Clock.h"
#include "os/TestSupport.h"

using namespace Kabelwurm::DemoSys;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWObject;

namespace graphtest {
struct CFrame : CKWModifierData<CFrame> {};
struct CPicture : CKWModifierData<CPicture> {};
}  // namespace graphtest

class CStage;
class CTraceController;
class CEmpty;
class CWatcher;
namespace Kabelwurm::Data {
// The declared names are what the error texts show, as in the ITexture refusal checked in
// EmptyOutputsAndRefusedTypesAreReported.
KW_DECLARE_TYPE_NAME(graphtest::CFrame, "class vorlak::Scene");
KW_DECLARE_TYPE_NAME(graphtest::CPicture, "class vorlak::ITexture");
KW_DECLARE_TYPE_NAME(CStage, "Test\\Stage");
KW_DECLARE_TYPE_NAME(CTraceController, "Test\\Trace");
KW_DECLARE_TYPE_NAME(CEmpty, "Test\\Empty");
KW_DECLARE_TYPE_NAME(CWatcher, "Test\\Watcher");
}  // namespace Kabelwurm::Data

namespace {
// Every Update is written here as "name@time ".
std::string g_trace;
}  // namespace

// A modifier with two scene inputs, a parameter and one scene output.
class CStage : public CKWModifier<CStage>, public CKWAnimatable {
public:
    // Declares input slots 0 and 1, both taking CFrame, a float parameter "Level" that controllers
    // can drive, and output slot 0.
    explicit CStage(IEntityFactory* factory) : CKWModifier(factory) {
        DeclareInput<graphtest::CFrame>();
        DeclareInput<graphtest::CFrame>();
        GetParamBlock()->Add(new CKWParam(&m_CLevel, "Level"));
        PublishOutput(&m_COutput);
    }
    bool Update(const CKWGenTimeValue<int>& time) override {
        g_trace += GetName().GetText() + std::string("@") + std::to_string(time.Get()) + " ";
        return true;
    }
    CKWObject<float, float> m_CLevel;
    graphtest::CFrame m_COutput;
};

class CTraceController : public CKWController<CTraceController> {
public:
    explicit CTraceController(IEntityFactory* factory) : CKWController(factory) {}
    bool Update(const CKWGenTimeValue<int>& time) override {
        g_trace += GetName().GetText() + std::string("@") + std::to_string(time.Get()) + " ";
        // Drives the attached parameter with the time divided by 1000, so a time of 250 sets 0.25.
        if (IObject* target = GetTargetValue()) target->Assign(CKWObject<float, float>(time.Get() / 1000.0f));
        return true;
    }
};

// A modifier whose first output is empty and whose second carries a picture.
class CEmpty : public CKWModifier<CEmpty> {
public:
    explicit CEmpty(IEntityFactory* factory) : CKWModifier(factory) {
        // Output slot 0 is null and slot 1 holds a picture. Connecting slot 0 reports an empty
        // output, and slot 1 reports the type refusal.
        m_COutput.PushBack(static_cast<IModifierData*>(nullptr));
        m_COutput.PushBack(&m_CPicture);
    }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }
    graphtest::CPicture m_CPicture;
};

// A modifier that, like the drawing modifiers, undoes its connection when it
// goes: it tells its producer (by name) that it lets it go.
class CWatcher : public CKWModifier<CWatcher> {
public:
    explicit CWatcher(IEntityFactory* factory) : CKWModifier(factory) {
        DeclareInput<graphtest::CFrame>();
        PublishOutput(&m_COutput);
    }
    // Clears input 0 before writing "~name", so any "consumer-producer" line a destructor writes
    // comes before its own "~".
    ~CWatcher() override {
        ClearInput(0);
        g_trace += "~" + std::string(GetName().GetText()) + " ";
    }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }
    // Logs "consumer-producer" only when the slot still holds an input, then lets the base class
    // clear it.
    void ClearInput(unsigned int slot) override {
        if (IModifierData* input = GetInput(slot))
            g_trace += std::string(GetName().GetText()) + "-" + input->GetOwner()->GetName().GetText() + " ";
        CKWModifier::ClearInput(slot);
    }
    graphtest::CFrame m_COutput;
};

namespace {

// Builds entities, each in a complex of its own, as the player does.
class ComplexTest : public ::testing::Test {
protected:
    // g_trace is global, so each test starts from an empty trace.
    ComplexTest() { g_trace.clear(); }
    ~ComplexTest() override {
        // Complexes emptied by merging hold no vertices, so only the surviving ones destroy
        // anything.
        for (auto& complex : m_CComplexes) complex->DestroyEntities();
    }

    // Vertices go when complexes merge; tests keep the entities and look
    // their vertices up, as the player does.
    template <class T>
    T* Make(const char* name, CKWEntitityFactory<T>& factory) {
        // Creates the entity, names it, and gives it a new complex of the same name holding just
        // its vertex.
        IEntity* entity = factory.Create();
        entity->SetName(name);
        m_CComplexes.push_back(std::make_unique<CKWComplex>());
        m_CComplexes.back()->SetName(name);
        m_CComplexes.back()->AddVertex(entity);
        return static_cast<T*>(entity);
    }
    // Searches every complex, because a merge moves vertices out of the complex that first held
    // them.
    CKWComplex::CVertex* V(IEntity* entity) const {
        for (const auto& complex : m_CComplexes)
            if (CKWComplex::CVertex* vertex = complex->FindVertexOf(entity)) return vertex;
        return nullptr;
    }
    // A vertex's graph is the complex it currently belongs to.
    CKWComplex* ComplexOf(IEntity* entity) const { return static_cast<CKWComplex*>(V(entity)->GetGraph()); }
    void Connect(IEntity* producer, unsigned out, IEntity* consumer, unsigned in) {
        ComplexOf(producer)->ConnectModifiers(V(producer), out, V(consumer), in);
    }
    void Attach(IEntity* controller, IEntity* entity, const char* param) {
        ComplexOf(entity)->AttachController(V(controller), V(entity), entity->GetAnimatable()->GetParamByName(param));
    }
    // Returns the CKWException message of a failed connection, or "no exception" when it succeeds.
    std::string ThrownBy(IEntity* producer, unsigned out, IEntity* consumer, unsigned in) {
        try {
            Connect(producer, out, consumer, in);
        } catch (const CKWException& e) {
            return e.GetMessage();
        }
        return "no exception";
    }

    // Declared first, so the capture is destroyed last, after the destructor body and the
    // factories.
    DiagnosticsCapture m_capture;
    CKWEntitityFactory<CStage> m_CStages;
    CKWEntitityFactory<CTraceController> m_CControllers;
    CKWEntitityFactory<CEmpty> m_CEmpties;
    std::vector<std::unique_ptr<CKWComplex>> m_CComplexes;
};

TEST_F(ComplexTest, ControllersRunFirstThenConsumersThenProducers) {
    CStage* scene = Make("S", m_CStages);
    CStage* render = Make("R", m_CStages);
    CTraceController* controller = Make("K", m_CControllers);
    CKWComplex* complex = ComplexOf(scene);
    // Connecting S's output to R's input merges their complexes, and the attach at the next line
    // brings K into the same one.
    EXPECT_TRUE(complex->ConnectModifiers(V(scene), 0, V(render), 0));
    Attach(controller, render, "Level");
    EXPECT_EQ(render->GetInput(0), scene->GetOutput(0));
    EXPECT_EQ(complex->GetVertices().Size(), 3u);
    EXPECT_EQ(ComplexOf(controller), complex);
    complex->Sort();
    EXPECT_EQ(complex->SanityCheck(), 0);

    const CKWGenInterval<int> interval(0, 5000);
    complex->Update(CKWGenTimeValue<int>(250), &interval, false);
    // Controllers run first, then consumers ahead of their producers: K, then R, then S.
    EXPECT_EQ(g_trace, "K@250 R@250 S@250 ");
    // The controller set the parameter before its owner R ran.
    EXPECT_EQ(render->m_CLevel.GetValue(), 0.25f);  // driven before its owner ran

    // Only modifiers: the controller is skipped but still gets its context.
    g_trace.clear();
    const CKWGenInterval<int> other(100, 200);
    // The last argument true skips controllers, yet the skipped controller still has its context
    // set to the given interval.
    complex->Update(CKWGenTimeValue<int>(150), &other, true);
    EXPECT_EQ(g_trace, "R@150 S@150 ");
    EXPECT_EQ(static_cast<CKWEntity*>(complex->FindEntity("K"))->GetContext(), &other);

    // A pulled entity is left to its consumer but gets the context too.
    g_trace.clear();
    scene->SetPulled(true);
    // A pulled entity is not updated by the complex, but its context is still set.
    complex->Update(CKWGenTimeValue<int>(300), &interval, false);
    EXPECT_EQ(g_trace, "K@300 R@300 ");
    EXPECT_EQ(scene->GetContext(), &interval);
}

TEST_F(ComplexTest, ConnectionErrorsChangeNothing) {
    auto* a = Make("A", m_CStages);
    auto* b = Make("B", m_CStages);
    auto* k = Make("K", m_CControllers);
    // CStage has input slots 0 and 1 only, so slot 2 is refused.
    EXPECT_EQ(ThrownBy(a, 0, b, 2), "Input slot 2 does not exist!");
    EXPECT_EQ(ThrownBy(a, 1, b, 0), "Output slot 1 does not exist!");
    EXPECT_EQ(ThrownBy(a, 0, k, 0), "Entities A and K have to be both modifier!");
    // Connecting an entity to itself counts as a cycle.
    EXPECT_EQ(ThrownBy(b, 0, b, 0), "AddEdge failed: DAG would be cyclic otherwise.");  // onto itself
    // The failures leave no input set and keep the two complexes apart.
    EXPECT_EQ(b->GetInput(0), nullptr);
    EXPECT_NE(ComplexOf(a), ComplexOf(b));

    // A connection back to a producer is refused before anything changes.
    Connect(a, 0, b, 0);
    CKWComplex* merged = ComplexOf(a);
    const unsigned int edges = merged->GetEdges().Size();
    // After A feeds B, connecting B back into A would close a cycle, so nothing is added and the
    // edge count is unchanged.
    EXPECT_EQ(ThrownBy(b, 0, a, 1), "AddEdge failed: DAG would be cyclic otherwise.");
    EXPECT_EQ(a->GetInput(1), nullptr);
    EXPECT_EQ(merged->GetEdges().Size(), edges);
}

TEST_F(ComplexTest, EmptyOutputsAndRefusedTypesAreReported) {
    auto* empty = Make("E", m_CEmpties);
    auto* stage = Make("B", m_CStages);
    EXPECT_EQ(ThrownBy(empty, 0, stage, 0), "OutputSlot 0 of modifier E is empty!");
    EXPECT_EQ(ThrownBy(empty, 1, stage, 1), "Input Slot 1 of modifier B does not allow inputtype class vorlak::ITexture");
}

TEST_F(ComplexTest, MergingFindsVerticesByEntityNotByName) {
    // All three entities share one name, so the merge has to match vertices by entity pointer.
    CStage* first = Make("Same", m_CStages);
    CStage* second = Make("Same", m_CStages);
    CStage* third = Make("Same", m_CStages);
    Connect(first, 0, second, 0);
    Connect(first, 0, third, 1);
    CKWComplex* complex = ComplexOf(first);
    EXPECT_EQ(complex->GetVertices().Size(), 3u);
    // Every complex but the first lost its vertex to the merge.
    for (unsigned int i = 1; i < m_CComplexes.size(); ++i) EXPECT_EQ(m_CComplexes[i]->GetVertices().Size(), 0u);
    std::vector<IEntity*> targets;
    for (auto* edge : complex->GetEdges()) {
        EXPECT_EQ(edge->GetSource()->GetValue(), first);
        targets.push_back(edge->GetTarget()->GetValue());
    }
    // Edges are listed in the order the connections were made.
    EXPECT_EQ(targets, (std::vector<IEntity*>{second, third}));
}

TEST_F(ComplexTest, DeletingConnectionsSplitsOnlyWhenTheGraphFallsApart) {
    auto* a = Make("A", m_CStages);
    auto* b = Make("B", m_CStages);
    auto* c = Make("C", m_CStages);
    Connect(a, 0, b, 0);
    Connect(b, 0, c, 0);
    // The graph is A to B, B to C and A to C.
    Connect(a, 0, c, 1);
    CKWComplex* complex = ComplexOf(a);

    CKWComplex parallel;
    // Removing A to C leaves the graph connected, so the call returns true and `parallel` stays
    // empty.
    EXPECT_TRUE(complex->DeleteConnection(complex->FindVertex("A")->FindEdgeTo(complex->FindVertex("C")), parallel));
    EXPECT_EQ(parallel.GetVertices().Size(), 0u);
    EXPECT_EQ(c->GetInput(1), nullptr);
    EXPECT_EQ(c->GetInput(0), b->GetOutput(0));

    CKWComplex split;
    split.SetName("split");
    // Removing B to C cuts C off, so the call returns false, C moves into `split`, and the move is
    // logged on the debug stream.
    EXPECT_FALSE(complex->DeleteConnection(complex->FindVertex("B")->FindEdgeTo(complex->FindVertex("C")), split));
    EXPECT_EQ(complex->GetVertices().Size(), 2u);
    ASSERT_EQ(split.GetVertices().Size(), 1u);
    EXPECT_EQ(split.FindEntity("C"), c);
    EXPECT_EQ(c->GetInput(0), nullptr);
    EXPECT_NE(m_capture.Debug().find("Created new complex 'split'.\r\nModifier C moved to new dag\r\n"), std::string::npos);
    // `split` is local and not in m_CComplexes, so its entities are destroyed here rather than by
    // the fixture.
    split.DestroyEntities();
}

TEST_F(ComplexTest, SanityCheckReportsAnOrderNotRebuilt) {
    auto* a = Make("A", m_CStages);
    CKWComplex* complex = ComplexOf(a);
    complex->Sort();
    const std::string before = m_capture.Debug();
    // A matching order returns 0 and writes nothing to the debug stream.
    EXPECT_EQ(complex->SanityCheck(), 0);
    EXPECT_EQ(m_capture.Debug(), before);

    IEntity* extra = m_CStages.Create();
    extra->SetName("Extra");
    complex->AddVertex(extra);
    // A vertex added after Sort makes the order shorter than the vertex list, so the check returns
    // 1 and dumps every vertex name.
    EXPECT_EQ(complex->SanityCheck(), 1);
    EXPECT_EQ(m_capture.Debug().substr(before.size()),
              "[KWComplex Sanity check] Complex 'A'\r\nDFSArray's size is not the size of vertices in the DAG!\r\n"
              "[Sanity check dump]\r\nA\r\nExtra\r\n[End of Sanity Check dump]\r\n");
}

TEST_F(ComplexTest, DestroyingAnEntityLeavesNothingPointingAtIt) {
    CStage* scene = Make("S", m_CStages);
    CStage* render = Make("R", m_CStages);
    CTraceController* driver = Make("K", m_CControllers);
    CTraceController* watcher = Make("W", m_CControllers);
    Connect(scene, 0, render, 0);
    Attach(driver, scene, "Level");
    Attach(watcher, render, "Level");
    CKWComplex* complex = ComplexOf(scene);
    complex->Sort();

    // Destroying S clears R's input and K's target, and the order drops from 4 to 3 without a new
    // Sort.
    complex->DestroyVertex(complex->FindVertex("S"));  // a producer with a controller on it
    EXPECT_EQ(render->GetInput(0), nullptr);
    EXPECT_EQ(driver->GetTargetValue(), nullptr);
    EXPECT_EQ(complex->GetOrder().Size(), 3u);
    EXPECT_EQ(complex->SanityCheck(), 0);

    complex->DestroyVertex(complex->FindVertex("W"));  // a controller: its target forgets it
    // Destroying W clears the controller of the parameter it drove.
    EXPECT_EQ(render->GetParamByName("Level")->GetController(), nullptr);

    g_trace.clear();
    const CKWGenInterval<int> interval(0, 1000);
    complex->Update(CKWGenTimeValue<int>(10), &interval, false);
    // K still runs with no target and so assigns nothing, and neither destroyed entity is visited.
    EXPECT_EQ(g_trace, "K@10 R@10 ");  // nothing freed is visited
}

// Destroying a complex's entities first undoes every connection, while
// producers and consumers all live, then deletes them.
TEST_F(ComplexTest, DestroyingTheEntitiesUndoesTheConnectionsFirst) {
    // This local factory goes before the fixture's destructor runs. By then the call below and the
    // merge have left every complex it fed without vertices.
    CKWEntitityFactory<CWatcher> watchers;
    CWatcher* first = Make("A", watchers);
    CWatcher* second = Make("B", watchers);
    CWatcher* third = Make("C", watchers);
    Connect(first, 0, second, 0);
    Connect(second, 0, third, 0);
    g_trace.clear();
    ComplexOf(first)->DestroyEntities();
    const size_t firstGone = g_trace.find('~');
    ASSERT_NE(firstGone, std::string::npos) << g_trace;
    const std::string letGo = g_trace.substr(0, firstGone);
    EXPECT_NE(letGo.find("B-A "), std::string::npos) << g_trace;
    EXPECT_NE(letGo.find("C-B "), std::string::npos) << g_trace;
    // Every connection is undone before the first entity is deleted, and no "-" line follows the
    // first "~".
    EXPECT_EQ(g_trace.find('-', firstGone), std::string::npos) << g_trace;
}

TEST_F(ComplexTest, ReleaseFailuresAreLoggedAndTheRestGoes) {
    class CFailingFactory : public CKWEntitityFactory<CStage> {
    public:
        void Destroy(IEntity* entity) override {
            // The entity is really destroyed before the exception, so only the error must be
            // logged and the loop go on.
            IEntityFactory::Destroy(entity);
            throw CKWException("factory broke");
        }
    };
    CFailingFactory failing;
    CStage* a = Make("A", failing);
    CStage* b = Make("B", m_CStages);
    Connect(a, 0, b, 0);
    CKWComplex* complex = ComplexOf(a);
    complex->DestroyEntities();
    EXPECT_NE(m_capture.Errors().find("Error while destroying entity A:factory broke\r\n"), std::string::npos);
    // The failure on A still lets B go, and the complex ends with no vertices.
    EXPECT_EQ(complex->GetVertices().Size(), 0u);
}

class TimeLineTest : public ComplexTest {
protected:
    TimeLineTest() : m_CTimeLine(&m_CClock) {}
    std::string RenderAt(int time) {
        g_trace.clear();
        m_CTimeLine.Render(CKWGenTimeValue<int>(time), false);
        return g_trace;
    }
    // Makes a stage in a complex of its own and returns that complex.
    CKWComplex* Complex(const char* name) { return ComplexOf(Make(name, m_CStages)); }

    // The fake clock is constructed before the time source and the timeline, and destroyed after
    // them.
    plat::os::testing::FakeClock m_CFake;
    Kabelwurm::Time::CKWCycleCounterTimeSource m_CClock;
    CKWTimeLine m_CTimeLine;
};

TEST_F(TimeLineTest, NewTimelineIsEmptyAndStopsItsClock) {
    m_CClock.Start();
    CKWTimeLine timeline(&m_CClock);
    // After Start, the clock's state reads 2 once a timeline is built on it.
    EXPECT_EQ(m_CClock.GetState(), 2);
    EXPECT_EQ(timeline.GetSlotCount(), 6u);
    EXPECT_EQ(timeline.GetStart(), 0);
    EXPECT_EQ(timeline.GetEnd(), 10000);
    // Rendering a timeline with no entries updates nothing.
    timeline.Render(CKWGenTimeValue<int>(100), false);
}

// Intervals include their start and exclude their end: 1000 runs B and not A, 2500 drops C, and
// 3000 runs nothing. Slot 0 renders before slot 1.
TEST_F(TimeLineTest, EntriesRunExactlyWithinTheirIntervals) {
    m_CTimeLine.InsertItem(0, CKWGenInterval<int>(0, 1000), Complex("A"));
    m_CTimeLine.InsertItem(0, CKWGenInterval<int>(1000, 3000), Complex("B"));
    m_CTimeLine.InsertItem(1, CKWGenInterval<int>(2000, 2500), Complex("C"));
    for (auto* complex : {m_CComplexes[0].get(), m_CComplexes[1].get(), m_CComplexes[2].get()}) complex->Sort();
    struct Step {
        int time;
        const char* ran;
    } steps[] = {
        {-1, ""},          {0, "A@0 "},       {999, "A@999 "},   {1000, "B@1000 "}, {1999, "B@1999 "},
        {2000, "B@2000 C@2000 "}, {2499, "B@2499 C@2499 "}, {2500, "B@2500 "}, {3000, ""},
        {500, "A@500 "},   // back in time
        {2999, "B@2999 "},
    };
    for (const Step& step : steps) EXPECT_EQ(RenderAt(step.time), step.ran) << step.time;
}

TEST_F(TimeLineTest, GapsEqualStartsAndEdits) {
    CKWComplex* a = Complex("A");
    CKWComplex* b = Complex("B");
    CKWComplex* c = Complex("C");
    for (auto& complex : m_CComplexes) complex->Sort();
    m_CTimeLine.InsertItem(0, CKWGenInterval<int>(0, 1000), a);
    m_CTimeLine.InsertItem(0, CKWGenInterval<int>(2000, 3000), b);
    // A time between two entries of a slot renders nothing.
    EXPECT_EQ(RenderAt(1500), "");
    EXPECT_EQ(RenderAt(2500), "B@2500 ");
    EXPECT_EQ(RenderAt(500), "A@500 ");

    m_CTimeLine.InsertItem(0, CKWGenInterval<int>(2000, 2800), c);  // same start: the newer first
    EXPECT_EQ(m_CTimeLine.GetSlot(0).GetEntry(1).complex, c);
    // An entry with the same start goes ahead of the older one, and only C runs at 2100 although
    // B's interval covers it too.
    EXPECT_EQ(RenderAt(2100), "C@2100 ");

    // Changing A's interval to start at 2500 re-sorts it behind the two entries that start at
    // 2000.
    m_CTimeLine.UpdateItem(0, 0, CKWGenInterval<int>(2500, 4000));  // A moves behind the others
    EXPECT_EQ(m_CTimeLine.GetSlot(0).GetEntry(2).complex, a);
    // Moves slot 0's entry 2, A, into slot 3 with a new interval.
    m_CTimeLine.MoveItem(2, 0, 3, CKWGenInterval<int>(0, 500));
    EXPECT_EQ(m_CTimeLine.GetSlot(3).GetEntry(0).complex, a);
    EXPECT_EQ(m_CTimeLine.GetSlot(0).GetEntryCount(), 2u);

    m_CTimeLine.ReplaceComplex(c, b);
    // Every entry that rendered C now renders B.
    EXPECT_EQ(RenderAt(2100), "B@2100 ");

    m_CTimeLine.SetSlotCount(2);
    EXPECT_EQ(m_CTimeLine.GetSlotCount(), 2u);
    // Shrinking to 2 slots drops slot 3 together with A's entry.
    EXPECT_EQ(RenderAt(100), "");  // the entry in slot 3 went with its slot
    m_CTimeLine.SetSlotCount(8);
    // Growing again adds empty slots.
    EXPECT_EQ(m_CTimeLine.GetSlot(7).GetEntryCount(), 0u);

    m_CTimeLine.SetStart(CKWGenTimeValue<int>(-100));
    m_CTimeLine.SetLength(50);  // the demo ends before 0
    // With start -100 and length 50 the demo ends at -50, so 2100 lies outside and nothing
    // renders.
    EXPECT_EQ(RenderAt(2100), "");
}

// Slot 6 of 6, entry 1 of a one-entry slot, slot 9, entry 0 of an empty slot and destination slot
// 6 are all refused with "Index out of bounds", and the one entry stays in place.
TEST_F(TimeLineTest, PositionsOutsideTheTimelineAreRefused) {
    CKWComplex* a = Complex("A");
    m_CTimeLine.InsertItem(0, CKWGenInterval<int>(0, 1000), a);
    struct Refusal {
        std::function<void()> action;
    } refusals[] = {
        {[&] { m_CTimeLine.InsertItem(6, CKWGenInterval<int>(0, 10), a); }},
        {[&] { m_CTimeLine.EraseItem(0, 1); }},
        {[&] { m_CTimeLine.EraseItem(9, 0); }},
        {[&] { m_CTimeLine.UpdateItem(3, 0, CKWGenInterval<int>(0, 10)); }},
        {[&] { m_CTimeLine.MoveItem(0, 0, 6, CKWGenInterval<int>(0, 10)); }},
        {[&] { m_CTimeLine.MoveItem(1, 0, 1, CKWGenInterval<int>(0, 10)); }},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(ThrownMessage([&] { refusal.action(); }), "Index out of bounds");
    }
    EXPECT_EQ(m_CTimeLine.GetSlot(0).GetEntryCount(), 1u);
    EXPECT_EQ(m_CTimeLine.GetSlot(0).GetEntry(0).complex, a);
}

}  // namespace
