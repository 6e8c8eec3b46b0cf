/*
 * Describes one material stage: up to kLayers named texture layers, per-layer colour and alpha
 * operations, and an optional shader pair by name. It also pushes all of these onto the Core's
 * device state. Names are recorded first and resolved to textures through the texture manager, by
 * SetTexture or LoadTextures. ApplyTextures, ApplyShaders and ApplyStageStates then bind that
 * state for drawing. CombineAlphaMap folds layers into one alpha-mapped texture, and Serialize and
 * Deserialize write and read the stage as a fixed sequence of fields.
 */
#include "resources/ShaderStage.h"

#include <algorithm>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "resources/ShaderManager.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

// The value every stage record ends with three times.
constexpr int32_t kRecordTrailer = 3;

// Null when the resource found under the name is not an ITexture, or when Get finds no such name
// (Get also logs it).
ITexture* RegisteredTexture(const CKWString& name) {
    return dynamic_cast<ITexture*>(TextureManager::Instance()->Get(name));
}

}  // namespace

ShaderStage::ShaderStage() {
    // Layer 0 modulates its texture with the diffuse colour and the current alpha; every later
    // layer starts disabled.
    m_CColorOperations[0] = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0};
    m_CAlphaOperations[0] = {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, 0};
    for (int layer = 1; layer < kLayers; ++layer) {
        m_CColorOperations[layer] = {D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0};
        m_CAlphaOperations[layer] = {D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0};
    }
}

int ShaderStage::SetTexture(int layer, const CKWString& name) {
    if (layer < 0 || layer >= kLayers) return 0;
    try {
        // The count grows only when an empty slot gets a name; renaming a layer that already has
        // one leaves the count unchanged.
        if (m_CTextureNames[layer].IsEmpty()) ++m_iNamedTextures;
        m_CTextureNames[layer] = name;
        // Naming layer 2 of an empty stage makes the layer count 3, with layers 0 and 1 left
        // unnamed.
        m_iLayerCount = std::max(m_iLayerCount, layer + 1);
        TextureManager* manager = TextureManager::Instance();
        // The name is kept even when the manager does not hold it; the result is then 0 and the
        // layer keeps its earlier texture.
        if (!manager->Contains(name)) return 0;
        m_pTextures[layer] = dynamic_cast<ITexture*>(manager->Get(name));
        return m_pTextures[layer] != nullptr ? 1 : 0;
    } catch (const CKWException&) {
        return 0;
    }
}

void ShaderStage::ClearTexture(int layer) {
    if (layer >= 0 && layer < kLayers) m_pTextures[layer] = nullptr;
}

const CKWString& ShaderStage::GetTextureName(int layer) const {
    // Bounded by the layer count, not by kLayers as in GetTexture.
    if (layer < 0 || layer >= m_iLayerCount) throw CKWException("[vorlak][ShaderStage]: Layer to high or to low!");
    return m_CTextureNames[layer];
}

ITexture* ShaderStage::GetTexture(int layer) const {
    return layer >= 0 && layer < kLayers ? m_pTextures[layer] : nullptr;
}

void ShaderStage::SetAlphaOperation(const StageOperation& operation) { m_CAlphaOperations[0] = operation; }

void ShaderStage::SetShaderName(const CKWString& name) {
    m_CShaderName = name;
    // Naming a shader always switches the stage to it; only Deserialize sets the flag from a
    // record.
    m_bHasShader = 1;
}

void ShaderStage::LoadTextures() {
    for (int layer = 0; layer < m_iLayerCount; ++layer) {
        if (m_CTextureNames[layer].IsEmpty()) continue;
        ITexture* texture = RegisteredTexture(m_CTextureNames[layer]);
        // An unregistered name keeps whatever texture the layer held before.
        if (texture == nullptr) continue;
        texture->Load();
        m_pTextures[layer] = texture;
    }
}

