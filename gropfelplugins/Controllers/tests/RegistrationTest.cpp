/*
 * Checks the plugin's nine controller factories and how the controllers behave once attached. The
 * first test walks the factories by index and compares each controller's type name, key and
 * animation flags and value types with a table. The second attaches each controller to a
 * parameter, then moves it to a parameter of a type it cannot drive. The third wires every
 * controller into one complex over three target modifiers and checks the written values frame by
 * frame. Each controller is attached with the fixture's Attach, Make, Set and AddKey helpers and
 * detached or released before the test ends.
 */
#include "ControllerTestSupport.h"
#include "DemoSys/CKWComplex.h"

namespace {

using Registration = ControllerTest;

// Each kind in registration order: its type name, whether it has keys and
// parameters, and the value types it lists.
struct Kind {
    const char* name;
    bool keyed;
    bool animatable;
    std::vector<std::string> types;
};

TEST_F(Registration, NineControllersInListOrder) {
    // The single letters hold the type names as GetName returns them, so the table below stays
    // short; the order of each list is the order GetSupportedTypes yields.
    const std::string i = "class Kabelwurm::Data::CKWObject<int,int>";
    const std::string u = "class Kabelwurm::Data::CKWObject<unsigned int,unsigned int>";
    const std::string f = "class Kabelwurm::Data::CKWObject<float,float>";
    const std::string b = "class Kabelwurm::Data::CKWObject<bool,bool>";
    const std::string e = "class Kabelwurm::Data::CKWEnum";
    const std::string c = "class vorlak::Color";
    const std::string r = "class vorlak::Data::CKWRenderTargetRef";
    const Kind kinds[] = {
        {"Hold Controller", true, true, {b, i, u, f, e, r}},
        {"Lin Interpol", true, false, {i, u, f, c}},
        {"Catmull-Rom", true, true, {i, u, f}},
        {"Perlin Noise", false, true, {i, u, f}},
        {"Incoherent Noise", false, true, {i, u, f}},
        {"Sine", false, true, {i, u, f}},
        {"Mixer (int)", false, true, {i}},
        {"Mixer (float)", false, true, {f}},
        {"Syncher", false, true, {i, u, f}},
    };
    // An assertion rather than an expectation, so the loop never indexes the table past the count
    // it was built for.
    ASSERT_EQ(m_CPlugin.GetControllerFactoryCount(), 9u);
    EXPECT_EQ(m_CPlugin.GetModifierFactoryCount(), 0u);
    for (unsigned int index = 0; index < 9; ++index) {
        IEntityFactory* factory = m_CPlugin.GetControllerFactory(index);
        IEntity* entity = factory->Create();
        // The second instance is made only to show that both report the very same type name
        // object, not just equal texts.
        IEntity* second = factory->Create();
        auto* controller = dynamic_cast<IController*>(entity);
        ASSERT_NE(controller, nullptr);
        EXPECT_STREQ(entity->GetTypeName().GetText(), kinds[index].name);
        EXPECT_EQ(&entity->GetTypeName(), &second->GetTypeName());
        EXPECT_TRUE(entity->IsController());
        EXPECT_EQ(controller->IsKeyFrameable(), kinds[index].keyed) << kinds[index].name;
        EXPECT_EQ(entity->IsAnimatable(), kinds[index].animatable) << kinds[index].name;
        std::vector<std::string> types;
        for (IType* type : controller->GetSupportedTypes()) types.push_back(type->GetName());
        EXPECT_EQ(types, kinds[index].types) << kinds[index].name;
        EXPECT_EQ(controller->GetTargetValue(), nullptr);
        EXPECT_TRUE(entity->Update(CKWGenTimeValue<int>(100)));  // nothing to write into yet
        // The first instance goes back through its factory and the second through Release, so both
        // ways of disposing are run for every kind.
        factory->Destroy(entity);
        second->Release();
    }
    // Index 9 is one past the last factory: the lookup throws instead of returning null.
    EXPECT_EQ(ThrownMessage([&] { m_CPlugin.GetControllerFactory(9); }), "Index out of bounds");
}

// Moved from a parameter it drives to one of a type it does not drive, a
// controller keeps no writer of the old type: neither parameter changes.
TEST_F(Registration, ReattachingToAnUnsupportedTypeLeavesNothingInstalled) {
    struct Move {
        const char* controller;
        const char* from;
        const char* to;
    } moves[] = {
        {"Sine", "Float", "Bool"},        {"Incoherent Noise", "Int", "Colour"},  {"Perlin Noise", "UInt", "Choice"},
        {"Syncher", "Float", "Text"},     {"Hold Controller", "Float", "Colour"}, {"Lin Interpol", "Float", "Bool"},
        {"Catmull-Rom", "Int", "Colour"}, {"Mixer (int)", "Int", "Float"},        {"Mixer (float)", "Float", "Int"},
    };
    for (const Move& move : moves) {
        // Keyframeable controllers get keys at 0 and 1000 and Mixers a Src1, so the update at 600
        // has a value to write.
        IController* controller = Attach(move.controller, move.from);
        if (controller->IsKeyFrameable()) {
            AddKey(controller, 0, "3");
            AddKey(controller, 1000, "5");
        }
        if (std::string(move.controller).starts_with("Mixer")) Set(controller, "Src1", "3");
        controller->Update(CKWGenTimeValue<int>(600));
        // Exactly one notification shows the update at 600 wrote the first parameter before the
        // move.
        EXPECT_EQ(m_pTargets->m_iNotified[move.from], 1) << move.controller;
        const std::string written = Param(move.from)->GetObj()->ToString();
        const std::string untouched = Param(move.to)->GetObj()->ToString();
        // Cleared here so the emptiness check after the move counts only updates made on the new
        // parameter.
        m_pTargets->m_iNotified.clear();

        controller->SetTarget(Param(move.to));
        // Setting a new target moves the link: the old parameter no longer names the controller
        // and the new one does.
        EXPECT_EQ(Param(move.from)->GetController(), nullptr);
        EXPECT_EQ(Param(move.to)->GetController(), controller);
        // The times lie before, between and past the keys; every update still reports success
        // although nothing is written.
        for (int time : {0, 600, 2000}) EXPECT_TRUE(controller->Update(CKWGenTimeValue<int>(time)));
        EXPECT_EQ(Param(move.from)->GetObj()->ToString(), written) << move.controller;
        EXPECT_EQ(Param(move.to)->GetObj()->ToString(), untouched) << move.controller;
        EXPECT_TRUE(m_pTargets->m_iNotified.empty()) << move.controller;
        // Detached so that the parameters are free for the next move in the list.
        controller->SetTarget(nullptr);
    }
}

// Each controller drives a parameter of one of three modifiers in a complex
// that is evaluated at chosen times, as the player's frames do.
TEST_F(Registration, ControllersAnimateModifiersInAComplex) {
    // Two more target modifiers from the same factory; with the fixture's own they are the three
    // vertices the controllers drive.
    CTargets* b = static_cast<CTargets*>(m_CTargetFactory.Create());
    CTargets* c = static_cast<CTargets*>(m_CTargetFactory.Create());
    CKWComplex complex;
    for (CTargets* targets : {m_pTargets, b, c}) complex.AddVertex(targets);
    struct Drive {
        const char* controller;
        CTargets* targets;
        const char* target;
        std::vector<std::pair<const char*, const char*>> params;
        std::vector<std::pair<int, const char*>> keys;
    };
    const Drive drives[] = {
        {"Sine", m_pTargets, "Float", {{"Amplitude", "2"}}, {}},
        {"Incoherent Noise", m_pTargets, "UInt", {{"Amplitude", "255"}, {"Min Value", "0.5"}}, {}},
        {"Perlin Noise", m_pTargets, "Int", {{"Amplitude", "510"}, {"Min Value", "0.5"}}, {}},
        {"Hold Controller", m_pTargets, "Choice", {}, {{0, "One"}, {500, "Two"}}},
        {"Lin Interpol", m_pTargets, "Colour", {}, {{0, "0"}, {1000, "4278190335"}}},
        {"Syncher", b, "Float", {{"Type", "Ramp Up"}}, {}},
        {"Catmull-Rom", b, "UInt", {}, {{0, "0"}, {1000, "100"}, {2000, "0"}}},
        {"Mixer (int)", b, "Int", {{"Src1", "7"}, {"Src2", "2"}, {"Weight", "0.5"}}, {}},
        {"Mixer (float)", c, "Float", {{"Src1", "2"}, {"Src2", "4"}, {"Weight", "0.5"}, {"Mixing Op", "Mul"}}, {}},
    };
    for (const Drive& drive : drives) {
        IController* controller = Make(drive.controller);
        for (const auto& [name, text] : drive.params) Set(controller, name, text);
        // Each controller becomes a vertex of its own, joined to the vertex of its target modifier
        // through the named parameter.
        complex.AttachController(complex.AddVertex(controller), complex.FindVertexOf(drive.targets),
                                 drive.targets->GetParamByName(drive.target));
        for (const auto& [time, text] : drive.keys) AddKey(controller, time, text);
    }
    // Sorted once every vertex and edge is in place, before the first evaluation.
    complex.Sort();
    const CKWGenInterval<int> interval(0, 10000);
    // The sine column matches 2 sin(2π t / 1000): 1.4142 at 125 and -2 at 750. The texts list the
    // fixture's UInt, Int, Choice and Colour, then b's Float, UInt and Int, then c's Float, with "
    // | " after each modifier's group. Hold switches to Two from the key at 500, and Syncher's
    // ramp reads 0.5 at 125, halfway through its first 250 ms beat.
    struct Frame {
        int time;
        double sine;
        std::string texts;
    } frames[] = {
        {0, 0.0, "151 302 One 0 | 0. 0 4 | 2. "},
        {125, 1.4142135, "151 303 One 520093727 | 0.5 9 4 | 2. "},
        {750, -2.0, "151 317 Two 3204448447 | 0. 86 4 | 2. "},
        {1500, 0.0, "160 297 Two 4278190335 | 0. 56 4 | 2. "},
    };
    for (const Frame& frame : frames) {
        // Every frame uses the same interval from 0 to 10000 ms.
        complex.Update(CKWGenTimeValue<int>(frame.time), &interval, false);
        ExpectClose(m_pTargets->m_CFloat.GetValue(), frame.sine, "sine at " + std::to_string(frame.time));
        // Value texts share buffers per type: each is copied at once.
        std::string texts;
        for (IObject* value : std::initializer_list<IObject*>{&m_pTargets->m_CUInt, &m_pTargets->m_CInt,
                                                              &m_pTargets->m_CChoice, &m_pTargets->m_CColor,
                                                              &b->m_CFloat, &b->m_CUInt, &b->m_CInt, &c->m_CFloat})
            texts +=
                std::string(value->ToString()) + (value == &m_pTargets->m_CColor || value == &b->m_CInt ? " | " : " ");
        EXPECT_EQ(texts, frame.texts) << frame.time;
    }
    // The list is emptied once its entries are released, so it holds no pointer to a released
    // controller.
    for (IEntity* controller : m_CControllers) controller->Release();
    m_CControllers.clear();
    b->Release();
    c->Release();
}

}  // namespace
