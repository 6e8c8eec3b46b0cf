/*
 * Lists the techniques and parameters of an effect-file material in one container and writes
 * changes back into the material. Mirror builds the listing. A parameter that is a texture loaded
 * from a file is wrapped in a file-name entry, and maps from callback to entry and from entry to
 * effect parameter lead OnTextureFileChanged back to the texture. Forget empties the container and
 * both maps. Reload forgets, loads, mirrors again and, for the same material, gives back the
 * values whose name and five descriptor numbers still match, together with the technique index.
 */
#include "Modifier/Base/FXParameterMirror.h"
#include "Modifier/Base/FileFilters.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "fx/FXMaterial.h"
#include "fx/FXParameter.h"

using Kabelwurm::Common::CKWSmartPtr;
using Kabelwurm::Data::CKWFileName;
using Kabelwurm::Data::IObject;
using Kabelwurm::DemoSys::CKWParam;
using vorlak::fx::FXMaterial;
using vorlak::fx::FXParameter;

namespace {

// A texture loaded from a file: an object of one of the texture types, not
// the input picture, which the effect's owner binds itself.
bool OfferedAsFile(FXParameter* parameter) {
    // The name is upper-cased character by character and compared after a length check (sizeof
    // less the terminator), so "input_texture" also counts as the input.
    static constexpr char kInput[] = "INPUT_TEXTURE";
    const char* name = parameter->GetName();
    const bool input = std::strlen(name) == sizeof kInput - 1 &&
                       std::equal(name, name + sizeof kInput - 1, kInput, [](char a, char b) {
                           return std::toupper(static_cast<unsigned char>(a)) == b;
                       });
    const D3DXPARAMETER_TYPE type = parameter->GetType();
    // Only object-class parameters whose type falls between D3DXPT_TEXTURE and D3DXPT_TEXTURECUBE
    // qualify.
    return parameter->GetClass() == D3DXPC_OBJECT && type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE && !input;
}

}  // namespace

// An empty hook is never called.
FXParameterMirror::FXParameterMirror(TechniqueHook onTechnique) : m_COnTechnique(std::move(onTechnique)) {}

// The container only lists entries, so it is emptied without deleting any of them.
FXParameterMirror::~FXParameterMirror() { m_CContainer.GetParams().Clear(); }

void FXParameterMirror::Forget() {
    m_CContainer.GetParams().Clear();
    // The texture-file parameters made so far stay owned, but no longer lead
    // to effect parameters that may be gone.
    m_CParamByCall = decltype(m_CParamByCall)();
    // Assigning fresh maps empties both lookups, so a late texture-file callback finds nothing and
    // returns.
    m_CEffectParamByParam = decltype(m_CEffectParamByParam)();
    // OnTechniqueChanged does nothing while this is null.
    m_pMaterial = nullptr;
}

void FXParameterMirror::Mirror(FXMaterial* material, int technique) {
    // Forgetting first keeps no entry of an earlier material listed.
    Forget();
    m_CTechniques.Clear();
    Kabelwurm::Data::CKWArray<vorlak::fx::Technique>* techniques = material->GetTechniques();
    // Without techniques, no "techniques" entry is listed.
    if (techniques->Size() > 0) {
        for (unsigned int i = 0; i < techniques->Size(); ++i)
            m_CTechniques.Add(static_cast<int>(i), (*techniques)[i].GetName());
        // An index out of range falls back to 0: asking for 3 with two techniques shows 0.
        m_CTechniques.SetValue(technique >= 0 && static_cast<unsigned int>(technique) < techniques->Size() ? technique
                                                                                                           : 0);
        // Reset replaces the entry an earlier Mirror made.
        m_CTechniquesParam.Reset(new CKWParam(
            &m_CTechniques, "techniques",
            new Kabelwurm::Common::CKWMethodPtr<FXParameterMirror>(this, &FXParameterMirror::OnTechniqueChanged)));
        // "techniques" is listed before every parameter.
        m_CContainer.GetParams().PushBack(m_CTechniquesParam.Get());
    }
    vorlak::fx::FXParameterList* parameters = nullptr;
    material->GetParameters(&parameters);
    for (unsigned int i = 0; i < parameters->Size(); ++i) {
        FXParameter* parameter = (*parameters)[i].Get();
        // Other effect parameters are parameters themselves and go into the container as they are.
        m_CContainer.GetParams().PushBack(OfferedAsFile(parameter) ? MakeTextureFile(parameter) : parameter);
    }
    // Set last, once the listing is complete.
    m_pMaterial = material;
}

