/*
 * Keeps Direct3D's render, texture-stage and sampler states, stream sources and index buffer in
 * two copies: what was last sent and what the next draw needs. Bitmasks mark the entries changed
 * since the last flush. Setters validate indices, write the current copy and set bits;
 * CommitStates, run before each draw, walks the bits lowest first and sends only entries that
 * still differ, then records them as applied. InvalidateStateCache must run when a device is made,
 * and ForgetBuffer before a buffer is released. The remaining methods wrap single device calls,
 * storing each result in m_hrLastResult and logging failures.
 */
#include <bit>
#include <utility>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "d3d9/StateTables.h"

// The Core's state caches, their flush, and its wrappers of the other
// device calls.
namespace vorlak {
namespace {

using Kabelwurm::Data::CKWString;

// Calls the function with the index of each set bit, lowest first.
template <class Word, class Function>
void ForEachBit(Word bits, Function function) {
    // bits &= bits - 1 clears the lowest set bit: 0b1010 yields 1, then 3. The word arrives by
    // value, so callers may pass it through std::exchange and zero the original first.
    while (bits != 0) {
        function(static_cast<UINT>(std::countr_zero(bits)));
        bits &= bits - 1;
    }
}

}  // namespace

UINT Core::SamplerSlot(DWORD sampler) { return plat::d3d9::SamplerSlot(sampler); }

// The set is keyed by the kind pointer and the index, so each bad index is logged once per kind.
// Kinds are compared by address, not by text.
void Core::Refuse(const char* kind, DWORD index) {
    if (m_CRefused.insert({kind, index}).second)
        ErrorLine(CKWString("[vorlak][core]: There is no ") + CKWString(kind) + CKWString(" ") +
                  Decimal(static_cast<long long>(index)) + CKWString("; ignored."));
}

// Stage and type are checked against the cache's sizes, 8 and 33, not the device's caps. A value
// equal to the applied one leaves any earlier dirty bit set, and the flush then finds no
// difference and sends nothing.
void Core::SetTextureStageState(DWORD stage, DWORD type, DWORD value) {
    if (!Accept(stage < kStages, "texture stage", stage) || !Accept(type < kStageStates, "texture stage state", type))
        return;
    m_dwCurrentStageStates[stage][type] = value;
    if (value == m_dwAppliedStageStates[stage][type]) return;
    m_qwDirtyStageStates[stage] |= uint64_t{1} << type;
    m_dwDirtyStages |= 1u << stage;
}

// SamplerSlot maps the number to a cache slot. A number it maps to kSamplers is refused, and the
// 14 types fit the 32-bit mask per slot.
void Core::SetSamplerState(DWORD sampler, DWORD type, DWORD value) {
    const UINT slot = SamplerSlot(sampler);
    if (!Accept(slot < kSamplers, "sampler", sampler) || !Accept(type < kSamplerStates, "sampler state", type))
        return;
    m_dwCurrentSamplerStates[slot][type] = value;
    if (value == m_dwAppliedSamplerStates[slot][type]) return;
    m_dwDirtySamplerStates[slot] |= 1u << type;
    m_dwDirtySamplers |= 1u << slot;
}

// A stream is marked when its buffer or stride differs from what was sent. The offset sent is
// always 0.
void Core::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride) {
    if (!Accept(stream < kStreams, "stream", stream)) return;
    m_pCurrentVertexBuffers[stream] = buffer;
    m_uiCurrentStrides[stream] = stride;
    if (buffer != m_pAppliedVertexBuffers[stream] || stride != m_uiAppliedStrides[stream]) m_dwDirtyStreams |= 1u << stream;
}

// Goes through the singleton, so a Core must exist whenever a vertex buffer using this deleter is
// destroyed. The caches are cleared before the buffer is released.
void VertexBufferRelease::operator()(IDirect3DVertexBuffer9* buffer) const {
    Core::Instance()->ForgetBuffer(buffer);
    buffer->Release();
}

// No check and no dirty bit: CommitStates compares the current and applied index buffers directly
// on every flush.
void Core::SetIndices(IDirect3DIndexBuffer9* indices) { m_pCurrentIndices = indices; }

