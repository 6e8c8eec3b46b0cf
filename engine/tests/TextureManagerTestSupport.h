#pragma once

#include <vector>

#include "resources/Ressource.h"
#include "resources/TextureManager.h"

// Removes every resource of the manager with its name, so that the next
// test finds the manager empty.
inline void RemoveEveryRessource(vorlak::RessourceManager& manager) {
    std::vector<Kabelwurm::Data::CKWString> names;
    for (auto entry = manager.GetRessources()->Begin(); entry != manager.GetRessources()->End(); ++entry)
        names.push_back(entry->key);
    for (const Kabelwurm::Data::CKWString& name : names) manager.Remove(name);
}

// Empties the texture manager: every texture is deleted and its name
// erased, so that the next test starts without names a test left behind
// (destroying keeps the names).
inline void RemoveAllTextures() { RemoveEveryRessource(*vorlak::TextureManager::Instance()); }
