#pragma once

#include <array>
#include <memory>

#include "Data/CKWEnum.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IModifier.h"
#include "Modifier/ScenePart/CTextureModifier.h"
#include "common/CKWEvent.h"
#include "resources/RenderTarget.h"

namespace vorlak {
class Material;
class ShaderStage;
}  // namespace vorlak

class CMaterialModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CMaterialModifier, "Scene Part\\Material");
}

// Edits one material of a loaded scene as a multipass material: its colours,
// blending and bump scale, and four texture maps (diffuse, bump, reflection,
// alpha) whose switches choose the passes and built-in shaders that draw it.
// Texture modifiers feed file names into the maps through the four texture
// outputs; a public render target can stand in for the diffuse map.
class CMaterialModifier : public Kabelwurm::DemoSys::CKWModifier<CMaterialModifier>,
                          public Kabelwurm::DemoSys::CKWAnimatable {
public:
    // The pass slots the modifier builds.
    static constexpr int kAmbientPass = 0;
    static constexpr int kDiffusePass = 1;
    static constexpr int kBumpPass = 2;
    static constexpr int kReflectionPass = 3;
    static constexpr int kSpecularPass = 4;
    static constexpr int kAlphaPass = 6;

    explicit CMaterialModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets the material go and leaves the render-target events.
    ~CMaterialModifier() override;

    // Retries the diffuse render target while it is missing.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Slot 0 takes the material to edit and reads its state; slot 1 takes a
    // second material, refused with "Cannot override material on slot 0 as
    // there is no connection on slot 0" before anything changed while slot 0
    // is empty.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection of slot 0: the material is no longer edited nor
    // offered on the outputs.
    void ClearInput(unsigned int slot) override;

    // A texture output names the texture of its map (kinds of
    // TextureModifierData); the map's passes are re-textured and rebuilt. A
    // texture that cannot be loaded throws and leaves the map as it was.
    void SetMapName(const Kabelwurm::Data::CKWString& name, int kind);

    // Change notifications; none does anything without a material.
    void UpdateColors();
    void UpdateBlendMode();
    void UpdateBumpAndMix();
    void BuildPasses();
    void AttachDiffuseTarget();

    vorlak::Material* GetMaterial() const { return m_pMaterial; }
    TextureModifierData* GetTextureOutput(int index) const { return m_CTextureOutputs.at(index).get(); }
    bool IsDiffuseTargetPending() const { return m_bDiffuseTargetPending; }

private:
    using TargetEventArgs = Kabelwurm::Common::GenericEventArgs<Kabelwurm::Data::CKWString>;
    using TargetHandler =
        Kabelwurm::Common::CKWEventHandler<vorlak::PublicRenderTargets, TargetEventArgs, CMaterialModifier>;

    // What a layer of a pass holds.
    enum class Layer { None, Diffuse, Bump, Reflection, Normalization, Empty };
    struct Layout {
        int pass;
        const char* shader;
        std::array<Layer, 4> layers;
    };

    void OnRenderTargetAdded(vorlak::PublicRenderTargets* sender, TargetEventArgs& arguments);
    void OnRenderTargetRemoved(vorlak::PublicRenderTargets* sender, TargetEventArgs& arguments);
    void Subscribe();
    void Unsubscribe();
    bool NamesDiffuseTarget(const Kabelwurm::Data::CKWString& name) const;

    void ReadPassesFromMaterial();
    void ApplyTextureNames();
    void PublishMapNames();

    // The layout of the pass that draws the maps in the current switches; a
    // pass of -1 when no map is on.
    Layout CaseLayout() const;
    Kabelwurm::Data::CKWString* MapOf(Layer layer);
    Kabelwurm::Data::CKWString LayerName(Layer layer);
    vorlak::ShaderStage* Pass(int index) const;
    void RemovePass(int index);
    void EnsureAmbientPass();
    vorlak::ShaderStage* CreatePass(const Layout& layout);
    // Reads the maps back from an existing pass of the layout and gives it
    // the layout's shader, or creates the pass; true when it existed.
    bool UsePass(const Layout& layout);
    void ReadMapsBack(const vorlak::ShaderStage& stage, const Layout& layout);
    // The specular pass without textures when missing, with the shader.
    void EnsureSpecularPass(const char* shader);
    void TakeMixFromPass(int index);

    TargetHandler m_CAddedHandler{this, &CMaterialModifier::OnRenderTargetAdded};
    TargetHandler m_CRemovedHandler{this, &CMaterialModifier::OnRenderTargetRemoved};
    vorlak::Material* m_pMaterial = nullptr;
    vorlak::Material* m_pSecondMaterial = nullptr;
    bool m_bPreviousDiffuse = false;
    bool m_bPreviousBump = false;
    bool m_bPreviousReflection = false;
    bool m_bPreviousAlpha = false;
    bool m_bDiffuseTargetPending = false;
    std::array<std::unique_ptr<TextureModifierData>, 4> m_CTextureOutputs;

    Kabelwurm::Data::CKWString m_CName;
    vorlak::Color m_CAmbient{0.0f, 0.0f, 0.0f, 0.0f};
    vorlak::Color m_CDiffuse{0.0f, 0.0f, 0.0f, 0.0f};
    vorlak::Color m_CSpecular{0.0f, 0.0f, 0.0f, 0.0f};
    vorlak::Color m_CEmissive{0.0f, 0.0f, 0.0f, 0.0f};
    Kabelwurm::Data::CKWObject<bool, bool> m_CSpecularEnable{false};
    vorlak::Data::CKWRenderTargetRef m_CDiffuseTarget;
    Kabelwurm::Data::CKWObject<float, float> m_CMixAmount{0.0f};
    Kabelwurm::Data::CKWObject<float, float> m_CBumpScale{0.0f};
    Kabelwurm::Data::CKWString m_CDiffuseMap;
    Kabelwurm::Data::CKWObject<bool, bool> m_CDiffuseEnabled{false};
    Kabelwurm::Data::CKWString m_CBumpMap;
    Kabelwurm::Data::CKWObject<bool, bool> m_CBumpEnabled{false};
    Kabelwurm::Data::CKWString m_CReflectionMap;
    Kabelwurm::Data::CKWObject<bool, bool> m_CReflectionEnabled{false};
    Kabelwurm::Data::CKWString m_CAlphaMap;
    Kabelwurm::Data::CKWObject<bool, bool> m_CAlphaEnabled{false};
    Kabelwurm::Data::CKWEnum m_CSourceBlend;
    Kabelwurm::Data::CKWEnum m_CDestinationBlend;
    Kabelwurm::Data::CKWEnum m_CBlendOperation;
};
