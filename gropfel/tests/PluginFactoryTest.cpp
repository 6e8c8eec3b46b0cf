/*
 * Checks the built-in plug-in's modifier kinds against a fixed list: each factory, taken by index,
 * makes an entity whose type name is read and which that factory then destroys. The names, in
 * index order, must equal the list, so a kind added, dropped or moved fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CPluginFactory.h"
#include "CoreTestSupport.h"
#include "DemoSys/IEntity.h"

// The program's own plug-in offers its modifier kinds in the one order the
// editor knows them by. The kinds are made on the recording device.

namespace {

// Every built-in modifier kind, in its place in the list.
const std::vector<std::string> kModifierKinds = {
    "OGG Tune",
    "$GLOBAL",
    "Misc\\TimeLine",
    "Entity Selector",
    "Overlay",
    "Scene",
    "Scene Part\\Camera",
    "Scene Part\\Light",
    "Effects\\Mesh-Wobbel",
    "Scene Part\\Mesh Instance",
    "Scene Part\\Material",
    "Effects\\Directional Blur",
    "Effects\\Feedback",
    "PSys\\Particle System Manager",
    "PSys\\Particle System (Basic)",
    "PSys\\Force",
    "Effects\\Plasma",
    "Animation",
    "PSys\\Particle System (Rain)",
    "PSys\\Particle System (Splash)",
    "PSys\\Particle System (Sparks)",
    "PSys\\Particle System (Smoke)",
    "Scene Part\\Billboard",
    "Misc\\Text",
    "RenderTexture",
    "Texture",
    "Scene Part\\FX Material",
    "Misc\\Material Manager",
    "Effects\\Convolution Blur",
    "Effects\\Post Processing",
    "Effects\\Glare",
    "Effects\\Ribbon",
    "Effects\\Mixer",
    "Effects\\Convolution Blur (ps 2.0)",
    "Effects\\Per-Mesh-Motionblur",
};

class PluginFactory : public RecordedCoreTest {
protected:
    // The fixture hands vorlak::Core::Instance() to RecordedCoreTest before any factory is used.
    PluginFactory() : RecordedCoreTest(vorlak::Core::Instance()) {}
};

TEST_F(PluginFactory, TheBuiltInModifierKindsAreListedInTheirOrder) {
    CPluginFactory& plugin = CPluginFactory::Builtin();
    std::vector<std::string> listed;
    // An empty plug-in gives an empty list, which fails the comparison.
    for (unsigned int index = 0; index < plugin.GetModifierFactoryCount(); ++index) {
        Kabelwurm::DemoSys::IEntityFactory* factory = plugin.GetModifierFactory(index);
        Kabelwurm::DemoSys::IEntity* entity = factory->Create();
        // The name is copied into a std::string before Destroy, so it does not depend on the
        // entity after it is gone.
        listed.emplace_back(entity->GetTypeName().GetText());
        factory->Destroy(entity);
    }
    EXPECT_EQ(listed, kModifierKinds);
}

}  // namespace
