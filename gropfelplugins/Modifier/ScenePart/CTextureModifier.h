#pragma once

#include "Data/CKWEnum.h"
#include "Data/CKWString.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "DemoSys/IModifierData.h"

class CMaterialModifier;
class CTextureModifier;
class TextureModifierData;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(TextureModifierData, "class TextureModifierData");
KW_DECLARE_TYPE_NAME(CTextureModifier, "Texture");
}  // namespace Kabelwurm::Data

// One texture map of a material modifier (diffuse, bump, reflection or alpha
// map), published on one of its outputs: a texture modifier connected to it
// names the map's texture file.
class TextureModifierData : public Kabelwurm::DemoSys::CKWModifierData<TextureModifierData> {
public:
    // The kinds of map.
    static constexpr int kDiffuse = 1;
    static constexpr int kBump = 2;
    static constexpr int kReflection = 3;
    static constexpr int kAlpha = 6;

    TextureModifierData(CMaterialModifier* owner, int kind);

    // Hands the name to the owning material modifier, which takes it into
    // its map and rebuilds the material, then stores it; a name the material
    // refuses throws and is not stored.
    void SetTextureName(const Kabelwurm::Data::CKWString& name);
    // Stores the name without telling the owner.
    void StoreTextureName(const Kabelwurm::Data::CKWString& name) { m_CTextureName = name; }
    const Kabelwurm::Data::CKWString& GetTextureName() const { return m_CTextureName; }
    void SetKind(int kind) { m_iKind = kind; }
    int GetKind() const { return m_iKind; }
    CMaterialModifier* GetMaterialModifier() const { return m_pOwner; }

private:
    CMaterialModifier* m_pOwner;
    Kabelwurm::Data::CKWString m_CTextureName;
    int m_iKind;
};

// Names the texture file of one map of a material modifier, connected to
// that map's output, and sets the filtering of that texture.
class CTextureModifier : public Kabelwurm::DemoSys::CKWModifier<CTextureModifier>,
                         public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CTextureModifier(Kabelwurm::DemoSys::IEntityFactory* factory);
    // Lets the connected map go.
    ~CTextureModifier() override;

    // Keeps the material modifier of the connected map up to date, so that
    // it finishes attaching its diffuse render target.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;
    // Shows the kind and the texture name of the connected map. A map of an
    // unknown kind, or data that is no map, throws "Unknown texture type in
    // texture modifier." before anything changed.
    void SetInput(unsigned int slot, Kabelwurm::DemoSys::IModifierData* data) override;
    // The disconnection: the map is forgotten and "None"/"<none>" shown.
    void ClearInput(unsigned int slot) override;

    // Change notifications of "Name", "HACK HACK" and the three filters.
    void UpdateTextureName();
    void UpdateTextureNameFromText();
    void UpdateFilters();

    TextureModifierData* GetTextureSlot() const { return m_pSlot; }

private:
    void ApplyName(const Kabelwurm::Data::CKWString& name);
    void ShowUnconnected();

    TextureModifierData* m_pSlot = nullptr;
    Kabelwurm::Data::CKWFileName m_CName;
    Kabelwurm::Data::CKWString m_CCurrentlyLoaded;
    Kabelwurm::Data::CKWString m_CType;
    Kabelwurm::Data::CKWEditableString m_CNameText;
    Kabelwurm::Data::CKWEnum m_CMinFilter;
    Kabelwurm::Data::CKWEnum m_CMagFilter;
    Kabelwurm::Data::CKWEnum m_CMipFilter;
};

class CTextureModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CTextureModifier(this); }
};