CKWParam* FXParameterMirror::MakeTextureFile(FXParameter* parameter) {
    // The file-name object and the entry are kept in the arrays, which outlive Forget.
    auto* fileName = new CKWFileName();
    m_CTextureFileNames.PushBack(CKWSmartPtr<IObject>(fileName));
    // The entry starts out showing the texture's current file name.
    fileName->FromString(static_cast<vorlak::fx::TextureFXParameter*>(parameter)->FileName().GetText());
    auto* call = new CMethodPtrEx<FXParameterMirror>(this, &FXParameterMirror::OnTextureFileChanged);
    auto* entry = new CKWParam(fileName, parameter->GetName(), call, kImageFileFilter);
    m_CTextureFileParams.PushBack(CKWSmartPtr<CKWParam>(entry));
    // Keyed by the callback, since OnTextureFileChanged learns only which call fired.
    m_CParamByCall[call] = entry;
    m_CEffectParamByParam[entry] = parameter;
    return entry;
}

// Negative values are ignored; the hook receives the index the material reports after taking the
// value.
void FXParameterMirror::OnTechniqueChanged() {
    if (m_pMaterial == nullptr) return;
    const int value = m_CTechniques.GetValue();
    if (value < 0) return;
    m_pMaterial->SetTechnique(static_cast<uint32_t>(value));
    if (m_COnTechnique) m_COnTechnique(m_pMaterial->GetTechnique());
}

void FXParameterMirror::OnTextureFileChanged() {
    // m_pCCurCall must have been set through SetCurrentCall to the firing call; any miss along
    // call, entry and texture ends quietly.
    auto call = m_CParamByCall.Find(m_pCCurCall);
    if (call == m_CParamByCall.End()) return;
    auto target = m_CEffectParamByParam.Find(call->value);
    if (target == m_CEffectParamByParam.End()) return;
    auto* texture = dynamic_cast<vorlak::fx::TextureFXParameter*>(target->value);
    if (texture == nullptr) return;
    // The new name is written first, then the texture loads from it.
    texture->FileName() = call->value->GetObj()->ToString();
    texture->LoadTexture();
}

// Made entries map to their texture; any other entry is the parameter itself, or null for
// "techniques".
FXParameter* FXParameterMirror::EffectParameterOf(CKWParam* entry) {
    auto made = m_CEffectParamByParam.Find(entry);
    if (made != m_CEffectParamByParam.End()) return made->value;
    return dynamic_cast<FXParameter*>(entry);
}

// For each listed parameter, keeps its name, its class, type, rows, columns and elements, and its
// value as text.
std::vector<FXParameterMirror::Kept> FXParameterMirror::KeepValues() {
    std::vector<Kept> kept;
    for (CKWParam* entry : m_CContainer.GetParams()) {
        FXParameter* parameter = EffectParameterOf(entry);
        if (parameter == nullptr) continue;
        const D3DXPARAMETER_DESC& desc = parameter->GetDesc();
        kept.push_back({parameter->GetName(),
                        {static_cast<int>(desc.Class), static_cast<int>(desc.Type), static_cast<int>(desc.Rows),
                         static_cast<int>(desc.Columns), static_cast<int>(desc.Elements)},
                        entry->GetObj()->ToString()});
    }
    return kept;
}

// The first kept value with the same name and all five numbers applies, and only when its text
// differs.
void FXParameterMirror::RestoreValues(const std::vector<Kept>& kept) {
    for (CKWParam* entry : m_CContainer.GetParams()) {
        FXParameter* parameter = EffectParameterOf(entry);
        if (parameter == nullptr) continue;
        const D3DXPARAMETER_DESC& desc = parameter->GetDesc();
        const int kind[5] = {static_cast<int>(desc.Class), static_cast<int>(desc.Type), static_cast<int>(desc.Rows),
                             static_cast<int>(desc.Columns), static_cast<int>(desc.Elements)};
        for (const Kept& old : kept) {
            if (old.name != parameter->GetName() || !std::equal(kind, kind + 5, old.kind)) continue;
            if (old.text != entry->GetObj()->ToString()) {
                try {
                    // A refused value leaves the parameter as it is.
                    entry->SetFromText(old.text.c_str());
                } catch (const Kabelwurm::Data::CKWException&) {
                    // A value the new parameter refuses keeps the effect's own.
                }
            }
            break;
        }
    }
}

void FXParameterMirror::Reload(FXMaterial* material, const std::function<void()>& load) {
    // Values and technique carry over only when the same material is reloaded; for another one the
    // index is 0.
    const bool again = m_pMaterial == material;
    const std::vector<Kept> kept = again ? KeepValues() : std::vector<Kept>();
    const int technique = again ? m_CTechniques.GetValue() : 0;
    // Forgotten before loading, because the load may unload parameters the container lists.
    Forget();
    load();
    // Mirror range-checks the kept index against the new techniques.
    Mirror(material, technique);
    // Mirror only sets the enum, so the material is given the index explicitly.
    if (material->GetTechniques()->Size() > 0) material->SetTechnique(static_cast<uint32_t>(m_CTechniques.GetValue()));
    if (again) RestoreValues(kept);
}
