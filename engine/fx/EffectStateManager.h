#pragma once

#include <atomic>

#include "d3dx9/d3dx9effect.h"

// Routes every device change an effect makes while it applies a pass into
// the Core: states into its caches (sent with its next commit), textures,
// lights, shaders and constants through its wrappers. The effect then never
// writes behind the caches' back, and the caches keep matching the device.
namespace vorlak {

class Core;

class VorlakEffectStateManager final : public ID3DXEffectStateManager {
public:
    // The program's one manager, made on first use for the Core's instance
    // with the engine's own reference, which is never released.
    static VorlakEffectStateManager* GetInstance();

    // A manager over the given Core with the count 1.
    explicit VorlakEffectStateManager(Core* core) : m_pCore(core) {}
    VorlakEffectStateManager(const VorlakEffectStateManager&) = delete;
    VorlakEffectStateManager& operator=(const VorlakEffectStateManager&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Results: a cached setter succeeds (it only stores), a direct device
    // call gives its own result, a wrapper the result of the device call it
    // made (success when it made none); an index the Core refuses gives
    // D3DERR_INVALIDCALL.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetNPatchMode(float segments) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;

    virtual ~VorlakEffectStateManager() = default;

private:
    // Runs a Core wrapper and gives the result of the device call it made;
    // when it made none, the Core's last result is left as it was and the
    // call succeeded.
    template <class Call>
    HRESULT Forward(Call&& call);

    Core* m_pCore;
    std::atomic<long> m_lRefCount{1};
};

}  // namespace vorlak
