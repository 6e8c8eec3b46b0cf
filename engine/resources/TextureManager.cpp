#include "resources/TextureManager.h"

#include <memory>

#include "resources/Texture.h"

namespace vorlak {

TextureManager* TextureManager::GetInstance() { return Instance(); }

bool TextureManager::Load(const CKWString& name) {
    if (Contains(name)) return true;
    std::unique_ptr<ITexture> texture;
    if (name.Find(".dds") < 0) {
        texture = std::make_unique<Texture>(name);
        // A file that does not decode leaves the texture registered, not
        // loaded; its next Load tries again.
        PreloadTexture(texture.get());
    } else {
        texture = std::make_unique<CubeTexture>(name);
        if (!texture->Load()) return false;
    }
    Add(texture.release());
    return true;
}

bool TextureManager::CreateTexture(const CKWString& name, UINT width, UINT height) {
    if (Contains(name)) return false;
    auto texture = std::make_unique<Texture>(name, D3DFMT_A8R8G8B8, width, height, 1, 1);
    if (!texture->IsLoaded()) return false;
    PreloadTexture(texture.get());
    Add(texture.release());
    return true;
}

}  // namespace vorlak
