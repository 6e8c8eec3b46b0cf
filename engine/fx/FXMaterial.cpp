/*
 * Builds a material from an effect. Load takes the source from the shader manager's built-in
 * effects or from the stream dispatcher, compiles it with the include handler and installs the
 * shared state manager. DiscoverParameters then records every technique, builds a vertex
 * declaration from a vertex shader's inputs, and splits the top-level parameters into known
 * semantics (matrices, light positions and colours, camera, time) and editable FXParameter
 * objects. At draw time ApplyParameters, ApplyLights and ApplyMatrices push values into the loaded
 * effect. Serialize writes the name, the file and the editable values by position, and Deserialize
 * calls Load itself before reading them back.
 */
#include "fx/FXMaterial.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Data/CKWException.h"
#include "Data/KWConvert.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "common/CKWPath.h"
#include "common/KWCompareNoCase.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "fx/EffectStateManager.h"
#include "fx/FXInclude.h"
#include "resources/ShaderManager.h"

namespace vorlak::fx {

using Kabelwurm::Common::CKWPath;
using Kabelwurm::Common::CKWSmartPtr;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::KWFormatString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

constexpr DWORD kCompileFlags = 0x9000;
// The most input semantics a vertex shader of an effect may have.
constexpr UINT kMaxSemantics = 64;
// The longest name a record holds, and the most bytes of one entry.
constexpr int32_t kMaxRecordText = 1023;
constexpr uint32_t kMaxEntryBytes = 1024;

// The matrix semantics: their texts and, in ApplyMatrices, their matrices.
enum MatrixSemantic {
    // The order matters: each value is both a bit in m_dwSemanticFlags and an index into
    // m_hMatrices, and the masks in ApplyMatrices assume the world-view entries are 9 to 14 and
    // the world-view-projection ones 12 to 14.
    kWorld,
    kWorldI,
    kWorldIT,
    kView,
    kViewI,
    kViewIT,
    kProjection,
    kProjectionI,
    kProjectionIT,
    kWorldView,
    kWorldViewI,
    kWorldViewIT,
    kWorldViewProj,
    kWorldViewProjI,
    kWorldViewProjIT,
};

struct SemanticName {
    const char* text;
    MatrixSemantic semantic;
};

// Several texts alias one semantic, e.g. WORLDI and WORLDINVERSE, and matching ignores case, so
// "worldinverse" also lands on kWorldI. Two parameters carrying aliases of one semantic share one
// slot, and the later one in parameter order keeps it.
constexpr SemanticName kMatrixNames[] = {
    {"WORLD", kWorld},
    {"WORLDI", kWorldI},
    {"WORLDINVERSE", kWorldI},
    {"WORLDIT", kWorldIT},
    {"WORLDINVERSETRANSPOSE", kWorldIT},
    {"VIEW", kView},
    {"VIEWI", kViewI},
    {"VIEWINVERSE", kViewI},
    {"VIEWIT", kViewIT},
    {"VIEWINVERSETRANSPOSE", kViewIT},
    {"PROJECTION", kProjection},
    {"PROJECTIONI", kProjectionI},
    {"PROJECTIONIT", kProjectionIT},
    {"WORLDVIEW", kWorldView},
    {"WORLDVIEWI", kWorldViewI},
    {"WORLDVIEWIT", kWorldViewIT},
    {"WORLDVIEWPROJ", kWorldViewProj},
    {"WORLDVIEWPROJECTION", kWorldViewProj},
    {"WORLDVIEWPROJI", kWorldViewProjI},
    {"WORLDVIEWPROJIT", kWorldViewProjIT},
};

bool Same(const char* a, const char* b) { return Kabelwurm::Common::KWCompareNoCase(a, b) == 0; }

// Orders keys ignoring case, so find("minVal") also hits an annotation named MINVAL, and two names
// that differ only in case count as one key.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return Kabelwurm::Common::KWCompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};
using AnnotationMap = std::map<std::string, D3DXHANDLE, NoCaseLess>;

Matrix Inverse(const Matrix& source) {
    // A matrix without inverse is sent as it is.
    Matrix inverse = source;
    inverse.Invert();
    return inverse;
}

// Takes its argument by value, so the caller's matrix stays as it was.
Matrix Transposed(Matrix matrix) {
    matrix.Transpose();
    return matrix;
}

// Covers the contiguous range from D3DXPT_TEXTURE to D3DXPT_TEXTURECUBE: the generic, 1D, 2D, 3D
// and cube texture types.
bool IsTexture(D3DXPARAMETER_TYPE type) { return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE; }

// Writes each parameter's entry: its byte count, then its value bytes.
class SerializingParamVisitor final : public FXParameterVisitor {
public:
    explicit SerializingParamVisitor(Kabelwurm::IO::IKWOStream<char>* stream) : m_pStream(stream) {}
    void Visit(UIntFXParameter& parameter) override { Write(parameter); }
    void Visit(IntFXParameter& parameter) override { Write(parameter); }
    void Visit(FloatFXParameter& parameter) override { Write(parameter); }
    void Visit(Vector4FXParameter& parameter) override { Write(parameter); }
    void Visit(VectorFXParameter& parameter) override { Write(parameter); }
    void Visit(Vector2FXParameter& parameter) override { Write(parameter); }
    // A texture entry is its file name with the terminating zero: for "rock.dds" the count is 9
    // and nine bytes follow.
    void Visit(TextureFXParameter& parameter) override {
        const CKWString& name = parameter.FileName();
        WriteInt32(m_pStream, static_cast<int32_t>(name.GetLength() + 1));
        m_pStream->Write(name.GetText(), static_cast<int>(name.GetLength() + 1));
    }

private:
    // The count is the width of the bytes written, also for an array
    // parameter, of which the first element is kept.
    template <class T>
    void Write(ScalarFXParameter<T>& parameter) {
        WriteInt32(m_pStream, static_cast<int32_t>(ScalarFXParameter<T>::kBytes));
        m_pStream->Write(static_cast<const char*>(parameter.Bytes()), static_cast<int>(ScalarFXParameter<T>::kBytes));
    }

