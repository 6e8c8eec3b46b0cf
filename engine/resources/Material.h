#pragma once

#include <array>
#include <cstdint>

#include "Data/Color.h"
#include "Data/KWTypeName.h"
#include "Data/Serialization/CKWSerializable.h"
#include "DemoSys/IModifierData.h"
#include "common/CKWSingleton.h"
#include "d3d9/d3d9.h"
#include "resources/Ressource.h"

namespace vorlak {
class Material;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Material, "class vorlak::Material");
}

// Materials: how a surface is drawn with the fixed-function lighting and the
// built-in shaders, in up to seven passes; resources kept by the material
// managers, records of scene files and data that material modifiers hand
// along graph edges.
namespace vorlak {

class ShaderStage;

struct BlendMode {
    D3DBLENDOP operation;
    D3DBLEND source;
    D3DBLEND destination;
};

class Material : public Ressource,
                 public Kabelwurm::Data::Serialization::CKWSerializable,
                 public Kabelwurm::DemoSys::CKWModifierData<Material> {
public:
    static constexpr int kPasses = 7;
    // The standard lit pass, the bump pass and the alpha-map pass.
    static constexpr int kLitPass = 1;
    static constexpr int kBumpPass = 2;
    static constexpr int kAlphaMapPass = 6;

    explicit Material(const CKWString& name);
    // Deletes the passes.
    ~Material() override;

    // Fetches and loads the textures of every pass.
    bool Load() override;
    // Forgets the passes' textures, which the texture manager may unload;
    // the passes stay, so that a following Load draws as before.
    void Unload() override;
    // Sets the material's lighting, blend and constant-register state.
    virtual void Apply();

    // The record of the material and its passes. Reading refuses a corrupt
    // or truncated record with CKWException and leaves the material as it
    // was; before version 31 the colours are packed.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }
    const CKWString& GetDescription() override { return m_CName; }

    // The stage of pass 0 to 6, or null.
    ShaderStage* GetPass(int index) const;
    // The material takes the stage; an occupied slot's stage is deleted
    // (logged). An index outside 0 to 6 takes nothing.
    void SetPass(int index, ShaderStage* stage);

    // Replaces a generic vertex shader of the stage (none, "amb_diffuse.vsh",
    // "default" or a per-vertex lighting one) by the per-pixel one for its
    // textures.
    static void ChooseVertexShader(ShaderStage* stage, bool alphaMapMode);

    void SetBlendMode(const BlendMode& mode);
    BlendMode GetBlendMode() const { return {m_eBlendOperation, m_eSourceBlend, m_eDestinationBlend}; }
    void SetBumpScale(float scale) { m_fBumpScale = scale; }
    float GetBumpScale() const { return m_fBumpScale; }
    bool IsTransparent() const { return m_bTransparent != 0; }
    void SetTransparent(bool transparent) { m_bTransparent = transparent ? 1 : 0; }
    // A value below 1 makes the material transparent.
    void SetAlpha(float alpha);
    float GetAlpha() const { return m_fAlpha; }
    bool GetSpecularEnable() const { return m_bSpecularEnable != 0; }
    void SetSpecularEnable(bool enable) { m_bSpecularEnable = enable ? 1 : 0; }
    bool GetVertexColor() const { return m_bVertexColor != 0; }
    void SetVertexColor(bool enable) { m_bVertexColor = enable ? 1 : 0; }
    bool GetTangents() const { return m_bTangents != 0; }
    void SetTangents(bool tangents) { m_bTangents = tangents ? 1 : 0; }
    float GetPower() const { return m_fPower; }
    void SetPower(float power) {
        m_fPower = power;
        UpdateD3DMaterial();
    }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() const { return m_pVertexDeclaration; }
    Color* GetDiffuseColor() { return &m_CDiffuse; }
    Color* GetAmbientColor() { return &m_CAmbient; }
    Color* GetSpecularColor() { return &m_CSpecular; }
    Color* GetEmissiveColor() { return &m_CEmissive; }
    // A colour equal to the current one changes nothing.
    void SetDiffuse(const Color& colour);
    void SetAmbient(const Color& colour);
    void SetSpecular(const Color& colour);
    void SetEmissive(const Color& colour);
    // The device material from the colours and the power.
    void UpdateD3DMaterial();
    const D3DMATERIAL9& GetD3DMaterial() const { return m_CD3DMaterial; }
    int GetEffectMaterialFlag() const { return m_iEffectMaterial; }
    // The kind the scene's render queue groups the material by: 0 standard,
    // 1 effect file, 2 particles.
    void SetEffectMaterialFlag(int kind) { m_iEffectMaterial = kind; }

protected:
    Color m_CDiffuse{0.0f, 0.0f, 0.0f, 0.0f};
    Color m_CAmbient{0.0f, 0.0f, 0.0f, 0.0f};
    Color m_CSpecular{0.0f, 0.0f, 0.0f, 0.0f};
    Color m_CEmissive{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fPower = 0.0f;
    float m_fAlpha = 1.0f;
    D3DBLENDOP m_eBlendOperation = D3DBLENDOP_ADD;
    D3DBLEND m_eSourceBlend = D3DBLEND_SRCALPHA;
    D3DBLEND m_eDestinationBlend = D3DBLEND_INVSRCALPHA;
    D3DMATERIAL9 m_CD3DMaterial{};
    std::array<ShaderStage*, kPasses> m_pPasses{};
    uint8_t m_bTransparent = 0;
    uint8_t m_bSpecularEnable = 0;
    uint8_t m_bVertexColor = 0;
    uint8_t m_bTangents = 0;
    float m_fBumpScale = 1.0f;
    // Set and released by effect materials.
    IDirect3DVertexDeclaration9* m_pVertexDeclaration = nullptr;
    // 1 for effect-file materials, 2 for particle systems' materials.
    int32_t m_iEffectMaterial = 0;

private:
    void DeletePasses();
};

// Materials by name; Load makes an empty material.
class MaterialManager : public RessourceManager {
public:
    bool Load(const CKWString& name) override { return CreateMaterial(name); }
    // False when the name is taken; else a new material of the name.
    bool CreateMaterial(const CKWString& name);
};

// The process-wide material manager.
class MaterialManagerSingleton : public MaterialManager,
                                 public Kabelwurm::Common::CKWSingleton<MaterialManagerSingleton, 1> {};

}  // namespace vorlak
