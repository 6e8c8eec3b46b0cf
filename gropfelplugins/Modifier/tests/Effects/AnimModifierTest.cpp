#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DiagnosticsCapture.h"
#include "DrawingModifierTestSupport.h"
#include "Modifier/Base/AbstractRenderableModifier.h"
#include "Modifier/Effects/CAnimModifier.h"
#include "Modifier/Effects/CBillBoardModifier.h"
#include "TextureManagerTestSupport.h"
#include "ThrownMessage.h"
#include "effects/BillBoard.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// The animation modifier without a device: ten overlays give it ten
// registered textures, and the texture its quad's stage shows after each
// update tells which picture the time chose.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::Time::CKWGenInterval;
using Kabelwurm::Time::CKWGenTimeValue;

class AnimModifierTest : public ::testing::Test {
protected:
    // Ten textures "pic0" to "pic9", each shown by an overlay on the slot of
    // its number.
    void SetUp() override {
        for (unsigned int slot = 0; slot < CAnimModifier::kSlotCount; ++slot) {
            const CKWString name(("pic" + std::to_string(slot)).c_str());
            auto* texture = new vorlak::RenderTexture(name);
            vorlak::TextureManager::Instance()->Register(texture, true);
            m_sources[slot] = dynamic_cast<CBillBoardModifier*>(m_overlayFactory.Create());
            m_sources[slot]->GetOverlay().SetTexture(texture);
        }
        m_animation = dynamic_cast<CAnimModifier*>(m_factory.Create());
        m_animation->SetContext(&m_interval);
    }
    void TearDown() override {
        if (m_animation != nullptr) m_factory.Destroy(static_cast<IEntity*>(m_animation));
        for (CBillBoardModifier* source : m_sources) m_overlayFactory.Destroy(static_cast<IEntity*>(source));
        RemoveAllTextures();
    }

    void ConnectAll() {
        for (unsigned int slot = 0; slot < CAnimModifier::kSlotCount; ++slot)
            m_animation->SetInput(slot, Data(m_sources[slot]));
    }
    void Set(const char* name, const std::string& value) {
        m_animation->GetParamByName(name)->SetFromText(value.c_str());
    }
    std::string Value(const char* name) { return m_animation->GetParamByName(name)->GetObj()->ToString(); }
    // The name of the texture the quad shows after an update at the time.
    std::string ShownAt(int time) {
        EXPECT_TRUE(static_cast<IEntity*>(m_animation)->Update(CKWGenTimeValue<int>(time)));
        vorlak::ShaderStage* stage = m_animation->GetOverlay().GetStage();
        if (stage->GetTexture(0) == nullptr) return "<none>";
        return stage->GetTextureName(0).GetText();
    }

    CAnimModifierFactory m_factory;
    CBillBoardModifierFactory m_overlayFactory;
    CKWEntitityFactory<CountingModifier> m_drawingFactory;
    CAnimModifier* m_animation = nullptr;
    std::array<CBillBoardModifier*, CAnimModifier::kSlotCount> m_sources{};
    CKWGenInterval<int> m_interval{0, 100000};
    DiagnosticsCapture m_log;
};

// "Animation": ten slots for drawing modifiers, itself on its one output,
// the overlay's gizmos without "Geometry", then its own.
TEST_F(AnimModifierTest, ANewAnimationHasTenInputsAndItsOwnGizmoInsteadOfGeometry) {
    IEntity* entity = m_animation;
    EXPECT_EQ(entity->GetTypeName(), CKWString("Animation"));
    IEntity* other = m_factory.Create();
    EXPECT_EQ(&other->GetTypeName(), &entity->GetTypeName());
    m_factory.Destroy(other);
    ASSERT_EQ(m_animation->GetInputSlotAmount(), 10u);
    for (unsigned int slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(m_animation->GetInput(slot), nullptr);
        EXPECT_EQ(m_animation->GetInputSlotType(slot)->GetName(),
                  CKWString("class vorlak::IAbstractRenderableModifier"));
    }
    ASSERT_EQ(m_animation->GetOutputSlotAmount(), 1u);
    EXPECT_EQ(m_animation->GetOutput(0), Data(m_animation));

    std::vector<std::string> gizmos;
    auto* block = m_animation->GetParamBlock();
    for (unsigned int i = 0; i < block->GetCount(); ++i) gizmos.emplace_back(block->GetParam(i)->GetObj()->GetName());
    EXPECT_EQ(gizmos, (std::vector<std::string>{"General", "Colors & Alpha Blending", "UV Coordinates", "Advanced",
                                                "Input", "Animation"}));
    EXPECT_EQ(block->GetByName("X-Pos", false), nullptr);
    EXPECT_EQ(block->GetByName("Angle", false), nullptr);
    struct Expected {
        const char* name;
        const char* value;
        const char* range;
    };
    for (const Expected& e : {Expected{"Start Index", "0", "[0,10]"}, Expected{"End Index", "0", "[0,10]"},
                              Expected{"Delay", "100", "[1,]"},
                              Expected{"Type", "Wrap", "Wrap,Once,PingPong,Random"}}) {
        EXPECT_EQ(Value(e.name), e.value) << e.name;
        EXPECT_STREQ(m_animation->GetParamByName(e.name)->GetObj()->GetRange(), e.range) << e.name;
    }
    EXPECT_EQ(m_animation->GetCurrentIndex(), 0);
}

