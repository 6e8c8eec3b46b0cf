#pragma once

#include <memory>

#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"

// The engine's Core made on the recording device, windowed, with the
// player's display settings, its calls going to the recorder; whether the
// device was made. Benchmarks measure the engine's work, not a driver's.
inline bool CreateRecordedCore(const std::shared_ptr<plat::d3d9::recording::Recorder>& recorder) {
    plat::d3d9::OverridePlatform(
        plat::d3d9::recording::MakePlatform({plat::d3d9::recording::DefaultAdapter()}, recorder));
    vorlak::D3DEnumeration enumeration;
    enumeration.RequirePlayerDisplay();
    vorlak::DisplaySettings settings;
    vorlak::Core* core = vorlak::Core::Instance();
    if (FAILED(vorlak::KWPREINIT(enumeration, *core)) ||
        !enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, settings))
        return false;
    settings.IsWindowed = true;
    return SUCCEEDED(core->CreateDevice(nullptr, settings));
}