    Kabelwurm::IO::IKWOStream<char>* m_pStream;
};

// Sets a parameter from one entry's value bytes. The buffer holds at least
// the widest kind, zero beyond the entry, so a short entry reads as zeros
// and a text ends within it.
class SetParamVisitor final : public FXParameterVisitor {
public:
    SetParamVisitor(const char* bytes, uint32_t count) : m_pBytes(bytes), m_uiCount(count) {}
    void Visit(UIntFXParameter& parameter) override { Read(parameter); }
    void Visit(IntFXParameter& parameter) override { Read(parameter); }
    void Visit(FloatFXParameter& parameter) override { Read(parameter); }
    void Visit(Vector4FXParameter& parameter) override { Read(parameter); }
    void Visit(VectorFXParameter& parameter) override { Read(parameter); }
    void Visit(Vector2FXParameter& parameter) override { Read(parameter); }
    void Visit(TextureFXParameter& parameter) override {
        // A count under 2 means an empty name or none, so the parameter keeps its current texture.
        // Otherwise only the file name part of the stored text is kept before the texture loads.
        if (m_uiCount < 2) return;
        parameter.FileName() = CKWPath::GetFileName(CKWString(m_pBytes));
        parameter.LoadTexture();
    }

private:
    template <class T>
    void Read(ScalarFXParameter<T>& parameter) {
        // Always copies the kind's full width, and the zero-filled buffer supplies the bytes a
        // shorter entry lacks.
        std::memcpy(parameter.Bytes(), m_pBytes, ScalarFXParameter<T>::kBytes);
    }

    const char* m_pBytes;
    uint32_t m_uiCount;
};

CKWString ReadFxString(RecordReader& reader) {
    // The length is checked before any bytes are read, so a negative or oversized value throws
    // instead of overrunning text. The extra zeroed byte ends a 1023-byte name, and a length of 0
    // gives an empty string.
    const int32_t length = reader.ReadInt32();
    if (length < 0 || length > kMaxRecordText)
        throw CKWException("Encountered too long string during read of fxfile material");
    char text[kMaxRecordText + 1] = {};
    reader.ReadBytes(text, static_cast<unsigned int>(length));
    return CKWString(text);
}

}  // namespace

