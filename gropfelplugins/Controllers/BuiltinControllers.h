#pragma once

#include "DemoSys/IEntityFactory.h"

// Adds the factories of the nine built-in controllers to the program's own
// plug-in, in the order the editor lists them.
void RegisterBuiltinControllers(Kabelwurm::DemoSys::CKWPluginFactory& plugin);
