/*
 * Drives a Core whose device calls are captured by a recorder, and checks which state changes
 * reach the device and when. The render, stage, sampler, stream and index setters only fill
 * caches. CommitStates (through the fixture's Flush), SetDefaultStates and the draw calls then
 * send what differs from the values last sent. Textures, lights, shaders and constants go through
 * wrappers that call the device at once. The recorder can make a chosen call fail, and each
 * failure is checked against m_hrLastResult and the error log.
 */
#include <gmock/gmock.h>

#include <string>

#include "CoreTestSupport.h"
#include "core/EngineLog.h"

// The render, texture-stage and sampler state caches, the stream sources
// and the device call wrappers: what reaches the device and when.

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlak::Core;

class CoreStateCacheTest : public RecordedCoreTest {
protected:
    // Lets a derived fixture hand the base a particular Core, as ReleasedVertexBufferTest does
    // with the singleton.
    explicit CoreStateCacheTest(Core* core = nullptr) : RecordedCoreTest(core) {}

    // Clears the recording first, so the result holds only the calls this one CommitStates sent,
    // in order.
    std::vector<std::string> Flush() {
        m_recorder->Clear();
        m_core->CommitStates();
        return Calls();
    }
};

TEST_F(CoreStateCacheTest, RenderStatesReachTheDeviceOnlyWhenTheyDiffer) {
    // Right after creation no render state is known: the first flush that
    // covers one sends it, even 0.
    m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    m_core->SetRenderState(D3DRS_LIGHTING, 0);
    // Both zeros are sent because nothing is cached yet; ALPHABLENDENABLE goes out as 27 and
    // LIGHTING as 137.
    EXPECT_THAT(Flush(), ElementsAre("SetRenderState(27,0)", "SetRenderState(137,0)"));

    // The value last sent: nothing.
    m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    EXPECT_THAT(Flush(), IsEmpty());
    // Changed and changed back before the flush: nothing.
    m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    EXPECT_THAT(Flush(), IsEmpty());
    // A change: one call, and the next flush has nothing left.
    EXPECT_EQ(m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3DRS_ALPHABLENDENABLE);
    EXPECT_THAT(Flush(), ElementsAre("SetRenderState(27,1)"));
    EXPECT_THAT(Flush(), IsEmpty());

    // Several changes go in index order, whatever order they were set in.
    m_core->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
    m_core->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_core->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // Set in the order BLENDOP, CULLMODE, ALPHABLENDENABLE, but sent by index: 22, then 27, then
    // 171.
    EXPECT_THAT(Flush(), ElementsAre("SetRenderState(22,1)", "SetRenderState(27,0)", "SetRenderState(171,5)"));
}

// The cache's stage and sampler entries start at the device's defaults: a
// first value that differs from the device's is sent, 0 included, and a
// first value equal to it is not.
TEST_F(CoreStateCacheTest, StageAndSamplerStatesStartAtTheDevicesDefaults) {
    struct Case {
        const char* name;
        DWORD stage, type, value;
        const char* sent;
    };
    // Each case runs after the ones before it on the same cache. So the stage 2 "another
    // coordinate set" case differs from the 2 left by its predecessor.
    const Case stages[] = {
        {"a first 0 where the device's default is the stage number", 3, D3DTSS_TEXCOORDINDEX, 0,
         "SetTextureStageState(3,11,0)"},
        {"a first DIFFUSE (0) where the device's default is TEXTURE", 1, D3DTSS_COLORARG1, D3DTA_DIFFUSE,
         "SetTextureStageState(1,2,0)"},
        {"the device's own default DISABLE", 1, D3DTSS_COLOROP, D3DTOP_DISABLE, nullptr},
        {"the device's own coordinate set", 2, D3DTSS_TEXCOORDINDEX, 2, nullptr},
        {"another coordinate set", 2, D3DTSS_TEXCOORDINDEX, 1, "SetTextureStageState(2,11,1)"},
        {"a change on stage 5", 5, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2, "SetTextureStageState(5,4,3)"},
    };
    for (const Case& test : stages) {
        SCOPED_TRACE(test.name);
        // A flush follows every single set, so each case sees at most its own call.
        m_core->SetTextureStageState(test.stage, test.type, test.value);
        const std::vector<std::string> sent = Flush();
        if (test.sent == nullptr)
            EXPECT_THAT(sent, IsEmpty());
        else
            EXPECT_THAT(sent, ElementsAre(test.sent));
    }
    // Sampler numbers cover 0 to 15, the displacement sampler 256 and the vertex samplers from 257
    // on.
    const Case samplers[] = {
        {"the device's own mip filter NONE (0)", 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE, nullptr},
        {"the device's own default WRAP", 2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP, nullptr},
        {"mip filter LINEAR", 0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR, "SetSamplerState(0,7,2)"},
        {"sampler 15", 15, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP, "SetSamplerState(15,1,3)"},
        {"vertex sampler 257", 257, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR, "SetSamplerState(257,5,2)"},
        {"displacement sampler 256", 256, D3DSAMP_MINFILTER, D3DTEXF_LINEAR, "SetSamplerState(256,6,2)"},
    };
    for (const Case& test : samplers) {
        SCOPED_TRACE(test.name);
        m_core->SetSamplerState(test.stage, test.type, test.value);
        const std::vector<std::string> sent = Flush();
        if (test.sent == nullptr)
            EXPECT_THAT(sent, IsEmpty());
        else
            EXPECT_THAT(sent, ElementsAre(test.sent));
    }
    // None of these numbers is out of range, so nothing is logged.
    EXPECT_EQ(m_log.Errors(), "");
}

