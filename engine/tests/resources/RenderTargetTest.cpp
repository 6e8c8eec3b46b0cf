#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "ThrownMessage.h"
#include "resources/RenderTarget.h"
#include "resources/TextureManager.h"

// Render targets on the recording device: names, slots and texture views,
// making them current, the stack, the public list with its events and the
// reference value that names a public target.

namespace {

using vorlak::PopRenderTarget;
using vorlak::PublicRenderTargets;
using vorlak::RenderTarget;
using vorlak::RenderTargetStack;
using vorlak::RestoreRenderTarget;
using vorlak::Data::CKWRenderTargetRef;
using Kabelwurm::Data::CKWString;

// Keeps the names the events carry, in order, with "+" for added and "-"
// for removed.
class EventLog : public Kabelwurm::Common::IKWEventHandler<PublicRenderTargets,
                                                            Kabelwurm::Common::GenericEventArgs<CKWString>> {
public:
    explicit EventLog(char sign) : m_sign(sign) {}
    void Handle(PublicRenderTargets*, Kabelwurm::Common::GenericEventArgs<CKWString>& arguments) override {
        (*m_log) += m_sign + std::string(arguments.GetValue().GetText()) + " ";
    }
    std::string* m_log = nullptr;

private:
    char m_sign;
};

class RenderTargetTest : public RecordedCoreTest {
protected:
    RenderTargetTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_added.m_log = m_removed.m_log = &m_events;
        PublicRenderTargets::Instance()->GetAddedEvent()->AddHandler(&m_added);
        PublicRenderTargets::Instance()->GetRemovedEvent()->AddHandler(&m_removed);
    }
    void TearDown() override {
        PublicRenderTargets::Instance()->GetAddedEvent()->RemoveHandler(&m_added);
        PublicRenderTargets::Instance()->GetRemovedEvent()->RemoveHandler(&m_removed);
        while (RenderTargetStack.Size() != 0) RenderTargetStack.Pop();
        vorlak::TextureManager::Instance()->DestroyAll();
        RecordedCoreTest::TearDown();
    }
    vorlak::RenderTargetSlot* Current() const { return m_core->m_pCurrentRenderTarget; }
    vorlak::RenderTargetSlot* SlotOf(const RenderTarget& target) const {
        return m_core->m_CRenderTargets[static_cast<size_t>(target.GetSlot())].get();
    }

    std::string m_events;
    EventLog m_added{'+'};
    EventLog m_removed{'-'};
};

// A taken name gets the first free number, with a debug line; each target
// is sampled by its name through the texture manager.
TEST_F(RenderTargetTest, ATakenNameGetsTheNextFreeNumber) {
    RenderTarget first("rt", 64, 32, false, false);
    RenderTarget second("rt", 64, 32, true, false);
    RenderTarget third("RT", 16, 16, false, false);
    EXPECT_EQ(std::string(second.GetName().GetText()), "rt2");
    EXPECT_EQ(std::string(third.GetName().GetText()), "RT3");
    EXPECT_NE(m_log.Debug().find("[vorlak][rendertarget]: Changed name of rt to rt2\r\n"), std::string::npos);
    EXPECT_NE(m_log.Debug().find("[vorlak][rendertarget]: Changed name of rt to RT3\r\n"), std::string::npos);
    for (RenderTarget* target : {&first, &second, &third}) {
        ASSERT_GT(target->GetSlot(), 0);
        vorlak::ITexture* view = target->GetTexture();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view, vorlak::TextureManager::Instance()->Get(target->GetName()));
        EXPECT_EQ(view->GetD3DTexture(), SlotOf(*target)->m_pTexture);
    }
    EXPECT_TRUE(SlotOf(second)->m_bHasDepth);
    EXPECT_FALSE(SlotOf(first)->m_bHasDepth);
}

// The same size keeps the device resources; another size or depth flag
// makes them anew under the same name; the old view is gone.
TEST_F(RenderTargetTest, ResizingMakesTheResourcesAnewUnderTheSameName) {
    RenderTarget target("scene", 64, 32, false, false);
    IDirect3DTexture9* texture = SlotOf(target)->m_pTexture;
    m_recorder->Clear();
    target.SetSize(64, 32);
    target.SetDepthBuffer(false);
    EXPECT_EQ(SlotOf(target)->m_pTexture, texture);
    EXPECT_TRUE(Calls({"CreateTexture"}).empty());

    target.SetSize(128, 64);
    EXPECT_EQ(std::string(target.GetName().GetText()), "scene");
    EXPECT_EQ(SlotOf(target)->m_uiWidth, 128u);
    ASSERT_NE(target.GetTexture(), nullptr);
    EXPECT_EQ(target.GetTexture()->GetD3DTexture(), SlotOf(target)->m_pTexture);
    target.SetDepthBuffer(true);
    EXPECT_TRUE(SlotOf(target)->m_bHasDepth);
    EXPECT_EQ(vorlak::TextureManager::Instance()->GetRessources()->Size(), 1u);
}

