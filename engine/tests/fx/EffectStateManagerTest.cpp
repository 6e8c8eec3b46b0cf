#include <gmock/gmock.h>

#include <string>

#include "CoreTestSupport.h"
#include "d3dx9/d3dx9effect.h"
#include "fx/EffectStateManager.h"

// The state manager that effects get: what reaches the Core's caches, what
// reaches the device and when, and the results an effect sees.

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlak::Core;
using vorlak::VorlakEffectStateManager;

constexpr HRESULT kOldFailure = static_cast<HRESULT>(0x88760827);

class EffectStateManagerTest : public RecordedCoreTest {
protected:
    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_manager = new VorlakEffectStateManager(m_core);
    }
    void TearDown() override {
        EXPECT_EQ(m_manager->Release(), 0u);
        RecordedCoreTest::TearDown();
    }

    VorlakEffectStateManager* m_manager = nullptr;
};

TEST_F(EffectStateManagerTest, CountsReferencesAndAnswersForItsTwoInterfaces) {
    void* object = reinterpret_cast<void*>(1);
    const GUID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(m_manager->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    for (const GUID& iid : {IID_IUnknown, IID_ID3DXEffectStateManager}) {
        ASSERT_EQ(m_manager->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<ID3DXEffectStateManager*>(m_manager));
    }
    // Two references from the queries on top of the first.
    EXPECT_EQ(m_manager->AddRef(), 4u);
    EXPECT_EQ(m_manager->Release(), 3u);
    EXPECT_EQ(m_manager->Release(), 2u);
    EXPECT_EQ(m_manager->Release(), 1u);
}

// States an effect sets go into the Core's caches and reach the device with
// its next commit, not before; the effect sees success whatever an earlier
// device call of the Core returned.
TEST_F(EffectStateManagerTest, CachedStatesWaitForTheCommitAndSucceed) {
    m_core->m_hrLastResult = kOldFailure;
    EXPECT_EQ(m_manager->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), S_OK);
    EXPECT_EQ(m_manager->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE), S_OK);
    EXPECT_EQ(m_manager->SetSamplerState(257, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), S_OK);
    EXPECT_EQ(m_core->m_dwCurrentRenderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_THAT(Calls(), IsEmpty());
    m_core->CommitStates();
    EXPECT_THAT(Calls(), ElementsAre("SetRenderState(22,2)", "SetTextureStageState(1,1,4)", "SetSamplerState(257,5,2)"));
    EXPECT_EQ(m_core->m_hrLastResult, kOldFailure);
}

// Indices that an effect file may carry beyond the device's ranges are
// refused with a failure and one log line, and nothing is written.
TEST_F(EffectStateManagerTest, IndicesBeyondTheCachesAreRefused) {
    struct Case {
        const char* name;
        HRESULT (*set)(VorlakEffectStateManager&);
        const char* log;
    };
    const Case cases[] = {
        {"sampler 16", [](VorlakEffectStateManager& m) { return m.SetSamplerState(16, D3DSAMP_ADDRESSU, 3); },
         "sampler 16"},
        {"sampler 261", [](VorlakEffectStateManager& m) { return m.SetSamplerState(261, D3DSAMP_ADDRESSU, 3); },
         "sampler 261"},
        {"sampler state 14",
         [](VorlakEffectStateManager& m) { return m.SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 3); },
         "sampler state 14"},
        {"stage 8", [](VorlakEffectStateManager& m) { return m.SetTextureStageState(8, D3DTSS_COLOROP, 1); },
         "texture stage 8"},
        {"render state 210",
         [](VorlakEffectStateManager& m) { return m.SetRenderState(static_cast<D3DRENDERSTATETYPE>(210), 1); },
         "render state 210"},
        {"texture on sampler 300", [](VorlakEffectStateManager& m) { return m.SetTexture(300, nullptr); },
         "sampler 300"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string before = m_log.Errors();
        EXPECT_EQ(test.set(*m_manager), D3DERR_INVALIDCALL);
        EXPECT_THAT(m_log.Errors().substr(before.size()), ::testing::HasSubstr(test.log));
    }
    m_core->CommitStates();
    EXPECT_THAT(Calls(), IsEmpty());
}

// Wrapped device calls give the effect the result of the call they made;
// a wrapper that needed no device call succeeds and leaves the Core's last
// result alone; direct calls give their own result and leave it too.
TEST_F(EffectStateManagerTest, ResultsAreThoseOfTheCallsMade) {
    IDirect3DTexture9* texture = m_core->CreateTexture(8, 8, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    m_recorder->Clear();
    const float constants[4] = {1, 2, 3, 4};
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;

    EXPECT_EQ(m_manager->SetTexture(2, texture), S_OK);
    m_core->m_hrLastResult = kOldFailure;
    // The same texture again: no device call, success, the old result kept.
    EXPECT_EQ(m_manager->SetTexture(2, texture), S_OK);
    EXPECT_EQ(m_core->m_hrLastResult, kOldFailure);
    EXPECT_EQ(m_manager->SetTransform(D3DTS_WORLD, &identity), S_OK);
    EXPECT_EQ(m_manager->SetNPatchMode(0.0f), S_OK);
    EXPECT_EQ(m_core->m_hrLastResult, kOldFailure);
    EXPECT_EQ(m_manager->SetVertexShaderConstantF(3, constants, 1), S_OK);
    EXPECT_EQ(m_core->m_hrLastResult, S_OK);

    m_recorder->FailCall("SetPixelShaderConstantF", 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(m_manager->SetPixelShaderConstantF(0, constants, 1), D3DERR_INVALIDCALL);
    m_recorder->FailCall("LightEnable", 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(m_manager->LightEnable(1, TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_manager->LightEnable(1, FALSE), S_OK);
    EXPECT_EQ(m_manager->SetLight(1, &light), S_OK);
    EXPECT_EQ(m_manager->SetFVF(D3DFVF_XYZ), S_OK);
    m_recorder->FailCall("SetTransform", 2, D3DERR_INVALIDCALL);
    m_core->m_hrLastResult = S_OK;
    EXPECT_EQ(m_manager->SetTransform(D3DTS_VIEW, &identity), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_core->m_hrLastResult, S_OK);

    EXPECT_THAT(Calls({"SetTexture", "SetTransform", "SetVertexShaderConstantF", "LightEnable", "SetFVF"}),
                ElementsAre("SetTexture(2," + Id(texture) + ")", "SetTransform(256,1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)",
                            "SetVertexShaderConstantF(3,1)", "LightEnable(1,1)", "LightEnable(1,0)", "SetFVF(2)",
                            "SetTransform(2,1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)"));
    m_core->SetTexture(2, nullptr);
    texture->Release();
}

TEST_F(EffectStateManagerTest, AFailedMaterialIsLoggedAndKeptAsTheLastResult) {
    D3DMATERIAL9 material{};
    EXPECT_EQ(m_manager->SetMaterial(&material), S_OK);
    EXPECT_EQ(m_log.Errors(), "");
    m_recorder->FailCall("SetMaterial", 2, D3DERR_INVALIDCALL);
    EXPECT_EQ(m_manager->SetMaterial(&material), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_core->m_hrLastResult, D3DERR_INVALIDCALL);
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Could not set material!!!");
}

}  // namespace