void ShaderStage::ApplyTextures() {
    Core* core = Core::Instance();
    if (m_iLayerCount <= 0) {
        // With no layers only stage 0 is unbound; ApplyStageStates disables the rest.
        core->SetTexture(0, nullptr);
        return;
    }
    for (int layer = 0; layer < m_iLayerCount; ++layer) {
        const DWORD stage = static_cast<DWORD>(layer);
        ITexture* texture = m_pTextures[layer];
        if (texture == nullptr) {
            core->SetTexture(stage, nullptr);
        } else {
            core->SetTexture(stage, texture->GetD3DTexture());
            // Cube textures drawn without shaders take camera-space
            // reflection vectors as their coordinates.
            const DWORD coordinates = texture->m_iReflectionCoordinates != 0 && !HasShader()
                                          ? (D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1)
                                          : stage;
            // D3DTSS_TEXCOORDINDEX holds the generation mode in its upper bits and the coordinate
            // set in its low bits; in every other case each stage reads the set of its own index.
            core->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, coordinates);
            core->SetSamplerState(stage, D3DSAMP_ADDRESSU, texture->m_eAddressMode);
            core->SetSamplerState(stage, D3DSAMP_ADDRESSV, texture->m_eAddressMode);
            core->SetSamplerState(stage, D3DSAMP_MINFILTER, texture->m_eMinFilter);
            core->SetSamplerState(stage, D3DSAMP_MAGFILTER, texture->m_eMagFilter);
            // Mip filtering and anisotropy are the same for every layer; only addressing and the
            // min and mag filters come from the texture.
            core->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
            core->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 4);
        }
        // Turned off on every used stage, whether a texture is bound or not, so no texture
        // transform from earlier drawing applies.
        core->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
}

void ShaderStage::ApplyShaders() {
    Core* core = Core::Instance();
    // Without the flag, or when GetShader finds no pair and logs it, both shaders are set null and
    // drawing uses the fixed-function pipeline.
    Shader* shader = HasShader() ? ShaderManager::Instance()->GetShader(m_CShaderName) : nullptr;
    core->KWSetVertexShader(shader != nullptr ? shader->m_pVertexShader : nullptr);
    core->KWSetPixelShader(shader != nullptr ? shader->m_pPixelShader : nullptr);
}

void ShaderStage::ApplyStageStates() {
    Core* core = Core::Instance();
    for (int layer = 0; layer < m_iLayerCount; ++layer) {
        const DWORD stage = static_cast<DWORD>(layer);
        // The stored colour operation is kept for the record; layers always
        // modulate.
        core->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        core->SetTextureStageState(stage, D3DTSS_COLORARG1, static_cast<DWORD>(m_CColorOperations[layer].argument1));
        core->SetTextureStageState(stage, D3DTSS_COLORARG2, static_cast<DWORD>(m_CColorOperations[layer].argument2));
        core->SetTextureStageState(stage, D3DTSS_ALPHAOP, static_cast<DWORD>(m_CAlphaOperations[layer].operation));
        core->SetTextureStageState(stage, D3DTSS_ALPHAARG1, static_cast<DWORD>(m_CAlphaOperations[layer].argument1));
        core->SetTextureStageState(stage, D3DTSS_ALPHAARG2, static_cast<DWORD>(m_CAlphaOperations[layer].argument2));
    }
    // Stages from the layer count up to kLayers are disabled and unbound, so states from a stage
    // with more layers drawn earlier do not carry over; a negative count starts at 0.
    for (int layer = std::max(m_iLayerCount, 0); layer < kLayers; ++layer) {
        const DWORD stage = static_cast<DWORD>(layer);
        core->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        core->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        core->SetTexture(stage, nullptr);
    }
}

void ShaderStage::CombineAlphaMap(ShaderStage* stage, const Color& colour) {
    // With one layer the texture becomes its own alpha source, and any CKWException leaves the
    // stage unchanged.
    if (stage->m_iLayerCount == 1) {
        if (stage->m_CTextureNames[0].IsEmpty()) return;
        try {
            ITexture* texture = RegisteredTexture(stage->m_CTextureNames[0]);
            if (texture == nullptr) return;
            ITexture* map = CreateAlphaMap(texture, texture, colour);
            map->m_eAddressMode = D3DTADDRESS_WRAP;
            stage->m_CTextureNames[0] = map->GetName();
        } catch (const CKWException&) {
        }
        return;
    }
    // Any layer count other than 1 or 2 is left alone.
    if (stage->m_iLayerCount != 2) return;
    ITexture* diffuse = RegisteredTexture(stage->m_CTextureNames[0]);
    ITexture* alpha = RegisteredTexture(stage->m_CTextureNames[1]);
    // The diffuse texture may be missing and is passed on as null; only a missing alpha texture
    // throws.
    if (alpha == nullptr)
        throw CKWException(CKWString("[vorlak][ShaderStage]: The alpha texture ") + stage->m_CTextureNames[1] +
                           CKWString(" of the alpha map is missing."));
    ITexture* map = CreateAlphaMap(diffuse, alpha, colour);
    stage->m_CTextureNames[0] = map->GetName();
    stage->m_CTextureNames[1].Clear();
    stage->m_CColorOperations[1].flag = 1;
    // The two layers are now one texture, so the stage draws a single layer; the flag on colour
    // operation 1 marks the dropped layer, as Deserialize does for unnamed layers.
    stage->m_iLayerCount = 1;
    map->m_eAddressMode = D3DTADDRESS_WRAP;
}

