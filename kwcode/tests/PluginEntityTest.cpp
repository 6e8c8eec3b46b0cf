#include <gtest/gtest.h>

#include "Data/CKWObject.h"
#include "DemoSys/IController.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "os/DynamicLibrary.h"
#include "plugin/TestSingletons.h"

using namespace Kabelwurm::DemoSys;

namespace {

// Entities made by a plugin library's factories are used through their
// interfaces and go back to that library to be deleted.
TEST(PluginEntities, AreCreatedAndReleasedThroughTheLibrarysFactories) {
    plat::os::DynamicLibrary library;
    ASSERT_TRUE(library.Load(TEST_PLUGIN_FIRST)) << library.GetLoadError();
    // The factory function is found by its decorated name.
    auto getFactory = reinterpret_cast<CKWPluginFactory* (*)()>(library.GetSymbol("_Z16GetPluginFactoryv"));
    auto liveEntities = reinterpret_cast<LiveEntitiesFunction>(library.GetSymbol("PluginLiveEntities"));
    ASSERT_NE(getFactory, nullptr);
    ASSERT_NE(liveEntities, nullptr);
    CKWPluginFactory* plugin = getFactory();
    plugin->AdoptSingletonRegistry(Kabelwurm::Common::GetSingletonRegistry());
    ASSERT_EQ(plugin->GetModifierFactoryCount(), 1u);
    ASSERT_GE(plugin->GetControllerFactoryCount(), 1u);

    IEntity* modifierEntity = plugin->GetModifierFactory(0)->Create();
    IEntity* controllerEntity = plugin->GetControllerFactory(0)->Create();
    EXPECT_EQ(liveEntities(), 2);
    EXPECT_STREQ(modifierEntity->GetTypeName().GetText(), "Plugin\\Test Modifier");
    EXPECT_STREQ(controllerEntity->GetTypeName().GetText(), "Plugin\\Test Controller");
    ASSERT_TRUE(modifierEntity->IsModifier());
    ASSERT_TRUE(controllerEntity->IsController());

    auto* modifier = dynamic_cast<IModifier*>(modifierEntity);
    auto* controller = dynamic_cast<IController*>(controllerEntity);
    ASSERT_NE(modifier, nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(modifier->HasInputType("class vorlak::ITexture"));
    // The library's output carries a tag whose name the program's checks accept.
    ASSERT_EQ(modifier->GetOutputSlotAmount(), 1u);
    EXPECT_TRUE(modifier->IsInputTypeAllowed(modifier->GetOutput(0)->GetType()));

    // The program's controller-free parameter is driven by the library's controller.
    CKWParam* amount = modifierEntity->GetAnimatable()->GetParamByName("amount");
    EXPECT_STREQ(amount->GetObj()->ToString(), "0.25");
    controller->SetTarget(amount);
    controller->Update(CKWGenTimeValue<int>(500));
    EXPECT_STREQ(amount->GetObj()->ToString(), "0.5");
    // Value types are the same types on both sides.
    EXPECT_TRUE(amount->GetObj()->GetType()->IsSameType(*Kabelwurm::Data::CKWObject<float, float>().GetType()));

    controllerEntity->Release();
    EXPECT_EQ(amount->GetController(), nullptr);
    modifierEntity->Release();
    EXPECT_EQ(liveEntities(), 0);
}

}  // namespace
