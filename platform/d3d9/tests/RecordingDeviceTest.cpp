/*
 * Runs the Direct3D 9 device front end on the recording back end and checks what a caller can
 * observe: reference counts, Direct3D 9's side effects, validation results and the recorded trace.
 * The fixture installs a recording platform that shares one Recorder with the test. It then
 * creates the Direct3D object and a device. Each test drives the device through the COM interfaces
 * and reads back the trace through the Recorder: the calls with their arguments and bytes, and the
 * state each draw ran with. The platform override has to be in place before Direct3DCreate9, and
 * it is removed only after every object made through it has been released.
 */
#include <gmock/gmock.h>

#include <functional>
#include <thread>

#include "D3DTest.h"
#include "RefusalCases.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "os/LogSink.h"

// The device's front end on the recording back end: reference counting,
// Direct3D 9's side effects, validation, and the trace a test asserts.

namespace {

using plat::d3d9::recording::Call;
using plat::d3d9::recording::DrawState;
using plat::d3d9::recording::Recorder;
using ::testing::ElementsAre;
using ::testing::Pair;

// Each test gets its own recorder, Direct3D object and device, with a 64x48 windowed X8R8G8B8 back
// buffer and, unless a test recreates it, a D24S8 automatic depth surface.
class RecordingDeviceTest : public ::testing::Test {
protected:
    // The order matters: the override goes in before Direct3DCreate9 so the object is built on the
    // recording back end. The recorder is cleared after the device exists, so a test's trace
    // starts after setup.
    void SetUp() override {
        // m_recorder is already constructed by its member initializer when SetUp runs, so the
        // platform and the test hold the same Recorder.
        plat::d3d9::OverridePlatform(
            plat::d3d9::recording::MakePlatform({plat::d3d9::recording::DefaultAdapter()}, m_recorder));
        m_d3d = Com<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_NE(m_d3d.Get(), nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // device.
        ASSERT_EQ(CreateDevice(D3DFMT_D24S8), D3D_OK);
        m_recorder->Clear();
    }
    // Releases in reverse order of creation: the device, then the Direct3D object, and only then
    // the platform override. This way no later test inherits the recording platform.
    void TearDown() override {
        m_device.Reset();
        m_d3d.Reset();
        plat::d3d9::OverridePlatform(nullptr);
    }

    // Passing D3DFMT_UNKNOWN asks for no automatic depth surface; any other format enables one.
    // Tests call this again to replace the fixture's device with one of a different depth format.
    HRESULT CreateDevice(D3DFORMAT depth) {
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 48;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.Windowed = TRUE;
        parameters.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
        parameters.AutoDepthStencilFormat = depth;
        // The previous device is released before the new one is created. If creation fails,
        // m_device stays empty.
        m_device.Reset();
        return m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &parameters, m_device.Out());
    }

    // With 0 levels the chain is full: 16x8, 8x4, 4x2, 2x1, 1x1, five levels. The helpers use
    // EXPECT rather than ASSERT because gtest's ASSERT can only return from void functions. On
    // failure they hand back an empty pointer.
    Com<IDirect3DTexture9> Texture(D3DPOOL pool = D3DPOOL_MANAGED, D3DFORMAT format = D3DFMT_A8R8G8B8,
                                   DWORD usage = 0) {
        Com<IDirect3DTexture9> texture;
        EXPECT_EQ(m_device->CreateTexture(16, 8, 0, usage, format, pool, texture.Out(), nullptr), D3D_OK);
        return texture;
    }
    // A write-only DEFAULT-pool buffer with no FVF. The 256-byte default bounds the draws below:
    // at stride 24 it holds 10 whole vertices.
    Com<IDirect3DVertexBuffer9> VertexBuffer(UINT bytes = 256) {
        Com<IDirect3DVertexBuffer9> buffer;
        EXPECT_EQ(m_device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, buffer.Out(), nullptr),
                  D3D_OK);
        return buffer;
    }
    // 64 bytes of 16-bit indices, 32 of them, in the managed pool.
    Com<IDirect3DIndexBuffer9> IndexBuffer() {
        Com<IDirect3DIndexBuffer9> buffer;
        EXPECT_EQ(m_device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, buffer.Out(), nullptr), D3D_OK);
        return buffer;
    }
    // Position comes from stream 0 and texture coordinates from stream 1, so binding this
    // declaration involves two streams.
    Com<IDirect3DVertexDeclaration9> Declaration() {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
        Com<IDirect3DVertexDeclaration9> declaration;
        EXPECT_EQ(m_device->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
        return declaration;
    }
    // Built with ShaderBlob from kVs30 and kPosition, with an empty entry body. PixelShader below
    // does the same with kPs20 and kColor0.
    Com<IDirect3DVertexShader9> VertexShader() {
        const auto blob = ShaderBlob(kVs30, {kPosition}, {kPosition}, {}, "void _entry() {}");
        Com<IDirect3DVertexShader9> shader;
        EXPECT_EQ(m_device->CreateVertexShader(blob.data(), shader.Out()), D3D_OK);
        return shader;
    }
    Com<IDirect3DPixelShader9> PixelShader() {
        const auto blob = ShaderBlob(kPs20, {}, {kColor0}, {}, "void _entry() {}");
        Com<IDirect3DPixelShader9> shader;
        EXPECT_EQ(m_device->CreatePixelShader(blob.data(), shader.Out()), D3D_OK);
        return shader;
    }
    // The most recent traced call. Tests read it right after the call they are checking, so the
    // trace is never empty there.
    const Call& LastCall() const { return m_recorder->Calls().back(); }

    // Shared with the recording platform, which is how a test sees what the back end recorded.
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    Com<IDirect3D9> m_d3d;
    Com<IDirect3DDevice9> m_device;
};

// References

TEST_F(RecordingDeviceTest, GettersAddAReferenceAndLevelsShareTheirTexturesCount) {
    Com<IDirect3DTexture9> texture = Texture();
    EXPECT_EQ(RefCount(texture.Get()), 1u);
    // The levels are 16x8, 8x4, 4x2, 2x1 and 1x1, so halving down to 1x1 gives 5.
    EXPECT_EQ(texture->GetLevelCount(), 5u) << "a full chain of 16x8";
    Com<IDirect3DSurface9> level;
    ASSERT_EQ(texture->GetSurfaceLevel(2, level.Out()), D3D_OK);
    EXPECT_EQ(RefCount(texture.Get()), 2u);
    // A level reports its texture's count: the test's texture reference plus the one level handed
    // out makes 2 on both.
    EXPECT_EQ(RefCount(level.Get()), 2u);
    level.Reset();
    EXPECT_EQ(RefCount(texture.Get()), 1u);

    Com<IDirect3DSurface9> backBuffer, again, depth;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out()), D3D_OK);
    // The back buffer's count is taken as it stands, so only the reference added by
    // GetRenderTarget is checked.
    const ULONG held = RefCount(backBuffer.Get());
    ASSERT_EQ(m_device->GetRenderTarget(0, again.Out()), D3D_OK);
    EXPECT_EQ(again.Get(), backBuffer.Get());
    EXPECT_EQ(RefCount(backBuffer.Get()), held + 1);
    ASSERT_EQ(m_device->GetDepthStencilSurface(depth.Out()), D3D_OK);
    // The three references are the device's own, the depth binding, and this getter's.
    EXPECT_EQ(RefCount(depth.Get()), 3u) << "the device owns it, holds it bound, and handed one out";
}