// When the buffer was both sent and asked for, both entries end as null with stride 0 and the
// stream is not marked, so no call unbinds it on the device. When it was only asked for, the
// stream is marked and the next flush sends null.
void Core::ForgetBuffer(const IDirect3DVertexBuffer9* buffer) {
    if (buffer == nullptr) return;
    for (UINT stream = 0; stream < kStreams; ++stream) {
        if (m_pAppliedVertexBuffers[stream] == buffer) {
            m_pAppliedVertexBuffers[stream] = nullptr;
            m_uiAppliedStrides[stream] = 0;
        }
        if (m_pCurrentVertexBuffers[stream] == buffer) SetStreamSource(stream, nullptr, 0);
    }
}

// Index buffers have no dirty bit. With both pointers null, the next flush sends nothing for them.
void Core::ForgetBuffer(IDirect3DIndexBuffer9* buffer) {
    if (buffer == nullptr) return;
    if (m_pAppliedIndices == buffer) m_pAppliedIndices = nullptr;
    if (m_pCurrentIndices == buffer) m_pCurrentIndices = nullptr;
}

// Order: render states, stage states, sampler states, then streams and the index buffer. Each
// dirty word is zeroed before its bits are walked. Results of the state calls are not checked;
// only stream and index results are stored.
void Core::CommitStates() {
    IDirect3DDevice9* const device = m_pDevice;
    for (UINT word = 0; word < m_qwDirtyRenderStates.size(); ++word) {
        // Render state index = word * 64 + bit: bit 3 of word 1 is state 67.
        ForEachBit(std::exchange(m_qwDirtyRenderStates[word], 0), [&](UINT bit) {
            const UINT state = word * 64 + bit;
            const DWORD value = m_dwCurrentRenderStates[state];
            if (value == m_dwAppliedRenderStates[state]) return;
            device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
            m_dwAppliedRenderStates[state] = value;
        });
    }
    ForEachBit(std::exchange(m_dwDirtyStages, 0), [&](UINT stage) {
        ForEachBit(std::exchange(m_qwDirtyStageStates[stage], 0), [&](UINT type) {
            const DWORD value = m_dwCurrentStageStates[stage][type];
            if (value == m_dwAppliedStageStates[stage][type]) return;
            device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
            m_dwAppliedStageStates[stage][type] = value;
        });
    });
    ForEachBit(std::exchange(m_dwDirtySamplers, 0), [&](UINT slot) {
        ForEachBit(std::exchange(m_dwDirtySamplerStates[slot], 0), [&](UINT type) {
            const DWORD value = m_dwCurrentSamplerStates[slot][type];
            if (value == m_dwAppliedSamplerStates[slot][type]) return;
            // SamplerNumber turns the cache slot back into the sampler number the device takes.
            device->SetSamplerState(plat::d3d9::SamplerNumber(slot), static_cast<D3DSAMPLERSTATETYPE>(type), value);
            m_dwAppliedSamplerStates[slot][type] = value;
        });
    });

    // A failure leaves the later streams marked for the next flush.
    while (m_dwDirtyStreams != 0) {
        // The stream's bit is cleared and its applied entry updated before the call, so a stream
        // whose call fails counts as sent and is not retried.
        const UINT stream = static_cast<UINT>(std::countr_zero(m_dwDirtyStreams));
        m_dwDirtyStreams &= m_dwDirtyStreams - 1;
        if (m_pCurrentVertexBuffers[stream] == m_pAppliedVertexBuffers[stream] &&
            m_uiCurrentStrides[stream] == m_uiAppliedStrides[stream])
            continue;
        m_pAppliedVertexBuffers[stream] = m_pCurrentVertexBuffers[stream];
        m_uiAppliedStrides[stream] = m_uiCurrentStrides[stream];
        m_hrLastResult = m_pDevice->SetStreamSource(stream, m_pCurrentVertexBuffers[stream], 0, m_uiCurrentStrides[stream]);
        if (FAILED(m_hrLastResult)) {
            ErrorLine("[vorlak][core]: SetStreamSource failed");
            // Returning here also leaves the index buffer for a later flush.
            return;
        }
    }

    if (m_pCurrentIndices != m_pAppliedIndices) {
        m_pAppliedIndices = m_pCurrentIndices;
        m_hrLastResult = m_pDevice->SetIndices(m_pCurrentIndices);
        if (FAILED(m_hrLastResult)) ErrorLine("[vorlak][core]: SetIndices failed.");
    }
}