Technique::Technique(D3DXHANDLE handle, ID3DXEffect* effect) : m_hHandle(handle), m_pEffect(effect) {
    effect->GetTechniqueDesc(handle, &m_CDesc);
}

FXMaterial::FXMaterial(const CKWString& name) : Material(name) { m_iEffectMaterial = 1; }

FXMaterial::~FXMaterial() {
    // Unloads only when the material holds something. The qualified call names this class's
    // Unload, which is the one a call from a destructor reaches anyway.
    if (m_bLoaded || m_pEffect != nullptr) FXMaterial::Unload();
}

void FXMaterial::Unload() {
    // Each COM pointer is released once and nulled, and every field is reset, so Unload may run
    // twice and Load may follow.
    Material::Unload();
    if (m_pEffect != nullptr) m_pEffect->Release();
    m_pEffect = nullptr;
    if (m_pVertexDeclaration != nullptr) m_pVertexDeclaration->Release();
    m_pVertexDeclaration = nullptr;
    m_CFileName = "";
    m_dwSemanticFlags = 0;
    m_hMatrices.fill(nullptr);
    m_CLightPositions.Clear();
    m_CLightColors.Clear();
    m_hCameraPosition = nullptr;
    m_hTime = nullptr;
    m_CParameters.Clear();
    m_CTechniques.Clear();
    m_uiCurrentTechnique = 0;
    m_bLoaded = false;
}

void FXMaterial::SetTechnique(uint32_t index) {
    // An index past the last technique is ignored, and the current choice is kept.
    if (index < m_CTechniques.Size()) m_uiCurrentTechnique = index;
}

D3DXHANDLE FXMaterial::GetTechniqueHandle() const {
    // Null when there are no techniques, e.g. after Unload.
    return m_uiCurrentTechnique < m_CTechniques.Size() ? m_CTechniques[m_uiCurrentTechnique].GetHandle() : nullptr;
}

void FXMaterial::Load(const CKWString& fileName) {
    // Loading again releases the previous effect first. m_CFileName keeps only the file name part,
    // while the lookups below use the name as given.
    if (m_bLoaded) Unload();
    m_CFileName = CKWPath::GetFileName(fileName);

    // A built-in effect of the shader manager, else the file through the
    // dispatcher, whose bytes are copied so that includes may open others.
    std::vector<char> source;
    bool builtIn = false;
    ShaderManager::FXShaderMap* builtIns = ShaderManager::Instance()->GetFXShaders();
    auto entry = builtIns->Find(fileName);
    // A built-in entry counts only when it has data; an entry with a null value or null data falls
    // through to the dispatcher.
    if (entry != builtIns->End() && entry->value != nullptr && entry->value->m_pData != nullptr) {
        const auto* bytes = static_cast<const char*>(entry->value->m_pData);
        source.assign(bytes, bytes + entry->value->m_uiSize);
        builtIn = true;
    } else {
        auto* dispatcher = Kabelwurm::DemoSys::CKWStreamDispatcher::Instance();
        dispatcher->Open(fileName.GetText());
        // When the dispatcher gives no bytes, source stays empty, and the compile below decides
        // whether loading fails.
        if (dispatcher->GetData() != nullptr && dispatcher->GetDataSize() > 0)
            source.assign(dispatcher->GetData(), dispatcher->GetData() + dispatcher->GetDataSize());
        dispatcher->Close();
    }

    // The handler lives on the stack for this compile only, and the include streams it holds go
    // with it.
    D3DXInclude include;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* messages = nullptr;
    // Success is judged by whether an effect came back, not by the call's return value, which is
    // dropped.
    D3DXCreateEffect(Core::Instance()->m_pDevice, source.data(), static_cast<UINT>(source.size()), nullptr, &include,
                     kCompileFlags, nullptr, &effect, &messages, fileName.GetText());
    CKWString messageText;
    // Messages are logged whenever present, including warnings from a successful compile, and
    // their text goes into the exception on failure.
    if (messages != nullptr) {
        messageText = CKWString(static_cast<const char*>(messages->GetBufferPointer()));
        DebugText(messageText);
        messages->Release();
    }
    // On failure m_bLoaded stays false and m_pEffect null, so the material remains unloaded.
    if (effect == nullptr)
        throw CKWException(
            KWFormatString("An error occurred while loading file '%s' (from shadermanager: %s). Error: %s",
                           fileName.GetText(), builtIn ? "true" : "false", messageText.GetText()));
    m_pEffect = effect;
    // Installed before any pass runs, so every state change the effect makes during its passes
    // goes through VorlakEffectStateManager.
    m_pEffect->SetStateManager(VorlakEffectStateManager::GetInstance());
    m_bLoaded = true;
    // The same bytes the effect was compiled from go on to the texture parameters' FillProcedural.
    DiscoverParameters(source.data(), static_cast<UINT>(source.size()), fileName.GetText());
}

