/*
 * Tests parameters, which pair a value object with a name, a range and an optional change
 * callback. CTestAnimatable builds a parameter block holding a group, a duplicate name that
 * differs only in case, and a container value that holds another container. The tests cover lookup
 * by name, setting values from text, which parts own which objects, removal, and the text a
 * container builds to describe its parameters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Data/CKWException.h"
#include "Data/CKWObject.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/CKWParamContainer.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::DemoSys;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWObject;
using Kabelwurm::Data::CKWParamContainer;

namespace {

using FloatValue = CKWObject<float, float>;
using IntValue = CKWObject<int, int>;
using BoolValue = CKWObject<bool, bool>;

// Counts change notifications and its own deletion.
struct CChangeCounter {
    // Called through CKWMethodPtr when a parameter holding this callback changes.
    void Changed() { ++m_iChanges; }
    int m_iChanges = 0;
};

// An entity-like owner of values and their parameters.
class CTestAnimatable : public CKWAnimatable {
public:
    CTestAnimatable() {
        auto* general = new CKWGizmo("General");
        // The third argument is stored as the value's range text, as the first Param test shows.
        general->Add(new CKWParam(&m_CFile, "Filename", "Scene Files (*.vlk)|*.vlk"));
        general->Add(new CKWParam(&m_CSpeed, "Speed", new Kabelwurm::Common::CKWMethodPtr<CChangeCounter>(
                                                         &m_CChangeCounter, &CChangeCounter::Changed),
                                  "[0.0,10.0]"));
        GetParamBlock()->Add(general);
        GetParamBlock()->Add(new CKWParam(&m_CCount, "Count"));
        // Added after "Count", so a case-insensitive lookup must return the earlier one.
        GetParamBlock()->Add(new CKWParam(&m_CDuplicate, "count"));  // same name, other case
        GetParamBlock()->Add(new CKWParam(&m_CFlag, "Loop", new Kabelwurm::Common::CKWMethodPtr<CChangeCounter>(
                                                              &m_CChangeCounter, &CChangeCounter::Changed)));
        // Container entries are pushed directly and are not deleted by the block; the destructor
        // deletes them.
        m_CContainer.GetParams().PushBack(new CKWParam(&m_CWeight, "Weight", "[0.0,1.0]"));
        // Deep sits in a container inside a container, two levels below the block, where lookup
        // does not reach.
        m_CInner.GetParams().PushBack(new CKWParam(&m_CDeep, "Deep"));
        m_CContainer.GetParams().PushBack(new CKWParam(&m_CInner, "Inner"));
        GetParamBlock()->Add(new CKWParam(&m_CContainer, "FX Parameters"));
    }
    // Deletes only the parameter objects in the two containers; the values are members and are
    // destroyed with the object.
    ~CTestAnimatable() override {
        for (CKWParam* param : m_CInner.GetParams()) delete param;
        for (CKWParam* param : m_CContainer.GetParams()) delete param;
    }

    // Declared first, so it exists before the callbacks made in the constructor point at it.
    CChangeCounter m_CChangeCounter;
    Kabelwurm::Data::CKWFileName m_CFile;
    FloatValue m_CSpeed{1.0f};
    IntValue m_CCount, m_CDuplicate;
    BoolValue m_CFlag;
    FloatValue m_CWeight{0.5f};
    IntValue m_CDeep;
    CKWParamContainer m_CContainer, m_CInner;
};

TEST(Param, NameAndRangeLiveInTheValueObject) {
    IntValue value;
    // Constructing the parameter writes the name and range into the value, and no controller is
    // set.
    const CKWParam param(&value, "Count", "[1,]");
    EXPECT_STREQ(value.GetName(), "Count");
    EXPECT_STREQ(value.GetRange(), "[1,]");
    EXPECT_EQ(param.GetObj(), &value);
    EXPECT_EQ(param.GetController(), nullptr);
}

TEST(Param, LookupIsDepthFirstInDeclarationOrderIgnoringCase) {
    DiagnosticsCapture capture;
    CTestAnimatable entity;
    CKWParamBlock* block = entity.GetParamBlock();
    struct Case {
        const char* name;
        const Kabelwurm::Data::IObject* value;
    } cases[] = {
        {"Filename", &entity.m_CFile},    // inside a group
        {"FILENAME", &entity.m_CFile},    // case ignored
        {"count", &entity.m_CCount},      // the first of two equal names wins
        {"Weight", &entity.m_CWeight},    // inside a container value
        {"Inner", &entity.m_CInner},      // a container's own entry
        {"Loop", &entity.m_CFlag},
    };
    for (const Case& c : cases) {
        // The second argument is passed as false in every lookup in this file.
        CKWParam* found = block->GetByName(c.name, false);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->GetObj(), c.value) << c.name;
    }
    // A group's own name finds the group's parameter part.
    CKWParam* general = block->GetByName("General", false);
    ASSERT_NE(general, nullptr);
    // The group's own entry is the CKWGizmo object itself.
    EXPECT_NE(dynamic_cast<CKWGizmo*>(general), nullptr);
    EXPECT_STREQ(general->GetObj()->GetType()->GetName(),
                 "class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,class Kabelwurm::DemoSys::CKWGizmo>");

    // Containers are searched one level deep only.
    EXPECT_EQ(block->GetByName("Deep", false), nullptr);
    // GetByName returns null for an unknown name, while GetParamByName throws the message below.
    EXPECT_EQ(block->GetByName("Missing", false), nullptr);
    EXPECT_EQ(ThrownMessage([&] { entity.GetParamByName("Missing"); }),
              "CKWParamBlock::GetByName failed: Could not find object with name 'Missing'!");
}

// A value that cannot tell its name once asked to fail, as a value whose
// name comes from a source that has gone.
class CFailingName : public IntValue {
public:
    // Throws only after m_bFail is set, so the parameter can be added before any lookup fails.
    const char* GetName() const override {
        if (m_bFail) throw CKWException("The name cannot be read.");
        return IntValue::GetName();
    }
    bool m_bFail = false;
};

// A failing search inside one group ends that group's search only: the
// lookup goes on with the groups and parameters after it.
TEST(Param, AFailingGroupSearchGoesOnWithTheNextParameters) {
    DiagnosticsCapture capture;
    CFailingName broken;
    IntValue later;
    CTestAnimatable entity;
    auto* failing = new CKWGizmo("Failing");
    failing->Add(new CKWParam(&broken, "Broken"));
    auto* after = new CKWGizmo("After");
    after->Add(new CKWParam(&later, "Later"));
    CKWParamBlock* block = entity.GetParamBlock();
    block->Add(failing);
    block->Add(after);
    // Turned on after the groups are added, so only the lookup meets the throw.
    broken.m_bFail = true;
    for (const char* name : {"After", "Later"}) {
        SCOPED_TRACE(name);
        CKWParam* found = nullptr;
        // The search reaches the group and the parameter that come after the failing group.
        EXPECT_NO_THROW(found = block->GetByName(name, false));
        EXPECT_NE(found, nullptr);
    }
    EXPECT_EQ(block->GetByName("Later", false)->GetObj(), &later);
    EXPECT_EQ(block->GetByName("Missing", false), nullptr);
    EXPECT_EQ(ThrownMessage([&] { entity.GetParamByName("Missing"); }),
              "CKWParamBlock::GetByName failed: Could not find object with name 'Missing'!");
}

// "2.5" sets the value and triggers the callback once. "TRUE" in capitals is accepted for a bool,
// while "yes" throws and leaves both the value and the count of changes as they were.
TEST(Param, SettingFromTextNotifiesAndRefusesBadText) {
    DiagnosticsCapture capture;
    CTestAnimatable entity;
    entity.GetParamByName("Speed")->SetFromText("2.5");
    EXPECT_EQ(entity.m_CSpeed.GetValue(), 2.5f);
    EXPECT_EQ(entity.m_CChangeCounter.m_iChanges, 1);

    entity.GetParamByName("Loop")->SetFromText("TRUE");
    EXPECT_TRUE(entity.m_CFlag.GetValue());
    EXPECT_EQ(entity.m_CChangeCounter.m_iChanges, 2);
    EXPECT_EQ(ThrownMessage([&] { entity.GetParamByName("Loop")->SetFromText("yes"); }),
              "Conversion fault converting to bool!");
    EXPECT_TRUE(entity.m_CFlag.GetValue());
    EXPECT_EQ(entity.m_CChangeCounter.m_iChanges, 2);  // refused text notifies nobody

    // Count has no callback, so the count of changes stays at 2.
    entity.GetParamByName("Count")->SetFromText("7");  // no callback: nothing else happens
    EXPECT_EQ(entity.m_CCount.GetValue(), 7);
}

// Parameters added to the block are deleted with the entity, while the value outside it survives
// with its name intact.
TEST(Param, DestroyingTheBlockDeletesParametersButNoValue) {
    auto entity = std::make_unique<CTestAnimatable>();
    IntValue outside(3);
    entity->GetParamBlock()->Add(new CKWParam(&outside, "Outside"));
    entity.reset();  // the sanitizer build reports any double delete or leak
    EXPECT_EQ(outside.GetValue(), 3);
    EXPECT_STREQ(outside.GetName(), "Outside");
}

// Removing a group deletes it with its members and closes the gap; the
// values stay, and an index beyond the block changes nothing.
TEST(Param, RemovingAGroupDeletesItAndItsMembers) {
    // Index 0 is the General group, the first entry added in the constructor.
    CTestAnimatable entity;
    CKWParamBlock* block = entity.GetParamBlock();
    const unsigned int count = block->GetCount();
    // An index equal to the count is past the end and changes nothing.
    block->Remove(count);
    EXPECT_EQ(block->GetCount(), count);
    block->Remove(0);
    ASSERT_EQ(block->GetCount(), count - 1);
    // The entries after the removed group move down, so Count is now first.
    EXPECT_STREQ(block->GetParam(0)->GetObj()->GetName(), "Count");
    EXPECT_EQ(block->GetByName("Speed", false), nullptr);
    EXPECT_EQ(block->GetByName("General", false), nullptr);
    // Deleting the group's parameters leaves the Speed value at its initial 1.0.
    EXPECT_FLOAT_EQ(entity.m_CSpeed.GetValue(), 1.0f);
    EXPECT_NE(block->GetByName("Loop", false), nullptr);
}

// GetRange gives name, type, value text, FIXEDSET and range for each parameter, followed by a
// group's members right after the group. A bool without a range lists "true,false", and a group
// shows "<N/A>" for both its value and its range.
TEST(ParamContainer, DescribesEveryParameterForTheEditor) {
    DiagnosticsCapture capture;
    FloatValue weight(0.5f);
    IntValue size(3);
    BoolValue enabled(true);
    CKWParam weightParam(&weight, "Weight", "[0.0,1.0]");
    auto* group = new CKWGizmo("Group");
    group->Add(new CKWParam(&size, "Size", "[1,]"));
    group->Add(new CKWParam(&enabled, "Enabled"));
    // The unique_ptr owns the group; the group is given the two parameters added to it.
    std::unique_ptr<CKWParam> groupParam(group);

    CKWParamContainer container;
    EXPECT_STREQ(container.GetRange(), "");
    EXPECT_STREQ(container.ToString(), "<N/A>");
    container.GetParams().PushBack(&weightParam);
    container.GetParams().PushBack(groupParam.get());
    const std::string expected =
        "Weight;class Kabelwurm::Data::CKWObject<float,float>;0.5;FIXEDSET;[0.0,1.0];"
        "Group;class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,class Kabelwurm::DemoSys::CKWGizmo>;"
        "<N/A>;FIXEDSET;<N/A>;"
        "Size;class Kabelwurm::Data::CKWObject<int,int>;3;FIXEDSET;[1,];"
        "Enabled;class Kabelwurm::Data::CKWObject<bool,bool>;true;FIXEDSET;true,false;";
    EXPECT_EQ(container.GetRange(), expected);
    // The same text comes back on a second call, so the description does not build up across
    // calls.
    EXPECT_EQ(container.GetRange(), expected);  // starts from empty each time

    // A container inside a container is described with its own range text.
    CKWParamContainer outer;
    CKWParam inner(&container, "FX");
    outer.GetParams().PushBack(&inner);
    // A nested container is marked NONFIXEDSET, and its whole description plus one ";" takes the
    // place of its range.
    EXPECT_EQ(std::string(outer.GetRange()),
              "FX;class Kabelwurm::Data::CKWParamContainer;<N/A>;NONFIXEDSET;" + expected + ";");
}

// Equals compares the two lists of parameters in order, so the reversed list differs, and a value
// that is not a container is never equal. Assigning from a non-container, FromString and SetRange
// all throw and leave the list unchanged. Assigning from another container and Clone both give an
// equal container.
TEST(ParamContainer, EqualityAssignAndRefusals) {
    DiagnosticsCapture capture;
    IntValue a, b;
    CKWParam first(&a, "A"), second(&b, "B");
    CKWParamContainer one, same, reversed;
    one.GetParams().PushBack(&first);
    one.GetParams().PushBack(&second);
    same.GetParams().PushBack(&first);
    same.GetParams().PushBack(&second);
    reversed.GetParams().PushBack(&second);
    reversed.GetParams().PushBack(&first);
    EXPECT_TRUE(one.Equals(same));
    EXPECT_FALSE(one.Equals(reversed));
    EXPECT_FALSE(one.Equals(a));

    struct Refusal {
        std::function<void()> action;
        const char* message;
    } refusals[] = {
        {[&] { one.Assign(a); }, "Assign failed!"},
        {[&] { one.FromString("x"); }, "Not supported!"},
        {[&] { one.SetRange("x"); }, "Not supported!"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(ThrownMessage([&] { refusal.action(); }), refusal.message);
    }
    // Still 2 entries after all three refused calls.
    EXPECT_EQ(one.GetParams().Size(), 2u);

    reversed.Assign(one);
    EXPECT_TRUE(reversed.Equals(one));
    std::unique_ptr<Kabelwurm::Data::IObject> clone(one.Clone());
    EXPECT_TRUE(clone->Equals(one));
}

}  // namespace