// Samplers 16 and 255 fall between the two valid ranges and 261 lies past the last one. Stage 8,
// render state 210 and stream 8 are one past what each cache holds.
TEST_F(CoreStateCacheTest, NumbersOutsideTheDeviceRangesAreRefusedOnceLogged) {
    m_core->SetSamplerState(16, D3DSAMP_MINFILTER, 2);
    m_core->SetSamplerState(255, D3DSAMP_MINFILTER, 2);
    m_core->SetSamplerState(261, D3DSAMP_MINFILTER, 2);
    // A second bad use of sampler 16 adds no line: the expected log names sampler 16 once.
    m_core->SetSamplerState(16, D3DSAMP_MAGFILTER, 2);
    m_core->SetSamplerState(1, 14, 2);
    m_core->SetTextureStageState(8, D3DTSS_COLOROP, 4);
    // The stage number is unsigned, so 0x80000000 is logged as 2147483648, not as a negative
    // number.
    m_core->SetTextureStageState(0x80000000, D3DTSS_COLOROP, 4);
    m_core->SetTextureStageState(1, 33, 4);
    m_core->SetRenderState(210, 1);
    m_core->SetRenderState(0xFFFFFFFF, 1);
    m_core->SetTexture(16, nullptr);
    m_core->SetStreamSource(8, nullptr, 12);
    EXPECT_THAT(Flush(), IsEmpty());
    // Each bad call is dropped before it reaches a cache, so the flush above sends nothing.
    EXPECT_EQ(m_log.Errors(),
              "[vorlak][core]: There is no sampler 16; ignored.\r\n"
              "[vorlak][core]: There is no sampler 255; ignored.\r\n"
              "[vorlak][core]: There is no sampler 261; ignored.\r\n"
              "[vorlak][core]: There is no sampler state 14; ignored.\r\n"
              "[vorlak][core]: There is no texture stage 8; ignored.\r\n"
              "[vorlak][core]: There is no texture stage 2147483648; ignored.\r\n"
              "[vorlak][core]: There is no texture stage state 33; ignored.\r\n"
              "[vorlak][core]: There is no render state 210; ignored.\r\n"
              "[vorlak][core]: There is no render state 4294967295; ignored.\r\n"
              "[vorlak][core]: There is no stream 8; ignored.\r\n");
}

