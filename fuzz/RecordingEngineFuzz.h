#pragma once

// The engine on a recording device for fuzz targets that read files: a
// folder of the run's own, where each input is written and the log keeps
// its files (its lines are dropped: every refusal is an exception, which
// logs itself), the reports shown through the program's message box as the
// player shows them, and what one input leaves in the engine forgotten
// before the next.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "DemoSys/CKWStreamDispatcher.h"
#include "GUI/CKWMessageBox.h"
#include "IO/CKWLog.h"
#include "common/KWDiagnostics.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "resources/Ressource.h"
#include "resources/TextureManager.h"
#include "ui/MessageBoxService.h"

namespace fuzzing {

inline const std::shared_ptr<plat::d3d9::recording::Recorder>& Recording() {
    static const auto s_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    return s_recorder;
}

// Made before the log, it is removed after it.
struct TemporaryFolder {
    TemporaryFolder()
        : path(std::filesystem::temp_directory_path() / ("engine_fuzz_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(path);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

inline const std::filesystem::path& Folder() {
    static const TemporaryFolder s_folder;
    return s_folder.path;
}

// The message boxes of the input being read, kept instead of being shown.
inline std::optional<plat::ui::MessageBoxRecorder>& Reports() {
    static std::optional<plat::ui::MessageBoxRecorder> s_reports;
    return s_reports;
}

// The log made in the folder (it stays there when the current directory
// changes back), then its lines dropped; reports go through the program's
// message box.
inline void QuietLog() {
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    Kabelwurm::IO::CKWLog::Instance();
    std::filesystem::current_path(current);
    Kabelwurm::Common::KWSetErrorSink([](const char*, int) {});
    Kabelwurm::Common::KWSetDebugSink([](const char*, int) {});
    Kabelwurm::GUI::KWInstallMessageBoxService();
    Reports().emplace();
}

// The Core with a device on the recording platform, assets from plain files.
inline vorlak::Core* Engine() {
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

// The input as the file of that name in the folder; its path.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
    const std::string file = (Folder() / name).string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

inline void RemoveAll(vorlak::RessourceManager& manager) {
    while (manager.GetRessources()->Size() != 0) manager.Remove(manager.GetRessources()->Begin()->key);
}

// Nothing of one input is kept for the next: the vertex streams are used
// again from their start, the textures named are forgotten, the recording
// drops the calls' bytes and the message boxes are dropped.
inline void ForgetInput(vorlak::Core& core) {
    core.m_CVertexStreams.m_uiStaticUsed = 0;
    core.m_CVertexStreams.m_uiDynamicUsed = 0;
    RemoveAll(*vorlak::TextureManager::Instance());
    Recording()->Clear();
    Reports().emplace();
}

}  // namespace fuzzing
