/*
 * Implements the D3DX effect state manager by handing each change an effect makes to the Core.
 * Render, texture-stage and sampler states go to Core setters, and their result only reports
 * whether the index was in range. Transforms and N-patch mode go straight to the device, and the
 * material goes to the device with its result recorded in the Core. Lights, textures, FVF, shaders
 * and constants go through Core wrappers inside Forward, which tells whether a wrapper reached the
 * device.
 */
#include "fx/EffectStateManager.h"

#include "core/Core.h"
#include "core/EngineLog.h"

namespace vorlak {

namespace {
// Stands in the Core's last result while a wrapper runs: no device call
// returns it, so finding it afterwards means the wrapper made none.
constexpr HRESULT kNoDeviceCall = static_cast<HRESULT>(0x7EFFC0DE);
}  // namespace

VorlakEffectStateManager* VorlakEffectStateManager::GetInstance() {
    // The local static is initialised once, on the first call, even with concurrent callers, and
    // every later call returns that same pointer.
    static VorlakEffectStateManager* const s_pInstance = new VorlakEffectStateManager(Core::Instance());
    return s_pInstance;
}

template <class Call>
HRESULT VorlakEffectStateManager::Forward(Call&& call) {
    // The Core's last result works as a flag here: it is set to the sentinel, and any wrapper that
    // calls the device overwrites it. A wrapper that skips the device leaves the sentinel, so the
    // earlier result is put back and S_OK returned. If the wrapper's device call fails, that
    // failure stays and is returned.
    const HRESULT before = m_pCore->m_hrLastResult;
    m_pCore->m_hrLastResult = kNoDeviceCall;
    call();
    if (m_pCore->m_hrLastResult == kNoDeviceCall) {
        m_pCore->m_hrLastResult = before;
        return S_OK;
    }
    return m_pCore->m_hrLastResult;
}

HRESULT VorlakEffectStateManager::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    // Only the two interfaces this class implements are handed out, and each success adds a
    // reference. A miss clears *object, as COM requires.
    if (iid == IID_IUnknown || iid == IID_ID3DXEffectStateManager) {
        *object = static_cast<ID3DXEffectStateManager*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG VorlakEffectStateManager::AddRef() { return static_cast<ULONG>(++m_lRefCount); }

ULONG VorlakEffectStateManager::Release() {
    // The value the atomic decrement returns decides, not a second read, so two threads releasing
    // the last references delete the object once.
    const long count = --m_lRefCount;
    if (count != 0) return static_cast<ULONG>(count);
    delete this;
    return 0;
}

HRESULT VorlakEffectStateManager::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return m_pCore->m_pDevice->SetTransform(state, matrix);
}

HRESULT VorlakEffectStateManager::SetMaterial(const D3DMATERIAL9* material) {
    m_pCore->m_hrLastResult = m_pCore->m_pDevice->SetMaterial(material);
    if (FAILED(m_pCore->m_hrLastResult)) ErrorText("[vorlak][core]: Could not set material!!!");
    return m_pCore->m_hrLastResult;
}

HRESULT VorlakEffectStateManager::SetLight(DWORD index, const D3DLIGHT9* light) {
    // A null light is refused before the Core is given *light.
    if (light == nullptr) return D3DERR_INVALIDCALL;
    return Forward([&] { m_pCore->SetLight(index, *light); });
}

HRESULT VorlakEffectStateManager::LightEnable(DWORD index, BOOL enable) {
    return Forward([&] {
        if (enable)
            m_pCore->EnableLight(index);
        else
            m_pCore->DisableLight(index);
    });
}

HRESULT VorlakEffectStateManager::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    m_pCore->SetRenderState(state, value);
    // The Core is called even for an out-of-range state, and the result only says whether the
    // state fell inside the Core's cache.
    return state < Core::kRenderStates ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT VorlakEffectStateManager::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // Refused stages bypass Forward, so the result is D3DERR_INVALIDCALL whatever the Core's last
    // result holds.
    if (Core::SamplerSlot(stage) >= Core::kSamplers) {
        m_pCore->SetTexture(stage, texture);  // logs the refusal
        return D3DERR_INVALIDCALL;
    }
    return Forward([&] { m_pCore->SetTexture(stage, texture); });
}

HRESULT VorlakEffectStateManager::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    m_pCore->SetTextureStageState(stage, type, value);
    return stage < Core::kStages && type < Core::kStageStates ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT VorlakEffectStateManager::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    m_pCore->SetSamplerState(sampler, type, value);
    // Sampler numbers go through Core::SamplerSlot before the range check, the same mapping
    // SetTexture uses.
    return Core::SamplerSlot(sampler) < Core::kSamplers && type < Core::kSamplerStates ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT VorlakEffectStateManager::SetNPatchMode(float segments) { return m_pCore->m_pDevice->SetNPatchMode(segments); }

HRESULT VorlakEffectStateManager::SetFVF(DWORD fvf) {
    return Forward([&] { m_pCore->SetFVF(fvf); });
}

HRESULT VorlakEffectStateManager::SetVertexShader(IDirect3DVertexShader9* shader) {
    return Forward([&] { m_pCore->KWSetVertexShader(shader); });
}

HRESULT VorlakEffectStateManager::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    return Forward([&] { m_pCore->KWSetVSConstantFloat(start, data, count); });
}

HRESULT VorlakEffectStateManager::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
    return Forward([&] { m_pCore->KWSetVSConstantInt(start, data, count); });
}

HRESULT VorlakEffectStateManager::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    return Forward([&] { m_pCore->KWSetVSConstantBool(start, data, count); });
}

HRESULT VorlakEffectStateManager::SetPixelShader(IDirect3DPixelShader9* shader) {
    return Forward([&] { m_pCore->KWSetPixelShader(shader); });
}

HRESULT VorlakEffectStateManager::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    return Forward([&] { m_pCore->KWSetPSConstantFloat(start, data, count); });
}

HRESULT VorlakEffectStateManager::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
    return Forward([&] { m_pCore->KWSetPSConstantInt(start, data, count); });
}

HRESULT VorlakEffectStateManager::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    return Forward([&] { m_pCore->KWSetPSConstantBool(start, data, count); });
}

}  // namespace vorlak
