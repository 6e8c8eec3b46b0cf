/*
 * Shows a loading screen while a script is executed. CountScriptMessages estimates how many
 * messages the script holds, and CLoadingScreen draws the loader picture with a bar whose width
 * grows with the number of messages reported through OnMessage. Drawing is throttled by time, so
 * many messages only advance the count. The loader texture is made once and then reused through
 * the texture manager.
 */
#include "CLoadingScreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "IO/CKWIResByteStream.h"
#include "core/Core.h"
#include "effects/BillBoard.h"
#include "resources/Material.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"
#include "ui/EmbeddedResources.h"

namespace {

constexpr char kLoaderTextureName[] = "<INTERNAL>loader";

// The loader picture as a texture of the texture manager, made once.
vorlak::ITexture* LoaderTexture() {
    vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
    // A registered texture that is not loaded is removed and made again.
    if (textures->Contains(kLoaderTextureName)) {
        auto* made = dynamic_cast<vorlak::ITexture*>(textures->Get(kLoaderTextureName));
        if (made != nullptr && made->IsLoaded()) return made;
        textures->Remove(kLoaderTextureName);
    }
    const std::string id = std::to_string(plat::ui::kLoaderPictureId);
    Kabelwurm::IO::CKWIResByteStream stream(id.c_str());
    std::vector<char> bytes(static_cast<size_t>(std::max(stream.GetSize(), 0)));
    const int read = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<unsigned int>(bytes.size()));
    auto* texture = new vorlak::Texture(kLoaderTextureName);
    texture->LoadFromMemory(bytes.data(), static_cast<UINT>(std::max(read, 0)));
    textures->Register(texture, true);
    return texture;
}

}  // namespace

int CountScriptMessages(Kabelwurm::IO::IKWIStream<char>* stream) {
    auto* seekable = dynamic_cast<Kabelwurm::IO::IKWSeekableStream*>(stream);
    if (seekable == nullptr) return 0;
    long long semicolons = 0;
    char block[4096];
    for (;;) {
        const int read = stream->Read(block, sizeof block);
        if (read <= 0) break;
        semicolons += std::count(block, block + read, ';');
    }
    // Seeks back to the start, so the script is executed from its beginning after the count.
    seekable->Seek(0, 0);
    // This assumes about three semicolons per message: 300 semicolons give 100, and 2 give 0,
    // which is raised to 1. A stream that cannot seek returns 0 without being read.
    return static_cast<int>(std::clamp(semicolons / 3, 1LL, 1LL << 30));
}

CLoadingScreen::CLoadingScreen(int expectedMessages)
    : m_iExpected(std::max(expectedMessages, 1)),
      m_pBackground(std::make_unique<vorlak::Overlay>()),
      m_pBar(std::make_unique<vorlak::Overlay>()) {
    vorlak::Overlay& bar = *m_pBar;
    bar.m_xPos = 0.073f;
    bar.m_yPos = 0.4225f;
    bar.m_xScale = 0.6501235f;
    bar.m_yScale = 0.043f;
    // The bar grows from its left edge.
    bar.m_xScaleCenter = 1.0f;
    bar.m_color = vorlak::Color(1.0f, 1.0f, 1.0f, 0.738f);
    bar.m_bAlphaBlend = true;
    bar.GetMaterial()->SetTransparent(true);
    bar.m_bDirty = true;
    m_pBackground->m_bAlphaBlend = false;
    m_pBackground->SetTexture(LoaderTexture());
}

CLoadingScreen::~CLoadingScreen() = default;

float CLoadingScreen::GetProgress() const {
    // With 50 of 200 messages the bar is a quarter of kFullWidth; it grows past kFullWidth when
    // more messages arrive than expected.
    return static_cast<float>(static_cast<double>(static_cast<float>(m_iCount)) /
                              static_cast<double>(static_cast<float>(m_iExpected)) * kFullWidth);
}

bool CLoadingScreen::OnMessage(uint32_t now) {
    ++m_iCount;
    // The first message always draws; later ones draw only once more than kDrawInterval has
    // passed. The unsigned difference stays correct when the counter wraps.
    if (m_bDrawn && now - m_uLastDrawing <= kDrawInterval) return false;
    Draw();
    m_bDrawn = true;
    m_uLastDrawing = now;
    return true;
}

void CLoadingScreen::Draw() {
    vorlak::Core* core = vorlak::Core::Instance();
    core->KWBeginRender(true);
    m_pBackground->Render(0.0f);
    m_pBar->m_xScale = GetProgress();
    m_pBar->m_bDirty = true;
    m_pBar->Render(0.0f);
    core->EndRender(nullptr, true);
}
