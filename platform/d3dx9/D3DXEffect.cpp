/*
 * Implements ID3DXEffect on top of an effect parsed by ReadEffect. D3DXCreateEffect reads the
 * source, and Build turns it into per-parameter values, device shaders and handles. Handles are
 * addresses of entries in a deque, checked against a set, and names are accepted in their place.
 * Begin, BeginPass and Apply send a pass's states through the caller's state manager, or straight
 * to the device. Each state drawn from a parameter is recorded as a watch holding that parameter's
 * version, so CommitChanges resends only what changed and can switch a shader picked from a shader
 * array. EffectCompiler compiles single functions into shader blobs, and
 * D3DXGetShaderInputSemantics reads a blob's inputs.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "d3d9/Refusal.h"
#include "d3d9/ShaderBlob.h"
#include "d3dx9/D3DXTexture.h"
#include "d3dx9/d3dx9effect.h"
#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"
#include "d3dx9/fx/FxRegisters.h"
#include "d3dx9/fx/FxStateTables.h"
#include "d3dx9/fx/FxTranslator.h"
#include "ui/RefCounted.h"

using namespace plat::d3dx9::fx;

namespace {

// The name an effect's own lines are given in its messages.
std::string SourceName(LPCSTR name) { return name != nullptr ? name : "effect.fx"; }

// The ID3DXBuffer handed out for messages, warnings and compiled shaders.
class Buffer final : public plat::ui::RefCounted<ID3DXBuffer> {
public:
    // The appended NUL makes the pointer usable as a C string; the reported size counts it.
    explicit Buffer(std::string text) : m_data(std::move(text)) { m_data.push_back('\0'); }
    // A binary buffer: the bytes as they are.
    explicit Buffer(const std::vector<DWORD>& words)
        : m_data(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(DWORD)) {}
    // Points into the string's own storage, so the pointer stays valid as long as the buffer
    // lives.
    void* GetBufferPointer() override { return m_data.data(); }
    // For a binary buffer this is the word count × 4, with no terminator.
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_data.size()); }

private:
    std::string m_data;
};

// Sends what an effect applies straight to the device, when no state
// manager is set.
class DeviceStates final : public plat::ui::RefCounted<ID3DXEffectStateManager> {
public:
    // Holds the device without a reference of its own; the Effect that creates it keeps the device
    // referenced.
    explicit DeviceStates(IDirect3DDevice9* device) : m_device(device) {}
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override { return m_device->SetTransform(s, m); }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override { return m_device->SetMaterial(m); }
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override { return m_device->SetLight(i, l); }
    HRESULT LightEnable(DWORD i, BOOL e) override { return m_device->LightEnable(i, e); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override { return m_device->SetRenderState(s, v); }
    HRESULT SetTexture(DWORD s, IDirect3DBaseTexture9* t) override { return m_device->SetTexture(s, t); }
    HRESULT SetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        return m_device->SetTextureStageState(s, t, v);
    }
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override { return m_device->SetSamplerState(s, t, v); }
    HRESULT SetNPatchMode(float n) override { return m_device->SetNPatchMode(n); }
    HRESULT SetFVF(DWORD f) override { return m_device->SetFVF(f); }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override { return m_device->SetVertexShader(s); }
    HRESULT SetVertexShaderConstantF(UINT r, const float* d, UINT c) override {
        return m_device->SetVertexShaderConstantF(r, d, c);
    }
    HRESULT SetVertexShaderConstantI(UINT r, const int* d, UINT c) override {
        return m_device->SetVertexShaderConstantI(r, d, c);
    }
    HRESULT SetVertexShaderConstantB(UINT r, const BOOL* d, UINT c) override {
        return m_device->SetVertexShaderConstantB(r, d, c);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override { return m_device->SetPixelShader(s); }
    HRESULT SetPixelShaderConstantF(UINT r, const float* d, UINT c) override {
        return m_device->SetPixelShaderConstantF(r, d, c);
    }
    HRESULT SetPixelShaderConstantI(UINT r, const int* d, UINT c) override {
        return m_device->SetPixelShaderConstantI(r, d, c);
    }
    HRESULT SetPixelShaderConstantB(UINT r, const BOOL* d, UINT c) override {
        return m_device->SetPixelShaderConstantB(r, d, c);
    }

private:
    IDirect3DDevice9* m_device;
};

// Reinterprets the 4 bytes of a stored component as a float, the way Value keeps float components.
float Bits(DWORD value) {
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}
// The reverse: the bit pattern of a float as stored in a Value.
DWORD Bits(float value) {
    DWORD d;
    std::memcpy(&d, &value, 4);
    return d;
}

// The types whose values have numeric components; strings, textures and shaders do not.
bool IsNumber(D3DXPARAMETER_TYPE type) { return type == D3DXPT_FLOAT || type == D3DXPT_INT || type == D3DXPT_BOOL; }

// A value of a parameter or an annotation: components in the value's own
// type (float bits, int, bool 0/1), a string, or a texture. A structure's
// components each keep the type of their member.
struct Value {
    // The declared type, copied from the parameter or annotation it belongs to.
    FxTypeDesc type;
    // Zero for a value that is not an array; component counts elsewhere use max(1, elements).
    UINT elements = 0;
    // One DWORD per component; empty for strings, textures and other non-numeric values.
    std::vector<DWORD> data;
    // A structure's: the type of each component.
    std::vector<D3DXPARAMETER_TYPE> kinds;
    // Filled only for string values; GetString hands out its c_str, valid as long as the effect
    // lives.
    std::string string;
    // A reference the value owns: SetTexture adds one, and the Effect's destructor releases
    // parameter textures.
    IDirect3DBaseTexture9* texture = nullptr;
    // Changes with every write, so passes resend only what changed.
    uint64_t version = 1;

    // A structure is not Numeric even though it has components; callers test Struct separately.
    bool Numeric() const { return IsNumber(type.Type); }
    // Outside structures kinds is empty, so every component takes the value's own type.
    D3DXPARAMETER_TYPE TypeAt(size_t i) const { return i < kinds.size() ? kinds[i] : type.Type; }
    // Int and bool components are read as signed 32-bit integers, so a bool stored as 1 reads 1.0.
    // Out of range reads 0.
    float Float(size_t i) const {
        if (i >= data.size()) return 0;
        return TypeAt(i) == D3DXPT_FLOAT ? Bits(data[i]) : static_cast<float>(static_cast<int32_t>(data[i]));
    }
    // Writes past the end are dropped. Bool stores 1 for any non-zero value; int truncates toward
    // zero, so 2.7 stores 2 and −2.7 stores −2.
    void SetFloat(size_t i, float value) {
        if (i >= data.size()) return;
        const D3DXPARAMETER_TYPE type = TypeAt(i);
        if (type == D3DXPT_FLOAT)
            data[i] = Bits(value);
        else if (type == D3DXPT_BOOL)
            data[i] = value != 0.0f;
        else
            data[i] = static_cast<DWORD>(static_cast<int32_t>(value));
    }
};

// What a handle reads or writes: a whole value, or the components of one
// member of a structure value.
struct View {
    // The value that holds the components; a member view points at its parameter's value.
    Value* value = nullptr;
    // For a member, the member's own type, not the structure's.
    const FxTypeDesc* type = nullptr;
    UINT elements = 0;
    // Index of the view's first component within value->data.
    size_t offset = 0;
    // Components the view covers; reads and writes past it are dropped by Float and SetFloat.
    size_t count = 0;

    bool Numeric() const { return IsNumber(type->Type); }
    bool Struct() const { return type->Class == D3DXPC_STRUCT; }
    // Indexes are relative to the view, so i = 0 of a member view is its first component.
    float Float(size_t i) const { return i < count ? value->Float(offset + i) : 0.0f; }
    void SetFloat(size_t i, float v) const {
        if (i < count) value->SetFloat(offset + i, v);
    }
    // A raw pointer with no bound; SetValue and GetValue check bytes against count × 4 before
    // copying through it.
    DWORD* Data() const { return value->data.data() + offset; }
};

// An annotation's value with a pointer back to its parsed source, which lives inside the Effect's
// m_effect.
struct Annotation {
    const FxAnnotation* source;
    Value value;
};

// Builds one list per owner; the lists' order matches the owner's annotations, so an annotation's
// index is its position here.
std::vector<Annotation> MakeAnnotations(const std::vector<FxAnnotation>& annotations) {
    std::vector<Annotation> made;
    for (const FxAnnotation& annotation : annotations) {
        // source points into the caller's vector, so the vector must outlive the result and never
        // be resized.
        Annotation a{&annotation, {}};
        a.value.type = annotation.type;
        a.value.elements = annotation.elements;
        a.value.string = annotation.string;
        // data is sized before the values are stored, because SetFloat drops writes past the end.
        a.value.data.resize(annotation.values.size());
        // SetFloat turns each parsed number into the annotation's own type, so an int annotation
        // stores 3, not the bits of 3.0.
        for (size_t i = 0; i < annotation.values.size(); ++i) a.value.SetFloat(i, static_cast<float>(annotation.values[i]));
        made.push_back(std::move(a));
    }
    return made;
}

// One stage of a pass (or an element of a shader parameter) on the device.
struct Stage {
    // The translated program: its description, blob, constant bindings and sampler bindings.
    FxTranslatedShader translated;
    // The device shader created from the blob, as a vertex or pixel shader by the description; the
    // Effect's destructor releases it.
    IUnknown* shader = nullptr;
};

// The effect object itself. Apart from the device it holds, all state lives in the vectors filled
// by Build.
class Effect final : public plat::ui::RefCounted<ID3DXEffect> {
public:
    // Holds a device reference for its whole life, released last in the destructor.
    Effect(IDirect3DDevice9* device, FxEffect effect) : m_device(device), m_effect(std::move(effect)) {
        m_device->AddRef();
    }

    // Releases what the effect holds: parameter textures, shaders, the state manager and the
    // device.
    ~Effect() override {
        for (Value& value : m_values)
            if (value.texture) value.texture->Release();
        for (auto& stage : m_stages)
            if (stage->shader) stage->shader->Release();
        if (m_manager) m_manager->Release();
        m_device->Release();
    }

    // Shaders one effect may compile: each costs the compiler some
    // milliseconds, so a hostile file of tiny passes is refused before it
    // can keep the loader busy for minutes. Real effects have tens.
    static constexpr size_t kMostShaders = 256;
    // Components of a structure parameter, elements included.
    static constexpr size_t kLargestStruct = size_t{1} << 20;

    // Translates and creates every shader; throws FxError.
    void Build() {
        // Every compiled shader is counted, across parameters and passes, before any is
        // translated, so an effect over the limit costs no compilation at all.
        size_t shaders = 0;
        auto counted = [&shaders](const FxShader& shader) {
            // Null and reference shaders are not counted because MakeStage creates nothing for
            // them.
            if (shader.kind == FxShader::Kind::Compile && ++shaders > kMostShaders)
                throw FxError(shader.position.file, shader.position.line,
                              "more than " + std::to_string(kMostShaders) + " shaders in one effect");
        };
        for (const FxParameter& parameter : m_effect.parameters)
            for (const FxShader& shader : parameter.shaders) counted(shader);
        for (const FxTechnique& technique : m_effect.techniques)
            for (const FxPass& pass : technique.passes)
                for (const FxState& state : pass.states) counted(state.shader);
        // m_values and m_parameterStages are indexed by parameter, parallel to
        // m_effect.parameters.
        const size_t count = m_effect.parameters.size();
        m_values.resize(count);
        m_parameterStages.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const FxParameter& parameter = m_effect.parameters[i];
            Value& value = m_values[i];
            value.type = parameter.type;
            value.elements = parameter.elements;
            value.string = parameter.string;
            // Structures need a layout, kept in m_layouts under the parameter's index; Registers
            // reads it again when sending constants.
            if (parameter.type.Class == D3DXPC_STRUCT) {
                // The layout tells each component's type; registers are
                // filled from it too.
                const FxStructLayout& layout =
                    m_layouts.emplace(i, StructLayout(m_effect, parameter.type.structName, parameter.position)).first->second;
                // The size check comes before kinds grows, so an oversized structure is refused
                // before its memory is allocated.
                if (layout.components * std::max<UINT>(1, parameter.elements) > kLargestStruct)
                    throw FxError(parameter.position.file, parameter.position.line, "'" + parameter.name + "' is too large");
                // kinds lists each component's type, element after element and leaf after leaf. A
                // leaf of float3 with elements 2 adds six FLOAT entries.
                for (UINT e = 0; e < std::max<UINT>(1, parameter.elements); ++e)
                    for (const FxStructLeaf& leaf : layout.leaves)
                        value.kinds.insert(value.kinds.end(),
                                           Components(leaf.type, m_effect) * std::max<UINT>(1, leaf.elements), leaf.type.Type);
            }
            // Numbers and structures get zeroed components; strings and textures keep data empty.
            if (value.Numeric() || parameter.type.Class == D3DXPC_STRUCT) {
                // Components × max(1, elements): a float4x4 array of 3 gives 48 components.
                const uint64_t components = Components(parameter.type, m_effect) * std::max<UINT>(1, parameter.elements);
                value.data.assign(components, 0);
                // Initial values are converted through SetFloat, so each lands in its component's
                // type; values beyond the component count are dropped.
                for (size_t c = 0; c < parameter.values.size() && c < components; ++c)
                    value.SetFloat(c, static_cast<float>(parameter.values[c]));
            }
            // One annotation list per parameter, in parameter order, so m_annotations[i] belongs
            // to parameter i.
            m_annotations.push_back(MakeAnnotations(parameter.annotations));
            // A shader parameter's elements become its shader array; null and reference entries
            // stay null pointers, and Chosen returns them as they are.
            for (const FxShader& shader : parameter.shaders) m_parameterStages[i].push_back(MakeStage(shader, parameter.name));
        }
        for (const FxTechnique& technique : m_effect.techniques) {
            m_techniqueAnnotations.push_back(MakeAnnotations(technique.annotations));
            std::vector<std::vector<Annotation>> passAnnotations;
            std::vector<PassStages> passes;
            for (const FxPass& pass : technique.passes) {
                passAnnotations.push_back(MakeAnnotations(pass.annotations));
                PassStages stages;
                // Only shaders compiled in the pass are created here; reference shaders are picked
                // from their parameter when the pass is applied.
                for (const FxState& state : pass.states) {
                    // The state manager has no clip plane setter, so a pass
                    // could not apply one.
                    if (state.kind == FxStateKind::ClipPlane)
                        throw FxError(state.position.file, state.position.line,
                                      "pass '" + pass.name + "': the state '" + state.name + "' is not supported");
                    // When a pass sets the vertex shader twice, the later compiled one is the one
                    // kept.
                    if (state.kind == FxStateKind::VertexShader && state.shader.kind != FxShader::Kind::Reference)
                        stages.vertex = MakeStage(state.shader, pass.name);
                    if (state.kind == FxStateKind::PixelShader && state.shader.kind != FxShader::Kind::Reference)
                        stages.pixel = MakeStage(state.shader, pass.name);
                }
                // m_passStages[t][p] mirrors technique t, pass p of the parsed effect.
                passes.push_back(stages);
            }
            m_passAnnotations.push_back(std::move(passAnnotations));
            m_passStages.push_back(std::move(passes));
        }
        // Handles: parameters, techniques, passes, annotations.
        for (size_t i = 0; i < count; ++i) NewHandle({Handle::Parameter, i, 0, 0});
        // Technique handles are created in technique order, each followed by its passes, so
        // HandleOf finds them by index.
        for (size_t t = 0; t < m_effect.techniques.size(); ++t) {
            NewHandle({Handle::Technique, t, 0, 0});
            for (size_t p = 0; p < m_effect.techniques[t].passes.size(); ++p) NewHandle({Handle::Pass, t, p, 0});
        }
        // A technique is current from the start, so Begin works without SetTechnique; with no
        // techniques, Begin fails.
        m_current = m_effect.techniques.empty() ? nullptr : HandleOf(Handle::Technique, 0, 0);
    }

    // ID3DXEffect
    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override {
        // A null pointer is rejected; desc is written only on success.
        if (!desc) return D3DERR_INVALIDCALL;
        desc->Creator = "gropfel effect compiler";
        desc->Parameters = static_cast<UINT>(m_effect.parameters.size());
        desc->Techniques = static_cast<UINT>(m_effect.techniques.size());
        // Only function code is counted; other code entries are not reported.
        desc->Functions = static_cast<UINT>(std::count_if(m_effect.code.begin(), m_effect.code.end(), [](const FxCode& c) {
            return c.kind == FxCode::Kind::Function;
        }));
        return D3D_OK;
    }

    // Accepts parameter, member and annotation handles, or a parameter's name.
    HRESULT GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) override {
        const Handle* h = Find(handle);
        // Techniques and passes have their own desc calls, so their handles are refused here.
        if (!desc || !h || h->kind == Handle::Technique || h->kind == Handle::Pass) return D3DERR_INVALIDCALL;
        *desc = {};
        // Member handles describe the member, using the FxMember kept in m_members.
        if (h->kind == Handle::Member) {
            const FxMember& member = *m_members[h->b].member;
            desc->Name = member.name.c_str();
            desc->Semantic = member.semantic.empty() ? nullptr : member.semantic.c_str();
            desc->Class = member.type.Class;
            desc->Type = member.type.Type;
            desc->Rows = member.type.Rows;
            desc->Columns = member.type.Columns;
            desc->Elements = member.elements;
            // StructMembers stays 0 unless the member is itself a structure.
            if (const FxStruct* structure = StructOf(member.type)) desc->StructMembers = static_cast<UINT>(structure->members.size());
            // 4 bytes per component, elements included; this is the member's share of its
            // parameter's value.
            desc->Bytes = static_cast<UINT>(Components(member.type, m_effect) * std::max<UINT>(1, member.elements) * 4);
            return D3D_OK;
        }
        // For an annotation handle this is the annotation's own value, not its owner's.
        const Value& value = ValueOf(*h);
        if (h->kind == Handle::Parameter) {
            const FxParameter& parameter = m_effect.parameters[h->a];
            desc->Name = parameter.name.c_str();
            desc->Semantic = parameter.semantic.empty() ? nullptr : parameter.semantic.c_str();
            desc->Annotations = static_cast<UINT>(parameter.annotations.size());
        } else {
            // c is the annotation's index in its owner's list.
            desc->Name = AnnotationsOf(*h)[h->c].source->name.c_str();
        }
        desc->Class = value.type.Class;
        desc->Type = value.type.Type;
        desc->Rows = value.type.Rows;
        desc->Columns = value.type.Columns;
        desc->Elements = value.elements;
        // Only structure values look up their definition, to report how many members it has.
        if (value.type.Class == D3DXPC_STRUCT)
            for (const FxStruct& s : m_effect.structs)
                if (s.name == value.type.structName) desc->StructMembers = static_cast<UINT>(s.members.size());
        const uint64_t components = Components(value.type, m_effect) * std::max<UINT>(1, value.elements);
        // Clamped so that a component count too large for UINT still reports the largest size
        // instead of wrapping.
        desc->Bytes = static_cast<UINT>(std::min<uint64_t>(components * 4, 0xFFFFFFFFu));
        return D3D_OK;
    }

    HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override {
        // Technique names win over parameter names here, since the handle may be a name shared by
        // both.
        const Handle* h = Find(handle, true);
        if (!desc || !h || h->kind != Handle::Technique) return D3DERR_INVALIDCALL;
        const FxTechnique& technique = m_effect.techniques[h->a];
        desc->Name = technique.name.c_str();
        desc->Passes = static_cast<UINT>(technique.passes.size());
        desc->Annotations = static_cast<UINT>(technique.annotations.size());
        return D3D_OK;
    }

    HRESULT GetPassDesc(D3DXHANDLE handle, D3DXPASS_DESC* desc) override {
        const Handle* h = Find(handle);
        if (!desc || !h || h->kind != Handle::Pass) return D3DERR_INVALIDCALL;
        // a is the technique and b the pass within it.
        const FxPass& pass = m_effect.techniques[h->a].passes[h->b];
        desc->Name = pass.name.c_str();
        desc->Annotations = static_cast<UINT>(pass.annotations.size());
        const PassStages& stages = m_passStages[h->a][h->b];
        // Reference and null shaders create no stage, so for them the pass reports no function.
        desc->pVertexShaderFunction = stages.vertex ? stages.vertex->translated.blob.data() : nullptr;
        desc->pPixelShaderFunction = stages.pixel ? stages.pixel->translated.blob.data() : nullptr;
        return D3D_OK;
    }

    D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
        // With a parent, index counts members of its structure; the parent may be a member itself.
        if (parent) return MemberHandle(parent, [index](size_t i, const FxMember&) { return i == index; });
        // An index past the last parameter gives a null handle, not an error.
        if (index >= m_effect.parameters.size()) return nullptr;
        return HandleOf(Handle::Parameter, index, 0);
    }

    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
        if (!name) return nullptr;
        // Member names are matched against the parent's structure alone, never against top-level
        // parameters.
        if (parent) return MemberHandle(parent, [name](size_t, const FxMember& member) { return member.name == name; });
        for (size_t i = 0; i < m_effect.parameters.size(); ++i)
            if (m_effect.parameters[i].name == name) return HandleOf(Handle::Parameter, i, 0);
        return nullptr;
    }

    D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override {
        const Handle* h = Find(object);
        // Annotations carry none of their own. Members get an empty list, so any index fails for
        // them.
        if (!h || h->kind == Handle::Annotation || index >= AnnotationsOf(*h).size()) return nullptr;
        return AnnotationHandle(*h, index);
    }

    D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override {
        const Handle* h = Find(object);
        if (!h || !name || h->kind == Handle::Annotation) return nullptr;
        const std::vector<Annotation>& annotations = AnnotationsOf(*h);
        for (size_t i = 0; i < annotations.size(); ++i)
            if (annotations[i].source->name == name) return AnnotationHandle(*h, i);
        return nullptr;
    }

    D3DXHANDLE GetTechnique(UINT index) override {
        // The handle is shared with SetTechnique and GetCurrentTechnique, so comparing handles
        // works.
        return index < m_effect.techniques.size() ? HandleOf(Handle::Technique, index, 0) : nullptr;
    }

    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        if (!name) return nullptr;
        for (size_t i = 0; i < m_effect.techniques.size(); ++i)
            if (m_effect.techniques[i].name == name) return HandleOf(Handle::Technique, i, 0);
        return nullptr;
    }

    D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override {
        // Passes are reached through their technique, by handle or by name.
        const Handle* h = Find(technique, true);
        if (!h || h->kind != Handle::Technique || index >= m_effect.techniques[h->a].passes.size()) return nullptr;
        return HandleOf(Handle::Pass, h->a, index);
    }

    // Raw components in their own types; a structure or member of one as
    // its components lie, member after member.
    HRESULT SetValue(D3DXHANDLE handle, const void* data, UINT bytes) override {
        // Writable refuses annotations, techniques and passes.
        const std::optional<View> view = Writable(handle);
        if (!view || !data) return D3DERR_INVALIDCALL;
        // For texture types, data points to an IDirect3DBaseTexture9 pointer, and the write goes
        // through SetTexture's reference counting.
        if (view->type->Type >= D3DXPT_TEXTURE && view->type->Type <= D3DXPT_TEXTURECUBE) {
            if (bytes < sizeof(void*)) return D3DERR_INVALIDCALL;
            IDirect3DBaseTexture9* texture;
            std::memcpy(&texture, data, sizeof texture);
            return SetTexture(handle, texture);
        }
        // bytes may cover fewer components than the view has, which leaves the rest unchanged;
        // more than count × 4 is refused. The bits are copied as given, so an int parameter needs
        // int data.
        if (!(view->Numeric() || view->Struct()) || bytes > view->count * 4) return D3DERR_INVALIDCALL;
        std::memcpy(view->Data(), data, bytes);
        // The version bump is what makes CommitChanges resend the parameter.
        ++view->value->version;
        return D3D_OK;
    }

    HRESULT GetValue(D3DXHANDLE handle, void* data, UINT bytes) override {
        const std::optional<View> view = Readable(handle);
        if (!view || !data) return D3DERR_INVALIDCALL;
        // The texture pointer is copied without AddRef.
        if (view->type->Type >= D3DXPT_TEXTURE && view->type->Type <= D3DXPT_TEXTURECUBE) {
            if (bytes < sizeof(void*)) return D3DERR_INVALIDCALL;
            std::memcpy(data, &view->value->texture, sizeof view->value->texture);
            return D3D_OK;
        }
        // Reading fewer bytes than the view holds returns just the leading components.
        if (!(view->Numeric() || view->Struct()) || bytes > view->count * 4) return D3DERR_INVALIDCALL;
        std::memcpy(data, view->Data(), bytes);
        return D3D_OK;
    }

    // All three write the first component, converted to its type; SetInt of 3 on a float parameter
    // stores 3.0.
    HRESULT SetBool(D3DXHANDLE handle, BOOL b) override { return SetComponents(handle, {b ? 1.0f : 0.0f}); }
    HRESULT SetInt(D3DXHANDLE handle, int i) override { return SetComponents(handle, {static_cast<float>(i)}); }
    HRESULT SetFloat(D3DXHANDLE handle, float f) override { return SetComponents(handle, {f}); }

    HRESULT GetFloat(D3DXHANDLE handle, float* f) override {
        const std::optional<View> value = Readable(handle);
        // A view of zero components, such as an empty array, is refused rather than read as 0.
        if (!value || !f || !value->Numeric() || value->count == 0) return D3DERR_INVALIDCALL;
        *f = value->Float(0);
        return D3D_OK;
    }

    HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* v) override {
        if (!v) return D3DERR_INVALIDCALL;
        return SetComponents(handle, {v->x, v->y, v->z, v->w});
    }

    HRESULT GetVector(D3DXHANDLE handle, D3DXVECTOR4* v) override {
        const std::optional<View> value = Readable(handle);
        if (!value || !v || !value->Numeric() || value->count == 0) return D3DERR_INVALIDCALL;
        float c[4] = {0, 0, 0, 0};
        // Components the value lacks read as 0, so a float2 gives (x, y, 0, 0).
        for (size_t i = 0; i < 4 && i < value->count; ++i) c[i] = value->Float(i);
        *v = D3DXVECTOR4(c[0], c[1], c[2], c[3]);
        return D3D_OK;
    }

    // Matrices are kept row by row; a smaller matrix takes the top-left
    // part of the 4×4 one.
    HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* m) override {
        const std::optional<View> value = Writable(handle);
        if (!value || !m || !value->Numeric()) return D3DERR_INVALIDCALL;
        // Scalars and vectors count as at least 1x1, so SetMatrix on a float4 writes the first
        // row.
        const UINT rows = std::max<UINT>(1, value->type->Rows), columns = std::max<UINT>(1, value->type->Columns);
        // A float4x4 with room for 16 components takes the 64 bytes directly; only the first
        // element of an array is written.
        if (value->type->Type == D3DXPT_FLOAT && rows == 4 && columns == 4 && value->count >= 16) {
            std::memcpy(value->Data(), m->m, 64);
        } else {
            // Otherwise component r × columns + c takes m[r][c], converted to the value's type;
            // for a float3x2, m[2][1] lands in component 5.
            for (UINT r = 0; r < rows && r < 4; ++r)
                for (UINT c = 0; c < columns && c < 4; ++c) value->SetFloat(r * columns + c, m->m[r][c]);
        }
        ++value->value->version;
        return D3D_OK;
    }

    HRESULT GetMatrix(D3DXHANDLE handle, D3DXMATRIX* m) override {
        const std::optional<View> value = Readable(handle);
        if (!value || !m || !value->Numeric()) return D3DERR_INVALIDCALL;
        const UINT rows = std::max<UINT>(1, value->type->Rows), columns = std::max<UINT>(1, value->type->Columns);
        // Cleared first, so parts outside the value's rows and columns read 0.
        std::memset(m->m, 0, sizeof m->m);
        for (UINT r = 0; r < rows && r < 4; ++r)
            for (UINT c = 0; c < columns && c < 4; ++c) m->m[r][c] = value->Float(r * columns + c);
        return D3D_OK;
    }

    HRESULT GetString(D3DXHANDLE handle, LPCSTR* string) override {
        const Handle* h = Find(handle);
        // Only parameters and annotations hold strings; member handles are refused.
        if (!h || !string || (h->kind != Handle::Parameter && h->kind != Handle::Annotation)) return D3DERR_INVALIDCALL;
        const Value& value = ValueOf(*h);
        if (value.type.Type != D3DXPT_STRING) return D3DERR_INVALIDCALL;
        *string = value.string.c_str();
        return D3D_OK;
    }

    HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override {
        const std::optional<View> view = Writable(handle);
        // Structures are refused even if their type code falls in the texture range.
        if (!view || view->Struct() || view->type->Type < D3DXPT_TEXTURE || view->type->Type > D3DXPT_TEXTURECUBE)
            return D3DERR_INVALIDCALL;
        Value* value = view->value;
        // AddRef before Release keeps a texture alive when it is set again to itself.
        if (texture) texture->AddRef();
        if (value->texture) value->texture->Release();
        value->texture = texture;
        ++value->version;
        return D3D_OK;
    }

    HRESULT GetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9** texture) override {
        const std::optional<View> value = Readable(handle);
        if (!value || !texture || value->Struct() || value->type->Type < D3DXPT_TEXTURE || value->type->Type > D3DXPT_TEXTURECUBE)
            return D3DERR_INVALIDCALL;
        *texture = value->value->texture;
        return D3D_OK;
    }

    HRESULT SetTechnique(D3DXHANDLE technique) override {
        const Handle* h = Find(technique, true);
        if (!h || h->kind != Handle::Technique) return D3DERR_INVALIDCALL;
        // Stored as the handle even when a name was given, so GetCurrentTechnique always returns a
        // handle.
        m_current = HandleOf(Handle::Technique, h->a, 0);
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override { return m_current; }

    HRESULT Begin(UINT* passes, DWORD) override {
        // Begin while begun is refused; the flags argument is ignored.
        const Handle* h = Find(m_current);
        if (!h || m_begun) return D3DERR_INVALIDCALL;
        m_begun = true;
        // The technique is fixed here; SetTechnique before End does not change the passes
        // BeginPass reads.
        m_technique = h->a;
        if (passes) *passes = static_cast<UINT>(m_effect.techniques[m_technique].passes.size());
        return D3D_OK;
    }

    HRESULT BeginPass(UINT index) override {
        // BeginPass needs Begin, no pass already open, and an index within the technique.
        if (!m_begun || m_inPass || index >= m_effect.techniques[m_technique].passes.size()) return D3DERR_INVALIDCALL;
        m_inPass = true;
        m_pass = index;
        // Applying the pass starts its watches afresh, so CommitChanges afterwards only resends
        // changes.
        return Apply();
    }

    HRESULT CommitChanges() override {
        // Commit needs an open pass because the watches belong to it.
        if (!m_inPass) return D3DERR_INVALIDCALL;
        return Commit();
    }

    HRESULT EndPass() override {
        if (!m_inPass) return D3DERR_INVALIDCALL;
        // Closing a pass restores no state and keeps its watches until the next Apply.
        m_inPass = false;
        return D3D_OK;
    }

    HRESULT End() override {
        // End is refused while a pass is still open.
        if (!m_begun || m_inPass) return D3DERR_INVALIDCALL;
        m_begun = false;
        return D3D_OK;
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        // The caller gets its own reference.
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }

    HRESULT SetStateManager(ID3DXEffectStateManager* manager) override {
        // AddRef before Release, so setting the same manager again keeps it alive. A null manager
        // sends later passes to the device.
        if (manager) manager->AddRef();
        if (m_manager) m_manager->Release();
        m_manager = manager;
        return D3D_OK;
    }

    HRESULT GetStateManager(ID3DXEffectStateManager** manager) override {
        if (!manager) return D3DERR_INVALIDCALL;
        // A null result means no manager is set; the internal DeviceStates is never handed out.
        if (m_manager) m_manager->AddRef();
        *manager = m_manager;
        return D3D_OK;
    }

private:
    struct Handle {
        // a, b and c index into the effect's vectors according to kind; for Member, b indexes
        // m_members.
        enum Kind { Parameter, Technique, Pass, Annotation, Member } kind;
        // Parameter: a = index. Technique: a. Pass: a, b. Annotation: the
        // owner's kind in b's high bits is not needed: ownerKind, a, b, c.
        size_t a;
        size_t b;
        size_t c;
        // Used only by annotation handles, to find the list the annotation belongs to.
        Kind owner = Parameter;
    };
    // Pointers into m_stages for a pass's compiled shaders; null for none or for a reference.
    struct PassStages {
        Stage* vertex = nullptr;
        Stage* pixel = nullptr;
    };

    Stage* MakeStage(const FxShader& shader, const std::string& owner) {
        // Null and reference shaders get no stage of their own.
        if (shader.kind == FxShader::Kind::Null || shader.kind == FxShader::Kind::Reference) return nullptr;
        auto stage = std::make_unique<Stage>();
        // Translation errors propagate as FxError and end Build.
        stage->translated = TranslateShader(m_effect, shader, owner);
        HRESULT result;
        // The stage kind follows the translated description, not the state that named the shader.
        if (stage->translated.desc.IsVertexShader()) {
            IDirect3DVertexShader9* vs = nullptr;
            result = m_device->CreateVertexShader(stage->translated.blob.data(), &vs);
            stage->shader = vs;
        } else {
            IDirect3DPixelShader9* ps = nullptr;
            result = m_device->CreatePixelShader(stage->translated.blob.data(), &ps);
            stage->shader = ps;
        }
        // On failure the stage is freed on leaving, and the error text names the device's last
        // refusal.
        if (FAILED(result))
            throw FxError(shader.position.file, shader.position.line,
                          "'" + owner + "': the device refuses the shader of '" + shader.entry +
                              "': " + plat::d3d9::RefusalText(plat::d3d9::LastRefusal(m_device)));
        // Stages stay at fixed addresses inside their unique_ptrs, so pointers from PassStages and
        // m_parameterStages survive later push_backs.
        m_stages.push_back(std::move(stage));
        return m_stages.back().get();
    }

    // A deque keeps earlier elements in place on push_back, so handles already given out stay
    // valid while new ones are made; the set lets Find recognise them.
    void NewHandle(Handle handle) {
        m_handles.push_back(handle);
        m_handleSet.insert(&m_handles.back());
    }

    // A linear search; b is compared only for passes, and parameters and techniques are found by a
    // alone.
    D3DXHANDLE HandleOf(Handle::Kind kind, size_t a, size_t b) const {
        for (const Handle& handle : m_handles)
            if (handle.kind == kind && handle.a == a && (kind != Handle::Pass || handle.b == b))
                return reinterpret_cast<D3DXHANDLE>(&handle);
        return nullptr;
    }

    // Annotation handles are made the first time one is asked for and reused after that.
    D3DXHANDLE AnnotationHandle(const Handle& owner, size_t index) {
        for (const Handle& handle : m_handles)
            if (handle.kind == Handle::Annotation && handle.owner == owner.kind && handle.a == owner.a &&
                handle.b == owner.b && handle.c == index)
                return reinterpret_cast<D3DXHANDLE>(&handle);
        // Parameter owners store b as 0; technique owners carry b from their own handle, which is
        // 0 too.
        Handle handle{Handle::Annotation, owner.a, owner.kind == Handle::Parameter ? 0 : owner.b, index, owner.kind};
        NewHandle(handle);
        return reinterpret_cast<D3DXHANDLE>(&m_handles.back());
    }

    // A handle, or a parameter's name in its place.
    // A handle, or the object of that name; calls that take a technique
    // look its name up among the techniques first, since a parameter may
    // have the same name.
    const Handle* Find(D3DXHANDLE handle, bool technique = false) const {
        // Anything not in the handle set is read as a name, so a pointer that is neither a handle
        // nor a string cannot be told apart.
        if (!handle) return nullptr;
        // Membership is checked before the bytes are read as text, so a real handle is never
        // scanned as a string.
        if (m_handleSet.count(reinterpret_cast<const void*>(handle)))
            return reinterpret_cast<const Handle*>(handle);
        // The name is read up to 1024 characters.
        const std::string name(handle, strnlen(handle, 1024));
        const auto techniqueNamed = [&]() -> const Handle* {
            for (size_t i = 0; i < m_effect.techniques.size(); ++i)
                if (m_effect.techniques[i].name == name) return reinterpret_cast<const Handle*>(HandleOf(Handle::Technique, i, 0));
            return nullptr;
        };
        // With technique set, a technique of the name is preferred. Otherwise parameters come
        // first: "Main" naming both gives the parameter here and the technique in
        // GetTechniqueDesc.
        if (technique)
            if (const Handle* found = techniqueNamed()) return found;
        for (size_t i = 0; i < m_effect.parameters.size(); ++i)
            if (m_effect.parameters[i].name == name) return reinterpret_cast<const Handle*>(HandleOf(Handle::Parameter, i, 0));
        return techniqueNamed();
    }

    // A member of a structure parameter (or of a member): the parameter
    // (a in its handle), the member, and its first component in the
    // parameter's value.
    struct MemberInfo {
        // Index of the structure parameter whose value holds the member.
        size_t parameter;
        // Points into m_effect's structure definitions.
        const FxMember* member;
        // Offset of the member's first component within the parameter's value.
        size_t component;
    };

    // The first definition with the type's name; any other type gives null.
    const FxStruct* StructOf(const FxTypeDesc& type) const {
        if (type.Class != D3DXPC_STRUCT) return nullptr;
        for (const FxStruct& structure : m_effect.structs)
            if (structure.name == type.structName) return &structure;
        return nullptr;
    }

    // The handle of the first member of a structure (not an array of them)
    // that matches.
    template <typename Match>
    D3DXHANDLE MemberHandle(D3DXHANDLE parent, Match match) {
        // Readable gives the parent's offset; Find is not null whenever Readable succeeds, so h is
        // safe to use below.
        const std::optional<View> view = Readable(parent);
        const Handle* h = Find(parent);
        // Arrays of structures are refused, since one element offset is not known from the parent.
        if (!view || h->kind == Handle::Annotation || view->elements) return nullptr;
        const FxStruct* structure = StructOf(*view->type);
        if (!structure) return nullptr;
        // Starts at the parent's offset, so a member of a member lands at the sum of both offsets.
        size_t component = view->offset;
        for (size_t i = 0; i < structure->members.size(); ++i) {
            const FxMember& member = structure->members[i];
            if (match(i, member)) {
                // The same member at the same offset in the same parameter reuses its handle; the
                // offset tells apart two uses of one structure type.
                for (const Handle& handle : m_handles)
                    if (handle.kind == Handle::Member && m_members[handle.b].member == &member &&
                        m_members[handle.b].parameter == h->a && m_members[handle.b].component == component)
                        return reinterpret_cast<D3DXHANDLE>(&handle);
                // m_members is a deque, so the MemberInfo that handle.b names keeps its address as
                // more are added.
                m_members.push_back({h->a, &member, component});
                NewHandle({Handle::Member, h->a, m_members.size() - 1, 0});
                return reinterpret_cast<D3DXHANDLE>(&m_handles.back());
            }
            // Skips over this member's components: in struct { float4 a; float b[3]; }, a starts
            // at 0 and b at 4.
            component += Components(member.type, m_effect) * std::max<UINT>(1, member.elements);
        }
        return nullptr;
    }

    const std::vector<Annotation>& AnnotationsOf(const Handle& h) const {
        // Members have no annotations; they share this empty list.
        static const std::vector<Annotation> kNone;
        if (h.kind == Handle::Member) return kNone;
        // An annotation handle resolves to its owner's list, so c indexes that list.
        const Handle::Kind kind = h.kind == Handle::Annotation ? h.owner : h.kind;
        if (kind == Handle::Parameter) return m_annotations[h.a];
        if (kind == Handle::Technique) return m_techniqueAnnotations[h.a];
        // Neither a parameter nor a technique, so a pass: a is the technique, b the pass.
        return m_passAnnotations[h.a][h.b];
    }

    const Value& ValueOf(const Handle& h) const {
        // For every other kind, including Member, a is the parameter index.
        if (h.kind == Handle::Annotation) return AnnotationsOf(h)[h.c].value;
        return m_values[h.a];
    }

    std::optional<View> Readable(D3DXHANDLE handle) const {
        const Handle* h = Find(handle);
        if (!h || h->kind == Handle::Technique || h->kind == Handle::Pass) return std::nullopt;
        if (h->kind == Handle::Member) {
            const MemberInfo& info = m_members[h->b];
            // const_cast lets Writable reuse this view for writing; Writable allows only
            // parameters and members.
            Value& value = const_cast<Value&>(m_values[info.parameter]);
            // A member view covers just the member's components, elements included.
            return View{&value, &info.member->type, info.member->elements, info.component,
                        Components(info.member->type, m_effect) * std::max<UINT>(1, info.member->elements)};
        }
        // Annotations are read only: Writable never gives them.
        Value& value = const_cast<Value&>(ValueOf(*h));
        // A whole value covers all its data, so a string or texture has count 0 and numeric calls
        // on it fail.
        return View{&value, &value.type, value.elements, 0, value.data.size()};
    }

    // Only parameters and their members can be written.
    std::optional<View> Writable(D3DXHANDLE handle) {
        const Handle* h = Find(handle);
        // The same name rules as Find apply, so a parameter name works here too.
        if (!h || (h->kind != Handle::Parameter && h->kind != Handle::Member)) return std::nullopt;
        return Readable(handle);
    }

    HRESULT SetComponents(D3DXHANDLE handle, std::initializer_list<float> components) {
        const std::optional<View> value = Writable(handle);
        // Structures are refused; they take their components through SetValue or member handles.
        if (!value || !value->Numeric()) return D3DERR_INVALIDCALL;
        size_t i = 0;
        // Only as many components as given are written; the rest keep their values, and those
        // beyond the view are dropped.
        for (float c : components) value->SetFloat(i++, c);
        // The version moves even when the value did not change, so the next commit resends it.
        ++value->value->version;
        return D3D_OK;
    }

    ID3DXEffectStateManager* Manager() {
        // A state manager set by the caller wins; the device path is made on first use and kept.
        if (m_manager) return m_manager;
        if (!m_deviceStates) m_deviceStates.reset(new DeviceStates(m_device));
        return m_deviceStates.get();
    }

    // What a pass sent from a parameter, resent by CommitChanges when the
    // parameter changes.
    struct Watch {
        // Shader: a parameter that the index of a shader array reads.
        enum Kind {
            // What a pass sent from a parameter, so Send can send it again.
            Constant, Texture, SamplerState, RenderState, StageState, Light, Material, Shader, Transform, ShaderConstant
        } kind;
        // Index of the parameter read; AddWatch drops watches with no parameter, so this is always
        // in range.
        size_t parameter;
        // The parameter's version when last sent; Commit resends when it differs.
        uint64_t sent;
        // Points at the FxState or FxConstantBinding to resend, which lives in m_effect or in a
        // stage.
        const void* item;
        // The sampler or texture stage the state goes to.
        DWORD unit;
        // Chooses vertex or pixel constant calls for Constant watches.
        bool vertex;
        // The shader whose constants and samplers these are, dropped when
        // CommitChanges switches it for another.
        const Stage* owner;
    };

    // States written as constants in the pass, with no parameter, are sent once and never watched.
    void AddWatch(Watch::Kind kind, size_t parameter, const void* item, DWORD unit, bool vertex) {
        if (parameter < m_values.size())
            m_watches.push_back({kind, parameter, m_values[parameter].version, item, unit, vertex, m_applying});
    }

    // Watches the parameters an index of a shader array reads.
    void WatchIndex(const FxExpression& expression, const FxState& state, bool vertex) {
        // Every name in the index expression is looked up; names that match no parameter are
        // dropped by AddWatch.
        if (expression.kind == FxExpression::Kind::Name) {
            const size_t parameter = ParameterIndex(expression.text);
            // One watch per state and parameter, so a name repeated in the expression is watched
            // once.
            const bool watched = std::any_of(m_watches.begin(), m_watches.end(), [&](const Watch& w) {
                return w.kind == Watch::Shader && w.item == &state && w.parameter == parameter;
            });
            if (!watched) AddWatch(Watch::Shader, parameter, &state, 0, vertex);
        }
        // Operands are searched all the way down, so a name nested in an arithmetic expression is
        // found too.
        for (const FxExpression& operand : expression.operands) WatchIndex(operand, state, vertex);
    }

    // Sets the shader of a stage and sends what it reads; the constants
    // and samplers of the shader it replaces are no longer watched.
    HRESULT SetStage(ID3DXEffectStateManager* manager, bool vertex, Stage* stage) {
        const Stage*& current = vertex ? m_vertexStage : m_pixelStage;
        // Watches of the shader being replaced are removed, so later commits never resend
        // constants or samplers of a shader no longer bound.
        if (current)
            m_watches.erase(std::remove_if(m_watches.begin(), m_watches.end(),
                                           [&](const Watch& w) { return w.owner == current; }),
                            m_watches.end());
        // The new stage is recorded before its constants go out, so a later switch finds and drops
        // them.
        current = stage;
        HRESULT result =
            vertex ? manager->SetVertexShader(stage ? static_cast<IDirect3DVertexShader9*>(stage->shader) : nullptr)
                   : manager->SetPixelShader(stage ? static_cast<IDirect3DPixelShader9*>(stage->shader) : nullptr);
        // A null stage unbinds the shader and sends nothing more.
        if (stage) result = Worst(result, ApplyStage(manager, *stage));
        return result;
    }

    DWORD StateValue(const FxState& state, size_t parameter) const {
        // With no parameter, the number written in the pass is sent as it stands.
        if (parameter >= m_values.size()) return state.value;
        const Value& value = m_values[parameter];
        const FxStateName* name = state.kind == FxStateKind::Sampler ? FindSamplerState(state.name) : FindPassState(state.name);
        // Float-valued states get the float's bits; others get the first component truncated to an
        // integer, so 2.9 sends 2.
        if (name && name->value == FxValueKind::Float) return Bits(value.Float(0));
        return static_cast<DWORD>(static_cast<int32_t>(value.Float(0)));
    }

    size_t ParameterIndex(const std::string& name) const {
        // Empty or unknown names give parameters.size(), which every caller reads as "no
        // parameter".
        if (name.empty()) return m_effect.parameters.size();
        for (size_t i = 0; i < m_effect.parameters.size(); ++i)
            if (m_effect.parameters[i].name == name) return i;
        return m_effect.parameters.size();
    }

    IDirect3DBaseTexture9* TextureOf(size_t parameter) const {
        // A state with no parameter sends a null texture.
        return parameter < m_values.size() ? m_values[parameter].texture : nullptr;
    }

    HRESULT Send(ID3DXEffectStateManager* manager, const Watch& watch) {
        switch (watch.kind) {
            // Constant watches hold a binding; every other kind holds an FxState.
            case Watch::Constant: return SendConstant(manager, *static_cast<const FxConstantBinding*>(watch.item), watch.vertex);
            case Watch::Texture: return manager->SetTexture(watch.unit, TextureOf(watch.parameter));
            case Watch::SamplerState: {
                const auto& state = *static_cast<const FxState*>(watch.item);
                return manager->SetSamplerState(watch.unit, static_cast<D3DSAMPLERSTATETYPE>(state.state),
                                                StateValue(state, watch.parameter));
            }
            case Watch::RenderState: {
                const auto& state = *static_cast<const FxState*>(watch.item);
                return manager->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state.state), StateValue(state, watch.parameter));
            }
            case Watch::StageState: {
                const auto& state = *static_cast<const FxState*>(watch.item);
                return manager->SetTextureStageState(watch.unit, static_cast<D3DTEXTURESTAGESTATETYPE>(state.state),
                                                     StateValue(state, watch.parameter));
            }
            // Lights and the material change here and are sent once each by
            // SendLightsAndMaterial.
            case Watch::Light: SetLightProperty(*static_cast<const FxState*>(watch.item), watch.parameter); break;
            case Watch::Material: SetMaterialProperty(*static_cast<const FxState*>(watch.item), watch.parameter); break;
            // Commit switches shaders itself.
            case Watch::Shader: break;
            case Watch::Transform: return SendTransform(manager, *static_cast<const FxState*>(watch.item), watch.parameter);
            case Watch::ShaderConstant:
                return SendShaderConstant(manager, *static_cast<const FxState*>(watch.item), watch.parameter);
        }
        return D3D_OK;
    }

    // A transform state: sixteen numbers row by row, or a matrix
    // parameter's rows (the rest of the 4×4 matrix zero).
    HRESULT SendTransform(ID3DXEffectStateManager* manager, const FxState& state, size_t parameter) {
        D3DMATRIX m{};
        if (parameter < m_values.size()) {
            const Value& value = m_values[parameter];
            // A parameter with no numbers sends nothing rather than a zero matrix.
            if (!value.Numeric()) return D3D_OK;
            const UINT rows = std::max<UINT>(1, value.type.Rows), columns = std::max<UINT>(1, value.type.Columns);
            for (UINT r = 0; r < rows && r < 4; ++r)
                for (UINT c = 0; c < columns && c < 4; ++c) m.m[r][c] = value.Float(size_t{r} * columns + c);
        } else {
            // A literal transform needs 16 numbers; with fewer, nothing is sent.
            if (state.values.size() < 16) return D3D_OK;
            // Numbers fill the matrix row by row: i = 6 goes to m[1][2].
            for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(state.values[static_cast<size_t>(i)]);
        }
        return manager->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state.state), &m);
    }

    // A shader constant state: bool and int registers from the numbers or
    // the parameter's components; float registers from the numbers four
    // to a register, or from the parameter's registers as shaders read
    // them. VertexShaderConstant1 to 4 send that many registers.
    HRESULT SendShaderConstant(ID3DXEffectStateManager* manager, const FxState& state, size_t parameter) {
        // Pixel constants share this path; the state's kind picks the vertex or pixel calls.
        const bool vertex = state.kind == FxStateKind::VertexShaderConstant;
        if (state.state == FxConstantB || state.state == FxConstantI) {
            // Int and bool constants take at most 16 components from StateComponents.
            const std::vector<float> c = StateComponents(state, parameter);
            if (c.empty()) return D3D_OK;
            const auto component = [&](size_t i) { return static_cast<int>(c[i]); };
            if (state.state == FxConstantB) {
                // One bool register per component.
                PlaceBoolRegisters(static_cast<UINT>(c.size()), c.size(), component, m_intScratch);
                return vertex ? manager->SetVertexShaderConstantB(state.index, m_intScratch.data(), static_cast<UINT>(c.size()))
                              : manager->SetPixelShaderConstantB(state.index, m_intScratch.data(), static_cast<UINT>(c.size()));
            }
            // Four components per int register, rounded up: 6 components fill 2 registers.
            const UINT count = static_cast<UINT>((c.size() + 3) / 4);
            PlaceIntRegisters(4, count, c.size(), component, m_intScratch);
            return vertex ? manager->SetVertexShaderConstantI(state.index, m_intScratch.data(), count)
                          : manager->SetPixelShaderConstantI(state.index, m_intScratch.data(), count);
        }
        // FxConstant1 to FxConstant4 fix the count at 1 to 4 registers; any other float state
        // counts from its data, marked by 0.
        const UINT fixed = state.state >= FxConstant1 ? state.state - FxConstant1 + 1 : 0;
        UINT count;
        if (parameter < m_values.size()) {
            const Value& value = m_values[parameter];
            if (!value.Numeric()) return D3D_OK;
            // A row-major matrix takes one register per row and a column-major one one per column;
            // any other class takes one register per element.
            const UINT perElement = value.type.Class == D3DXPC_MATRIX_ROWS      ? value.type.Rows
                                    : value.type.Class == D3DXPC_MATRIX_COLUMNS ? value.type.Columns
                                                                                : 1;
            // The count is capped at 256 registers; a float4x3 array of 2 by rows gives 4 × 2 = 8.
            count = fixed ? fixed : std::min<UINT>(256, std::max<UINT>(1, perElement) * std::max<UINT>(1, value.elements));
            m_scratch.assign(size_t{count} * 4, 0.0f);
            Place(value, 0, value.type, value.elements, 0, m_scratch);
        } else {
            if (state.values.empty()) return D3D_OK;
            // Literal numbers fill four to a register, rounded up: 6 numbers make 2 registers and
            // the spare lanes are zero.
            count = fixed ? fixed : static_cast<UINT>((state.values.size() + 3) / 4);
            m_scratch.assign(size_t{count} * 4, 0.0f);
            // A fixed count below the number of values cuts the values to fit.
            for (size_t i = 0; i < state.values.size() && i < m_scratch.size(); ++i)
                m_scratch[i] = static_cast<float>(state.values[i]);
        }
        return vertex ? manager->SetVertexShaderConstantF(state.index, m_scratch.data(), count)
                      : manager->SetPixelShaderConstantF(state.index, m_scratch.data(), count);
    }

    // The components a light, material or constant state gives: its
    // parameter's current value, or the constant written in the pass.
    std::vector<float> StateComponents(const FxState& state, size_t parameter) const {
        std::vector<float> components;
        if (parameter < m_values.size()) {
            const Value& value = m_values[parameter];
            // At most 16 components, as many as a 4x4 matrix has.
            for (size_t i = 0; i < value.data.size() && i < 16; ++i) components.push_back(value.Float(i));
        } else if (!state.values.empty()) {
            for (double v : state.values) components.push_back(static_cast<float>(v));
        } else {
            // A pass state without parameter or number list has a single value, read as a float's
            // bits or as an integer by the state's table.
            const FxStateName* name = FindPassState(state.name);
            components.push_back(name && name->value == FxValueKind::Float
                                     ? Bits(state.value)
                                     : static_cast<float>(static_cast<int32_t>(state.value)));
        }
        return components;
    }

    static D3DCOLORVALUE Colour(const std::vector<float>& c) {
        // Components the list lacks read 0, so a colour of three numbers has alpha 0.
        return {c.size() > 0 ? c[0] : 0, c.size() > 1 ? c[1] : 0, c.size() > 2 ? c[2] : 0, c.size() > 3 ? c[3] : 0};
    }
    static D3DVECTOR Vector3(const std::vector<float>& c) {
        return {c.size() > 0 ? c[0] : 0, c.size() > 1 ? c[1] : 0, c.size() > 2 ? c[2] : 0};
    }

    // One property of the effect's copy of a light; the light is marked to
    // be sent. A light the effect has not set before starts as D3D9's
    // default light: white, directional along +z.
    void SetLightProperty(const FxState& state, size_t parameter) {
        // One copy per light index, made on first use and kept across passes.
        auto [at, added] = m_lights.try_emplace(state.index);
        D3DLIGHT9& light = at->second;
        if (added) {
            light = {};
            light.Type = D3DLIGHT_DIRECTIONAL;
            // The default diffuse is white with alpha 0.
            light.Diffuse = {1, 1, 1, 0};
            light.Direction = {0, 0, 1};
        }
        const std::vector<float> c = StateComponents(state, parameter);
        // Scalar properties take the first component, or 0 with none.
        const float first = c.empty() ? 0.0f : c[0];
        switch (state.state) {
            // The light type is truncated to an integer before the cast.
            case FxLightType: light.Type = static_cast<D3DLIGHTTYPE>(static_cast<int>(first)); break;
            case FxLightDiffuse: light.Diffuse = Colour(c); break;
            case FxLightSpecular: light.Specular = Colour(c); break;
            case FxLightAmbient: light.Ambient = Colour(c); break;
            case FxLightPosition: light.Position = Vector3(c); break;
            case FxLightDirection: light.Direction = Vector3(c); break;
            case FxLightRange: light.Range = first; break;
            case FxLightFalloff: light.Falloff = first; break;
            case FxLightAttenuation0: light.Attenuation0 = first; break;
            case FxLightAttenuation1: light.Attenuation1 = first; break;
            case FxLightAttenuation2: light.Attenuation2 = first; break;
            case FxLightTheta: light.Theta = first; break;
            case FxLightPhi: light.Phi = first; break;
            default: break;
        }
        // The light is sent after all of the pass's states, once, however many of its properties
        // changed.
        m_lightsToSend.insert(state.index);
    }

    // The material starts all zero and keeps what earlier passes set.
    void SetMaterialProperty(const FxState& state, size_t parameter) {
        const std::vector<float> c = StateComponents(state, parameter);
        switch (state.state) {
            case FxMaterialDiffuse: m_material.Diffuse = Colour(c); break;
            case FxMaterialAmbient: m_material.Ambient = Colour(c); break;
            case FxMaterialSpecular: m_material.Specular = Colour(c); break;
            case FxMaterialEmissive: m_material.Emissive = Colour(c); break;
            case FxMaterialPower: m_material.Power = c.empty() ? 0.0f : c[0]; break;
            default: break;
        }
        // Sent by SendLightsAndMaterial, like the lights.
        m_sendMaterial = true;
    }

    // Sends each light changed since the last call once, in index order,
    // then the material when it changed.
    HRESULT SendLightsAndMaterial(ID3DXEffectStateManager* manager) {
        HRESULT result = D3D_OK;
        // std::set iterates in ascending order, so lights go out by index.
        for (UINT index : m_lightsToSend) result = Worst(result, manager->SetLight(index, &m_lights[index]));
        // Cleared so the next call sends only lights changed after this one.
        m_lightsToSend.clear();
        if (m_sendMaterial) result = Worst(result, manager->SetMaterial(&m_material));
        m_sendMaterial = false;
        return result;
    }

    // Sends what a watch names now and keeps watching it when it comes
    // from a parameter.
    HRESULT SendWatched(ID3DXEffectStateManager* manager, Watch::Kind kind, size_t parameter, const void* item,
                        DWORD unit, bool vertex) {
        // A copy used only for this send; the watch stored by AddWatch carries the current
        // version, so Commit skips it until the parameter changes.
        const Watch watch{kind, parameter, 0, item, unit, vertex, m_applying};
        AddWatch(kind, parameter, item, unit, vertex);
        return Send(manager, watch);
    }

    // Sends the states a sampler parameter declares to one sampler unit; only texture and sampler
    // states are sent.
    HRESULT SetSamplerStates(ID3DXEffectStateManager* manager, const FxParameter& sampler, DWORD unit) {
        HRESULT result = D3D_OK;
        for (const FxState& state : sampler.samplerStates) {
            if (state.kind == FxStateKind::Texture)
                result = Worst(result, SendWatched(manager, Watch::Texture, ParameterIndex(state.parameter), &state, unit, false));
            else if (state.kind == FxStateKind::Sampler)
                result = Worst(result, SendWatched(manager, Watch::SamplerState, ParameterIndex(state.parameter), &state, unit, false));
        }
        return result;
    }

    // Keeps the first failure: Worst(E_FAIL, D3D_OK) and Worst(D3D_OK, E_FAIL) are both E_FAIL.
    static HRESULT Worst(HRESULT a, HRESULT b) { return FAILED(a) ? a : b; }

    // Sends a parameter's registers to the file it lives in.
    HRESULT SendConstant(ID3DXEffectStateManager* manager, const FxConstantBinding& binding, bool vertex) {
        // The binding's file picks the int, bool or float constant call.
        switch (binding.file) {
            case FxRegisterFile::Int:
                IntRegisters(binding, m_intScratch);
                return vertex ? manager->SetVertexShaderConstantI(binding.start, m_intScratch.data(), binding.count)
                              : manager->SetPixelShaderConstantI(binding.start, m_intScratch.data(), binding.count);
            case FxRegisterFile::Bool:
                BoolRegisters(binding, m_intScratch);
                return vertex ? manager->SetVertexShaderConstantB(binding.start, m_intScratch.data(), binding.count)
                              : manager->SetPixelShaderConstantB(binding.start, m_intScratch.data(), binding.count);
            // Float bindings fall through to the register packing below.
            case FxRegisterFile::Float: break;
        }
        Registers(binding, m_scratch);
        return vertex ? manager->SetVertexShaderConstantF(binding.start, m_scratch.data(), binding.count)
                      : manager->SetPixelShaderConstantF(binding.start, m_scratch.data(), binding.count);
    }

    // An int parameter's integer registers; a bool parameter's bool
    // registers.
    void IntRegisters(const FxConstantBinding& binding, std::vector<int>& registers) const {
        // The parameter's columns and the binding's count are handed on to the shared register
        // packing.
        const Value& value = m_values[binding.parameter];
        PlaceIntRegisters(value.type.Columns, binding.count, value.data.size(),
                          [&](size_t i) { return static_cast<int32_t>(value.data[i]); }, registers);
    }

    void BoolRegisters(const FxConstantBinding& binding, std::vector<int>& registers) const {
        const Value& value = m_values[binding.parameter];
        // Bools are read as their stored 0 or 1.
        PlaceBoolRegisters(binding.count, value.data.size(), [&](size_t i) { return value.data[i]; }, registers);
    }

    // The registers of a parameter as the stage reads them: matrices by
    // column unless row-major, int and bool as floats; a structure member
    // after member as its layout places them.
    void Registers(const FxConstantBinding& binding, std::vector<float>& registers) const {
        const FxParameter& parameter = m_effect.parameters[binding.parameter];
        const Value& value = m_values[binding.parameter];
        // Resized on each send so the scratch buffer, reused between calls, holds exactly count
        // registers.
        registers.resize(size_t{binding.count} * 4);
        // Zeroed so lanes no component fills read 0.
        std::fill(registers.begin(), registers.end(), 0.0f);
        const UINT elements = std::max<UINT>(1, parameter.elements);
        if (parameter.type.Class == D3DXPC_STRUCT) {
            // The layout saved by Build gives each leaf's component and register offsets.
            const FxStructLayout& layout = m_layouts.at(binding.parameter);
            // Element e starts at e × components in the value and e × registers in the output.
            for (UINT e = 0; e < elements; ++e)
                for (const FxStructLeaf& leaf : layout.leaves)
                    Place(value, e * layout.components + leaf.component, leaf.type, leaf.elements,
                          e * layout.registers + leaf.registerOffset, registers);
            return;
        }
        const UINT rows = std::max<UINT>(1, parameter.type.Rows), columns = std::max<UINT>(1, parameter.type.Columns);
        // Only a single float4x4 stored by column with exactly 4 registers takes the fast path.
        if (value.type.Type == D3DXPT_FLOAT && parameter.type.Class == D3DXPC_MATRIX_COLUMNS && rows == 4 &&
            columns == 4 && elements == 1 && binding.count == 4) {
            // The common case, a float4x4 by column: a plain transposition.
            const DWORD* data = value.data.data();
            float* out = registers.data();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) std::memcpy(&out[c * 4 + r], &data[r * 4 + c], 4);
            return;
        }
        // Every other case goes through the general packing.
        Place(value, 0, parameter.type, parameter.elements, 0, registers);
    }

    static void Place(const Value& value, size_t first, const FxTypeDesc& type, UINT elements, size_t firstRegister,
                      std::vector<float>& registers) {
        // Components are read through Value::Float, so int and bool parameters reach float
        // registers as numbers.
        PlaceRegisters(type, elements, [&](size_t i) { return value.Float(first + i); }, firstRegister, registers);
    }

    HRESULT ApplyStage(ID3DXEffectStateManager* manager, const Stage& stage) {
        const bool vertex = stage.translated.desc.IsVertexShader();
        HRESULT result = D3D_OK;
        // m_applying tags each watch made below with this stage, so SetStage can drop them when it
        // switches shaders.
        m_applying = &stage;
        for (const FxConstantBinding& binding : stage.translated.constants)
            result = Worst(result, SendWatched(manager, Watch::Constant, binding.parameter, &binding, 0, vertex));
        for (const FxSamplerBinding& sampler : stage.translated.samplers) {
            // Vertex samplers are numbered from D3DVERTEXTEXTURESAMPLER0; pixel samplers use the
            // register index as it stands.
            const DWORD unit = vertex ? D3DVERTEXTEXTURESAMPLER0 + sampler.registerIndex : sampler.registerIndex;
            result = Worst(result, SetSamplerStates(manager, m_effect.parameters[sampler.parameter], unit));
        }
        // Cleared so states sent later in the pass are not tied to this stage.
        m_applying = nullptr;
        return result;
    }

    // A shader chosen from a shader parameter by its index, evaluated with
    // the parameters' current values.
    Stage* Chosen(const FxShader& shader) {
        const size_t p = ParameterIndex(shader.parameter);
        // A missing or empty shader array gives no shader, which unbinds the stage.
        if (p >= m_parameterStages.size() || m_parameterStages[p].empty()) return nullptr;
        size_t index = 0;
        // Without an index the array's element 0 is used.
        if (shader.indexed) {
            try {
                // The index expression is evaluated with each parameter's current components;
                // names that are not numeric parameters yield no value.
                const std::vector<double> values = Evaluate(shader.index, [this](const std::string& name)
                                                                              -> std::optional<std::vector<double>> {
                    const size_t i = ParameterIndex(name);
                    if (i >= m_values.size() || !m_values[i].Numeric()) return std::nullopt;
                    std::vector<double> components;
                    for (size_t c = 0; c < m_values[i].data.size(); ++c) components.push_back(m_values[i].Float(c));
                    return components;
                });
                // Negative, NaN and past-the-end indices give no shader; an index of 2.7 over 4
                // shaders picks 2.
                if (values.empty() || !(values[0] >= 0) || values[0] >= static_cast<double>(m_parameterStages[p].size()))
                    return nullptr;
                index = static_cast<size_t>(values[0]);
            } catch (const std::invalid_argument&) {
                return nullptr;
            }
        }
        return m_parameterStages[p][index];
    }

    // Resends what changed since the pass began or the last commit; a
    // shader array whose index changed gives its stage another shader.
    HRESULT Commit() {
        ID3DXEffectStateManager* manager = Manager();
        HRESULT result = D3D_OK;
        std::vector<const FxState*> switches;
        // Watches are visited in the order the pass made them.
        for (Watch& watch : m_watches) {
            const uint64_t version = m_values[watch.parameter].version;
            // Unchanged parameters are skipped, and sent is updated before resending.
            if (watch.sent == version) continue;
            watch.sent = version;
            // Shader switches wait until after the loop, because SetStage erases and appends
            // watches, which would break iteration over m_watches.
            if (watch.kind == Watch::Shader) {
                const auto* state = static_cast<const FxState*>(watch.item);
                // Several parameters in one index expression still switch the state once.
                if (std::find(switches.begin(), switches.end(), state) == switches.end()) switches.push_back(state);
                continue;
            }
            result = Worst(result, Send(manager, watch));
        }
        for (const FxState* state : switches) {
            const bool vertex = state->kind == FxStateKind::VertexShader;
            Stage* chosen = Chosen(state->shader);
            // The stage is switched only when the index picks a different shader, so its constants
            // are not resent for nothing.
            if (chosen != (vertex ? m_vertexStage : m_pixelStage)) result = Worst(result, SetStage(manager, vertex, chosen));
        }
        // Lights and the material changed by resent states go out last.
        return Worst(result, SendLightsAndMaterial(manager));
    }

    // Sends the whole pass.
    HRESULT Apply() {
        // Watches from a previous pass are dropped, and the stage pointers are cleared so SetStage
        // has nothing to erase.
        m_watches.clear();
        m_vertexStage = m_pixelStage = nullptr;
        ID3DXEffectStateManager* manager = Manager();
        const FxPass& pass = m_effect.techniques[m_technique].passes[m_pass];
        const PassStages& stages = m_passStages[m_technique][m_pass];
        HRESULT result = D3D_OK;
        for (const FxState& state : pass.states) {
            // Parameters that match nothing give the sentinel index, and the state's own value is
            // sent.
            const size_t parameter = ParameterIndex(state.parameter);
            switch (state.kind) {
                case FxStateKind::VertexShader:
                case FxStateKind::PixelShader: {
                    const bool vertex = state.kind == FxStateKind::VertexShader;
                    // A reference picks its shader now from the parameter; a compiled shader uses
                    // the stage Build made.
                    Stage* stage = state.shader.kind == FxShader::Kind::Reference ? Chosen(state.shader)
                                                                                  : (vertex ? stages.vertex : stages.pixel);
                    // Only indexed references are watched, so their shader can change at commit
                    // time.
                    if (state.shader.kind == FxShader::Kind::Reference && state.shader.indexed)
                        WatchIndex(state.shader.index, state, vertex);
                    result = Worst(result, SetStage(manager, vertex, stage));
                    break;
                }
                case FxStateKind::Render:
                    result = Worst(result, SendWatched(manager, Watch::RenderState, parameter, &state, 0, false));
                    break;
                case FxStateKind::Stage:
                    result = Worst(result, SendWatched(manager, Watch::StageState, parameter, &state, state.index, false));
                    break;
                case FxStateKind::Sampler:
                    result = Worst(result, SendWatched(manager, Watch::SamplerState, parameter, &state, state.index, false));
                    break;
                case FxStateKind::Texture:
                    result = Worst(result, SendWatched(manager, Watch::Texture, parameter, &state, state.index, false));
                    break;
                case FxStateKind::SamplerObject:
                    // A sampler object state copies the named sampler parameter's states to the
                    // given unit; unknown names are skipped.
                    if (parameter < m_effect.parameters.size())
                        result = Worst(result, SetSamplerStates(manager, m_effect.parameters[parameter], state.index));
                    break;
                // FVF and LightEnable are sent once and not watched.
                case FxStateKind::Fvf: result = Worst(result, manager->SetFVF(StateValue(state, parameter))); break;
                case FxStateKind::Transform:
                    result = Worst(result, SendWatched(manager, Watch::Transform, parameter, &state, 0, false));
                    break;
                case FxStateKind::LightEnable:
                    result = Worst(result, manager->LightEnable(state.index, StateValue(state, parameter) != 0));
                    break;
                // Light and Material sends only update the copies and return D3D_OK, so their
                // results are not collected.
                case FxStateKind::Light: SendWatched(manager, Watch::Light, parameter, &state, state.index, false); break;
                case FxStateKind::Material: SendWatched(manager, Watch::Material, parameter, &state, 0, false); break;
                case FxStateKind::VertexShaderConstant:
                case FxStateKind::PixelShaderConstant:
                    result = Worst(result, SendWatched(manager, Watch::ShaderConstant, parameter, &state, 0, false));
                    break;
                default:
                    break;
            }
        }
        // Each light changed in the pass goes out once, after all its properties.
        return Worst(result, SendLightsAndMaterial(manager));
    }

    // The reference taken in the constructor and released in the destructor.
    IDirect3DDevice9* m_device;
    // The parsed effect. Annotations, watches, members and stages hold pointers into it, so it
    // must not change after Build.
    FxEffect m_effect;
    // One value per parameter, in parameter order.
    std::vector<Value> m_values;
    std::vector<std::vector<Annotation>> m_annotations;
    std::vector<std::vector<Annotation>> m_techniqueAnnotations;
    std::vector<std::vector<std::vector<Annotation>>> m_passAnnotations;
    // Owns every stage; other containers hold plain pointers to them.
    std::vector<std::unique_ptr<Stage>> m_stages;
    std::vector<std::vector<PassStages>> m_passStages;
    // Each shader parameter's array of stages, indexed by element.
    std::vector<std::vector<Stage*>> m_parameterStages;
    // Handles are addresses of these entries; a deque keeps them in place as more are added.
    std::deque<Handle> m_handles;
    // The same addresses, so Find can tell a handle from a name.
    std::unordered_set<const void*> m_handleSet;
    // The technique handle Begin uses.
    D3DXHANDLE m_current = nullptr;
    // A reference held while set; released on replace and in the destructor.
    ID3DXEffectStateManager* m_manager = nullptr;
    // Released through its reference count, not deleted.
    std::unique_ptr<DeviceStates, void (*)(DeviceStates*)> m_deviceStates{nullptr, [](DeviceStates* s) { s->Release(); }};
    // m_begun and m_inPass enforce the Begin, BeginPass, EndPass, End order.
    bool m_begun = false;
    bool m_inPass = false;
    size_t m_technique = 0;
    size_t m_pass = 0;
    // What the open pass sent from parameters; cleared by Apply.
    std::vector<Watch> m_watches;
    // Scratch registers reused between sends.
    std::vector<float> m_scratch;
    std::vector<int> m_intScratch;
    // The effect's copies of the lights and the material its passes set,
    // and what changed since they were last sent.
    std::map<size_t, FxStructLayout> m_layouts;
    // The shaders the current pass has set, and the one whose constants
    // and samplers are being sent.
    const Stage* m_vertexStage = nullptr;
    // Stages currently bound by the pass, compared by Commit to see whether an index changed the
    // shader.
    const Stage* m_pixelStage = nullptr;
    // Non-null only inside ApplyStage.
    const Stage* m_applying = nullptr;
    // Member handles index this deque by b; it only grows.
    std::deque<MemberInfo> m_members;
    // Lights keyed by index; SendLightsAndMaterial sends entries named in m_lightsToSend.
    std::map<UINT, D3DLIGHT9> m_lights;
    std::set<UINT> m_lightsToSend;
    D3DMATERIAL9 m_material{};
    // Set when a material state changes; cleared once the material is sent.
    bool m_sendMaterial = false;
};

}  // namespace

// Builds an effect from source text. On failure *effect stays null and errors, when asked for,
// holds the message.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* source, UINT length, const void*, ID3DXInclude* include,
                         DWORD, void*, ID3DXEffect** effect, ID3DXBuffer** errors, LPCSTR sourceName) {
    // errors is cleared before the argument checks, so a caller never reads an old pointer.
    if (errors) *errors = nullptr;
    if (!device || !source || !effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    // A source of at least 4 bytes is checked for the compiled-effect header before parsing.
    if (length >= 4) {
        DWORD magic;
        std::memcpy(&magic, source, 4);
        // A compiled effect binary (fx_2_0) is not read.
        if (magic == 0xFEFF0901) return D3DXERR_INVALIDDATA;
    }
    try {
        // ReadEffect throws FxError on parse errors, caught below.
        FxEffect read = ReadEffect(SourceName(sourceName), std::string_view(static_cast<const char*>(source), length),
                                   include);
        // What was skipped reaches the caller as the compiler's warnings do.
        std::string warnings;
        // Each warning ends with a newline in the buffer.
        for (const std::string& warning : read.warnings) warnings += warning + "\n";
        auto* made = new Effect(device, std::move(read));
        try {
            // If Build throws, the half-built effect is released and the exception is thrown again
            // to the FxError handler; other exceptions leave this function.
            made->Build();
        } catch (...) {
            made->Release();
            throw;
        }
        *effect = made;
        // Warnings are returned only on success; no buffer is made when there are none.
        if (errors && !warnings.empty()) *errors = new Buffer(warnings);
        return D3D_OK;
    } catch (const FxError& error) {
        if (errors) *errors = new Buffer(std::string(error.what()) + "\n");
        // Every effect error reports E_FAIL, with the text in errors.
        return E_FAIL;
    }
}

namespace {

// Compiles single functions of a parsed effect without a device.
class EffectCompiler final : public plat::ui::RefCounted<ID3DXEffectCompiler> {
public:
    explicit EffectCompiler(FxEffect effect) : m_effect(std::move(effect)) {}

    // The handle is the function's name string, so CompileShader also accepts a plain name.
    D3DXHANDLE GetFunctionByName(LPCSTR name) override {
        const FxCode* code = Function(name);
        return code != nullptr ? code->name.c_str() : nullptr;
    }

    HRESULT CompileShader(D3DXHANDLE function, LPCSTR target, DWORD, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          void** constantTable) override {
        if (errors) *errors = nullptr;
        if (shader) *shader = nullptr;
        if (constantTable) *constantTable = nullptr;
        const FxCode* code = Function(function);
        // A constant table result is refused; the constants are written into the blob instead.
        if (code == nullptr || target == nullptr || shader == nullptr || constantTable != nullptr)
            return D3DERR_INVALIDCALL;
        // A compile shader made on the spot, so the same translator as effect passes does the
        // work.
        FxShader compile;
        compile.kind = FxShader::Kind::Compile;
        compile.profile = target;
        compile.entry = code->name;
        compile.position = code->position;
        try {
            FxTranslatedShader translated = TranslateShader(m_effect, compile, code->name);
            // The blob names its constants, so that they can be set by name.
            translated.desc.constants = ConstantTable(translated);
            // A texture shader's blob carries the tx version, so that only
            // functions compiled for it become texture shaders; the pixel
            // program inside is what the device draws with.
            if (IsTextureProfile(compile)) translated.desc.version = plat::d3d9::kTextureShaderVersion;
            // The blob is built again after the description changed, so it carries the constants
            // and the version.
            translated.blob = plat::d3d9::BuildShaderBlob(translated.desc);
            *shader = new Buffer(translated.blob);
            return D3D_OK;
        } catch (const FxError& error) {
            if (errors) *errors = new Buffer(std::string(error.what()) + "\n");
            return E_FAIL;
        }
    }

private:
    // The constants the shader reads with their registers, types and
    // initial values; structures are left out (they have no single type).
    std::vector<plat::d3d9::ShaderConstant> ConstantTable(const FxTranslatedShader& translated) const {
        // Every non-structure constant the shader reads gets an entry with its registers and type.
        std::vector<plat::d3d9::ShaderConstant> table;
        for (const FxConstantBinding& binding : translated.constants) {
            const FxParameter& parameter = m_effect.parameters[binding.parameter];
            if (parameter.type.Class == D3DXPC_STRUCT) continue;
            plat::d3d9::ShaderConstant constant;
            constant.name = parameter.name;
            constant.file = static_cast<DWORD>(binding.file);
            constant.start = binding.start;
            constant.count = binding.count;
            constant.typeClass = parameter.type.Class;
            constant.type = parameter.type.Type;
            constant.rows = std::max<UINT>(1, parameter.type.Rows);
            constant.columns = std::max<UINT>(1, parameter.type.Columns);
            constant.elements = parameter.elements;
            // A scratch Value converts the parsed defaults into each component's type, as Build
            // does.
            Value value;
            value.type = parameter.type;
            value.data.assign(Components(parameter.type, m_effect) * std::max<UINT>(1, parameter.elements), 0);
            for (size_t c = 0; c < parameter.values.size() && c < value.data.size(); ++c)
                value.SetFloat(c, static_cast<float>(parameter.values[c]));
            constant.defaults = std::move(value.data);
            table.push_back(std::move(constant));
        }
        return table;
    }

    // Only function entries are matched, and the first one with the name wins.
    const FxCode* Function(const char* name) const {
        if (name == nullptr) return nullptr;
        for (const FxCode& code : m_effect.code)
            if (code.kind == FxCode::Kind::Function && code.name == name) return &code;
        return nullptr;
    }

    FxEffect m_effect;
};

}  // namespace

HRESULT D3DXCreateEffectCompiler(const char* source, UINT length, const void*, ID3DXInclude* include, DWORD,
                                 ID3DXEffectCompiler** compiler, ID3DXBuffer** errors, LPCSTR sourceName) {
    if (errors) *errors = nullptr;
    // errors is cleared first, as in D3DXCreateEffect.
    if (!source || !compiler) return D3DERR_INVALIDCALL;
    *compiler = nullptr;
    // A parse error returns E_FAIL and leaves *compiler null.
    try {
        *compiler = new EffectCompiler(ReadEffect(SourceName(sourceName), std::string_view(source, length), include));
        return D3D_OK;
    } catch (const FxError& error) {
        if (errors) *errors = new Buffer(std::string(error.what()) + "\n");
        return E_FAIL;
    }
}

// With semantics null, only the count is returned; otherwise the array must hold as many entries
// as the blob has inputs.
HRESULT D3DXGetShaderInputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count) {
    if (!function || !count) return D3DERR_INVALIDCALL;
    plat::d3d9::ShaderDesc desc;
    std::string error;
    // A blob the parser rejects gives D3DERR_INVALIDCALL, and the parser's error text is not
    // returned.
    if (!plat::d3d9::ParseShaderBlob(function, desc, error)) return D3DERR_INVALIDCALL;
    if (semantics)
        for (size_t i = 0; i < desc.inputs.size(); ++i) semantics[i] = {desc.inputs[i].usage, desc.inputs[i].index};
    *count = static_cast<UINT>(desc.inputs.size());
    return D3D_OK;
}
