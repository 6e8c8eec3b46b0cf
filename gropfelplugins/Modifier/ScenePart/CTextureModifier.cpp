/*
 * Connects a texture modifier to one map that a material modifier publishes. The map data forwards
 * a new texture name to its owning material modifier before storing it. The texture modifier shows
 * the map's kind and stored name, passes name edits from either of two parameters to the map, and
 * applies its three filter choices to the named texture in the texture manager. Connection is on
 * slot 0 only: the kind is checked before the base records the data, and disconnection just
 * forgets the pointer and resets the display.
 */
#include "Modifier/ScenePart/CTextureModifier.h"

#include "Data/CKWException.h"
#include "common/CKWMethodPtr.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

// A texture modifier names one map of a material modifier, which hands it
// the map and is told of its file: the two work as one.
#include "Modifier/ScenePart/CMaterialModifier.h"

using Kabelwurm::Data::CKWEnum;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// Placeholder texts, shown both at construction and after disconnection.
const char kNoTexture[] = "<none>";
const char kNoKind[] = "None";

// The text "Type" shows for a kind of map; null for an unknown kind.
const char* KindText(int kind) {
    switch (kind) {
        case TextureModifierData::kDiffuse:
            return "Diffuse Texture";
        case TextureModifierData::kBump:
            return "Bump Texture";
        case TextureModifierData::kReflection:
            return "Env Texture";
        case TextureModifierData::kAlpha:
            return "Alpha Texture";
        default:
            return nullptr;
    }
}

}  // namespace

TextureModifierData::TextureModifierData(CMaterialModifier* owner, int kind) : m_pOwner(owner), m_iKind(kind) {
    // The material modifier is both the target of name changes and the data's owner.
    SetOwner(owner);
}

void TextureModifierData::SetTextureName(const CKWString& name) {
    m_pOwner->SetMapName(name, m_iKind);
    m_CTextureName = name;
}

CTextureModifier::CTextureModifier(Kabelwurm::DemoSys::IEntityFactory* factory)
    : CKWModifier(factory), m_CCurrentlyLoaded(kNoTexture), m_CType(kNoKind) {
    DeclareInput<TextureModifierData>();

    using Callback = Kabelwurm::Common::CKWMethodPtr<CTextureModifier>;
    auto call = [this](void (CTextureModifier::*method)()) { return new Callback(this, method); };

    auto* general = new CKWGizmo("General");
    // "Name" and "HACK HACK" both end in ApplyName, the first from a file name and the second from
    // an editable string.
    general->Add(new CKWParam(&m_CName, "Name", call(&CTextureModifier::UpdateTextureName)));
    // "Currently loaded" and "Type" have no callback and only show the connected map's state.
    general->Add(new CKWParam(&m_CCurrentlyLoaded, "Currently loaded"));
    general->Add(new CKWParam(&m_CType, "Type"));
    general->Add(new CKWParam(&m_CNameText, "HACK HACK", call(&CTextureModifier::UpdateTextureNameFromText)));
    GetParamBlock()->Add(general);

    // The device's texture filter numbers.
    for (CKWEnum* filter : {&m_CMinFilter, &m_CMagFilter, &m_CMipFilter}) {
        // The filter values are Direct3D's filter constants, which UpdateFilters casts back to the
        // device type.
        filter->Add(D3DTEXF_NONE, "Disable");
        filter->Add(D3DTEXF_POINT, "Point");
        filter->Add(D3DTEXF_LINEAR, "Linear");
        filter->Add(D3DTEXF_ANISOTROPIC, "Anisotropic");
    }
    // The defaults are anisotropic minification and linear magnification and mipmap filtering.
    m_CMinFilter.SetValue(D3DTEXF_ANISOTROPIC);
    m_CMagFilter.SetValue(D3DTEXF_LINEAR);
    m_CMipFilter.SetValue(D3DTEXF_LINEAR);
    auto* filtering = new CKWGizmo("Filtering");
    filtering->Add(new CKWParam(&m_CMinFilter, "Minifying Filter", call(&CTextureModifier::UpdateFilters)));
    filtering->Add(new CKWParam(&m_CMagFilter, "Magnifying Filter", call(&CTextureModifier::UpdateFilters)));
    filtering->Add(new CKWParam(&m_CMipFilter, "Mipmap Filter", call(&CTextureModifier::UpdateFilters)));
    GetParamBlock()->Add(filtering);
}

// ClearInput(0) resets the display and lets the base drop the connection.
CTextureModifier::~CTextureModifier() { ClearInput(0); }

bool CTextureModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) {
    // Drives the owning material modifier's update each frame; a modifier with no map does
    // nothing.
    if (m_pSlot != nullptr) m_pSlot->GetMaterialModifier()->Update(time);
    return true;
}

void CTextureModifier::SetInput(unsigned int slot, IModifierData* data) {
    auto* map = dynamic_cast<TextureModifierData*>(data);
    const char* kind = map != nullptr ? KindText(map->GetKind()) : nullptr;
    // Only non-null data on slot 0 is checked; null data and other slots go on to the base
    // unchecked.
    if (slot == 0 && data != nullptr && kind == nullptr)
        throw CKWException("Unknown texture type in texture modifier.");
    CKWModifier::SetInput(slot, data);
    // After the base call only a map on slot 0 is taken; for null data, m_pSlot and the shown
    // texts are left unchanged.
    if (slot != 0 || map == nullptr) return;
    m_pSlot = map;
    m_CCurrentlyLoaded = map->GetTextureName();
    m_CType = kind;
}

void CTextureModifier::ClearInput(unsigned int slot) {
    if (slot == 0) {
        // The map belongs to its material modifier, which may go.
        m_pSlot = nullptr;
        // The display is reset before the base drops the connection.
        ShowUnconnected();
    }
    CKWModifier::ClearInput(slot);
}

void CTextureModifier::ShowUnconnected() {
    m_CType = kNoKind;
    m_CCurrentlyLoaded = kNoTexture;
}

void CTextureModifier::UpdateTextureName() { ApplyName(m_CName); }

void CTextureModifier::UpdateTextureNameFromText() { ApplyName(m_CNameText); }

void CTextureModifier::ApplyName(const CKWString& name) {
    if (m_pSlot == nullptr) return;
    m_pSlot->SetTextureName(name);
    // The display shows the name as stored in the map, so after a successful change it matches
    // what the material took.
    m_CCurrentlyLoaded = m_pSlot->GetTextureName();
}

void CTextureModifier::UpdateFilters() {
    // The filters are applied only when a filter parameter changes, never by ApplyName, and need a
    // named texture.
    if (m_pSlot == nullptr || m_pSlot->GetTextureName().IsEmpty()) return;
    // The texture is looked up by name in the texture manager's instance; a texture it does not
    // hold is left alone.
    auto* texture = dynamic_cast<vorlak::ITexture*>(vorlak::TextureManager::Instance()->Get(m_pSlot->GetTextureName()));
    if (texture == nullptr) return;
    texture->SetMinFilter(static_cast<D3DTEXTUREFILTERTYPE>(m_CMinFilter.GetValue()));
    texture->SetMagFilter(static_cast<D3DTEXTUREFILTERTYPE>(m_CMagFilter.GetValue()));
    texture->SetMipFilter(static_cast<D3DTEXTUREFILTERTYPE>(m_CMipFilter.GetValue()));
}