// Every kind of resource tells the device that made it, with a reference
// added; once the device is gone the call fails instead of handing out a
// freed device.
TEST_F(RecordingDeviceTest, ResourcesHandOutTheirDeviceWithAReference) {
    Com<IDirect3DCubeTexture9> cube;
    ASSERT_EQ(m_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.Out(), nullptr), D3D_OK);
    Com<IDirect3DVolumeTexture9> volume;
    ASSERT_EQ(m_device->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, volume.Out(), nullptr),
              D3D_OK);
    Com<IDirect3DTexture9> texture = Texture();
    Com<IDirect3DSurface9> level;
    ASSERT_EQ(texture->GetSurfaceLevel(1, level.Out()), D3D_OK);
    Com<IDirect3DVertexBuffer9> vertices = VertexBuffer();
    Com<IDirect3DIndexBuffer9> indices = IndexBuffer();
    const std::pair<const char*, IDirect3DResource9*> resources[] = {
        {"texture", texture.Get()}, {"cube", cube.Get()}, {"volume", volume.Get()}, {"level", level.Get()},
        {"vertices", vertices.Get()}, {"indices", indices.Get()}};
    // Taken after all resources are made, so each GetDevice is checked for adding exactly one
    // reference. The loop releases it again straight away.
    const ULONG before = RefCount(m_device.Get());
    for (const auto& [name, resource] : resources) {
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(resource->GetDevice(&device), D3D_OK) << name;
        EXPECT_EQ(device, m_device.Get()) << name;
        EXPECT_EQ(RefCount(m_device.Get()), before + 1) << name;
        device->Release();
        // A null out pointer is refused rather than written through.
        EXPECT_EQ(resource->GetDevice(nullptr), D3DERR_INVALIDCALL) << name;
    }
    EXPECT_EQ(RefCount(m_device.Get()), before);

    // The resources outlive their device here because the test still holds them through Com.
    m_device.Reset();
    for (const auto& [name, resource] : resources) {
        // A non-null sentinel proves the failing call writes null into the out pointer rather than
        // leaving it as it was.
        IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(0x1);
        EXPECT_EQ(resource->GetDevice(&device), D3DERR_INVALIDCALL) << name;
        EXPECT_EQ(device, nullptr) << name;
    }
}

// Whatever is bound keeps a reference from the device until it is unbound,
// so a caller's Release never frees it.
TEST_F(RecordingDeviceTest, TheDeviceHoldsEverythingBound) {
    // The lambdas capture this raw pointer by value. They stay valid because the fixture keeps the
    // device alive for the whole loop.
    IDirect3DDevice9* device = m_device.Get();
    struct Case {
        const char* name;
        // Each create returns one reference that the case then owns: Detach hands over the Com's
        // reference instead of releasing it.
        std::function<IUnknown*()> create;
        std::function<HRESULT(IUnknown*)> bind;
    };
    const Case cases[] = {
        {"texture", [&] { return Texture().Detach(); },
         [=](IUnknown* o) { return device->SetTexture(3, static_cast<IDirect3DTexture9*>(o)); }},
        {"volume texture",
         [&]() -> IUnknown* {
             IDirect3DVolumeTexture9* volume = nullptr;
             // The result is not checked here; the loop's non-null ASSERT catches a failed
             // creation.
             device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume, nullptr);
             return volume;
         },
         [=](IUnknown* o) { return device->SetTexture(5, static_cast<IDirect3DVolumeTexture9*>(o)); }},
        {"vertex texture",
         [&]() -> IUnknown* {
             IDirect3DCubeTexture9* cube = nullptr;
             device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr);
             return cube;
         },
         [=](IUnknown* o) { return device->SetTexture(257, static_cast<IDirect3DCubeTexture9*>(o)); }},
        {"stream", [&] { return VertexBuffer().Detach(); },
         [=](IUnknown* o) { return device->SetStreamSource(5, static_cast<IDirect3DVertexBuffer9*>(o), 0, 12); }},
        {"indices", [&] { return IndexBuffer().Detach(); },
         [=](IUnknown* o) { return device->SetIndices(static_cast<IDirect3DIndexBuffer9*>(o)); }},
        {"declaration", [&] { return Declaration().Detach(); },
         [=](IUnknown* o) { return device->SetVertexDeclaration(static_cast<IDirect3DVertexDeclaration9*>(o)); }},
        {"vertex shader", [&] { return VertexShader().Detach(); },
         [=](IUnknown* o) { return device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(o)); }},
        {"pixel shader", [&] { return PixelShader().Detach(); },
         [=](IUnknown* o) { return device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(o)); }},
        {"depth-stencil surface",
         [&]() -> IUnknown* {
             IDirect3DSurface9* surface = nullptr;
             // 64x48 matches the back buffer. D3DFMT_D16 differs from the fixture's D24S8, so this
             // surface can be told apart from the automatic one.
             device->CreateDepthStencilSurface(64, 48, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr);
             return surface;
         },
         [=](IUnknown* o) { return device->SetDepthStencilSurface(static_cast<IDirect3DSurface9*>(o)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUnknown* object = c.create();
        ASSERT_NE(object, nullptr);
        // Setting the same object twice must not add a second device reference.
        ASSERT_EQ(c.bind(object), D3D_OK);
        ASSERT_EQ(c.bind(object), D3D_OK);
        // The two references are the caller's and the device's.
        EXPECT_EQ(RefCount(object), 2u) << "bound once, however often set";
        // Release returns the new count. 1 means the object is still alive through the binding.
        EXPECT_EQ(object->Release(), 1u) << "the caller's release leaves the device's reference";
        // Unbinding drops the device's reference, which is now the last one. The object is freed
        // and is not touched again.
        ASSERT_EQ(c.bind(nullptr), D3D_OK);  // the last reference goes
    }

    // A render target holds its texture through the level.
    Com<IDirect3DTexture9> target = Texture(D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET);
    Com<IDirect3DSurface9> level, backBuffer;
    ASSERT_EQ(target->GetSurfaceLevel(0, level.Out()), D3D_OK);
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out()), D3D_OK);
    // The device holds the level; through the shared count that also holds the texture.
    ASSERT_EQ(m_device->SetRenderTarget(0, level.Get()), D3D_OK);
    level.Reset();
    // The test's texture reference plus the device's hold through the bound level, after the test
    // dropped its own level reference.
    EXPECT_EQ(RefCount(target.Get()), 2u);
    // Rebinding the back buffer lets go of the level, and with it the texture's extra count.
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer.Get()), D3D_OK);
    EXPECT_EQ(RefCount(target.Get()), 1u);

    // The device lets go of what it holds when it goes.
    Com<IDirect3DTexture9> texture = Texture();
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    backBuffer.Reset();
    // Destroying the device must release every binding it still holds, including texture stage 0.
    m_device.Reset();
    // Only the test's reference remains once the device is gone.
    EXPECT_EQ(RefCount(texture.Get()), 1u);
}

// Side effects

TEST_F(RecordingDeviceTest, SetFvfAndSetVertexDeclarationReplaceEachOther) {
    Com<IDirect3DVertexDeclaration9> declaration = Declaration();
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration.Get()), D3D_OK);
    // The caller's reference plus the device's binding.
    EXPECT_EQ(RefCount(declaration.Get()), 2u);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    // SetFVF drops the bound declaration's reference, so the two settings never hold objects side
    // by side.
    EXPECT_EQ(RefCount(declaration.Get()), 1u) << "the FVF took the declaration's place";
    DWORD fvf = 0;
    Com<IDirect3DVertexDeclaration9> current;
    ASSERT_EQ(m_device->GetFVF(&fvf), D3D_OK);
    // 0x142 is D3DFVF_XYZ 0x2 plus D3DFVF_DIFFUSE 0x40 plus D3DFVF_TEX1 0x100, the value just set.
    EXPECT_EQ(fvf, 0x142u);
    ASSERT_EQ(m_device->GetVertexDeclaration(current.Out()), D3D_OK);
    EXPECT_NE(current.Get(), nullptr);
    // While an FVF is set, GetVertexDeclaration returns a declaration the device built for that
    // format, not the caller's object.
    EXPECT_NE(current.Get(), declaration.Get()) << "one standing for the format";

    ASSERT_EQ(m_device->SetVertexDeclaration(declaration.Get()), D3D_OK);
    ASSERT_EQ(m_device->GetFVF(&fvf), D3D_OK);
    // Setting a declaration clears the FVF back to 0, the reverse of the replacement above.
    EXPECT_EQ(fvf, 0u);
    // 0x4002 is D3DFVF_XYZW, which the device refuses as a layout.
    EXPECT_EQ(m_device->SetFVF(0x4002), D3DERR_INVALIDCALL) << "XYZW is not a layout the device reads";
}

