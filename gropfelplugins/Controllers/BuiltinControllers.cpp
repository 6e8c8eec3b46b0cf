/*
 * Registers the built-in controllers with a plug-in by handing one new factory per controller to
 * AddControllerFactory; every entry except the Catmull-Rom one uses the generic entity factory
 * template, and the mixer is registered twice, once per value type.
 */
#include "Controllers/BuiltinControllers.h"

#include "Controllers/CMixerController.h"
#include "Controllers/CSynchController.h"
#include "Controllers/GeneratorControllers.h"
#include "Controllers/KeyedControllers.h"

using Kabelwurm::DemoSys::CKWEntitityFactory;

void RegisterBuiltinControllers(Kabelwurm::DemoSys::CKWPluginFactory& plugin) {
    plugin.AddControllerFactory(new CKWEntitityFactory<CHoldValueController>());
    plugin.AddControllerFactory(new CKWEntitityFactory<CLinearInterpolatorController>());
    plugin.AddControllerFactory(new CCatmullRomFactory());
    plugin.AddControllerFactory(new CKWEntitityFactory<CPerlinNoiseController>());
    plugin.AddControllerFactory(new CKWEntitityFactory<CNoiseController>());
    plugin.AddControllerFactory(new CKWEntitityFactory<CSineController>());
    // Each instantiation gets its own type name built from its value type, so the two mixers are
    // separate controllers.
    plugin.AddControllerFactory(new CKWEntitityFactory<CMixerController<Controllers::CIntValue>>());
    plugin.AddControllerFactory(new CKWEntitityFactory<CMixerController<Controllers::CFloatValue>>());
    plugin.AddControllerFactory(new CKWEntitityFactory<CSynchController>());
}