void FXMaterial::DiscoverParameters(const void* source, UINT size, const char* sourceName) {
    D3DXEFFECT_DESC desc{};
    m_pEffect->GetDesc(&desc);
    // The vertex declaration comes from the inputs of the first technique's
    // first pass, or the first technique after it whose first pass has a
    // vertex shader known at load. Passes of the fixed-function pipeline or
    // with a shader chosen from an array read positions, normals and
    // texture coordinates. A material always has a declaration of its own:
    // without one it would draw with whatever declaration was set last.
    D3DXSEMANTIC semantics[kMaxSemantics] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0},
                                             {D3DDECLUSAGE_TEXCOORD, 0}};
    // The three defaults above stay in use when no technique's first pass has a vertex shader.
    UINT count = 3;
    bool found = false;
    // Every technique is recorded in effect order; only the search for a shader stops after the
    // first find.
    for (UINT index = 0; index < desc.Techniques; ++index) {
        const D3DXHANDLE handle = m_pEffect->GetTechnique(index);
        m_CTechniques.PushBack(Technique(handle, m_pEffect));
        D3DXPASS_DESC pass{};
        if (found || FAILED(m_pEffect->GetPassDesc(m_pEffect->GetPass(handle, 0), &pass)) ||
            pass.pVertexShaderFunction == nullptr)
            continue;
        // The first call, with no array, only asks for the count, so an input list longer than the
        // array throws before anything is written. The second call fills the array.
        if (FAILED(D3DXGetShaderInputSemantics(pass.pVertexShaderFunction, nullptr, &count)) || count > kMaxSemantics)
            throw CKWException(
                "[vorlak][materialshaderfactory]: Could not create declaration, unknown usage encountered.");
        D3DXGetShaderInputSemantics(pass.pVertexShaderFunction, semantics, &count);
        found = true;
    }
    bool tangents = false;
    UINT vertexSize = 0;
    // With the defaults this gives POSITION on stream 0 (12 bytes), NORMAL on stream 1 (12) and
    // TEXCOORD0 on stream 2 (8): vertexSize 32 and no tangents.
    m_pVertexDeclaration = CreateDeclarationFromSemantics(semantics, count, tangents, vertexSize);
    m_bTangents = tangents ? 1 : 0;

    for (UINT index = 0; index < desc.Parameters; ++index) {
        // Only top-level parameters are walked (null parent). Semantic parameters are driven by
        // the Apply methods. The rest fill m_CParameters in effect order, and those positions are
        // the indices Serialize and Deserialize use.
        const D3DXHANDLE handle = m_pEffect->GetParameter(nullptr, index);
        D3DXPARAMETER_DESC parameterDesc{};
        if (FAILED(m_pEffect->GetParameterDesc(handle, &parameterDesc))) continue;
        if (RecognizeSemantic(parameterDesc, handle)) continue;
        std::unique_ptr<FXParameter> parameter(CreateParameter(parameterDesc, handle));
        // Kinds CreateParameter does not handle, such as matrices, are left out.
        if (parameter == nullptr) continue;
        parameter->Bind(m_pEffect, handle);
        if (IsTexture(parameterDesc.Type))
            static_cast<TextureFXParameter*>(parameter.get())->FillProcedural(m_pEffect, source, size, sourceName);
        // The unique_ptr owns the parameter up to here, so a throw from Bind or FillProcedural
        // still frees it.
        m_CParameters.PushBack(CKWSmartPtr<FXParameter>(parameter.release()));
    }
}