TEST_F(CoreStateCacheTest, DefaultStatesAreWrittenAndFlushed) {
    m_recorder->Clear();
    // SetDefaultStates flushes by itself; no CommitStates is needed to see its calls.
    m_core->SetDefaultStates();
    EXPECT_THAT(Calls(),
                ElementsAre("SetRenderState(7,1)", "SetRenderState(8,3)", "SetRenderState(9,2)",
                            "SetRenderState(14,1)", "SetRenderState(19,2)", "SetRenderState(20,1)",
                            "SetRenderState(22,3)", "SetRenderState(23,2)", "SetRenderState(26,0)",
                            "SetRenderState(27,0)", "SetRenderState(29,0)", "SetRenderState(136,1)",
                            // AMBIENT's 0xFFFFFFFF is the cache's unknown mark: the
                            // device keeps its own ambient until another value is set.
                            "SetRenderState(137,0)", "SetRenderState(145,0)",
                            // The stage and sampler values that differ from a new
                            // device's: DIFFUSE (0) as the second arguments and
                            // linear filtering.
                            "SetTextureStageState(0,3,0)", "SetTextureStageState(0,6,0)", "SetSamplerState(0,5,2)",
                            "SetSamplerState(0,6,2)", "SetSamplerState(0,7,2)"));
    m_recorder->Clear();
    // Every default now matches the cache, so a second call sends nothing.
    m_core->SetDefaultStates();
    EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(CoreStateCacheTest, StreamSourcesAndIndicesFollowTheirOwnFlush) {
    IDirect3DVertexBuffer9* a = m_core->m_CVertexStreams.m_pStaticBuffers[0];
    IDirect3DVertexBuffer9* b = m_core->m_CVertexStreams.m_pStaticBuffers[1];
    IDirect3DIndexBuffer9* indices = nullptr;
    // A real managed index buffer, so SetIndices has an object whose id shows up in the recorded
    // call.
    ASSERT_EQ(m_core->m_pDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), S_OK);
    m_core->SetStreamSource(0, a, 12);
    m_core->SetStreamSource(2, b, 8);
    m_core->SetStreamSource(3, b, 4);
    m_core->SetIndices(indices);
    // Makes the second SetStreamSource of the next flush fail, which is stream 2's.
    m_recorder->FailCall("SetStreamSource", 2, D3DERR_INVALIDCALL);
    // Stream 2 fails: stream 3 and the indices wait for the next flush.
    EXPECT_THAT(Flush(), ElementsAre("SetStreamSource(0," + Id(a) + ",0,12)", "SetStreamSource(2," + Id(b) + ",0,8)"));
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: SetStreamSource failed\r\n");
    EXPECT_EQ(m_core->m_hrLastResult, D3DERR_INVALIDCALL);
    // The failed stream 2 is not sent again; only the calls that the failure cut off are sent.
    EXPECT_THAT(Flush(), ElementsAre("SetStreamSource(3," + Id(b) + ",0,4)", "SetIndices(" + Id(indices) + ")"));
    EXPECT_THAT(Flush(), IsEmpty());
    // A new stride alone is a change.
    m_core->SetStreamSource(0, a, 16);
    EXPECT_THAT(Flush(), ElementsAre("SetStreamSource(0," + Id(a) + ",0,16)"));
    m_core->SetIndices(nullptr);
    // A null index buffer still goes to the device as a change, and here that call fails.
    m_recorder->FailCall("SetIndices", 1, D3DERR_INVALIDCALL);
    m_core->CommitStates();
    // The new line ends with a period, unlike the stream failure message, and the two messages
    // must match exactly.
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: SetStreamSource failed\r\n[vorlak][core]: SetIndices failed.\r\n");
    indices->Release();
}

// Buffers are released through their holders, which reach the Core by its
// singleton accessor.
class ReleasedVertexBufferTest : public CoreStateCacheTest {
protected:
    ReleasedVertexBufferTest() : CoreStateCacheTest(Core::Instance()) {}

    // Creates a default-pool buffer and hands it to a holder. Releasing it through reset() lets
    // the holder notify the Core.
    vorlak::VertexBufferHolder MakeBuffer() {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_core->m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), S_OK);
        return vorlak::VertexBufferHolder(buffer);
    }
};

// A vertex buffer released while the stream caches name it leaves them, sent
// or only set: it is never sent again, and a buffer made later (at its
// address or not) is sent when it is set.
TEST_F(ReleasedVertexBufferTest, AReleasedBufferLeavesTheStreamCaches) {
    vorlak::VertexBufferHolder first = MakeBuffer();
    const IDirect3DVertexBuffer9* released = first.get();
    // Streams 1 and 4 are flushed, so the buffer ends up in the applied array. Stream 5 is only
    // set, so it is held in the current array alone.
    m_core->SetStreamSource(1, first.get(), 16);
    m_core->SetStreamSource(4, first.get(), 16);
    Flush();
    m_core->SetStreamSource(5, first.get(), 16);
    first.reset();
    // Every stream slot of both arrays is checked, so no stale pointer is left behind for a later
    // buffer at the same address to match.
    for (UINT stream = 0; stream < Core::kStreams; ++stream) {
        SCOPED_TRACE(stream);
        EXPECT_NE(m_core->m_pAppliedVertexBuffers[stream], released);
        EXPECT_NE(m_core->m_pCurrentVertexBuffers[stream], released);
    }
    // Stream 5 was cleared too, so its pending set is dropped rather than sent.
    EXPECT_THAT(Flush(), IsEmpty());

    vorlak::VertexBufferHolder second = MakeBuffer();
    m_core->SetStreamSource(1, second.get(), 16);
    // The slot holds no buffer any more, so a new one is sent even if the device put it at the
    // freed address.
    EXPECT_THAT(Flush(), ElementsAre("SetStreamSource(1," + Id(second.get()) + ",0,16)"));
}

