#pragma once

#include "DemoSys/IModifier.h"

// Before a modifier gives up or replaces what it published on its outputs,
// every input that holds one of them, in every complex of the player, is
// disconnected, so that no consumer keeps it. Without the player as host
// nothing is done.
void RetractOutputs(Kabelwurm::DemoSys::IModifier& producer);