// After a change of either index, an "End Index" below "Start Index" brings
// the start down to it.
TEST_F(AnimModifierTest, TheEndIndexBelowTheStartBringsTheStartDown) {
    struct Case {
        const char* parameter;
        const char* value;
        const char* start;
        const char* end;
    };
    const Case cases[] = {{"Start Index", "5", "0", "0"}, {"End Index", "7", "0", "7"},
                          {"Start Index", "5", "5", "7"}, {"End Index", "2", "2", "2"},
                          {"Start Index", "9", "2", "2"}, {"End Index", "10", "2", "10"}};
    for (const Case& c : cases) {
        Set(c.parameter, c.value);
        EXPECT_EQ(Value("Start Index"), c.start) << c.parameter << " " << c.value;
        EXPECT_EQ(Value("End Index"), c.end) << c.parameter << " " << c.value;
    }
}

// The picture steps at whole multiples of "Delay" from time 0 in each
// order, and steps back when the time goes back.
TEST_F(AnimModifierTest, EachOrderStepsThroughThePicturesWithTheTime) {
    struct Case {
        const char* order;
        int start, end, delay;
        std::vector<int> times;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"Wrap", 0, 3, 100, {0, 100, 250, 400}, {0, 1, 2, 0}},
        {"Wrap", 0, 3, 100, {300, 100, -100}, {3, 1, 3}},
        {"Wrap", 2, 4, 100, {100, 200, 300, 400, 500}, {1, 2, 3, 4, 2}},
        {"PingPong", 0, 2, 100, {100, 200, 300, 400, 500}, {1, 2, 1, 0, 1}},
        {"PingPong", 0, 2, 100, {300, 100, 0}, {1, 1, 0}},
        {"Once", 0, 2, 100, {100, 200, 300, 400, 250, 0, -500}, {1, 2, 2, 2, 1, 0, 0}},
        {"Random", 0, 1, 100, {100, 200, 300, 400, 500, 400}, {1, 0, 1, 0, 1, 0}},
        {"Wrap", 4, 4, 100, {100, 1000}, {0, 0}},
        // "Delay" 0 steps as 1 does; indices beyond the last slot end there.
        {"Wrap", 0, 3, 0, {1, 2, 3}, {1, 2, 3}},
        {"Once", 0, 12, 100, {500, 1500}, {5, 9}},
        {"Wrap", 0, 200, 100, {900, 1000}, {9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.start) + " to " + std::to_string(c.end));
        TearDown();
        SetUp();
        ConnectAll();
        Set("End Index", std::to_string(c.end));
        Set("Start Index", std::to_string(c.start));
        Set("Delay", std::to_string(c.delay));
        Set("Type", c.order);
        for (size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ(ShownAt(c.times[i]), "pic" + std::to_string(c.shown[i])) << "at " << c.times[i];
            EXPECT_EQ(m_animation->GetCurrentIndex(), c.shown[i]) << "at " << c.times[i];
        }
    }
}

// Random never shows the same picture twice in a row and reaches every
// picture of its range, only those; the same settings give the same run.
TEST_F(AnimModifierTest, RandomChangesThePictureWithinItsRangeAtEveryStep) {
    ConnectAll();
    Set("End Index", "6");
    Set("Start Index", "3");
    Set("Type", "Random");
    std::vector<int> run;
    std::array<int, 10> seen{};
    for (int step = 1; step <= 200; ++step) {
        ShownAt(step * 100);
        run.push_back(m_animation->GetCurrentIndex());
        ++seen.at(static_cast<size_t>(run.back()));
        if (step > 1) {
            ASSERT_NE(run[run.size() - 2], run.back()) << step;
        }
    }
    for (int index = 0; index < 10; ++index) EXPECT_EQ(seen[index] > 0, index >= 3 && index <= 6) << index;

    TearDown();
    SetUp();
    ConnectAll();
    Set("End Index", "6");
    Set("Start Index", "3");
    Set("Type", "Random");
    for (int step = 1; step <= 200; ++step) {
        ShownAt(step * 100);
        ASSERT_EQ(m_animation->GetCurrentIndex(), run[static_cast<size_t>(step - 1)]) << step;
    }
}