TEST_F(CoreStateCacheTest, DrawsFlushFirst) {
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(m_core->m_pDevice->CreateIndexBuffer(512, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), S_OK);
    m_core->SetFVF(D3DFVF_XYZ);
    // The FVF and bound streams give the draw a vertex layout.
    m_core->m_CVertexStreams.BindStreams(false);
    m_core->SetIndices(indices);
    // ZENABLE is set but not flushed, so the draw has to send it.
    m_core->SetRenderState(D3DRS_ZENABLE, 1);
    m_core->KWBeginRender(false);
    m_recorder->Clear();
    EXPECT_EQ(m_core->DrawIndexedTriangleList(10, 20, 30, 40, 5), S_OK);
    // Keeps only these three methods, so calls the draw makes for other state do not shift the
    // indices checked below.
    const std::vector<std::string> calls = Calls({"SetRenderState", "SetIndices", "DrawIndexedPrimitive"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SetRenderState(7,1)");
    EXPECT_EQ(calls[1], "SetIndices(" + Id(indices) + ")");
    // Type, base vertex, minimum index, vertex count, start index, count.
    EXPECT_EQ(calls[2], "DrawIndexedPrimitive(4,10,5,20,30,40)");
    m_core->EndRender(nullptr, false);
    indices->Release();
}

TEST_F(CoreStateCacheTest, TexturesAreSetOnlyWhenTheyChangeAndKeptAfterAFailure) {
    IDirect3DTexture9* texture = m_core->CreateTexture(16, 16, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    m_recorder->Clear();
    // SetTexture calls the device at once, with no flush. The repeated set on the same stage sends
    // nothing.
    m_core->SetTexture(0, texture);
    m_core->SetTexture(0, texture);
    // Fails the second recorded SetTexture, the one for stage 258.
    m_recorder->FailCall("SetTexture", 2, D3DERR_INVALIDCALL);
    m_core->SetTexture(258, texture);
    // The texture stays cached after the failure, so the repeat is not retried and only one stage
    // 258 call is recorded.
    m_core->SetTexture(258, texture);
    EXPECT_THAT(Calls({"SetTexture"}),
                ElementsAre("SetTexture(0," + Id(texture) + ")", "SetTexture(258," + Id(texture) + ")"));
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Could not set texture for stage 258.\r\n");
    // Both stages are unbound before the texture is released.
    m_core->SetTexture(0, nullptr);
    m_core->SetTexture(258, nullptr);
    texture->Release();
}

TEST_F(CoreStateCacheTest, WrappersKeepTheResultAndLogFailures) {
    struct Case {
        const char* name;
        const char* method;
        std::function<void()> call;
        const char* logged;
    };
    const float constants[8] = {};
    const int integers[4] = {};
    const BOOL flags[1] = {};
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Range = 10;
    light.Attenuation0 = 1;
    // The render target's first surface level serves as the destination of the blit case.
    const int slot = m_core->CreateRenderTarget(64, 64, false);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(m_core->m_CRenderTargets[slot]->m_pTexture->GetSurfaceLevel(0, &level), S_OK);
    const Case cases[] = {
        {"light", "SetLight", [&] { m_core->SetLight(3, light); }, "[vorlak][core]: Could not set light at index 3.\r\n"},
        {"enable", "LightEnable", [&] { m_core->EnableLight(2); }, "[vorlak][core]: Could not enable light at index 2\r\n"},
        {"disable", "LightEnable", [&] { m_core->DisableLight(1); },
         "[vorlak][core]: Could not disable light at index 1\r\n"},
        {"fvf", "SetFVF", [&] { m_core->SetFVF(0x142); }, "[vorlak][core]: Could not set fvf.\r\n"},
        {"texture", "CreateTexture",
         [&] {
             // The texture is released only when creation succeeded, because the failing run
             // returns null.
             if (IDirect3DTexture9* texture = m_core->CreateTexture(8, 8, 1, D3DFMT_A8R8G8B8)) texture->Release();
         },
         "[vorlak][core]: Texture creation failed...\r\n"},
        {"cube texture", "CreateCubeTexture",
         [&] {
             if (IDirect3DCubeTexture9* texture = m_core->CreateCubeTexture(8, 1)) texture->Release();
         },
         "[vorlak][core]: Cube-Texture creation failed...\r\n"},
        {"blit", "StretchRect", [&] { m_core->StretchRect(m_core->m_pBackBuffer->m_pSurface, nullptr, level); },
         "[vorlak][core]: Surface blit via stretch rect failed.\r\n"},
        {"vertex shader", "SetVertexShader", [&] { m_core->KWSetVertexShader(nullptr); },
         "[vorlak][core]: DX call in vorlak::Core::KWSetVertexShader failed:  .\\kwcore(1871)\r\n"},
        {"vertex constants", "SetVertexShaderConstantF", [&] { m_core->KWSetVSConstantFloat(12, constants, 2); },
         "[vorlak][core]: DX call in vorlak::Core::KWSetVSConstantFloat failed:  .\\kwcore(1924)\r\n\treg: 12\r\n"},
        {"vertex integers", "SetVertexShaderConstantI", [&] { m_core->KWSetVSConstantInt(1, integers, 1); },
         "[vorlak][core]: DX call in vorlak::Core::KWSetVSConstantInt failed:  .\\kwcore(1907)\r\n\treg: 1\r\n"},
        {"pixel booleans", "SetPixelShaderConstantB", [&] { m_core->KWSetPSConstantBool(4, flags, 1); },
         "[vorlak][core]: DX call in vorlak::Core::KWSetPSConstantBool failed:  .\\kwcore(1971)\r\n\treg: 4\r\n"},
        {"pixel shader", "SetPixelShader", [&] { m_core->KWSetPixelShader(nullptr); },
         "[vorlak][core]: DX call in vorlak::Core::KWSetPixelShader failed:  .\\kwcore(1953)\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Only the log text added from here on is compared, since earlier cases leave their lines
        // behind.
        const size_t logged = m_log.Errors().size();
        // The next call of this method is the one that fails: the number of calls recorded so far
        // plus one.
        m_recorder->FailCall(test.method, static_cast<unsigned>(m_recorder->CallsOf(test.method).size()) + 1,
                             D3DERR_NOTAVAILABLE);
        // Starting from S_OK proves that the wrapper itself stored the failure code.
        m_core->m_hrLastResult = S_OK;
        test.call();
        EXPECT_EQ(m_core->m_hrLastResult, D3DERR_NOTAVAILABLE);
        EXPECT_EQ(m_log.Errors().substr(logged), test.logged);
        // The same call succeeding keeps its success and logs nothing.
        test.call();
        EXPECT_EQ(m_log.Errors().size(), logged + std::string(test.logged).size());
        EXPECT_EQ(m_core->m_hrLastResult, S_OK);
    }
    level->Release();
}

TEST_F(CoreStateCacheTest, ANullDeclarationIsIgnoredAndStandardConstantsAreLoaded) {
    // E_FAIL is preset, so the check below shows that a null declaration leaves the result
    // untouched and makes no device call.
    m_core->m_hrLastResult = E_FAIL;
    m_core->SetVertexDeclaration(nullptr);
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_EQ(m_core->m_hrLastResult, E_FAIL);

    // Loads three float4 constants, one register each, at 12, 13 and 14: all ones, all halves and
    // all zeros.
    m_core->SetStandardVSConstants();
    const auto calls = m_recorder->CallsOf("SetVertexShaderConstantF");
    ASSERT_EQ(calls.size(), 3u);
    const float expected[3][4] = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].Text(), "SetVertexShaderConstantF(" + std::to_string(12 + i) + ",1)");
        ASSERT_EQ(calls[i].data.size(), sizeof expected[i]);
        // The bytes sent are compared exactly, so the values must be exactly 1, 0.5 and 0.
        EXPECT_EQ(std::memcmp(calls[i].data.data(), expected[i], sizeof expected[i]), 0);
    }
    EXPECT_EQ(m_core->m_hrLastResult, S_OK);
}

}  // namespace