bool FXMaterial::RecognizeSemantic(const D3DXPARAMETER_DESC& desc, D3DXHANDLE handle) {
    // A true result means the semantic claimed the parameter: it becomes engine-driven and stays
    // out of the editable list.
    const char* semantic = desc.Semantic;
    if (semantic == nullptr) return false;
    for (const SemanticName& name : kMatrixNames) {
        if (!Same(semantic, name.text)) continue;
        // Marks the semantic for ApplyMatrices, e.g. WORLDVIEWPROJ sets bit 12, value 0x1000.
        m_dwSemanticFlags |= 1u << name.semantic;
        m_hMatrices[name.semantic] = handle;
        return true;
    }
    if (Same(semantic, "LIGHTCOLOR")) {
        // Colours and positions are appended in parameter order, so the k-th LIGHTCOLOR and the
        // k-th POSITION parameter take light k.
        m_CLightColors.PushBack(handle);
        return true;
    }
    if (Same(semantic, "POSITION")) {
        m_CLightPositions.PushBack(handle);
        return true;
    }
    if (Same(semantic, "DIRECTION")) {
        ErrorLine("[vorlak][fxmaterial] Tried to set directional light, this is not supported yet!");
        // Returns false, so a DIRECTION parameter still becomes an editable one if its type is
        // supported.
        return false;
    }
    if (Same(semantic, "WORLD_CAMERA_POSITION") || Same(semantic, "WORLDCAMERAPOSITION")) {
        m_hCameraPosition = handle;
        return true;
    }
    if (Same(semantic, "TIME")) {
        m_hTime = handle;
        return true;
    }
    return false;
}

FXParameter* FXMaterial::CreateParameter(const D3DXPARAMETER_DESC& desc, D3DXHANDLE handle) {
    // Among objects only textures are kept. BOOL scalars become UIntFXParameter, INT scalars
    // IntFXParameter, and floats become a scalar or a 2- to 4-wide vector. Anything else returns
    // null.
    if (desc.Class == D3DXPC_OBJECT) return IsTexture(desc.Type) ? new TextureFXParameter(desc) : nullptr;
    if (desc.Type == D3DXPT_BOOL && desc.Class == D3DXPC_SCALAR) return new UIntFXParameter(desc);
    if (desc.Type == D3DXPT_INT && desc.Class == D3DXPC_SCALAR) return new IntFXParameter(desc);
    if (desc.Type != D3DXPT_FLOAT) return nullptr;
    if (desc.Class == D3DXPC_SCALAR) {
        // The range from the "minVal" and "maxVal" annotations, names in
        // any case, the first of equal names counting.
        AnnotationMap annotations;
        for (UINT index = 0; index < desc.Annotations; ++index) {
            const D3DXHANDLE annotation = m_pEffect->GetAnnotation(handle, index);
            D3DXPARAMETER_DESC annotationDesc{};
            // Annotations without a handle, a description or a name are skipped.
            if (annotation == nullptr || FAILED(m_pEffect->GetParameterDesc(annotation, &annotationDesc)) ||
                annotationDesc.Name == nullptr)
                continue;
            annotations.emplace(annotationDesc.Name, annotation);
        }
        // These defaults hold when an annotation is missing, and a failed GetFloat also leaves
        // them. Example: only minVal = -1 gives the range -1 to 100.
        float minimum = 0.0f;
        float maximum = 100.0f;
        if (auto found = annotations.find("minVal"); found != annotations.end())
            m_pEffect->GetFloat(found->second, &minimum);
        if (auto found = annotations.find("maxVal"); found != annotations.end())
            m_pEffect->GetFloat(found->second, &maximum);
        // The range is passed as text: the two values between brackets, separated by a comma.
        const CKWString range = CKWString("[") + Kabelwurm::Data::FloatToString(&minimum) + CKWString(",") +
                                Kabelwurm::Data::FloatToString(&maximum) + CKWString("]");
        return new FloatFXParameter(desc, range.GetText());
    }
    if (desc.Class != D3DXPC_VECTOR) return nullptr;
    // Vectors map by column count, so a one-column vector gets no parameter.
    switch (desc.Columns) {
        case 4:
            return new Vector4FXParameter(desc);
        case 3:
            return new VectorFXParameter(desc);
        case 2:
            return new Vector2FXParameter(desc);
        default:
            return nullptr;
    }
}

