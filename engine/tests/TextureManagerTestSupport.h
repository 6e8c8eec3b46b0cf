#pragma once

#include <vector>

#include "TextureManager.h"

// Empties the texture manager: every texture is deleted and its name
// erased, so that the next test starts without names a test left behind
// (destroying keeps the names).
inline void RemoveAllTextures() {
    vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
    std::vector<Kabelwurm::Data::CKWString> names;
    for (auto entry = textures->GetRessources()->Begin(); entry != textures->GetRessources()->End(); ++entry)
        names.push_back(entry->key);
    for (const Kabelwurm::Data::CKWString& name : names) textures->Remove(name);
}