// A jump far ahead or far back in time lands where stepping one by one
// would, at once, with "Delay" 1.
TEST_F(AnimModifierTest, AJumpAcrossBillionsOfStepsLandsWhereSteppingWould) {
    struct Case {
        const char* order;
        int start, end;
        int time;
        int shown;
    };
    const Case cases[] = {{"Wrap", 0, 3, 2000000001, 1},       {"Wrap", 0, 3, -2000000001, 3},
                          {"PingPong", 0, 2, 2000000001, 1},   {"PingPong", 0, 2, 2000000003, 1},
                          {"PingPong", 1, 4, 2000000000, 2},   {"Once", 0, 9, 2147483647, 9},
                          {"Random", 0, 1, 2000000001, 1},     {"Wrap", 0, 9, -2147483647 - 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " at " + std::to_string(c.time));
        TearDown();
        SetUp();
        ConnectAll();
        Set("End Index", std::to_string(c.end));
        Set("Start Index", std::to_string(c.start));
        Set("Delay", "1");
        Set("Type", c.order);
        EXPECT_EQ(ShownAt(c.time), "pic" + std::to_string(c.shown));
    }
}

// Every connected input stops drawing itself; the one connected last is
// drawn by the overlay's step; an input that is not an overlay gives the
// picture of its render target. Disconnected, an input draws itself again
// unless another slot still holds it, and its picture is forgotten.
TEST_F(AnimModifierTest, InputsGiveTheirPicturesAndGoBackToDrawingThemselves) {
    auto* drawing = new CountingModifier(&m_drawingFactory);
    vorlak::RenderTarget target("drawn", 8, 8, false, false);
    vorlak::TextureManager::Instance()->Register(new vorlak::RenderTexture("drawn"), true);
    drawing->m_CDrawable.SetRenderTarget(&target);
    m_animation->SetInput(0, Data(m_sources[0]));
    m_animation->SetInput(1, Data(drawing));
    m_animation->SetInput(2, Data(drawing));
    for (vorlak::IAbstractRenderableModifier* input : {static_cast<vorlak::IAbstractRenderableModifier*>(m_sources[0]),
                                                       static_cast<vorlak::IAbstractRenderableModifier*>(drawing)}) {
        EXPECT_FALSE(input->IsSelfRendering());
        EXPECT_TRUE(input->GetRenderableFlag());
    }
    EXPECT_EQ(std::string(m_animation->GetPictureName(0).GetText()), "pic0");
    EXPECT_EQ(std::string(m_animation->GetPictureName(1).GetText()), "drawn");
    Set("End Index", "2");
    EXPECT_EQ(ShownAt(0), "pic0");
    EXPECT_EQ(drawing->m_CDrawable.times.size(), 1u) << "the input connected last is drawn";
    EXPECT_EQ(ShownAt(100), "drawn");

    m_animation->SetInput(2, nullptr);
    EXPECT_FALSE(drawing->IsSelfRendering()) << "slot 1 still holds it";
    m_animation->SetInput(1, nullptr);
    EXPECT_TRUE(drawing->IsSelfRendering());
    EXPECT_FALSE(drawing->GetRenderableFlag());
    EXPECT_TRUE(m_animation->GetPictureName(1).IsEmpty());
    EXPECT_EQ(ShownAt(150), "drawn") << "a slot without picture keeps the texture shown";
    vorlak::TextureManager::Instance()->Remove("drawn");
    EXPECT_EQ(ShownAt(160), "<none>") << "a texture no longer held is not drawn";
    EXPECT_EQ(ShownAt(200), "<none>");
    EXPECT_EQ(ShownAt(300), "pic0");

    m_animation->SetInput(4, Data(drawing));
    m_animation->SetInput(12, Data(m_sources[3]));
    EXPECT_TRUE(m_sources[3]->IsSelfRendering()) << "a slot beyond the ten only stores the data";
    m_factory.Destroy(static_cast<IEntity*>(m_animation));
    m_animation = nullptr;
    EXPECT_TRUE(drawing->IsSelfRendering());
    EXPECT_TRUE(m_sources[0]->IsSelfRendering());
    EXPECT_FALSE(m_sources[0]->GetRenderableFlag());
    drawing->Release();
}

// A picture the quad cannot show (an overlay showing a cube texture) is left
// out with one error line, however often it comes round; the picture shown
// before it stays, and the animation goes on to the next.
TEST_F(AnimModifierTest, ACubeTextureIsLeftOutWithOneErrorLine) {
    auto* cube = new vorlak::CubeTexture("cube");
    vorlak::TextureManager::Instance()->Register(cube, true);
    ConnectAll();
    m_sources[1]->GetOverlay().GetStage()->SetTexture(0, "cube");
    m_animation->SetInput(1, Data(m_sources[1]));
    Set("End Index", "2");
    Set("Delay", "100");
    const std::vector<std::pair<int, std::string>> shown{{0, "pic0"},   {100, "pic0"}, {200, "pic2"},
                                                         {300, "pic0"}, {400, "pic0"}, {500, "pic2"}};
    for (const auto& [time, name] : shown) EXPECT_EQ(ShownAt(time), name) << "at " << time;
    EXPECT_EQ(m_log.Errors(), "[Animation]: Can't show the cube texture 'cube'; left out.\r\n");
}

}  // namespace
