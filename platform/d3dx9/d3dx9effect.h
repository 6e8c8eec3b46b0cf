#pragma once

#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9math.h"
#include "d3dx9/d3dx9shader.h"

// D3DX's effect interface as the engine calls it: effects compiled from
// source, their descriptions, handles, annotations and values, techniques
// and passes applied through a state manager; the message buffer and the
// input semantics of a shader blob.

constexpr DWORD D3DXFX_DONOTSAVESTATE = 1;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 2;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 4;

// {8BA5FB08-5195-40E2-AC58-0D989C3A0102}
constexpr GUID IID_ID3DXBuffer = {0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
// {79AAB587-6DBC-4FA7-82DE-37FA1781C5CE}
constexpr GUID IID_ID3DXEffectStateManager = {0x79AAB587, 0x6DBC, 0x4FA7, {0x82, 0xDE, 0x37, 0xFA, 0x17, 0x81, 0xC5, 0xCE}};

class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

struct D3DXSEMANTIC {
    UINT Usage;
    UINT UsageIndex;
};

struct D3DXEFFECT_DESC {
    LPCSTR Creator;
    UINT Parameters;
    UINT Techniques;
    UINT Functions;
};

struct D3DXPARAMETER_DESC {
    LPCSTR Name;
    LPCSTR Semantic;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Annotations;
    UINT StructMembers;
    DWORD Flags;
    UINT Bytes;
};

struct D3DXTECHNIQUE_DESC {
    LPCSTR Name;
    UINT Passes;
    UINT Annotations;
};

struct D3DXPASS_DESC {
    LPCSTR Name;
    UINT Annotations;
    const DWORD* pVertexShaderFunction;
    const DWORD* pPixelShaderFunction;
};

// Receives every device change an effect makes while it applies a pass.
class ID3DXEffectStateManager : public IUnknown {
public:
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetNPatchMode(float segments) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;

protected:
    ~ID3DXEffectStateManager() = default;
};

class ID3DXEffect : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
    virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
    virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;
    // Top-level parameters only: parent must be null.
    virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
    virtual D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) = 0;
    virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
    virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;

    virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) = 0;
    virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, int value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
    virtual HRESULT GetString(D3DXHANDLE parameter, LPCSTR* string) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    // Adds no reference.
    virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    // Saves and restores no state, whatever the flags.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT SetStateManager(ID3DXEffectStateManager* manager) = 0;
    virtual HRESULT GetStateManager(ID3DXEffectStateManager** manager) = 0;

protected:
    ~ID3DXEffect() = default;
};

// Compiles an effect from source (defines and pool must be null; flags are
// ignored). Failures: E_FAIL with the messages, "file(line): error: text"
// lines, in errors when given; D3DXERR_INVALIDDATA for a compiled binary.
// An effect made with warnings ("file(line): warning: text" lines, such as
// unknown pass states that were skipped) gives them in errors too. The
// lines name the file the source was read from, sourceName ("effect.fx"
// when null), and an included file for the lines inside it.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* source, UINT length, const void* defines,
                         ID3DXInclude* include, DWORD flags, void* pool, ID3DXEffect** effect, ID3DXBuffer** errors,
                         LPCSTR sourceName = nullptr);

// Compiles single functions of an effect's source into shader blobs.
class ID3DXEffectCompiler : public IUnknown {
public:
    // The handle of a function with a body; null when there is none.
    virtual D3DXHANDLE GetFunctionByName(LPCSTR name) = 0;
    // Compiles the function for a profile (vs_*, ps_*, tx_1_0; flags are
    // ignored, constantTable must be null). Failures: E_FAIL with the
    // messages, "file(line): error: text" lines, in errors when given;
    // D3DERR_INVALIDCALL for a handle of no function.
    virtual HRESULT CompileShader(D3DXHANDLE function, LPCSTR target, DWORD flags, ID3DXBuffer** shader,
                                  ID3DXBuffer** errors, void** constantTable) = 0;

protected:
    ~ID3DXEffectCompiler() = default;
};

// Reads an effect's source for compiling its functions (defines must be
// null; flags are ignored). A source the front end rejects: E_FAIL with the
// messages in errors when given. Messages name the source as
// D3DXCreateEffect's do.
HRESULT D3DXCreateEffectCompiler(const char* source, UINT length, const void* defines, ID3DXInclude* include,
                                 DWORD flags, ID3DXEffectCompiler** compiler, ID3DXBuffer** errors,
                                 LPCSTR sourceName = nullptr);

// The input semantics of a shader blob; semantics may be null to ask the
// count only.
HRESULT D3DXGetShaderInputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count);
