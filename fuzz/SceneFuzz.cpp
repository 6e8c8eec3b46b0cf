// Scene files on arbitrary input: the importer reads the input as a scene
// file from the stream dispatcher and builds the scene with its instances on
// a recording device, whose buffers keep their bytes in memory, then the
// scene is destroyed. A refused or corrupt file is an exception or null,
// never a fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "DemoSys/CKWStreamDispatcher.h"
#include "IO/CKWLog.h"
#include "common/KWDiagnostics.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "import/SceneImporter.h"
#include "resources/TextureManager.h"
#include "scene/Scene.h"

namespace {

const std::shared_ptr<plat::d3d9::recording::Recorder>& Recording() {
    static const auto s_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    return s_recorder;
}

// A folder of the run's own, removed at the end: the scene file and the
// logs are written there. Made before the log, it is removed after it.
struct TemporaryFolder {
    TemporaryFolder() : path(std::filesystem::temp_directory_path() / ("scene_fuzz_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

const std::filesystem::path& Folder() {
    static const TemporaryFolder s_folder;
    return s_folder.path;
}

// The log made in the folder (it stays there when the current directory
// changes back), then lines dropped: every refusal is an exception, which
// logs itself.
void QuietLog() {
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    Kabelwurm::IO::CKWLog::Instance();
    std::filesystem::current_path(current);
    Kabelwurm::Common::KWSetErrorSink([](const char*, int) {});
    Kabelwurm::Common::KWSetDebugSink([](const char*, int) {});
}

vorlak::Core* Engine() {
    static vorlak::Core* s_core = [] {
        QuietLog();
        plat::d3d9::OverridePlatform(
            plat::d3d9::recording::MakePlatform({plat::d3d9::recording::DefaultAdapter()}, Recording()));
        vorlak::Core* core = vorlak::Core::Instance();
        static vorlak::D3DEnumeration enumeration;
        enumeration.RequirePlayerDisplay();
        vorlak::DisplaySettings settings;
        if (vorlak::KWPREINIT(enumeration, *core) != S_OK ||
            !enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, settings))
            return core;
        settings.IsWindowed = true;
        core->CreateDevice(nullptr, settings);
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                                  Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
        return core;
    }();
    return s_core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorlak::Core* core = Engine();
    const std::string file = (Folder() / "scene.vlk").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        vorlak::SceneImporter importer;
        importer.Load(file.c_str());
    } catch (const Kabelwurm::Data::CKWException&) {
    }
    // Nothing of one input is kept for the next: the vertex streams are
    // used again from their start, the textures named are forgotten and the
    // recording drops the calls' bytes.
    core->m_CVertexStreams.m_uiStaticUsed = 0;
    core->m_CVertexStreams.m_uiDynamicUsed = 0;
    vorlak::TextureManager* textures = vorlak::TextureManager::Instance();
    while (textures->GetRessources()->Size() != 0) textures->Remove(textures->GetRessources()->Begin()->key);
    Recording()->Clear();
    return 0;
}