// Called when the device is made: its render states are not known to the
// cache, so each is sent by the first flush that covers it, whatever its
// value. Its stage and sampler entries start at the values a new device has,
// so that a first value that differs from the device's (a font's diffuse
// alpha argument, 0, where the device starts with the texture) is sent.
void Core::InvalidateStateCache() {
    // States below kFirstRenderState are left as they are. No dirty bits remain afterwards, so
    // nothing is sent until a setter marks an entry.
    for (UINT state = kFirstRenderState; state < kRenderStates; ++state)
        m_dwAppliedRenderStates[state] = m_dwCurrentRenderStates[state] = kUnknown;
    for (UINT stage = 0; stage < kStages; ++stage)
        for (UINT type = 0; type < kStageStates; ++type)
            m_dwAppliedStageStates[stage][type] = m_dwCurrentStageStates[stage][type] =
                plat::d3d9::DefaultStageState(stage, type);
    for (UINT slot = 0; slot < kSamplers; ++slot)
        for (UINT type = 0; type < kSamplerStates; ++type)
            m_dwAppliedSamplerStates[slot][type] = m_dwCurrentSamplerStates[slot][type] =
                plat::d3d9::DefaultSamplerState(type);
    m_qwDirtyRenderStates.fill(0);
    m_qwDirtyStageStates.fill(0);
    m_dwDirtySamplerStates.fill(0);
    m_dwDirtyStages = m_dwDirtySamplers = 0;
}

// Only stage 0 and sampler 0 get defaults; the others keep what InvalidateStateCache took from the
// device. Each default is sent only where it differs from the applied entry, and all go out in the
// single CommitStates at the end.
void Core::SetDefaultStates() {
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kRenderStateDefaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},          {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESS},           {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},  {D3DRS_DITHERENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},       {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CLIPPING, TRUE},               {D3DRS_LIGHTING, FALSE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_AMBIENT, 0xFFFFFFFF},
    };
    static const struct {
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    } kStageDefaults[] = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE},   {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {D3DTSS_TEXCOORDINDEX, 0},           {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    };
    static const struct {
        D3DSAMPLERSTATETYPE type;
        DWORD value;
    } kSamplerDefaults[] = {
        {D3DSAMP_MINFILTER, D3DTEXF_LINEAR}, {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
    };
    for (const auto& entry : kRenderStateDefaults) SetRenderState(entry.state, entry.value);
    for (const auto& entry : kStageDefaults) SetTextureStageState(0, entry.type, entry.value);
    for (const auto& entry : kSamplerDefaults) SetSamplerState(0, entry.type, entry.value);
    CommitStates();
}

// Sent at once rather than through CommitStates, but skipped when the slot already has this
// texture. The entry is updated before the call, so a failed set is not retried with the same
// texture. The stage number reaches the device unchanged.
void Core::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const UINT slot = SamplerSlot(stage);
    if (!Accept(slot < kSamplers, "sampler", stage) || m_pTextures[slot] == texture) return;
    m_pTextures[slot] = texture;
    m_hrLastResult = m_pDevice->SetTexture(stage, texture);
    if (FAILED(m_hrLastResult))
        ErrorLine(CKWString("[vorlak][core]: Could not set texture for stage ") + Decimal(static_cast<int>(stage)) +
                  CKWString("."));
}

void Core::SetLight(DWORD index, const D3DLIGHT9& light) {
    m_hrLastResult = m_pDevice->SetLight(index, &light);
    if (FAILED(m_hrLastResult))
        ErrorLine(CKWString("[vorlak][core]: Could not set light at index ") + Decimal(static_cast<int>(index)) +
                  CKWString("."));
}

