// A plugin library with its own copy of the foundation, as a user's plugin
// is built; only these entry points are visible to the loading program.
#include "TestSingletons.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT void PluginAdoptRegistry(Kabelwurm::Common::CKWSingletonRegistry* registry) {
    Kabelwurm::Common::AdoptSingletonRegistry(registry);
}

// Makes the library's own registry current before anything is adopted.
PLUGIN_EXPORT void PluginUseOwnRegistry() { Kabelwurm::Common::GetSingletonRegistry(); }

PLUGIN_EXPORT CTestService* PluginService() { return CTestService::Instance(); }

PLUGIN_EXPORT CPluginMadeService* PluginMadeService() { return CPluginMadeService::Instance(); }
