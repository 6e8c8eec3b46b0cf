/*
 * Tests the entity, modifier, controller and plugin-factory classes using small test subclasses.
 * The carrier structs get one type tag per class through CKWModifierData of themselves.
 * KW_DECLARE_TYPE_NAME gives each class the name that input matching and GetTypeName report.
 * Entities come from factories, and Release sends them back to the factory that created them.
 * CCountingFactory counts those returns so a test can see which factory took an entity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Data/CKWException.h"
#include "Data/CKWObject.h"
#include "DemoSys/IController.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::DemoSys;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWObject;

// Carriers of data on graph edges, named as the engine's classes are.
namespace carriers {
// Each carrier derives from CKWModifierData of itself, so each class gets its own tag, shared by
// all its objects.
struct CScene : CKWModifierData<CScene> {};
struct CCamera : CKWModifierData<CCamera> {};
struct CTexture : CKWModifierData<CTexture> {};
struct CMaterial : CKWModifierData<CMaterial> {};
// An effect material is a material whose data answers with a tag of its own.
struct CFXMaterial : CMaterial {
    // Overriding GetType with a tag of its own makes CFXMaterial's data differ from CMaterial's
    // even though it inherits from it.
    IModifierDataType* GetType() override {
        static CKWModifierDataType<CFXMaterial> s_CType;
        return &s_CType;
    }
};
}  // namespace carriers

// Declared early so their type names can be registered before the classes are defined.
class CRenderModifier;
class CMaterialUser;
class CFXUser;
class CPlainController;

namespace Kabelwurm::Data {
// These strings come back from the tags' GetName and are matched by HasInputType regardless of
// case.
KW_DECLARE_TYPE_NAME(carriers::CScene, "class vorlak::Scene");
KW_DECLARE_TYPE_NAME(carriers::CCamera, "class vorlak::Camera");
KW_DECLARE_TYPE_NAME(carriers::CTexture, "class vorlak::ITexture");
KW_DECLARE_TYPE_NAME(carriers::CMaterial, "class vorlak::Material");
KW_DECLARE_TYPE_NAME(carriers::CFXMaterial, "class vorlak::fx::FXMaterial");
// The name returned by an entity's GetTypeName, as checked in NewEntityDefaults.
KW_DECLARE_TYPE_NAME(CRenderModifier, "Test\\Render");
KW_DECLARE_TYPE_NAME(CMaterialUser, "Test\\Material User");
KW_DECLARE_TYPE_NAME(CFXUser, "Test\\FX User");
KW_DECLARE_TYPE_NAME(CPlainController, "Test\\Plain");
}  // namespace Kabelwurm::Data

// A modifier with a scene and a camera input, parameters, and a record of the
// disconnections it saw.
class CRenderModifier : public CKWModifier<CRenderModifier>, public CKWAnimatable {
public:
    // Inputs take slots in declaration order: 0 for the scene, 1 for the camera. The Speed
    // parameter makes the modifier animatable, and the texture becomes output 0 with this modifier
    // as owner.
    explicit CRenderModifier(IEntityFactory* factory) : CKWModifier(factory) {
        DeclareInput<carriers::CScene>();
        DeclareInput<carriers::CCamera>();
        GetParamBlock()->Add(new CKWParam(&m_CSpeed, "Speed"));
        PublishOutput(&m_COutput);
    }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }
    // Records the slot, then lets the base class do the clearing, so SetInput's clearing of an
    // occupied slot becomes visible to the test.
    void ClearInput(unsigned int slot) override {
        m_iCleared.push_back(static_cast<int>(slot));
        CKWModifier::ClearInput(slot);
    }

    std::vector<int> m_iCleared;
    CKWObject<float, float> m_CSpeed;
    carriers::CTexture m_COutput;
};

class CMaterialUser : public CKWModifier<CMaterialUser> {
public:
    explicit CMaterialUser(IEntityFactory* factory) : CKWModifier(factory) { DeclareInput<carriers::CMaterial>(); }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }
};

class CFXUser : public CKWModifier<CFXUser> {
public:
    explicit CFXUser(IEntityFactory* factory) : CKWModifier(factory) { DeclareInput<carriers::CFXMaterial>(); }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }
};

// A controller without parameters that writes its value object into any
// target through the target's Assign.
class CPlainController : public CKWController<CPlainController> {
public:
    explicit CPlainController(IEntityFactory* factory) : CKWController(factory) {}
    // GetTargetValue is null when there is no target or when the target parameter has gone, so
    // nothing is written then. After Assign, NotifyChanged is sent to the target.
    bool Update(const CKWGenTimeValue<int>&) override {
        if (IObject* target = GetTargetValue()) {
            target->Assign(m_CValue);
            GetTarget()->NotifyChanged();
        }
        return true;
    }
    // 0.75 is the value the type test expects in a float target.
    CKWObject<float, float> m_CValue{0.75f};
};

namespace {

// Counts what it destroys, so a test sees which factory an entity went back to.
template <class T>
class CCountingFactory : public CKWEntitityFactory<T> {
public:
    // Counts first, then delegates so the entity is still destroyed.
    void Destroy(IEntity* entity) override {
        ++m_iDestroyed;
        CKWEntitityFactory<T>::Destroy(entity);
    }
    int m_iDestroyed = 0;
};

TEST(Entity, NewEntityDefaults) {
    CCountingFactory<CPlainController> factory;
    IEntity* entity = factory.Create();
    EXPECT_STREQ(entity->GetName().GetText(), "<Unnamed>");
    EXPECT_STREQ(entity->GetTypeName().GetText(), "Test\\Plain");
    EXPECT_TRUE(entity->IsController());
    EXPECT_FALSE(entity->IsModifier());
    // Without parameters, the controller is not animatable.
    EXPECT_FALSE(entity->IsAnimatable());  // no parameters
    auto* base = dynamic_cast<CKWEntity*>(entity);
    EXPECT_EQ(base->GetContext(), nullptr);
    EXPECT_FALSE(base->IsPulled());
    EXPECT_EQ(base->GetFactory(), &factory);
    entity->SetName("Speed Ctrl");
    EXPECT_STREQ(entity->GetName().GetText(), "Speed Ctrl");
    entity->Release();
    EXPECT_EQ(factory.m_iDestroyed, 1);
}

TEST(Entity, ReleaseGoesBackToTheCreatingFactory) {
    CCountingFactory<CRenderModifier> modifiers;
    CCountingFactory<CPlainController> controllers;
    IEntity* modifier = modifiers.Create();
    IEntity* controller = controllers.Create();
    EXPECT_TRUE(modifier->IsModifier());
    EXPECT_TRUE(modifier->IsAnimatable());
    modifier->Release();
    controller->Release();
    EXPECT_EQ(modifiers.m_iDestroyed, 1);
    EXPECT_EQ(controllers.m_iDestroyed, 1);
}

TEST(Modifier, InputSlotsAcceptDataByTypeName) {
    CKWEntitityFactory<CRenderModifier> factory;
    std::unique_ptr<CRenderModifier> modifier(static_cast<CRenderModifier*>(factory.Create()));
    carriers::CScene scene;
    carriers::CCamera camera;
    carriers::CTexture texture;
    EXPECT_TRUE(modifier->IsInputTypeAllowed(scene.GetType()));
    EXPECT_TRUE(modifier->IsInputTypeAllowed(camera.GetType()));
    EXPECT_FALSE(modifier->IsInputTypeAllowed(texture.GetType()));
    // An upper-case spelling still matches the scene slot.
    EXPECT_TRUE(modifier->HasInputType("CLASS VORLAK::SCENE"));
    EXPECT_EQ(modifier->GetInputSlotAmount(), 2u);
    EXPECT_STREQ(modifier->GetInputSlotType(1)->GetName().GetText(), "class vorlak::Camera");
    // A slot past the declared ones answers null rather than throwing.
    EXPECT_EQ(modifier->GetInputSlotType(7), nullptr);

    // Two objects of one carrier class share one tag.
    carriers::CScene otherScene;
    EXPECT_EQ(scene.GetType(), otherScene.GetType());

    // Tags know nothing of inheritance: an effect material is not a material.
    CKWEntitityFactory<CMaterialUser> materialFactory;
    CKWEntitityFactory<CFXUser> fxFactory;
    std::unique_ptr<IModifier> materialUser(static_cast<IModifier*>(materialFactory.Create()));
    std::unique_ptr<IModifier> fxUser(static_cast<IModifier*>(fxFactory.Create()));
    carriers::CFXMaterial effect;
    carriers::CMaterial material;
    // Tags are compared as they are, so a slot for materials refuses the effect material's tag.
    EXPECT_FALSE(materialUser->IsInputTypeAllowed(effect.GetType()));
    EXPECT_TRUE(materialUser->IsInputTypeAllowed(material.GetType()));
    EXPECT_TRUE(fxUser->IsInputTypeAllowed(effect.GetType()));
}

TEST(Modifier, SetInputClearsOccupiedSlotsAndGrowsForNewOnes) {
    CKWEntitityFactory<CRenderModifier> factory;
    std::unique_ptr<CRenderModifier> modifier(static_cast<CRenderModifier*>(factory.Create()));
    carriers::CScene scene, otherScene;
    modifier->SetInput(0, &scene);
    EXPECT_TRUE(modifier->m_iCleared.empty());
    modifier->SetInput(0, &otherScene);
    EXPECT_EQ(modifier->m_iCleared, std::vector<int>{0});
    EXPECT_EQ(modifier->GetInput(0), &otherScene);

    // Setting slot 5 grows the slots to 6, and slots 1 to 4 read null.
    modifier->SetInput(5, &scene);
    EXPECT_EQ(modifier->GetInputSlotAmount(), 6u);
    for (unsigned int slot = 1; slot < 5; ++slot) EXPECT_EQ(modifier->GetInput(slot), nullptr);
    EXPECT_EQ(modifier->GetInput(5), &scene);
    EXPECT_EQ(modifier->GetInput(99), nullptr);
    modifier->ClearInput(99);  // outside the slots: nothing happens

    // Outputs are published as owned by their modifier.
    ASSERT_EQ(modifier->GetOutputSlotAmount(), 1u);
    EXPECT_EQ(modifier->GetOutput(0)->GetOwner(), modifier.get());
    EXPECT_EQ(modifier->GetOutput(3), nullptr);
}

TEST(Controller, TargetsKnowTheirControllerAndForgetItWhenEitherGoes) {
    CKWEntitityFactory<CPlainController> factory;
    CKWObject<float, float> speed, size;
    auto speedParam = std::make_unique<CKWParam>(&speed, "Speed");
    CKWParam sizeParam(&size, "Size");

    auto* controller = static_cast<CPlainController*>(factory.Create());
    EXPECT_EQ(controller->GetTargetValue(), nullptr);
    // SetTarget links both ways: the parameter names its controller and the controller reads the
    // parameter's value object.
    controller->SetTarget(speedParam.get());
    EXPECT_EQ(speedParam->GetController(), controller);
    EXPECT_EQ(controller->GetTargetValue(), &speed);

    controller->SetTarget(&sizeParam);  // the old target forgets it
    EXPECT_EQ(speedParam->GetController(), nullptr);
    EXPECT_EQ(sizeParam.GetController(), controller);

    controller->SetTarget(speedParam.get());
    // Destroying the parameter detaches it from the controller, so the following Update finds no
    // target value and skips Assign.
    speedParam.reset();  // a parameter that goes detaches its controller
    EXPECT_EQ(controller->GetTargetValue(), nullptr);
    controller->Update(CKWGenTimeValue<int>(0));  // writes nothing, reads nothing freed

    controller->SetTarget(&sizeParam);
    // Release also detaches the controller from its current target.
    controller->Release();  // a controller that goes leaves no parameter pointing at it
    EXPECT_EQ(sizeParam.GetController(), nullptr);
}

TEST(Controller, ValueOfAnotherTypeIsNeverWrittenIntoTheTarget) {
    DiagnosticsCapture capture;
    CKWEntitityFactory<CPlainController> factory;
    std::unique_ptr<CPlainController> controller(static_cast<CPlainController*>(factory.Create()));
    CKWObject<float, float> weight;
    CKWObject<bool, bool> flag(true);
    CKWParam weightParam(&weight, "Weight"), flagParam(&flag, "Flag");

    controller->SetTarget(&weightParam);
    controller->Update(CKWGenTimeValue<int>(0));
    EXPECT_EQ(weight.GetValue(), 0.75f);

    // Assign of a float into a bool object leaves the flag true and writes debug text naming the
    // target's type.
    controller->SetTarget(&flagParam);  // re-attached to a parameter of another type
    controller->Update(CKWGenTimeValue<int>(0));
    EXPECT_TRUE(flag.GetValue());
    EXPECT_NE(capture.Debug().find("class Kabelwurm::Data::CKWObject<bool,bool>"), std::string::npos);
}

TEST(PluginFactory, HoldsFactoriesAndRefusesBadIndices) {
    DiagnosticsCapture capture;
    CKWPluginFactory plugin;
    plugin.AddModifierFactory(new CKWEntitityFactory<CRenderModifier>());
    plugin.AddControllerFactory(new CKWEntitityFactory<CPlainController>());
    plugin.AddControllerFactory(new CCountingFactory<CPlainController>());
    EXPECT_EQ(plugin.GetModifierFactoryCount(), 1u);
    EXPECT_EQ(plugin.GetControllerFactoryCount(), 2u);
    IEntityFactory* last = plugin.GetControllerFactory(1);
    ASSERT_NE(last, nullptr);
    IEntity* made = last->Create();
    made->Release();
    EXPECT_EQ(static_cast<CCountingFactory<CPlainController>*>(last)->m_iDestroyed, 1);
    // Index 2 equals the controller count and exceeds the modifier count, so both getters throw
    // the same message.
    for (auto get : {&CKWPluginFactory::GetControllerFactory, &CKWPluginFactory::GetModifierFactory}) {
        EXPECT_EQ(ThrownMessage([&] { (plugin.*get)(2); }), "Index out of bounds");
    }
    last->Destroy(nullptr);  // ignored
}

}  // namespace