void FXMaterial::ApplyParameters() {
    for (unsigned int index = 0; index < m_CParameters.Size(); ++index)
        m_CParameters[index]->Apply(!m_bAddressByHandle);
}

void FXMaterial::ApplyLights(const Kabelwurm::Data::CKWArray<Light*>& lights, const Vector& cameraPosition,
                             float time) {
    // Lights pair with position handles by index. Example: 5 lights and 2 position handles use
    // lights 0 and 1. A colour is sent only where a colour handle shares that index.
    const unsigned int positions = m_CLightPositions.Size();
    const unsigned int count = std::min(positions, lights.Size());
    const auto positionOf = [](const Light* light) {
        const D3DVECTOR& p = light->m_CLight.Position;
        return D3DXVECTOR4(p.x, p.y, p.z, 1.0f);
    };
    for (unsigned int index = 0; index < count; ++index) {
        const D3DXVECTOR4 position = positionOf(lights[index]);
        m_pEffect->SetVector(m_CLightPositions[index], &position);
        if (index < m_CLightColors.Size()) {
            const D3DCOLORVALUE& c = lights[index]->m_CLight.Diffuse;
            const D3DXVECTOR4 colour(c.r, c.g, c.b, c.a);
            m_pEffect->SetVector(m_CLightColors[index], &colour);
        }
    }
    // Positions beyond the lights repeat the last light's.
    if (lights.Size() != 0 && lights.Size() < positions) {
        const D3DXVECTOR4 position = positionOf(lights[lights.Size() - 1]);
        for (unsigned int index = lights.Size() - 1; index < positions; ++index)
            m_pEffect->SetVector(m_CLightPositions[index], &position);
    }
    if (m_hCameraPosition != nullptr) {
        const D3DXVECTOR4 camera(cameraPosition.X(), cameraPosition.Y(), cameraPosition.Z(), 1.0f);
        m_pEffect->SetVector(m_hCameraPosition, &camera);
    }
    if (m_hTime != nullptr) m_pEffect->SetFloat(m_hTime, time);
}

void FXMaterial::DrawScreenQuadPass(UINT pass, const Matrix& projection, const char* effectName) {
    // Runs between the effect's Begin and End. The pass is drawn even when BeginPass fails, which
    // is only logged.
    const CKWString prefix = CKWString("[vorlak][") + effectName + "]: ";
    if (FAILED(m_pEffect->BeginPass(pass)))
        ErrorLine(prefix + "BeginPass for pass " + Decimal(pass) + " in effect renderqueue failed.");
    const Matrix identity;
    // World and view are identity, so every world-view product equals the projection given.
    ApplyMatrices(identity, identity, projection);
    // CommitChanges pushes the pass's changes through the state manager into the Core, and
    // CommitStates then sends the Core's cached states, both before the draw.
    m_pEffect->CommitChanges();
    Core* core = Core::Instance();
    core->CommitStates();
    // Draws two triangles from vertex 0 of whatever streams are bound. The result goes to the
    // Core's last result and is not returned.
    core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    if (FAILED(m_pEffect->EndPass()))
        ErrorLine(prefix + "EndPass for pass " + Decimal(pass) + " in effect renderqueue failed.");
}