// A target the device refuses has no slot: one error line, no texture, and
// Set throws; a released target that was current leaves the back buffer
// current.
TEST_F(RenderTargetTest, ATargetWithoutSlotIsReportedAndCannotBeSet) {
    RenderTarget refused("huge", 100000, 16, false, false);
    EXPECT_EQ(refused.GetSlot(), -1);
    EXPECT_NE(m_log.Errors().find("[vorlak][rendertarget]: Could not create render target huge."), std::string::npos);
    EXPECT_EQ(refused.GetTexture(), nullptr);
    EXPECT_EQ(ThrownMessage([&] { refused.Set(true); }),
              "[vorlak][rendertarget]: Rendertarget not initalized. Not set.");

    RenderTarget target("t", 32, 32, false, false);
    target.Set(false);
    EXPECT_EQ(Current(), SlotOf(target));
    target.Release();
    EXPECT_EQ(Current(), m_core->m_pBackBuffer);
    EXPECT_EQ(target.GetTexture(), nullptr);
}

// Set with clearing clears with the target's own colour inside a frame and
// puts the Core's clear colour back.
TEST_F(RenderTargetTest, SetClearsWithTheTargetsColourAndKeepsTheCores) {
    m_core->m_dwClearColor = 0xFF102030;
    RenderTarget target("t", 32, 32, false, false);
    target.SetClearColor(0xFFABCDEF);
    m_core->KWBeginRender(false);
    m_recorder->Clear();
    target.Set(true);
    EXPECT_EQ(m_core->m_dwClearColor, 0xFF102030u);
    const std::vector<std::string> clears = Calls({"Clear"});
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_NE(clears[0].find(std::to_string(0xFFABCDEFu)), std::string::npos) << clears[0];
    m_core->EndRender(nullptr, false);
}

// Pop makes the next target current without clearing, the back buffer when
// none is left, also from an empty stack; Restore makes the top current.
TEST_F(RenderTargetTest, TheStackDecidesWhatIsCurrent) {
    RenderTarget outer("outer", 32, 32, false, false);
    RenderTarget inner("inner", 32, 32, false, false);
    RenderTargetStack.Push(&outer);
    outer.Set(true);
    RenderTargetStack.Push(&inner);
    inner.Set(true);
    m_core->SetRenderTarget(m_core->m_pBackBuffer, false);
    RestoreRenderTarget(false);
    EXPECT_EQ(Current(), SlotOf(inner));
    PopRenderTarget();
    EXPECT_EQ(Current(), SlotOf(outer));
    EXPECT_EQ(RenderTargetStack.Size(), 1u);
    PopRenderTarget();
    EXPECT_EQ(Current(), m_core->m_pBackBuffer);
    PopRenderTarget();
    EXPECT_EQ(RenderTargetStack.Size(), 0u);
    EXPECT_EQ(Current(), m_core->m_pBackBuffer);
}

// Public targets are listed under their final names; listing one again
// moves it to the end (removed, then added); destroying one unlists it.
TEST_F(RenderTargetTest, PublicTargetsAreListedWithTheirEvents) {
    {
        RenderTarget a("a", 16, 16, false, true);
        RenderTarget b("a", 16, 16, false, true);
        PublicRenderTargets* list = PublicRenderTargets::Instance();
        EXPECT_EQ(m_events, "+a +a2 ");
        list->Register(&a);
        EXPECT_EQ(m_events, "+a +a2 -a +a ");
        ASSERT_EQ(list->GetTargets().Size(), 2u);
        EXPECT_EQ(list->GetTargets()[0], &b);
        EXPECT_EQ(list->FindByName(CKWString("A2")), &b);
        EXPECT_EQ(list->FindByName(CKWString("none")), nullptr);
        m_events.clear();
    }
    EXPECT_EQ(m_events, "-a2 -a ");
    EXPECT_EQ(PublicRenderTargets::Instance()->GetTargets().Size(), 0u);
}

// The reference value: its range lists the public targets, it resolves its
// name among them, compares by the resolved target and clones without its
// object name.
TEST_F(RenderTargetTest, AReferenceNamesAPublicTarget) {
    CKWRenderTargetRef reference;
    EXPECT_EQ(std::string(reference.GetRange()), "");
    RenderTarget a("a", 16, 16, false, true);
    RenderTarget b("b", 16, 16, false, true);
    RenderTarget hidden("c", 16, 16, false, false);
    EXPECT_EQ(std::string(reference.GetRange()), "a,b");
    EXPECT_EQ(ThrownMessage([&] { reference.SetRange("x"); }), "Not supported!");

    reference.FromString("B");
    EXPECT_EQ(reference.GetTarget(), nullptr);
    EXPECT_EQ(*reference.Resolve(), &b);
    reference.FromString("c");
    EXPECT_EQ(*reference.Resolve(), nullptr);
    reference.FromString("b");
    reference.Resolve();
    reference.SetName("param");
    std::unique_ptr<Kabelwurm::Data::IObject> copy(reference.Clone());
    EXPECT_EQ(copy->GetName(), nullptr);
    EXPECT_EQ(std::string(copy->ToString()), "b");
    EXPECT_TRUE(copy->Equals(reference));
    CKWRenderTargetRef other;
    other.FromString("a");
    other.Resolve();
    EXPECT_FALSE(other.Equals(reference));
    other.Assign(reference);
    EXPECT_TRUE(other.Equals(reference));
    EXPECT_FALSE(reference.Equals(Kabelwurm::Data::CKWObject<int, int>(3)));
}

}  // namespace