void Core::EnableLight(DWORD index) {
    m_hrLastResult = m_pDevice->LightEnable(index, TRUE);
    if (FAILED(m_hrLastResult))
        ErrorLine(CKWString("[vorlak][core]: Could not enable light at index ") + Decimal(static_cast<int>(index)));
}

void Core::DisableLight(DWORD index) {
    m_hrLastResult = m_pDevice->LightEnable(index, FALSE);
    if (FAILED(m_hrLastResult))
        ErrorLine(CKWString("[vorlak][core]: Could not disable light at index ") + Decimal(static_cast<int>(index)));
}

void Core::SetFVF(DWORD fvf) {
    m_hrLastResult = m_pDevice->SetFVF(fvf);
    if (FAILED(m_hrLastResult)) ErrorLine("[vorlak][core]: Could not set fvf.");
}

void Core::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (declaration == nullptr) return;
    m_hrLastResult = m_pDevice->SetVertexDeclaration(declaration);
    if (FAILED(m_hrLastResult)) ErrorLine("[vorlak][core]: Could not set vertex declaration.");
}

// A null destination rectangle means the whole destination, filtered linearly.
void Core::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination) {
    m_hrLastResult = m_pDevice->StretchRect(source, sourceRect, destination, nullptr, D3DTEXF_LINEAR);
    if (FAILED(m_hrLastResult)) ErrorLine("[vorlak][core]: Surface blit via stretch rect failed.");
}

// Managed pool, no usage flags. Only S_OK counts as success; anything else gives null, and the
// caller owns a returned texture.
IDirect3DTexture9* Core::CreateTexture(UINT width, UINT height, UINT levels, D3DFORMAT format) {
    IDirect3DTexture9* texture = nullptr;
    m_hrLastResult = m_pDevice->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
    if (m_hrLastResult == S_OK) return texture;
    ErrorLine("[vorlak][core]: Texture creation failed...");
    return nullptr;
}

IDirect3DCubeTexture9* Core::CreateCubeTexture(UINT edgeLength, UINT levels) {
    IDirect3DCubeTexture9* texture = nullptr;
    m_hrLastResult =
        m_pDevice->CreateCubeTexture(edgeLength, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    if (m_hrLastResult == S_OK) return texture;
    ErrorLine("[vorlak][core]: Cube-Texture creation failed...");
    return nullptr;
}

// States are flushed first, so the draw sees the cached states, stream sources and index buffer.
// The arguments are passed in DrawIndexedPrimitive's order.
HRESULT Core::DrawIndexedTriangleList(INT baseVertex, UINT vertexCount, UINT startIndex, UINT primitiveCount,
                                      UINT minIndex) {
    CommitStates();
    m_hrLastResult = m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, minIndex, vertexCount, startIndex,
                                                     primitiveCount);
    return m_hrLastResult;
}

// Afterwards every stream and the index buffer count as unbound, so the next flush sends whatever
// a later draw asks for.
HRESULT Core::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    CommitStates();
    m_hrLastResult = m_pDevice->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    ForgetStreamBindings();
    return m_hrLastResult;
}

// No dirty bits are needed: with applied entries null, any buffer a caller sets differs and marks
// its stream.
void Core::ForgetStreamBindings() {
    m_pAppliedVertexBuffers.fill(nullptr);
    m_pCurrentVertexBuffers.fill(nullptr);
    m_uiAppliedStrides.fill(0);
    m_uiCurrentStrides.fill(0);
    m_dwDirtyStreams = 0;
    m_pAppliedIndices = m_pCurrentIndices = nullptr;
}

// Shader calls report the operation and a fixed place, the constant
// setters also the first register.
void Core::CheckShaderCall(HRESULT result, const char* operation, int line) {
    // Stored before the check, so a success also replaces an earlier failure in m_hrLastResult.
    m_hrLastResult = result;
    if (SUCCEEDED(result)) return;
    ErrorLine(CKWString("[vorlak][core]: DX call in ") + CKWString(operation) + CKWString(" failed: ") + CKWString(" ") +
              CKWString(".\\kwcore") + CKWString("(") + Decimal(line) + CKWString(")"));
}