void FXMaterial::ApplyMatrices(const Matrix& world, const Matrix& view, const Matrix& projection) {
    const uint32_t flags = m_dwSemanticFlags;
    // No matrix semantic at all, so there is nothing to compute.
    if (flags == 0) return;
    const auto has = [flags](MatrixSemantic semantic) { return (flags & 1u << semantic) != 0; };
    const auto send = [this](MatrixSemantic semantic, const Matrix& matrix) {
        const D3DXMATRIX value(matrix);
        m_pEffect->SetMatrix(m_hMatrices[semantic], &value);
    };
    if (has(kWorld)) send(kWorld, world);
    if (has(kWorldI)) send(kWorldI, Inverse(world));
    if (has(kWorldIT)) send(kWorldIT, Transposed(Inverse(world)));
    if (has(kView)) send(kView, view);
    if (has(kViewI)) send(kViewI, Inverse(view));
    if (has(kViewIT)) send(kViewIT, Transposed(Inverse(view)));
    if (has(kProjection)) send(kProjection, projection);
    if (has(kProjectionI)) send(kProjectionI, Inverse(projection));
    if (has(kProjectionIT)) send(kProjectionIT, Transposed(Inverse(projection)));
    // 0x7E00 holds bits 9 to 14, the world-view and world-view-projection semantics; without any
    // of them the product is not formed.
    constexpr uint32_t kWorldViewFlags = 0x7E00;
    if ((flags & kWorldViewFlags) == 0) return;
    Matrix worldView;
    // World then view, so the world-view-projection below is world times view times projection.
    MatrixMultiply(&worldView, world, view);
    if (has(kWorldView)) send(kWorldView, worldView);
    if (has(kWorldViewI) || has(kWorldViewIT)) {
        const Matrix inverse = Inverse(worldView);
        if (has(kWorldViewI)) send(kWorldViewI, inverse);
        if (has(kWorldViewIT)) send(kWorldViewIT, Transposed(inverse));
    }
    // 0x7000 holds bits 12 to 14, the world-view-projection semantics.
    if ((flags & 0x7000) == 0) return;
    Matrix worldViewProjection;
    MatrixMultiply(&worldViewProjection, worldView, projection);
    if (has(kWorldViewProj)) send(kWorldViewProj, worldViewProjection);
    if (has(kWorldViewProjI) || has(kWorldViewProjIT)) {
        const Matrix inverse = Inverse(worldViewProjection);
        if (has(kWorldViewProjI)) send(kWorldViewProjI, inverse);
        if (has(kWorldViewProjIT)) send(kWorldViewProjIT, Transposed(inverse));
    }
}

void FXMaterial::Serialize(Kabelwurm::IO::IKWOStream<char>* stream, CKWSerializationContext*) {
    // Layout: name text, file text, a 2-byte little-endian count, then one entry per editable
    // parameter in m_CParameters order.
    WriteText(stream, m_CName);
    WriteText(stream, m_CFileName);
    // The count is stored in 16 bits: no more entries are written than it
    // can say.
    const unsigned int count = std::min(m_CParameters.Size(), 0xFFFFu);
    // Low byte first: 300 parameters (0x012C) give the bytes 0x2C and 0x01, and counts over 65535
    // are cut to 65535.
    const char countBytes[2] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8 & 0xFF)};
    stream->Write(countBytes, 2);
    SerializingParamVisitor writer(stream);
    for (unsigned int index = 0; index < count; ++index) m_CParameters[index]->Accept(writer);
}

void FXMaterial::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream, CKWSerializationContext*) {
    // Load is called below and would replace a loaded effect, so only an unloaded material may be
    // read.
    if (m_bLoaded) throw CKWException("Cannot deserialize. The material is already loaded!");
    RecordReader reader(stream, "effect material record");
    const CKWString name = ReadFxString(reader);
    m_CName = name;
    // Only the file name part is kept, so a stored path loads by its last component.
    const CKWString file = CKWPath::GetFileName(ReadFxString(reader));
    // Loading first creates the parameters the stored values are written into; a load failure
    // throws out of here.
    Load(file);
    // A record that ends after the file name leaves every parameter at the effect's defaults.
    if (stream->IsEOS()) return;
    unsigned char countBytes[2];
    reader.ReadBytes(countBytes, 2);
    // Rebuilds the little-endian count that Serialize wrote.
    const unsigned int stored = countBytes[0] | countBytes[1] << 8;
    // Exactly the stored entries are read, so a record written for an effect
    // that has since gained or lost parameters leaves the bytes after it in
    // place: entry k sets parameter k where there is one.
    for (unsigned int index = 0; index < stored && !stream->IsEOS(); ++index) {
        // Entries past the material's parameters are still read and then dropped, so the stream
        // stays aligned.
        FXParameter* parameter = index < m_CParameters.Size() ? m_CParameters[index].Get() : nullptr;
        const uint32_t size = static_cast<uint32_t>(reader.ReadInt32());
        // The size is checked before reading into the fixed buffer; a negative int32 becomes a
        // large uint32 and is refused too.
        if (size > kMaxEntryBytes)
            throw CKWException(
                KWFormatString("Error while deserializing fx material '%s', parameter '%s': parameter size is too big!",
                               file.GetText(), parameter != nullptr ? parameter->GetName() : ""));
        // Zero-filled with one spare byte, so a text of exactly 1024 bytes still ends.
        char value[kMaxEntryBytes + 1] = {};
        reader.ReadBytes(value, size);
        if (parameter == nullptr) continue;
        SetParamVisitor setter(value, size);
        // Entry k is applied to parameter k, whatever kind it was written for.
        parameter->Accept(setter);
    }
}

