#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CPluginFactory.h"
#include "Data/CKWException.h"
#include "DemoSys/IEntity.h"
#include "DemoSys/IEntityFactory.h"
#include "DiagnosticsCapture.h"
#include "core/Core.h"

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::DemoSys::CKWProbeScope;
using Kabelwurm::DemoSys::IEntity;
using Kabelwurm::DemoSys::IEntityFactory;

// Every built-in kind made before the engine has a device, as the probes of
// "loadplugins" are made in a player whose display is not set up yet: it is
// made, or refused with an exception that says why. Nothing crashes.
TEST(BuiltinKinds, AreMadeOrRefusedClearlyBeforeTheDeviceExists) {
    ASSERT_EQ(vorlak::Core::Instance()->m_pDevice, nullptr);
    DiagnosticsCapture capture;
    CPluginFactory& builtin = CPluginFactory::Builtin();
    std::vector<std::string> refused;
    unsigned int made = 0;
    const unsigned int modifiers = builtin.GetModifierFactoryCount();
    for (unsigned int i = 0; i < modifiers + builtin.GetControllerFactoryCount(); ++i) {
        IEntityFactory* factory =
            i < modifiers ? builtin.GetModifierFactory(i) : builtin.GetControllerFactory(i - modifiers);
        ASSERT_NE(factory, nullptr) << i;
        try {
            const CKWProbeScope probing;
            IEntity* entity = factory->Create();
            ASSERT_NE(entity, nullptr) << i;
            factory->Destroy(entity);
            ++made;
        } catch (const CKWException& e) {
            refused.emplace_back(e.GetMessage());
        }
    }
    EXPECT_GT(made, 0u);
    // The screen effects on the post-processing base need the device.
    ASSERT_FALSE(refused.empty());
    for (const std::string& message : refused)
        EXPECT_EQ(message, "[vorlak][postprocessingfx]: There is no graphics device to make the screen effect on.");
}

}  // namespace
