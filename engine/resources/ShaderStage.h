#pragma once

#include <array>
#include <cstdint>

#include "Data/CKWString.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "IO/IKWStream.h"
#include "d3d9/d3d9types.h"

namespace vorlak {

class Color;
class ITexture;

// One texture-stage operation of a layer: the operation, its two arguments
// and a flag byte that marks a layer read or left without texture.
struct StageOperation {
    int32_t operation;
    int32_t argument1;
    int32_t argument2;
    uint8_t flag;
};

// One pass of a material: up to eight texture layers with their names and
// textures, the colour and alpha operations of each layer, a blend factor,
// and optionally the name of a built-in shader pair. Applied to the device
// through the Core's caches before the pass draws; read and written as part
// of its material's record.
class ShaderStage {
public:
    static constexpr int kLayers = 8;

    ShaderStage();
    ShaderStage(const ShaderStage&) = delete;
    ShaderStage& operator=(const ShaderStage&) = delete;
    virtual ~ShaderStage() = default;

    // The stage record; the context is not consulted. Reading refuses a
    // layer count outside 0 to 8 and bad lengths with CKWException, and
    // loads every named texture through the texture manager.
    virtual void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                           Kabelwurm::Data::Serialization::CKWSerializationContext* context);
    virtual void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                             Kabelwurm::Data::Serialization::CKWSerializationContext* context);

    // Names the layer's texture (the layer count grows to cover it) and
    // takes the registered texture of that name when there is one; nothing
    // is loaded. Non-zero when the texture was found; 0 for a layer outside
    // 0 to 7.
    int SetTexture(int layer, const Kabelwurm::Data::CKWString& name);
    // Forgets the layer's texture; its name stays.
    void ClearTexture(int layer);
    // Throws for a layer outside 0 to layer count - 1.
    const Kabelwurm::Data::CKWString& GetTextureName(int layer) const;
    ITexture* GetTexture(int layer) const;
    // Layer 0's alpha operation.
    void SetAlphaOperation(const StageOperation& operation);
    const StageOperation& GetColorOperation(int layer) const { return m_CColorOperations.at(layer); }
    const StageOperation& GetAlphaOperation(int layer) const { return m_CAlphaOperations.at(layer); }
    void SetColorOperation(int layer, const StageOperation& operation) { m_CColorOperations.at(layer) = operation; }
    void SetLayerAlphaOperation(int layer, const StageOperation& operation) {
        m_CAlphaOperations.at(layer) = operation;
    }
    void SetBlendFactor(float factor) { m_fBlendFactor = factor; }
    float GetBlendFactor() const { return m_fBlendFactor; }
    const Kabelwurm::Data::CKWString& GetShaderName() const { return m_CShaderName; }
    // Names the shader pair and marks the stage as drawing with shaders.
    void SetShaderName(const Kabelwurm::Data::CKWString& name);
    bool HasShader() const { return m_bHasShader != 0; }
    int GetLayerCount() const { return m_iLayerCount; }
    int GetNamedTextureCount() const { return m_iNamedTextures; }

    // Fetches every named layer's texture from the texture manager and loads
    // it; a name the manager does not hold leaves the layer as it was.
    void LoadTextures();
    // Textures, coordinate sets and sampler states of every layer.
    void ApplyTextures();
    // The stage's shader pair, or none for a stage without shader or with a
    // shader the manager does not know.
    void ApplyShaders();
    // Colour and alpha operations of the layers; the stages above them off.
    void ApplyStageStates();

    // Merges the layers into one alpha-mapped texture (see CreateAlphaMap)
    // tinted by the colour and renames layer 0 after it; two layers become
    // one.
    static void CombineAlphaMap(ShaderStage* stage, const Color& colour);

private:
    int32_t m_iLayerCount = 0;
    float m_fBlendFactor = 1.0f;
    int32_t m_iNamedTextures = 0;
    Kabelwurm::Data::CKWString m_CShaderName;
    uint8_t m_bHasShader = 0;
    std::array<Kabelwurm::Data::CKWString, kLayers> m_CTextureNames;
    std::array<ITexture*, kLayers> m_pTextures{};
    std::array<StageOperation, kLayers> m_CColorOperations;
    std::array<StageOperation, kLayers> m_CAlphaOperations;
};

}  // namespace vorlak
