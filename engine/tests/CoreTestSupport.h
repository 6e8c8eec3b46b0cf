#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Data/CKWString.h"
#include "DiagnosticsCapture.h"
#include "core/Core.h"
#include "core/D3DEnumeration.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"

// A string of the system's as a standard string, for comparisons.
inline std::string Text(const Kabelwurm::Data::CKWString& text) { return text.GetText(); }

// A Core with a device on the recording platform: windowed at the
// requested 1024×768 on an adapter whose desktop is 1024×768, with the
// player's requirements (8 colour bits, 8 stencil bits, a depth buffer).
// Tests read the device calls from the recorder and the log lines from the
// capture.
class RecordedCoreTest : public ::testing::Test {
protected:
    // A Core of the test's own, or, for code that reaches the Core through
    // its singleton accessor, that one.
    explicit RecordedCoreTest(vorlak::Core* core = nullptr)
        : m_pOwnedCore(core == nullptr ? std::make_unique<vorlak::Core>() : nullptr),
          m_core(core == nullptr ? m_pOwnedCore.get() : core) {}

    void SetUp() override;
    void TearDown() override;

    // Installs the adapters, runs KWPREINIT and chooses the settings.
    void Enumerate(std::vector<plat::d3d9::AdapterDesc> adapters,
                   D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE);
    HRESULT CreateDevice();

    // The recorded calls as text, only those of the given methods when any
    // are named.
    std::vector<std::string> Calls(std::initializer_list<const char*> methods = {}) const;
    // An object as the recorded calls name it ("#12"), and the level 0 of a
    // texture likewise.
    static std::string Id(IUnknown* object);
    static std::string LevelId(IDirect3DTexture9* texture);

    std::shared_ptr<plat::d3d9::recording::Recorder> m_recorder =
        std::make_shared<plat::d3d9::recording::Recorder>();
    std::unique_ptr<vorlak::D3DEnumeration> m_enumeration;
    vorlak::DisplaySettings m_settings;
    std::unique_ptr<vorlak::Core> m_pOwnedCore;
    vorlak::Core* m_core;
    DiagnosticsCapture m_log;
};