// The formats in use and the coordinate sizes, laid out in stream 0 in the
// format's order.
TEST_F(RecordingDeviceTest, FlexibleFormatsLayOutStreamZero) {
    // The fields of D3DVERTEXELEMENT9 that the FVF decides. Stream is always 0 and is checked
    // separately.
    struct Element {
        BYTE usage, index, type;
        WORD offset;
    };
    struct Case {
        DWORD fvf;
        std::vector<Element> elements;
    };
    // Offsets build up from the sizes in format order. For example, in the last case: XYZ takes 0
    // to 12, PSIZE 4 bytes to 16, SPECULAR (COLOR index 1) 4 bytes to 20, TEX0 float2 8 bytes to
    // 28, and TEXCOORDSIZE3(1) makes set 1 a FLOAT3 at 28.
    const Case cases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL, {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0}, {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12}}},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE, {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0}, {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 12}}},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
         {{D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4, 0}, {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 16},
          {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 20}}},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1),
         {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0}, {D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1, 12},
          {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 16}, {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 20},
          {D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT3, 28}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(m_device->SetFVF(c.fvf), D3D_OK) << c.fvf;
        Com<IDirect3DVertexDeclaration9> declaration;
        ASSERT_EQ(m_device->GetVertexDeclaration(declaration.Out()), D3D_OK);
        // Eight slots are enough: the largest case has five elements plus the terminator.
        D3DVERTEXELEMENT9 elements[8];
        UINT count = 8;
        ASSERT_EQ(declaration->GetDeclaration(elements, &count), D3D_OK);
        // The count includes the D3DDECL_END terminator, hence the plus one.
        ASSERT_EQ(count, c.elements.size() + 1) << c.fvf;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(elements[i].Stream, 0) << c.fvf;
            EXPECT_EQ(elements[i].Usage, c.elements[i].usage) << c.fvf << " element " << i;
            EXPECT_EQ(elements[i].UsageIndex, c.elements[i].index) << c.fvf << " element " << i;
            EXPECT_EQ(elements[i].Type, c.elements[i].type) << c.fvf << " element " << i;
            EXPECT_EQ(elements[i].Offset, c.elements[i].offset) << c.fvf << " element " << i;
        }
    }
}

TEST_F(RecordingDeviceTest, DrawPrimitiveUpUnbindsStreamZeroButKeepsTheRest) {
    Com<IDirect3DVertexBuffer9> first = VertexBuffer(), second = VertexBuffer();
    Com<IDirect3DIndexBuffer9> indices = IndexBuffer();
    ASSERT_EQ(m_device->SetStreamSource(0, first.Get(), 16, 24), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(1, second.Get(), 0, 8), D3D_OK);
    ASSERT_EQ(m_device->SetIndices(indices.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    // Three vertices of six floats, 72 bytes; stride 24 is six floats of 4 bytes.
    const float vertices[3][6] = {};
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 24), D3D_OK);
    // The user-pointer vertices are copied into the trace: 3 times 24 bytes.
    EXPECT_EQ(LastCall().data.size(), sizeof(vertices)) << "the vertices go with the call";

    IDirect3DVertexBuffer9* buffer = nullptr;
    // Sentinel values of 1 show that the getter writes zero offset and stride for an unbound
    // stream.
    UINT offset = 1, stride = 1;
    ASSERT_EQ(m_device->GetStreamSource(0, &buffer, &offset, &stride), D3D_OK);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(stride, 0u);
    // The count drops back to the test's own reference, so the unbind released stream 0's buffer.
    // Stream 1 and the indices keep the device's reference.
    EXPECT_EQ(RefCount(first.Get()), 1u);
    EXPECT_EQ(RefCount(second.Get()), 2u);
    EXPECT_EQ(RefCount(indices.Get()), 2u);
}

// Buffer locks

