#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Misc/CEntitySelectorModifier.h"
#include "PlayerHostTestSupport.h"
#include "ThrownMessage.h"

// The entity selector: the choice among the player's entities by name, the
// entity it updates in its place, the lookup by position in edit mode, a
// selection of a deleted entity, and selectors that choose themselves.

namespace {

using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::CKWGenInterval;
using Kabelwurm::Time::CKWGenTimeValue;

// A player holding "$global", "A", "B" and "C" (recorders) and a selector
// hosted by it.
class EntitySelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"$global", "A", "B", "C"}) {
            m_recorders.push_back(new UpdateRecorder(&m_recorderFactory));
            m_recorders.back()->SetName(name);
            m_player.entities.push_back(m_recorders.back());
        }
        m_selector = new CEntitySelectorModifier(&m_factory);
        m_selector->SetHost(&m_player);
        m_selector->SetContext(&m_CInterval);
    }
    void TearDown() override {
        m_selector->Release();
        for (UpdateRecorder* recorder : m_recorders) recorder->Release();
    }

    CKWParam* Choice() { return m_selector->GetParamByName("Modifiers"); }
    int Value() { return dynamic_cast<Kabelwurm::Data::CKWEnum&>(*Choice()->GetObj()).GetValue(); }
    // The times each recorder was updated at, in the player's order.
    std::vector<std::vector<int>> Updates() const {
        std::vector<std::vector<int>> times;
        for (const UpdateRecorder* recorder : m_recorders) times.push_back(recorder->times);
        return times;
    }

    CKWEntitityFactory<CEntitySelectorModifier> m_factory;
    CKWEntitityFactory<UpdateRecorder> m_recorderFactory;
    TestPlayer m_player;
    std::vector<UpdateRecorder*> m_recorders;
    const CKWGenInterval<int> m_CInterval{400, 900};
    CEntitySelectorModifier* m_selector = nullptr;
};

TEST_F(EntitySelectorTest, ANewSelectorChoosesNothingAndUpdatesNothing) {
    EXPECT_EQ(m_selector->GetInputSlotAmount(), 0u);
    EXPECT_EQ(m_selector->GetOutputSlotAmount(), 0u);
    EXPECT_EQ(Value(), -1);
    EXPECT_STREQ(Choice()->GetObj()->ToString(), "<N/A>");
    EXPECT_FALSE(Choice()->GetObj()->IsFixedSet());
    EXPECT_TRUE(m_selector->Update(CKWGenTimeValue<int>(500)));
    EXPECT_EQ(Updates(), (std::vector<std::vector<int>>{{}, {}, {}, {}}));
}

// Value n names the entity at position n - 1, up to the first position
// without one; listing does not change the choice.
TEST_F(EntitySelectorTest, ListsThePlayersEntitiesByName) {
    EXPECT_STREQ(Choice()->GetObj()->GetRange(), "$global,A,B,C");
    EXPECT_STREQ(Choice()->GetObj()->ToString(), "<N/A>");
    m_player.entities.resize(1);
    EXPECT_STREQ(Choice()->GetObj()->GetRange(), "$global");
    Choice()->SetFromText("$global");
    EXPECT_EQ(Value(), 1);

    TestPlayer none;
    auto* orphan = new CEntitySelectorModifier(&m_factory);
    orphan->SetHost(&none);
    EXPECT_STREQ(orphan->GetParamByName("Modifiers")->GetObj()->GetRange(), "");
    orphan->Release();
}

// A name chosen without a listing before selects its entity, which each
// update then runs in the selector's interval; another choice switches.
TEST_F(EntitySelectorTest, UpdatesTheChosenEntityInItsOwnInterval) {
    Choice()->SetFromText("b");
    EXPECT_EQ(m_selector->GetSelected(), m_recorders[2]);
    EXPECT_TRUE(m_selector->Update(CKWGenTimeValue<int>(500)));
    Choice()->SetFromText("$global");
    EXPECT_TRUE(m_selector->Update(CKWGenTimeValue<int>(600)));
    EXPECT_EQ(Updates(), (std::vector<std::vector<int>>{{600}, {}, {500}, {}}));
    ASSERT_EQ(m_recorders[2]->contexts.size(), 1u);
    EXPECT_EQ(m_recorders[2]->contexts[0], &m_CInterval);

    EXPECT_EQ(ThrownMessage([&] { Choice()->SetFromText("Nobody"); }),
              "Couldn't create enum from string 'Nobody': unkown specifier");
    EXPECT_EQ(m_selector->GetSelected(), m_recorders[0]);
}

// Outside edit mode the entity chosen stays selected when the entities
// move; in edit mode the position is looked up anew each frame, and a
// position beyond the last selects nothing.
TEST_F(EntitySelectorTest, InEditModeTheChoiceFollowsThePosition) {
    Choice()->SetFromText("B");
    m_player.entities.erase(m_player.entities.begin() + 1);  // "A" leaves; "C" moves to position 2
    m_selector->Update(CKWGenTimeValue<int>(500));
    m_player.edit = true;
    m_selector->Update(CKWGenTimeValue<int>(600));
    m_player.entities.resize(2);
    m_selector->Update(CKWGenTimeValue<int>(700));
    EXPECT_EQ(Updates(), (std::vector<std::vector<int>>{{}, {}, {500}, {600}}));
    EXPECT_EQ(m_selector->GetSelected(), nullptr);
}

// A selection of an entity about to be destroyed is cleared until the
// choice changes; forgetting another entity keeps it.
TEST_F(EntitySelectorTest, ForgetsADeletedEntity) {
    Choice()->SetFromText("C");
    m_selector->Forget(m_recorders[1]);
    m_selector->Update(CKWGenTimeValue<int>(500));
    m_selector->Forget(m_recorders[3]);
    m_selector->Update(CKWGenTimeValue<int>(600));
    EXPECT_EQ(Updates(), (std::vector<std::vector<int>>{{}, {}, {}, {500}}));
    EXPECT_EQ(m_selector->GetSelected(), nullptr);
    Choice()->SetFromText("A");
    m_selector->Update(CKWGenTimeValue<int>(700));
    EXPECT_EQ(m_recorders[1]->times, std::vector<int>{700});
}

// A selector that chooses itself, and two that choose each other, update
// once round and stop.
TEST_F(EntitySelectorTest, SelectorsThatChooseThemselvesStop) {
    auto* other = new CEntitySelectorModifier(&m_factory);
    other->SetHost(&m_player);
    other->SetName("Other");
    m_selector->SetName("Self");
    m_player.entities = {m_selector, other};

    Choice()->SetFromText("Self");
    EXPECT_TRUE(m_selector->Update(CKWGenTimeValue<int>(500)));

    Choice()->SetFromText("Other");
    other->GetParamByName("Modifiers")->SetFromText("Self");
    EXPECT_TRUE(m_selector->Update(CKWGenTimeValue<int>(500)));
    EXPECT_TRUE(other->Update(CKWGenTimeValue<int>(500)));
    other->Release();
}

}  // namespace
