/*
 * Fixture helpers for tests that run the engine core on a recording Direct3D 9 platform. SetUp
 * enumerates the default adapter and creates a windowed device, then clears the recorder so each
 * test sees only its own calls; Calls, Id and LevelId turn recorded calls and objects into strings
 * that tests compare.
 */
#include "CoreTestSupport.h"

#include <algorithm>

void RecordedCoreTest::SetUp() {
    Enumerate({plat::d3d9::recording::DefaultAdapter()});
    ASSERT_EQ(CreateDevice(), S_OK);
    m_recorder->Clear();
}

// The platform override is dropped only after the core shuts down, so later tests do not start on
// this recorder.
void RecordedCoreTest::TearDown() {
    m_core->Shutdown();
    plat::d3d9::OverridePlatform(nullptr);
}

void RecordedCoreTest::Enumerate(std::vector<plat::d3d9::AdapterDesc> adapters, D3DMULTISAMPLE_TYPE multiSample) {
    // Shut down before the platform is replaced, so no device outlives the platform it was made
    // on.
    m_core->Shutdown();
    // A new recorder: no failure scripted for the last device stays.
    m_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    plat::d3d9::OverridePlatform(plat::d3d9::recording::MakePlatform(std::move(adapters), m_recorder));
    m_enumeration = std::make_unique<vorlak::D3DEnumeration>();
    m_enumeration->RequirePlayerDisplay();
    ASSERT_EQ(vorlak::KWPREINIT(*m_enumeration, *m_core), S_OK);
    m_settings = {};
    ASSERT_TRUE(m_enumeration->ChooseInitialSettings(multiSample, m_settings));
    // Windowed overrides what ChooseInitialSettings picked; CreateDevice uses these settings.
    m_settings.IsWindowed = true;
}

HRESULT RecordedCoreTest::CreateDevice() { return m_core->CreateDevice(nullptr, m_settings); }

std::string RecordedCoreTest::Id(IUnknown* object) { return "#" + std::to_string(plat::d3d9::ObjectIdOf(object)); }

std::string RecordedCoreTest::LevelId(IDirect3DTexture9* texture) {
    IDirect3DSurface9* level = nullptr;
    // The surface reference from GetSurfaceLevel is released once its id is taken.
    if (FAILED(texture->GetSurfaceLevel(0, &level))) return "none";
    const std::string id = Id(level);
    level->Release();
    return id;
}

// An empty list keeps every call; otherwise only calls of the named methods, in recorded order.
std::vector<std::string> RecordedCoreTest::Calls(std::initializer_list<const char*> methods) const {
    std::vector<std::string> texts;
    for (const plat::d3d9::recording::Call& call : m_recorder->Calls())
        if (methods.size() == 0 ||
            std::any_of(methods.begin(), methods.end(), [&](const char* method) { return call.method == method; }))
            texts.push_back(call.Text());
    return texts;
}
