/*
 * Breaks the edges from a producer to a consumer by matching each consumer input's data pointer
 * against the producer's outputs.
 */
#include "DemoSys/IModifier.h"

namespace Kabelwurm::DemoSys {

void KWDisconnect(IModifier* producer, IModifier* consumer) {
    for (unsigned int slot = 0; slot < consumer->GetInputSlotAmount(); ++slot) {
        IModifierData* input = consumer->GetInput(slot);
        // An empty input slot skips the scan.
        for (unsigned int out = 0; input != nullptr && out < producer->GetOutputSlotAmount(); ++out) {
            if (producer->GetOutput(out) == input) {
                consumer->SetInput(slot, nullptr);
                break;
            }
        }
    }
}

}  // namespace Kabelwurm::DemoSys
