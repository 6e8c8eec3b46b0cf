/*
 * Disconnects the producer from every other modifier in the player. Entities are walked by
 * position from 0 until GetEntity returns null.
 */
#include "Modifier/Base/OutputRetraction.h"

#include "Modifier/Base/IPlayerHost.h"

void RetractOutputs(Kabelwurm::DemoSys::IModifier& producer) {
    const auto* player = dynamic_cast<const IPlayerHost*>(producer.GetHost());
    if (player == nullptr) return;
    for (int position = 0; Kabelwurm::DemoSys::IEntity* entity = player->GetEntity(position); ++position) {
        // Non-modifier entities and the producer itself are skipped.
        auto* consumer = dynamic_cast<Kabelwurm::DemoSys::IModifier*>(entity);
        if (consumer != nullptr && consumer != &producer) Kabelwurm::DemoSys::KWDisconnect(&producer, consumer);
    }
}