void Core::CheckConstantCall(HRESULT result, const char* operation, int line, UINT startRegister) {
    CheckShaderCall(result, operation, line);
    // The register goes on a second log line after the shared message.
    if (FAILED(result)) ErrorLine(CKWString("\treg: ") + Decimal(static_cast<int>(startRegister)));
}

IDirect3DVertexShader9* Core::KWCreateVertexShader(const DWORD* function) {
    IDirect3DVertexShader9* shader = nullptr;
    CheckShaderCall(m_pDevice->CreateVertexShader(function, &shader), "vorlak::Core::KWCreateVertexShader", 1856);
    // A failed creation returns null, whatever the device wrote to the pointer.
    return SUCCEEDED(m_hrLastResult) ? shader : nullptr;
}

void Core::KWSetVertexShader(IDirect3DVertexShader9* shader) {
    CheckShaderCall(m_pDevice->SetVertexShader(shader), "vorlak::Core::KWSetVertexShader", 1871);
}

void Core::KWSetVSConstantBool(UINT startRegister, const BOOL* data, UINT count) {
    CheckConstantCall(m_pDevice->SetVertexShaderConstantB(startRegister, data, count),
                      "vorlak::Core::KWSetVSConstantBool", 1890, startRegister);
}

void Core::KWSetVSConstantInt(UINT startRegister, const int* data, UINT count) {
    CheckConstantCall(m_pDevice->SetVertexShaderConstantI(startRegister, data, count),
                      "vorlak::Core::KWSetVSConstantInt", 1907, startRegister);
}

void Core::KWSetVSConstantFloat(UINT startRegister, const float* data, UINT count) {
    CheckConstantCall(m_pDevice->SetVertexShaderConstantF(startRegister, data, count),
                      "vorlak::Core::KWSetVSConstantFloat", 1924, startRegister);
}

IDirect3DPixelShader9* Core::KWCreatePixelShader(const DWORD* function) {
    IDirect3DPixelShader9* shader = nullptr;
    CheckShaderCall(m_pDevice->CreatePixelShader(function, &shader), "vorlak::Core::KWCreatePixelShader", 1940);
    return SUCCEEDED(m_hrLastResult) ? shader : nullptr;
}

void Core::KWSetPixelShader(IDirect3DPixelShader9* shader) {
    CheckShaderCall(m_pDevice->SetPixelShader(shader), "vorlak::Core::KWSetPixelShader", 1953);
}

void Core::KWSetPSConstantBool(UINT startRegister, const BOOL* data, UINT count) {
    CheckConstantCall(m_pDevice->SetPixelShaderConstantB(startRegister, data, count),
                      "vorlak::Core::KWSetPSConstantBool", 1971, startRegister);
}

void Core::KWSetPSConstantInt(UINT startRegister, const int* data, UINT count) {
    CheckConstantCall(m_pDevice->SetPixelShaderConstantI(startRegister, data, count),
                      "vorlak::Core::KWSetPSConstantInt", 1987, startRegister);
}

void Core::KWSetPSConstantFloat(UINT startRegister, const float* data, UINT count) {
    CheckConstantCall(m_pDevice->SetPixelShaderConstantF(startRegister, data, count),
                      "vorlak::Core::KWSetPSConstantFloat", 2003, startRegister);
}

// One vector each into c12, c13 and c14. A failure is logged per register and does not stop the
// rest.
void Core::SetStandardVSConstants() {
    static const float kOnes[4] = {1, 1, 1, 1}, kHalves[4] = {0.5f, 0.5f, 0.5f, 0.5f}, kZeros[4] = {0, 0, 0, 0};
    KWSetVSConstantFloat(12, kOnes, 1);
    KWSetVSConstantFloat(13, kHalves, 1);
    KWSetVSConstantFloat(14, kZeros, 1);
}

}  // namespace vorlak