TEST_F(RecordingDeviceTest, BufferLocksCheckTheirRangeAndUnlockTracesTheBytes) {
    Com<IDirect3DVertexBuffer9> buffer = VertexBuffer(256);
    struct Case {
        UINT offset, size;
        HRESULT result;
        UINT locked;
    };
    // A size of 0 means from the offset to the end. For example, {16,0} locks 256 - 16 = 240
    // bytes. A lock is refused when it runs past 256 bytes, starts at the end, or starts beyond
    // it.
    for (const Case& c : {Case{0, 0, D3D_OK, 256}, Case{16, 32, D3D_OK, 32}, Case{240, 16, D3D_OK, 16},
                          Case{16, 0, D3D_OK, 240}, Case{0, 257, D3DERR_INVALIDCALL, 0},
                          Case{256, 1, D3DERR_INVALIDCALL, 0}, Case{300, 0, D3DERR_INVALIDCALL, 0}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(c.offset, c.size, &data, 0), c.result);
        if (FAILED(c.result)) continue;
        // Each case fills its range with offset + 1, so every lock's bytes are distinct and later
        // overwrite earlier ones. For example, {240,16} writes 241.
        std::memset(data, static_cast<int>(c.offset + 1), c.locked);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        EXPECT_EQ(LastCall().method, "Unlock");
        // Unlock traces exactly the locked range, no more and no less.
        EXPECT_EQ(LastCall().data, std::vector<BYTE>(c.locked, static_cast<BYTE>(c.offset + 1)));
    }
    // Write-only buffers read back what was written, nested locks close in
    // turn, and an Unlock without a Lock fails.
    void *outer = nullptr, *inner = nullptr;
    // READONLY on a write-only buffer still reads back what the earlier cases wrote.
    ASSERT_EQ(buffer->Lock(0, 16, &outer, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(buffer->Lock(16, 16, &inner, D3DLOCK_NOOVERWRITE), D3D_OK);
    // A nested lock points into the same memory as the outer one, 16 bytes further on.
    EXPECT_EQ(static_cast<BYTE*>(inner), static_cast<BYTE*>(outer) + 16);
    // Byte 0 was last written by the {0,0} case, with value 0 + 1.
    EXPECT_EQ(static_cast<BYTE*>(outer)[0], 1);
    EXPECT_EQ(static_cast<BYTE*>(outer)[16], 17) << "the last write there locked from 16";
    // Each Unlock closes one lock: two locks, two successful Unlocks, then a refusal.
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);

    Com<IDirect3DVertexBuffer9> empty;
    // A zero-length buffer is refused at creation.
    EXPECT_EQ(m_device->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, empty.Out(), nullptr), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, TextureLocksFollowPoolLevelAndBlockRules) {
    D3DLOCKED_RECT whole, part;
    Com<IDirect3DTexture9> target = Texture(D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET);
    // DEFAULT-pool textures cannot be locked, render targets included.
    EXPECT_EQ(target->LockRect(0, &whole, nullptr, 0), D3DERR_INVALIDCALL) << "DEFAULT-pool textures refuse locks";
    Com<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out()), D3D_OK);
    // The back buffer refuses locks the same way.
    EXPECT_EQ(backBuffer->LockRect(&whole, nullptr, 0), D3DERR_INVALIDCALL);

    Com<IDirect3DTexture9> texture = Texture(D3DPOOL_MANAGED);
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // 16 texels times 4 bytes of A8R8G8B8.
    EXPECT_EQ(whole.Pitch, 64);
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL) << "a locked level cannot be locked again";
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    // inside covers texels 4..7 of rows 2..3. outside reaches x = 17, past the 16-texel width.
    const RECT inside = {4, 2, 8, 4}, outside = {12, 0, 17, 8};
    ASSERT_EQ(texture->LockRect(0, &part, &inside, 0), D3D_OK);
    // The rectangle's start is 2 rows times 64 plus 4 texels times 4, that is 144 bytes into the
    // level.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits), static_cast<BYTE*>(whole.pBits) + 2 * 64 + 4 * 4);
    // Only the first row of the rectangle is written. The trace still carries the whole rectangle.
    std::memset(part.pBits, 0xAB, 16);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The trace holds the rectangle packed tightly: 2 rows of 4 texels of 4 bytes, without the
    // pitch gap between rows.
    EXPECT_EQ(LastCall().data.size(), 2u * 16) << "two rows of four pixels";
    EXPECT_EQ(texture->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    // Levels run from 0 to 4, so index 5 is past the chain.
    EXPECT_EQ(texture->LockRect(5, &part, nullptr, 0), D3DERR_INVALIDCALL) << "16x8 has 5 levels";

    // DXT1: rows of 4x4 blocks of 8 bytes; rectangles on block edges.
    Com<IDirect3DTexture9> compressed = Texture(D3DPOOL_MANAGED, D3DFMT_DXT1);
    const RECT unaligned = {1, 0, 4, 4}, aligned = {4, 4, 8, 8};
    ASSERT_EQ(compressed->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // 16 texels make 4 blocks across, at 8 bytes per DXT1 block.
    EXPECT_EQ(whole.Pitch, 32);
    ASSERT_EQ(compressed->UnlockRect(0), D3D_OK);
    // A left edge of 1 is not on a 4-texel block boundary.
    EXPECT_EQ(compressed->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(compressed->LockRect(0, &part, &aligned, 0), D3D_OK);
    // (4,4) is block row 1 and block column 1: one pitch of 32 plus one block of 8 bytes.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits), static_cast<BYTE*>(whole.pBits) + 32 + 8);
    ASSERT_EQ(compressed->UnlockRect(0), D3D_OK);
    // Level 3 is 2x1, smaller than a block, but it still takes a whole 4x4 block, so its pitch is
    // 8.
    ASSERT_EQ(compressed->LockRect(3, &part, nullptr, 0), D3D_OK) << "a 2x1 level is one block";
    EXPECT_EQ(part.Pitch, 8);
    ASSERT_EQ(compressed->UnlockRect(3), D3D_OK);
}

// Volumes

// Every side halves down the chain; a box locks with the level's row and
// slice pitches, in whole blocks for compressed formats.
TEST_F(RecordingDeviceTest, VolumeLevelsHalveEverySideAndLockWithRowAndSlicePitches) {
    // 16x8x4 with 0 levels gives a full chain. The chain length follows the largest side, 16, so
    // there are 5 levels.
    Com<IDirect3DVolumeTexture9> volume;
    ASSERT_EQ(m_device->CreateVolumeTexture(16, 8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, volume.Out(), nullptr),
              D3D_OK);
    ASSERT_EQ(volume->GetLevelCount(), 5u);
    // Each side halves and stops at 1. Depth 4 reaches 1 at level 2 and stays there while width
    // keeps halving.
    const UINT sides[5][3] = {{16, 8, 4}, {8, 4, 2}, {4, 2, 1}, {2, 1, 1}, {1, 1, 1}};
    for (UINT level = 0; level < 5; ++level) {
        D3DVOLUME_DESC desc{};
        ASSERT_EQ(volume->GetLevelDesc(level, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(desc.Type, D3DRTYPE_VOLUME);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Width, sides[level][0]) << "level " << level;
        EXPECT_EQ(desc.Height, sides[level][1]) << "level " << level;
        EXPECT_EQ(desc.Depth, sides[level][2]) << "level " << level;
    }
    D3DVOLUME_DESC desc{};
    EXPECT_EQ(volume->GetLevelDesc(5, &desc), D3DERR_INVALIDCALL);

    D3DLOCKED_BOX whole{}, part{};
    ASSERT_EQ(volume->LockBox(0, &whole, nullptr, 0), D3D_OK);
    // A row is 16 texels times 4 bytes. A slice is 64 times 8 rows, which is 512.
    EXPECT_EQ(whole.RowPitch, 64);
    EXPECT_EQ(whole.SlicePitch, 512);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    // An unbounded lock traces all 4 slices of 512 bytes.
    EXPECT_EQ(LastCall().data.size(), 4u * 512) << "every slice of the level";
    // D3DBOX order is Left, Top, Right, Bottom, Front, Back. This box is 4 texels wide, rows 2..3
    // and slices 1..2.
    const D3DBOX box = {4, 2, 8, 4, 1, 3};
    ASSERT_EQ(volume->LockBox(0, &part, &box, 0), D3D_OK);
    // The box starts at slice 1, row 2, texel 4: 512 + 128 + 16 = 656 bytes in.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits), static_cast<BYTE*>(whole.pBits) + 512 + 2 * 64 + 4 * 4);
    // A box lock keeps the level's pitches rather than the box's own sizes.
    EXPECT_EQ(part.RowPitch, 64);
    EXPECT_EQ(part.SlicePitch, 512);
    for (int slice = 0; slice < 2; ++slice)
        for (int row = 0; row < 2; ++row)
            std::memset(static_cast<BYTE*>(part.pBits) + slice * 512 + row * 64, 0x10 * (slice * 2 + row + 1), 16);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    std::vector<BYTE> expected;
    for (int i = 1; i <= 4; ++i) expected.insert(expected.end(), 16, static_cast<BYTE>(0x10 * i));
    // The trace packs the box's rows back to back in slice-then-row order, 64 bytes with no pitch
    // gaps.
    EXPECT_EQ(LastCall().data, expected) << "two rows of four texels in each of two slices";

    struct Case {
        D3DFORMAT format;
        int rowPitch, slicePitch;
        int smallestRowPitch;  // of the 1x1x1 level
    };
    // Worked values: L8 at 1 byte makes 16 per row and 16x8 = 128 per slice. DXT1 makes 4 blocks
    // of 8 bytes = 32 per block row, and 2 block rows = 64 per slice. DXT5's 16-byte blocks double
    // both.
    for (const Case& c : {Case{D3DFMT_L8, 16, 128, 1}, Case{D3DFMT_A8L8, 32, 256, 2}, Case{D3DFMT_R5G6B5, 32, 256, 2},
                          Case{D3DFMT_DXT1, 32, 64, 8}, Case{D3DFMT_DXT5, 64, 128, 16}}) {
        Com<IDirect3DVolumeTexture9> other;
        // SYSTEMMEM is used so the locks are allowed for every format.
        ASSERT_EQ(m_device->CreateVolumeTexture(16, 8, 4, 0, 0, c.format, D3DPOOL_SYSTEMMEM, other.Out(), nullptr),
                  D3D_OK)
            << c.format;
        ASSERT_EQ(other->LockBox(0, &whole, nullptr, 0), D3D_OK);
        EXPECT_EQ(whole.RowPitch, c.rowPitch) << c.format;
        EXPECT_EQ(whole.SlicePitch, c.slicePitch) << c.format;
        ASSERT_EQ(other->UnlockBox(0), D3D_OK);
        ASSERT_EQ(other->LockBox(4, &part, nullptr, 0), D3D_OK);
        EXPECT_EQ(part.RowPitch, c.smallestRowPitch) << c.format;
        // At 1x1x1 a slice is a single row, or a single block, so the slice pitch equals the row
        // pitch.
        EXPECT_EQ(part.SlicePitch, c.smallestRowPitch) << c.format;
        ASSERT_EQ(other->UnlockBox(4), D3D_OK);
    }
}

// A level of a volume shares its texture's count, describes itself as the
// texture describes it, and locks the same bytes.
TEST_F(RecordingDeviceTest, VolumeLevelsAreCountedWithTheirTextureAndLockItsBytes) {
    // 8x4x4 with 2 levels: level 1 is 4x2x2, and index 2 is past the chain.
    Com<IDirect3DVolumeTexture9> texture;
    ASSERT_EQ(m_device->CreateVolumeTexture(8, 4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out(), nullptr),
              D3D_OK);
    Com<IDirect3DVolume9> level;
    ASSERT_EQ(texture->GetVolumeLevel(1, level.Out()), D3D_OK);
    // A volume level shares its texture's count, as surface levels do.
    EXPECT_EQ(RefCount(texture.Get()), 2u);
    EXPECT_EQ(RefCount(level.Get()), 2u);
    IDirect3DVolume9* past = nullptr;
    EXPECT_EQ(texture->GetVolumeLevel(2, &past), D3DERR_INVALIDCALL);

    D3DVOLUME_DESC fromLevel{}, fromTexture{};
    ASSERT_EQ(level->GetDesc(&fromLevel), D3D_OK);
    ASSERT_EQ(texture->GetLevelDesc(1, &fromTexture), D3D_OK);
    EXPECT_EQ(fromLevel.Width, 4u);
    EXPECT_EQ(fromLevel.Height, 2u);
    EXPECT_EQ(fromLevel.Depth, 2u);
    // The descriptors are zero-initialized before the calls, so a byte compare checks every field.
    EXPECT_EQ(std::memcmp(&fromLevel, &fromTexture, sizeof(D3DVOLUME_DESC)), 0);

    D3DLOCKED_BOX viaLevel{}, viaTexture{};
    ASSERT_EQ(level->LockBox(&viaLevel, nullptr, 0), D3D_OK);
    // The texture refuses to lock a level that is already locked through the level object.
    EXPECT_EQ(texture->LockBox(1, &viaTexture, nullptr, 0), D3DERR_INVALIDCALL) << "the level is locked already";
    // SlicePitch / 4 is the DWORD index of the first texel of slice 1. For this 4x2 level that is
    // 32 / 4 = 8.
    static_cast<DWORD*>(viaLevel.pBits)[viaLevel.SlicePitch / 4] = 0xFF102030;
    ASSERT_EQ(level->UnlockBox(), D3D_OK);
    EXPECT_EQ(level->UnlockBox(), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->LockBox(1, &viaTexture, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The value written through the level reads back through the texture, so both lock the same
    // bytes.
    EXPECT_EQ(static_cast<DWORD*>(viaTexture.pBits)[viaTexture.SlicePitch / 4], 0xFF102030u);
    ASSERT_EQ(texture->UnlockBox(1), D3D_OK);

    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(level->GetDevice(&device), D3D_OK);
    EXPECT_EQ(device, m_device.Get());
    device->Release();
    // Dropping the level returns the texture to the test's single reference.
    level.Reset();
    EXPECT_EQ(RefCount(texture.Get()), 1u);
}

// The caps say what volumes the device makes: CheckDeviceFormat and
// CreateVolumeTexture agree on every format.
TEST_F(RecordingDeviceTest, CapsAndFormatChecksDescribeTheVolumesTheDeviceMakes) {
    D3DCAPS9 caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP),
              D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP);
    // The caps must match what CreateVolumeTexture accepts, so the extent and the filter and
    // address caps are checked against the 2D ones.
    EXPECT_EQ(caps.MaxVolumeExtent, 256u);
    EXPECT_EQ(caps.VolumeTextureFilterCaps, caps.TextureFilterCaps);
    EXPECT_EQ(caps.VolumeTextureAddressCaps, caps.TextureAddressCaps);

    struct Case {
        D3DFORMAT format;
        bool offered;
    };
    const Case cases[] = {{D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, true},  {D3DFMT_R5G6B5, true},
                          {D3DFMT_A4R4G4B4, true}, {D3DFMT_A8, true},        {D3DFMT_L8, true},
                          {D3DFMT_A8L8, true},     {D3DFMT_DXT1, true},      {D3DFMT_DXT3, true},
                          {D3DFMT_DXT5, true},     {D3DFMT_X1R5G5B5, false}, {D3DFMT_A1R5G5B5, false},
                          {D3DFMT_R8G8B8, false},  {D3DFMT_D24S8, false}};
    for (const Case& c : cases) {
        // The check is made for X8R8G8B8 as the adapter format with no usage flags, the same as
        // the creation below.
        const HRESULT checked = m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                         D3DRTYPE_VOLUMETEXTURE, c.format);
        // An unoffered format gives D3DERR_NOTAVAILABLE from the check but D3DERR_INVALIDCALL from
        // creation.
        EXPECT_EQ(checked, c.offered ? D3D_OK : D3DERR_NOTAVAILABLE) << c.format;
        Com<IDirect3DVolumeTexture9> volume;
        EXPECT_EQ(m_device->CreateVolumeTexture(8, 8, 2, 1, 0, c.format, D3DPOOL_MANAGED, volume.Out(), nullptr),
                  c.offered ? D3D_OK : D3DERR_INVALIDCALL)
            << c.format;
    }
    // Volumes are never render targets, whatever their format.
    EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                       D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
}

// The calls on volumes go into the trace with their arguments and bytes,
// and a bound volume into the state of the draw.
TEST_F(RecordingDeviceTest, VolumeCallsAndBoundVolumesAreTraced) {
    Com<IDirect3DVolumeTexture9> volume;
    ASSERT_EQ(m_device->CreateVolumeTexture(4, 2, 2, 0, 0, D3DFMT_L8, D3DPOOL_MANAGED, volume.Out(), nullptr), D3D_OK);
    // The texture's trace id is taken from the creation call, so later arguments can be matched
    // against it.
    const std::string id = "#" + std::to_string(LastCall().object);
    // 50 and 1 are the numeric values of D3DFMT_L8 and D3DPOOL_MANAGED. The two zeros are the
    // requested level count and usage.
    EXPECT_EQ(LastCall().Text(), "CreateVolumeTexture(4,2,2,0,0,50,1)");
    m_recorder->Clear();
    // The box is 2 texels wide (x 1..2), both rows, and slice 1 only.
    const D3DBOX box = {1, 0, 3, 2, 1, 2};
    D3DLOCKED_BOX locked{};
    ASSERT_EQ(volume->LockBox(0, &locked, &box, 0), D3D_OK);
    for (int row = 0; row < 2; ++row)
        std::memset(static_cast<BYTE*>(locked.pBits) + row * locked.RowPitch, row + 7, 2);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    // Two rows of two bytes, packed without pitch gaps.
    EXPECT_EQ(LastCall().data, (std::vector<BYTE>{7, 7, 8, 8}));
    Com<IDirect3DVolume9> level;
    ASSERT_EQ(volume->GetVolumeLevel(1, level.Out()), D3D_OK);
    const std::string levelId = "#" + std::to_string(LastCall().object);
    // With no box the trace writes null, and 16 is D3DLOCK_READONLY.
    ASSERT_EQ(level->LockBox(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(level->UnlockBox(), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(2, volume.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetSamplerState(2, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP), D3D_OK);
    // Getters such as GetVolumeLevel are traced as well. D3DSAMP_ADDRESSW and D3DTADDRESS_CLAMP
    // both have the value 3.
    EXPECT_THAT(m_recorder->Texts(),
                ElementsAre("LockBox(" + id + ",0,1,0,3,2,1,2,0)", "UnlockBox(" + id + ",0)",
                            "GetVolumeLevel(" + id + ",1)", "LockBox(" + levelId + ",null,16)",
                            "UnlockBox(" + levelId + ")", "SetTexture(2," + id + ")", "SetSamplerState(2,3,3)"));

    Com<IDirect3DVertexBuffer9> buffer = VertexBuffer();
    // TEXCOORDSIZE3(0) gives a three-component coordinate for the volume. With XYZ that makes 12 +
    // 12 = 24 bytes, matching the stride.
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer.Get(), 0, 24), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    const DrawState& draw = *LastCall().draw;
    // The draw records the texture bound at stage 2 by its object id, the same id the trace uses.
    EXPECT_THAT(draw.textures, ElementsAre(Pair(2u, plat::d3d9::ObjectIdOf(volume.Get()))));
    EXPECT_THAT(draw.samplerStates, ElementsAre(Pair(std::make_pair(2u, D3DSAMP_ADDRESSW), D3DTADDRESS_CLAMP)));
}

// Scene bracket, clears, targets

std::string s_logged;

// The refusals common to every device, with the name the log line carries.
TEST_F(RecordingDeviceTest, CallsAreRefusedByName) {
    // The previous sink is kept so it can be restored after the loop. The new sink appends every
    // line to s_logged.
    const plat::os::LogSink previous = plat::os::SetLogSink([](const char* line) { s_logged += line; });
    for (const RefusalCase& c : RefusalCases()) {
        // Each case gets a fresh device, so state left by one case cannot change the next one's
        // result.
        ASSERT_EQ(CreateDevice(D3DFMT_D24S8), D3D_OK);
        s_logged.clear();
        // A case that expects no refusal must succeed and leave Refusal::None as the device's last
        // refusal.
        const bool refused = c.expected != plat::d3d9::Refusal::None;
        EXPECT_EQ(c.call(m_device.Get()), refused ? D3DERR_INVALIDCALL : D3D_OK) << c.name;
        EXPECT_EQ(plat::d3d9::LastRefusal(m_device.Get()), c.expected) << c.name;
        if (refused) {
            // The log line must carry ": " followed by the refusal's name.
            EXPECT_NE(s_logged.find(std::string(": ") + plat::d3d9::RefusalName(c.expected)), std::string::npos)
                << c.name << ": " << s_logged;
        }
    }
    plat::os::SetLogSink(previous);
}

TEST_F(RecordingDeviceTest, ClearFailsWholeForBuffersTheTargetLacks) {
    struct Case {
        D3DFORMAT depth;
        DWORD flags;
        HRESULT result;
    };
    // D16 has no stencil, so a STENCIL clear is refused. A device made with D3DFMT_UNKNOWN has no
    // depth surface, so a ZBUFFER clear is refused.
    for (const Case& c : {Case{D3DFMT_D24S8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3D_OK},
                          Case{D3DFMT_D16, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3D_OK},
                          Case{D3DFMT_D16, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
                          Case{D3DFMT_UNKNOWN, D3DCLEAR_TARGET, D3D_OK},
                          Case{D3DFMT_UNKNOWN, D3DCLEAR_ZBUFFER, D3DERR_INVALIDCALL}}) {
        // Each case recreates the device with its own depth format.
        ASSERT_EQ(CreateDevice(c.depth), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, c.flags, 0, 1.0f, 0), c.result) << c.depth << " " << c.flags;
    }
    // As in Direct3D 9, a count without rectangles clears the viewport.
    EXPECT_EQ(m_device->Clear(2, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

TEST_F(RecordingDeviceTest, ANewRenderTargetResetsTheViewportAndKeepsTheDepthSurface) {
    Com<IDirect3DSurface9> depthBefore, depthAfter, level;
    ASSERT_EQ(m_device->GetDepthStencilSurface(depthBefore.Out()), D3D_OK);
    // A small viewport is set first, to show that SetRenderTarget overwrites it.
    const D3DVIEWPORT9 small = {8, 8, 16, 16, 0.25f, 0.75f};
    ASSERT_EQ(m_device->SetViewport(&small), D3D_OK);
    Com<IDirect3DTexture9> target = Texture(D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET);
    ASSERT_EQ(target->GetSurfaceLevel(1, level.Out()), D3D_OK);
    // Level 1 of the 16x8 texture is 8x4. The viewport becomes the whole target, starting at 0,
    // with depth range 0 to 1.
    ASSERT_EQ(m_device->SetRenderTarget(0, level.Get()), D3D_OK);
    D3DVIEWPORT9 viewport;
    ASSERT_EQ(m_device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Width, 8u);
    EXPECT_EQ(viewport.Height, 4u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    ASSERT_EQ(m_device->GetDepthStencilSurface(depthAfter.Out()), D3D_OK);
    // Changing the render target leaves the depth-stencil binding as it was.
    EXPECT_EQ(depthAfter.Get(), depthBefore.Get());

    Com<IDirect3DTexture9> managed = Texture();
    Com<IDirect3DSurface9> plain;
    ASSERT_EQ(managed->GetSurfaceLevel(0, plain.Out()), D3D_OK);
    // A level of a texture without D3DUSAGE_RENDERTARGET cannot be bound as a target.
    EXPECT_EQ(m_device->SetRenderTarget(0, plain.Get()), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, CopiesBetweenSurfacesCheckTheirSurfaces) {
    Com<IDirect3DTexture9> target = Texture(D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET);
    Com<IDirect3DTexture9> system = Texture(D3DPOOL_SYSTEMMEM), managed = Texture(D3DPOOL_MANAGED);
    Com<IDirect3DSurface9> targetLevel, targetSmall, systemLevel, systemSmall, managedLevel;
    ASSERT_EQ(target->GetSurfaceLevel(0, targetLevel.Out()), D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(1, targetSmall.Out()), D3D_OK);
    ASSERT_EQ(system->GetSurfaceLevel(0, systemLevel.Out()), D3D_OK);
    ASSERT_EQ(system->GetSurfaceLevel(1, systemSmall.Out()), D3D_OK);
    ASSERT_EQ(managed->GetSurfaceLevel(0, managedLevel.Out()), D3D_OK);

    // The copy succeeds only when both sides are the same size, the destination is system memory
    // and the source is a render target. Each refusal below breaks one of these.
    EXPECT_EQ(m_device->GetRenderTargetData(targetLevel.Get(), systemLevel.Get()), D3D_OK);
    // Level 1 is 8x4 against the source's 16x8.
    EXPECT_EQ(m_device->GetRenderTargetData(targetLevel.Get(), systemSmall.Get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->GetRenderTargetData(targetLevel.Get(), managedLevel.Get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->GetRenderTargetData(managedLevel.Get(), systemLevel.Get()), D3DERR_INVALIDCALL);

    // overlapping covers x 4..11 of the same surface that left reads, and past reaches x = 17 on a
    // 16-wide level.
    const RECT left = {0, 0, 8, 8}, overlapping = {4, 0, 12, 8}, right = {8, 0, 16, 8}, past = {8, 0, 17, 8};
    EXPECT_EQ(m_device->StretchRect(targetLevel.Get(), &left, targetLevel.Get(), &right, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(m_device->StretchRect(targetLevel.Get(), &left, targetLevel.Get(), &overlapping, D3DTEXF_POINT),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->StretchRect(targetLevel.Get(), &past, targetSmall.Get(), nullptr, D3DTEXF_LINEAR),
              D3DERR_INVALIDCALL);
    // A managed-pool source is refused.
    EXPECT_EQ(m_device->StretchRect(managedLevel.Get(), nullptr, targetLevel.Get(), nullptr, D3DTEXF_LINEAR),
              D3DERR_INVALIDCALL);
}

// Creation

TEST_F(RecordingDeviceTest, CreationRefusesWhatTheDeviceCannotHold) {
    IDirect3DDevice9* d = m_device.Get();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const D3DVERTEXELEMENT9 twice[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    const D3DVERTEXELEMENT9 texCoord7[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 7}, D3DDECL_END()};
    struct Case {
        const char* name;
        std::function<HRESULT()> create;
    };
    // Every case breaks one rule. For example, DXT5 6x6 is not a whole number of 4x4 blocks, and
    // an 8x8 chain has only 4 levels (8, 4, 2, 1), so 5 are too many.
    const Case cases[] = {
        {"texture of width 0", [&] { return d->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"format without storage", [&] { return d->CreateTexture(8, 8, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"DXT of 6x6", [&] { return d->CreateTexture(6, 6, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"more levels than the chain",
         [&] { return d->CreateTexture(8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"managed render target",
         [&] { return d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr); }},
        {"16-bit target", [&] { return d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &texture, nullptr); }},
        {"index buffer of D16", [&] { return d->CreateIndexBuffer(64, 0, D3DFMT_D16, D3DPOOL_MANAGED, &indices, nullptr); }},
        {"depth surface of colour",
         [&] { return d->CreateDepthStencilSurface(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr); }},
        {"8 samples on a 4-sample adapter",
         [&] { return d->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_8_SAMPLES, 0, TRUE, &surface, nullptr); }},
        {"semantic twice", [&] { return d->CreateVertexDeclaration(twice, &declaration); }},
        {"TEXCOORD7", [&] { return d->CreateVertexDeclaration(texCoord7, &declaration); }},
    };
    // Every case must fail with D3DERR_INVALIDCALL rather than any other error.
    for (const Case& c : cases) EXPECT_EQ(c.create(), D3DERR_INVALIDCALL) << c.name;
}

TEST_F(RecordingDeviceTest, ShaderCreationChecksTheBlob) {
    auto vertex = ShaderBlob(kVs30, {kPosition}, {kPosition}, {}, "void _entry() {}");
    Com<IDirect3DVertexShader9> vertexShader;
    Com<IDirect3DPixelShader9> pixelShader;
    ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), vertexShader.Out()), D3D_OK);
    UINT size = 0;
    ASSERT_EQ(vertexShader->GetFunction(nullptr, &size), D3D_OK);
    // GetFunction reports bytes while the blob's elements count four bytes each, hence the factor
    // of 4.
    EXPECT_EQ(size, vertex.size() * 4);
    // A vertex-shader blob is refused as a pixel shader.
    EXPECT_EQ(m_device->CreatePixelShader(vertex.data(), pixelShader.Out()), D3DERR_INVALIDCALL);
    // Overwriting the blob's second word is enough to make creation refuse it.
    vertex[1] = 0x12345678;
    EXPECT_EQ(m_device->CreateVertexShader(vertex.data(), vertexShader.Out()), D3DERR_INVALIDCALL);
    // A TEXCOORD7 input is refused, as it is for vertex declarations.
    const auto texCoord7 = ShaderBlob(kVs30, {{D3DDECLUSAGE_TEXCOORD, 7}}, {kPosition}, {}, "void _entry() {}");
    EXPECT_EQ(m_device->CreateVertexShader(texCoord7.data(), vertexShader.Out()), D3DERR_INVALIDCALL);
}

// States

TEST_F(RecordingDeviceTest, StatesStartAtDirect3DDefaults) {
    struct Case {
        const char* name;
        std::function<HRESULT(DWORD*)> get;
        DWORD expected;
    };
    IDirect3DDevice9* d = m_device.Get();
    const Case cases[] = {
        {"ZENABLE with a depth surface", [=](DWORD* v) { return d->GetRenderState(D3DRS_ZENABLE, v); }, D3DZB_TRUE},
        {"ZFUNC", [=](DWORD* v) { return d->GetRenderState(D3DRS_ZFUNC, v); }, D3DCMP_LESSEQUAL},
        {"LIGHTING", [=](DWORD* v) { return d->GetRenderState(D3DRS_LIGHTING, v); }, TRUE},
        {"CULLMODE", [=](DWORD* v) { return d->GetRenderState(D3DRS_CULLMODE, v); }, D3DCULL_CCW},
        {"ALPHAFUNC", [=](DWORD* v) { return d->GetRenderState(D3DRS_ALPHAFUNC, v); }, D3DCMP_ALWAYS},
        {"POINTSIZE_MAX", [=](DWORD* v) { return d->GetRenderState(D3DRS_POINTSIZE_MAX, v); }, 0x42800000},
        {"stage 0 COLOROP", [=](DWORD* v) { return d->GetTextureStageState(0, D3DTSS_COLOROP, v); }, D3DTOP_MODULATE},
        {"stage 0 ALPHAOP", [=](DWORD* v) { return d->GetTextureStageState(0, D3DTSS_ALPHAOP, v); }, D3DTOP_SELECTARG1},
        {"stage 1 COLOROP", [=](DWORD* v) { return d->GetTextureStageState(1, D3DTSS_COLOROP, v); }, D3DTOP_DISABLE},
        {"stage 1 COLORARG2", [=](DWORD* v) { return d->GetTextureStageState(1, D3DTSS_COLORARG2, v); }, D3DTA_CURRENT},
        {"stage 3 TEXCOORDINDEX", [=](DWORD* v) { return d->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, v); }, 3},
        {"sampler 0 ADDRESSU", [=](DWORD* v) { return d->GetSamplerState(0, D3DSAMP_ADDRESSU, v); }, D3DTADDRESS_WRAP},
        {"sampler 15 MAGFILTER", [=](DWORD* v) { return d->GetSamplerState(15, D3DSAMP_MAGFILTER, v); }, D3DTEXF_POINT},
        {"sampler 257 MIPFILTER", [=](DWORD* v) { return d->GetSamplerState(257, D3DSAMP_MIPFILTER, v); }, D3DTEXF_NONE},
        {"sampler 256 ADDRESSV", [=](DWORD* v) { return d->GetSamplerState(256, D3DSAMP_ADDRESSV, v); }, D3DTADDRESS_WRAP},
    };
    for (const Case& c : cases) {
        // A sentinel value makes a getter that returns D3D_OK without writing fail the comparison.
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(c.get(&value), D3D_OK) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
    // The device is recreated without an automatic depth surface. ZENABLE then starts as false
    // rather than true.
    ASSERT_EQ(CreateDevice(D3DFMT_UNKNOWN), D3D_OK);
    DWORD zEnable = 1;
    ASSERT_EQ(m_device->GetRenderState(D3DRS_ZENABLE, &zEnable), D3D_OK);
    EXPECT_EQ(zEnable, D3DZB_FALSE) << "without an automatic depth surface";
}

// Writes past the end of a register file are dropped; reads there fail.
TEST_F(RecordingDeviceTest, ConstantsBeyondTheRegisterFileAreIgnored) {
    // Ten registers of four floats. From 250, registers 250..255 are kept and 256..259 fall past
    // the end.
    float values[10 * 4];
    for (int i = 0; i < 40; ++i) values[i] = static_cast<float>(i);
    ASSERT_EQ(m_device->SetVertexShaderConstantF(250, values, 10), D3D_OK);
    float back[6 * 4] = {};
    // The six registers that fit read back exactly. A read of 255 with count 2 ends at 257, so it
    // fails.
    ASSERT_EQ(m_device->GetVertexShaderConstantF(250, back, 6), D3D_OK);
    EXPECT_EQ(std::memcmp(back, values, sizeof(back)), 0);
    EXPECT_EQ(m_device->GetVertexShaderConstantF(255, back, 2), D3DERR_INVALIDCALL);
    // A pixel write starting at 224 lies wholly past the end and is dropped, yet the call
    // succeeds.
    EXPECT_EQ(m_device->SetPixelShaderConstantF(224, values, 1), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShaderConstantF(220, values, 8), D3D_OK);
    ASSERT_EQ(m_device->GetPixelShaderConstantF(220, back, 4), D3D_OK);
    // The first four registers written from 220 read back as the first 16 floats.
    EXPECT_EQ(std::memcmp(back, values, 16 * sizeof(float)), 0);
    const BOOL flags[20] = {TRUE};
    // A boolean write that runs past the end is accepted like the float writes.
    EXPECT_EQ(m_device->SetVertexShaderConstantB(10, flags, 20), D3D_OK);
}

// The trace

TEST_F(RecordingDeviceTest, EveryCallIsTracedWithItsArguments) {
    Com<IDirect3DTexture9> texture = Texture();
    // The id is taken before Clear, because Clear drops the creation call it comes from.
    const std::string id = "#" + std::to_string(m_recorder->Calls().back().object);
    m_recorder->Clear();
    const D3DVIEWPORT9 viewport = {0, 0, 32, 24, 0.0f, 1.0f};
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(1, nullptr), D3D_OK);
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShaderConstantF(4, constants, 2), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
    // 27 is D3DRS_ALPHABLENDENABLE. 4278255360 is 0xFF00FF00 in decimal. The constant call shows
    // only its start and count, and its floats go into the call's data.
    EXPECT_THAT(m_recorder->Texts(),
                ElementsAre("SetRenderState(27,1)", "SetTexture(0," + id + ")", "SetTexture(1,null)",
                            "SetViewport(0,0,32,24,0,1)", "SetVertexShaderConstantF(4,2)",
                            "Clear(0,null,1,4278255360,1,0)", "EndScene()"));
    const auto& calls = m_recorder->Calls();
    // The fifth call is the constants write, and its data is the 8 floats as given.
    EXPECT_EQ(calls[4].data.size(), sizeof(constants));
    EXPECT_EQ(std::memcmp(calls[4].data.data(), constants, sizeof(constants)), 0);
    // EndScene without BeginScene is refused, but it is still traced, with its result.
    EXPECT_EQ(calls[6].result, D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, DrawsCarryTheStateTheyRanWith) {
    Com<IDirect3DTexture9> texture = Texture();
    Com<IDirect3DVertexBuffer9> buffer = VertexBuffer();
    Com<IDirect3DVertexShader9> vertexShader = VertexShader();
    Com<IDirect3DPixelShader9> pixelShader = PixelShader();
    const float color[4] = {1, 0, 0, 1};
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer.Get(), 0, 24), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(pixelShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShaderConstantF(3, color, 1), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    ASSERT_TRUE(LastCall().draw.has_value());
    const DrawState& draw = *LastCall().draw;
    // Only the render state set away from its default is listed. Sampler states and textures are
    // likewise limited to what the test set.
    EXPECT_THAT(draw.renderStates, ElementsAre(Pair(D3DRS_ZENABLE, D3DZB_FALSE)));
    EXPECT_THAT(draw.samplerStates, ElementsAre(Pair(std::make_pair(0u, D3DSAMP_MINFILTER), D3DTEXF_LINEAR)));
    EXPECT_THAT(draw.textures, ElementsAre(Pair(0u, plat::d3d9::ObjectIdOf(texture.Get()))));
    ASSERT_EQ(draw.streams.size(), 1u);
    EXPECT_EQ(draw.streams[0].buffer, plat::d3d9::ObjectIdOf(buffer.Get()));
    EXPECT_EQ(draw.streams[0].stride, 24u);
    // The FVF in force at the draw: 0x142, as set above.
    EXPECT_EQ(draw.fvf, 0x142u);
    EXPECT_EQ(draw.vertexShader, plat::d3d9::ObjectIdOf(vertexShader.Get()));
    ASSERT_EQ(draw.registers.size(), 1u);
    EXPECT_EQ(draw.registers[0].file, plat::d3d9::kPixelFloats);
    EXPECT_EQ(draw.registers[0].start, 3u);
    // One pixel float register of four floats is 16 bytes.
    EXPECT_EQ(draw.registers[0].data.size(), sizeof(color));

    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // A draw carries only the registers written since the previous draw, so the second draw has
    // none.
    EXPECT_TRUE(LastCall().draw->registers.empty()) << "nothing written since the last draw";
    // Vertices 10..12 at stride 24 end at byte 13 * 24 = 312, past the 256-byte buffer.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 10, 1), D3DERR_INVALIDCALL) << "vertices past the buffer";
    // Zero primitives succeeds but records no draw state.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);
    EXPECT_FALSE(LastCall().draw.has_value()) << "a count of 0 draws nothing";
}

// Engines write separate register ranges before each draw, lower first:
// each reaches the draw as written, and what lies between was not written.
TEST_F(RecordingDeviceTest, SeparateConstantRangesReachTheDrawApart) {
    Com<IDirect3DVertexBuffer9> buffer = VertexBuffer();
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer.Get(), 0, 16), D3D_OK);
    const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float eye[4] = {-1, -2, -3, -4};
    struct Write {
        UINT start;
        const float* data;
        UINT count;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        std::vector<std::pair<UINT, UINT>> expected;  // start, registers
    };
    // Ranges come out sorted by start and merged when they touch or overlap. "touching" joins 0..3
    // and 4 into five registers. The last case fills 0..8, nine registers.
    const Case cases[] = {
        {"lower first", {{0, matrix, 4}, {16, eye, 1}}, {{0, 4}, {16, 1}}},
        {"higher first", {{16, eye, 1}, {0, matrix, 4}}, {{0, 4}, {16, 1}}},
        {"touching", {{0, matrix, 4}, {4, eye, 1}}, {{0, 5}}},
        {"overlapping, bridging two", {{0, eye, 1}, {8, eye, 1}, {1, matrix, 4}, {5, matrix, 3}}, {{0, 9}}},
    };
    // One scene serves all cases. Each draw takes only the writes made since the previous one, so
    // the cases stay apart.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    for (const Case& c : cases) {
        for (const Write& write : c.writes)
            ASSERT_EQ(m_device->SetVertexShaderConstantF(write.start, write.data, write.count), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        const DrawState& draw = *LastCall().draw;
        ASSERT_EQ(draw.registers.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(draw.registers[i].start, c.expected[i].first) << c.name;
            // Each register is four floats, 16 bytes.
            EXPECT_EQ(draw.registers[i].data.size(), c.expected[i].second * 16u) << c.name;
        }
    }
    const DrawState& last = *LastCall().draw;
    float written[4];
    // Register 1 starts 16 bytes into the range that begins at 0. In the last case the matrix
    // write at 1 came after eye's write at 0.
    std::memcpy(written, last.registers[0].data.data() + 16, sizeof(written));
    EXPECT_EQ(written[0], 1.0f) << "register 1 holds the matrix's first row";
}

// The caps' vertex-format limits are the ones SetFVF keeps.
TEST_F(RecordingDeviceTest, CapsReportTheVertexFormatsTheDeviceReads) {
    D3DCAPS9 caps;
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    // The low bits of FVFCaps give how many texture-coordinate sets an FVF may use.
    const DWORD sets = caps.FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK;
    EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ | (sets << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    // One set more than the caps allow is refused.
    EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ | ((sets + 1) << D3DFVF_TEXCOUNT_SHIFT)), D3DERR_INVALIDCALL);
    EXPECT_NE(caps.FVFCaps & D3DFVFCAPS_PSIZE, 0u);
    EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE), D3D_OK);
}

TEST_F(RecordingDeviceTest, ATestCanFailTheNthCallOfAMethod) {
    // FailCall makes the nth call of the named method return the given error: here the second
    // CreateTexture and the next CreateDevice.
    m_recorder->FailCall("CreateTexture", 2, E_OUTOFMEMORY);
    m_recorder->FailCall("CreateDevice", 1, D3DERR_NOTAVAILABLE);
    IDirect3DTexture9* texture = nullptr;
    Com<IDirect3DTexture9> first, third;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, first.Out(), nullptr), D3D_OK);
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), E_OUTOFMEMORY);
    // A failed creation leaves the out pointer null.
    EXPECT_EQ(texture, nullptr);
    // Only the nth call fails; the third CreateTexture succeeds again.
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, third.Out(), nullptr), D3D_OK);
    // The failed call is still traced, with the injected result.
    EXPECT_EQ(m_recorder->CallsOf("CreateTexture")[1].result, E_OUTOFMEMORY);

    // The engine's device creation falls back to the next flags.
    EXPECT_EQ(CreateDevice(D3DFMT_D24S8), D3DERR_NOTAVAILABLE);
    // The retry succeeds, which is what lets a fallback over creation flags proceed.
    EXPECT_EQ(CreateDevice(D3DFMT_D24S8), D3D_OK);
}

// In release builds a call from another thread is refused and leaves the state as it was. In debug
// builds it ends the process with the message given.
TEST_F(RecordingDeviceTest, CallsFromAnotherThreadAreRefused) {
#ifdef NDEBUG
    HRESULT result = D3D_OK;
    std::thread([&] { result = m_device->SetRenderState(D3DRS_LIGHTING, FALSE); }).join();
    EXPECT_EQ(result, D3DERR_INVALIDCALL);
    DWORD lighting = 0;
    ASSERT_EQ(m_device->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
    // LIGHTING keeps its TRUE default because the other thread's write was refused.
    EXPECT_EQ(lighting, TRUE);
#else
    // EXPECT_DEATH runs the statement in a child process, so the fixture's device survives in this
    // one.
    EXPECT_DEATH(std::thread([&] { m_device->SetRenderState(D3DRS_LIGHTING, FALSE); }).join(),
                 "SetRenderState called off the device's thread");
#endif
}

}  // namespace
