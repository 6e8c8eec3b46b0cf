#pragma once

#include "common/CKWSingleton.h"
#include "d3d9/d3d9types.h"
#include "resources/Ressource.h"

namespace vorlak {

// Every texture, cube texture and render texture of the process by name.
class TextureManager : public RessourceManager, public Kabelwurm::Common::CKWSingleton<TextureManager, 1> {
public:
    static TextureManager* GetInstance();

    // A registered name is there already. A name containing ".dds" (exactly
    // so) makes a cube texture, which must load; any other a 2D texture,
    // preloaded and registered even when its file does not decode. A
    // missing file throws the dispatcher's exception and registers nothing.
    bool Load(const CKWString& name) override;
    // An empty A8R8G8B8 texture of one level under a free name; false when
    // the name is taken or the device refuses the texture.
    bool CreateTexture(const CKWString& name, UINT width, UINT height);
};

}  // namespace vorlak