// Each usage goes to its own fixed stream with a fixed type, at offset 0 in that stream, and
// vertexSize sums their widths. Example: POSITION, NORMAL, TEXCOORD0 and TANGENT give streams 0,
// 1, 2 and 4, 12+12+8+12 = 44 bytes, with tangents true.
IDirect3DVertexDeclaration9* CreateDeclarationFromSemantics(const D3DXSEMANTIC* semantics, UINT count, bool& tangents,
                                                            UINT& vertexSize) {
    tangents = false;
    vertexSize = 0;
    std::vector<D3DVERTEXELEMENT9> elements;
    for (UINT index = 0; index < count; ++index) {
        D3DVERTEXELEMENT9 element{0, 0, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, 0, 0};
        const auto use = [&](WORD stream, BYTE type, UINT bytes) {
            element.Stream = stream;
            element.Type = type;
            element.Usage = static_cast<BYTE>(semantics[index].Usage);
            element.UsageIndex = static_cast<BYTE>(semantics[index].UsageIndex);
            vertexSize += bytes;
        };
        switch (semantics[index].Usage) {
            case D3DDECLUSAGE_POSITION:
                use(0, D3DDECLTYPE_FLOAT3, 12);
                break;
            case D3DDECLUSAGE_BLENDWEIGHT:
                use(6, D3DDECLTYPE_FLOAT4, 16);
                break;
            case D3DDECLUSAGE_NORMAL:
                use(1, D3DDECLTYPE_FLOAT3, 12);
                break;
            case D3DDECLUSAGE_PSIZE:
                use(0, D3DDECLTYPE_FLOAT1, 4);
                break;
            case D3DDECLUSAGE_TEXCOORD:
                use(2, D3DDECLTYPE_FLOAT2, 8);
                break;
            case D3DDECLUSAGE_TANGENT:
            case D3DDECLUSAGE_BINORMAL:
                use(semantics[index].Usage == D3DDECLUSAGE_TANGENT ? 4 : 5, D3DDECLTYPE_FLOAT3, 12);
                tangents = true;
                break;
            case D3DDECLUSAGE_COLOR:
                use(3, D3DDECLTYPE_D3DCOLOR, 4);
                break;
            case D3DDECLUSAGE_POSITIONT:
                ErrorLine("[vorlak][shaderfactory]: Request for unsupported vertex element D3DDECLUSAGE_POSITIONT.");
                break;
            default:
                // Any usage not listed, such as FOG or DEPTH, throws, and DiscoverParameters and
                // so Load fail for that effect.
                throw CKWException(
                    "[vorlak][materialshaderfactory]: Could not create declaration, unknown usage encountered.");
        }
        elements.push_back(element);
    }
    elements.push_back(D3DDECL_END());
    IDirect3DVertexDeclaration9* declaration = nullptr;
    Core* core = Core::Instance();
    // The result is recorded in the Core; on failure the declaration stays null, and that null is
    // returned.
    core->m_hrLastResult = core->m_pDevice->CreateVertexDeclaration(elements.data(), &declaration);
    return declaration;
}

}  // namespace vorlak::fx
