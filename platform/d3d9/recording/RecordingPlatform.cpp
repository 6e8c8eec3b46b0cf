/*
 * Builds a platform for tests whose devices run the normal front end over a back end that creates
 * no GPU objects. RecordingPlatform hands the same Recorder to every back end it creates and also
 * returns it as the tracer. That way the front end's trace and the back end's draw notes land in
 * one place: Draw passes a DrawState to NoteDraw, and the Recorder attaches it to the next call it
 * records. Snapshot keeps only states that differ from their defaults, the bound objects and the
 * changed registers, so tests compare small maps.
 */
#include "d3d9/recording/RecordingPlatform.h"

#include <cstring>

#include "d3d9/Backend.h"
#include "d3d9/Resources.h"

namespace plat::d3d9::recording {
namespace {

// Keeps nothing on a GPU; notes each draw with the state it ran with.
class RecordingBackend final : public Backend {
public:
    explicit RecordingBackend(std::shared_ptr<Recorder> recorder) : m_recorder(std::move(recorder)) {}

    HRESULT Open(const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9&, HWND, std::string&) override {
        // Kept because the default render states that Snapshot compares against depend on whether
        // the device has an automatic depth-stencil surface.
        m_autoDepth = parameters.EnableAutoDepthStencil != FALSE;
        return D3D_OK;
    }
    // Creation returns no GPU object, and the uploads below do nothing.
    std::unique_ptr<GpuObject> CreateSurface(const D3DSURFACE_DESC&) override { return nullptr; }
    std::unique_ptr<GpuObject> CreateTexture(const TextureDesc&) override { return nullptr; }
    void UploadTexture(GpuObject&, const TextureDesc&, UINT, UINT, const D3DBOX&, const BYTE*, UINT, UINT) override {}
    std::unique_ptr<GpuObject> CreateBuffer(UINT, DWORD) override { return nullptr; }
    void UploadBuffer(GpuObject&, UINT, UINT, const BYTE*, bool) override {}
    std::unique_ptr<GpuObject> CreateLayout(const std::vector<D3DVERTEXELEMENT9>&) override { return nullptr; }
    std::unique_ptr<GpuObject> CreateShader(const ShaderDesc&, std::string&) override { return nullptr; }
    void Clear(const DeviceState&, const ClearCall&) override {}
    void Draw(const DeviceState& state, const StateChanges& changes, const DrawCall&) override {
        m_recorder->NoteDraw(Snapshot(state, changes));
    }
    void StretchRect(Surface&, const RECT&, Surface&, const RECT&, D3DTEXTUREFILTERTYPE) override {}
    // Nothing was drawn: the copy reads zeros.
    void ReadRenderTarget(Surface& source, BYTE* data, UINT pitch) override {
        // Fills pitch × height bytes. For example, pitch 256 and height 64 clear 16384 bytes.
        std::memset(data, 0, size_t{pitch} * source.Desc().Height);
    }
    void Present(Surface&, double) override {}

private:
    DrawState Snapshot(const DeviceState& state, const StateChanges& changes) const {
        DrawState draw;
        // Only render states that differ from their default are stored, keyed by state number.
        for (UINT index = 0; index < kRenderStateCount; ++index)
            if (state.renderStates[index] != DefaultRenderState(index, m_autoDepth))
                draw.renderStates[index] = state.renderStates[index];
        for (UINT stage = 0; stage < kStageCount; ++stage)
            for (UINT type = 1; type < kStageStateCount; ++type)
                if (state.stageStates[stage][type] != DefaultStageState(stage, type))
                    draw.stageStates[{stage, type}] = state.stageStates[stage][type];
        for (UINT slot = 0; slot < kSamplerSlots; ++slot) {
            // The slot index is turned into the sampler number used as the map key, so tests look
            // samplers up by number rather than by slot.
            const DWORD sampler = SamplerNumber(slot);
            for (UINT type = 1; type < kSamplerStateCount; ++type)
                if (state.samplerStates[slot][type] != DefaultSamplerState(type))
                    draw.samplerStates[{sampler, type}] = state.samplerStates[slot][type];
            if (state.textures[slot].texture) draw.textures[sampler] = ObjectIdOf(state.textures[slot].texture.Get());
        }
        for (UINT index = 0; index < kStreamCount; ++index) {
            const StreamSource& stream = state.streams[index];
            // Only streams with a buffer are listed, in stream order.
            if (stream.buffer) draw.streams.push_back({index, stream.buffer->Id(), stream.offset, stream.stride});
        }
        // Unbound objects are recorded as id 0.
        draw.indices = state.indices ? state.indices->Id() : 0;
        draw.declaration = state.declaration ? state.declaration->Id() : 0;
        draw.fvf = state.fvf;
        draw.vertexShader = state.vertexShader ? state.vertexShader->Id() : 0;
        draw.pixelShader = state.pixelShader ? state.pixelShader->Id() : 0;
        draw.renderTarget = state.renderTarget ? state.renderTarget->Id() : 0;
        draw.depthStencil = state.depthStencil ? state.depthStencil->Id() : 0;
        for (int file = 0; file < kConstantFiles; ++file) {
            const ConstantReadView view = ViewOf(state, static_cast<ConstantFile>(file));
            // Only register ranges changed since the previous draw are copied. end is exclusive,
            // so with 16-byte registers a range from 2 to 4 copies bytes 32 to 63.
            for (const RegisterRanges::Range& range : changes.constants[file].Ranges())
                draw.registers.push_back({static_cast<ConstantFile>(file), range.begin,
                                          std::vector<BYTE>(view.data + size_t{range.begin} * view.registerBytes,
                                                            view.data + size_t{range.end} * view.registerBytes)});
        }
        return draw;
    }

    std::shared_ptr<Recorder> m_recorder;
    bool m_autoDepth = false;
};

class RecordingPlatform final : public Platform {
public:
    RecordingPlatform(std::vector<AdapterDesc> adapters, std::shared_ptr<Recorder> recorder)
        : m_adapters(std::move(adapters)), m_recorder(std::move(recorder)) {}

    const std::vector<AdapterDesc>& Adapters() const override { return m_adapters; }
    std::unique_ptr<Backend> CreateBackend() override {
        // Every back end shares the recorder, so draws from any device made on this platform go
        // into the same trace.
        return std::make_unique<RecordingBackend>(m_recorder);
    }
    // Recording devices have no windows: their back buffers have a size.
    bool WindowSize(HWND, UINT&, UINT&) const override { return false; }
    Tracer* GetTracer() override { return m_recorder.get(); }

private:
    std::vector<AdapterDesc> m_adapters;
    std::shared_ptr<Recorder> m_recorder;
};

}  // namespace

AdapterDesc DefaultAdapter() {
    return StandardAdapter("Recording", {1024, 768, 60, D3DFMT_X8R8G8B8}, {}, 4, 4096, 64.0f);
}

// The adapters are moved in, and the recorder stays shared with the caller, who reads the trace
// from it.
std::shared_ptr<Platform> MakePlatform(std::vector<AdapterDesc> adapters, std::shared_ptr<Recorder> recorder) {
    return std::make_shared<RecordingPlatform>(std::move(adapters), std::move(recorder));
}

}  // namespace plat::d3d9::recording