void ShaderStage::Serialize(Kabelwurm::IO::IKWOStream<char>* stream, CKWSerializationContext*) {
    // Clamped so that the record holds exactly as many names and operations as the arrays have
    // entries for.
    const int layers = std::clamp(m_iLayerCount, 0, kLayers);
    WriteInt32(stream, layers);
    WriteFloat(stream, m_fBlendFactor);
    for (int layer = 0; layer < layers; ++layer) WriteText(stream, m_CTextureNames[layer]);
    // All colour operations come first, then all alpha operations, three Int32 each; the flag
    // field is not written.
    for (const auto* operations : {&m_CColorOperations, &m_CAlphaOperations})
        for (int layer = 0; layer < layers; ++layer) {
            const StageOperation& operation = (*operations)[layer];
            WriteInt32(stream, operation.operation);
            WriteInt32(stream, operation.argument1);
            WriteInt32(stream, operation.argument2);
        }
    WriteByte(stream, m_bHasShader);
    WriteText(stream, m_CShaderName);
    // Three trailer values close the record; Deserialize reads them back without checking them.
    for (int value = 0; value < 3; ++value) WriteInt32(stream, kRecordTrailer);
}

void ShaderStage::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream, CKWSerializationContext*) {
    RecordReader reader(stream, "shader stage record");
    const int32_t layers = reader.ReadInt32();
    // The reader reports a count outside 0 to kLayers as corrupt.
    if (layers < 0 || layers > kLayers) reader.Corrupt();
    const float blendFactor = reader.ReadFloat();
    std::array<CKWString, kLayers> names;
    for (int layer = 0; layer < layers; ++layer) names[layer] = reader.ReadText();
    // Starts from the current operations, so layers beyond the record's count keep the ones they
    // have.
    std::array<StageOperation, kLayers> colours = m_CColorOperations;
    std::array<StageOperation, kLayers> alphas = m_CAlphaOperations;
    for (auto* operations : {&colours, &alphas})
        for (int layer = 0; layer < layers; ++layer) {
            StageOperation& operation = (*operations)[layer];
            operation.operation = reader.ReadInt32();
            operation.argument1 = reader.ReadInt32();
            operation.argument2 = reader.ReadInt32();
        }
    const uint8_t hasShader = reader.ReadByte();
    const CKWString shaderName = reader.ReadText();
    for (int value = 0; value < 3; ++value) reader.ReadInt32();

    // The whole record is there: take it over and load its textures.
    m_iLayerCount = layers;
    m_fBlendFactor = blendFactor;
    m_CColorOperations = colours;
    m_CAlphaOperations = alphas;
    m_bHasShader = hasShader;
    m_CShaderName = shaderName;
    m_iNamedTextures = 0;
    // Names past the record's count are cleared and every texture pointer is reset; LoadTextures
    // fills the pointers in from the names loaded below.
    for (int layer = 0; layer < kLayers; ++layer) {
        m_CTextureNames[layer] = names[layer];
        m_pTextures[layer] = nullptr;
        if (layer >= layers) continue;
        if (names[layer].IsEmpty()) {
            m_CColorOperations[layer].flag = 1;
            continue;
        }
        ++m_iNamedTextures;
        // Each named layer is loaded in the texture manager by name, and the stage only counts it.
        TextureManager::Instance()->Load(names[layer]);
    }
}

}  // namespace vorlak
