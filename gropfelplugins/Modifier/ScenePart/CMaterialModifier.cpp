/*
 * Edits one material of a loaded scene as a multipass material and keeps its editor parameters in
 * step with it. The constructor builds the parameter gizmos, whose change callbacks push edits
 * into the material, and publishes four texture outputs. Connecting a material on slot 0 copies
 * its colours and bump scale, clears the maps, derives the switches from the passes it already has
 * (ReadPassesFromMaterial), then lets BuildPasses add, rename or remove passes to match. Texture
 * outputs send file names through SetMapName, which loads the textures before placing them. A
 * public render target can texture the diffuse pass; Update retries a missing one, and the added
 * and removed events keep layer 0 in step.
 */
#include "Modifier/ScenePart/CMaterialModifier.h"

#include "Data/CKWException.h"
#include "Modifier/Base/EffectModifier.h"
#include "Modifier/Base/FileFilters.h"
#include "common/CKWMethodPtr.h"
#include "core/EngineLog.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;
using vorlak::ShaderStage;

namespace {

// The normalisation cube map the shader manager makes at start-up; bump
// passes sample it to normalise their vectors.
const char kNormalizationCube[] = "VorLakNormalizationCuBemap";

// The reflection map is a cube map, so its file dialog offers only .dds files, unlike the other
// three maps.
const char kCubeFilter[] = "Cubemap files (*.dds)|*.dds";

bool SameName(const CKWString& shader, const char* name) { return shader == CKWString(name); }

// Names a layer; an empty name only clears a layer that holds a name, so
// that an empty layer is not counted as a named one.
void SetLayer(ShaderStage& stage, int layer, const CKWString& name) {
    // Clearing is skipped when the layer is past the stage's layer count or already has an empty
    // name; any non-empty name is always written.
    if (name.IsEmpty() && (layer >= stage.GetLayerCount() || stage.GetTextureName(layer).IsEmpty())) return;
    stage.SetTexture(layer, name);
}

}  // namespace

CMaterialModifier::CMaterialModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    // Slot 0 takes the material to edit, slot 1 a second material.
    DeclareInput<vorlak::Material>();
    DeclareInput<vorlak::Material>();

    using Callback = Kabelwurm::Common::CKWMethodPtr<CMaterialModifier>;
    // Wraps a member function, bound to this modifier, as the callback a parameter runs when it
    // changes.
    auto call = [this](void (CMaterialModifier::*method)()) { return new Callback(this, method); };

    auto* general = new CKWGizmo("General");
    general->Add(new CKWParam(&m_CName, "Name"));
    // All four colour parameters share UpdateColors, which writes all four colours back at once.
    general->Add(new CKWParam(&m_CAmbient, "Ambient Color", call(&CMaterialModifier::UpdateColors)));
    general->Add(new CKWParam(&m_CDiffuse, "Diffuse Color", call(&CMaterialModifier::UpdateColors)));
    general->Add(new CKWParam(&m_CSpecular, "Specular Color", call(&CMaterialModifier::UpdateColors)));
    general->Add(new CKWParam(&m_CEmissive, "Emissive Color", call(&CMaterialModifier::UpdateColors)));
    general->Add(new CKWParam(&m_CSpecularEnable, "Specular Enable", call(&CMaterialModifier::BuildPasses)));
    // The render target parameter has its own callback, AttachDiffuseTarget, rather than
    // rebuilding passes.
    general->Add(new CKWParam(&m_CDiffuseTarget, "RT for diffuse pass", call(&CMaterialModifier::AttachDiffuseTarget)));
    GetParamBlock()->Add(general);

    auto* special = new CKWGizmo("Special");
    special->Add(new CKWParam(&m_CMixAmount, "Reflection-Diffuse-Mix-Amount",
                              call(&CMaterialModifier::UpdateBumpAndMix), "[0.0,1.0]"));
    special->Add(new CKWParam(&m_CBumpScale, "Bump Scale", call(&CMaterialModifier::UpdateBumpAndMix), "[0.0,10.0]"));
    GetParamBlock()->Add(special);

    // The Filtering gizmo is added with no parameters in it.
    GetParamBlock()->Add(new CKWGizmo("Filtering"));

    // One row per map: the gizmo title, the map file parameter with its file filter, and the
    // enable switch.
    struct PassGizmo {
        const char* gizmo;
        const char* mapName;
        CKWString* map;
        const char* filter;
        const char* switchName;
        Kabelwurm::Data::CKWObject<bool, bool>* enabled;
    };
    const PassGizmo passes[] = {
        {"Diffuse Pass", "Diffusemap", &m_CDiffuseMap, kJpgBmpFileFilter, "Diffuse Enabled", &m_CDiffuseEnabled},
        {"Bump Pass", "Bumpmap", &m_CBumpMap, kJpgBmpFileFilter, "Bump Enabled", &m_CBumpEnabled},
        {"Reflection Pass", "Reflectionmap", &m_CReflectionMap, kCubeFilter, "Reflection Enabled",
         &m_CReflectionEnabled},
        {"Alpha Pass", "Alphamap", &m_CAlphaMap, kJpgBmpFileFilter, "Alpha Enabled", &m_CAlphaEnabled},
    };
    for (const PassGizmo& pass : passes) {
        auto* gizmo = new CKWGizmo(pass.gizmo);
        gizmo->Add(new CKWParam(pass.map, pass.mapName, pass.filter));
        // Only the switch has a callback; a map name reaches the material through SetMapName, not
        // through this parameter.
        gizmo->Add(new CKWParam(pass.enabled, pass.switchName, call(&CMaterialModifier::BuildPasses)));
        GetParamBlock()->Add(gizmo);
    }

    AddBlendParams(&m_CSourceBlend, &m_CDestinationBlend, &m_CBlendOperation);
    auto* blending = new CKWGizmo("Alpha Blending");
    blending->Add(new CKWParam(&m_CSourceBlend, "Source blend mode", call(&CMaterialModifier::UpdateBlendMode)));
    blending->Add(new CKWParam(&m_CDestinationBlend, "Dest blend mode", call(&CMaterialModifier::UpdateBlendMode)));
    blending->Add(new CKWParam(&m_CBlendOperation, "Blend operation", call(&CMaterialModifier::UpdateBlendMode)));
    GetParamBlock()->Add(blending);

    // The order here fixes which kind each output index carries: 0 diffuse, 1 bump, 2 reflection,
    // 3 alpha, which is also the index GetTextureOutput takes.
    const int kinds[] = {TextureModifierData::kDiffuse, TextureModifierData::kBump, TextureModifierData::kReflection,
                         TextureModifierData::kAlpha};
    for (size_t i = 0; i < m_CTextureOutputs.size(); ++i) {
        m_CTextureOutputs[i] = std::make_unique<TextureModifierData>(this, kinds[i]);
        PublishOutput(m_CTextureOutputs[i].get());
    }
}

CMaterialModifier::~CMaterialModifier() {
    // Dropping the material first takes it off the outputs; leaving the events keeps the render
    // target list from calling back into a destroyed object.
    ClearInput(0);
    Unsubscribe();
}

bool CMaterialModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) {
    // Update reports true every frame, whether or not a retry happened.
    if (m_bDiffuseTargetPending) AttachDiffuseTarget();
    return true;
}

void CMaterialModifier::SetInput(unsigned int slot, IModifierData* data) {
    // The check comes before the base call, so a refused connection leaves the slots as they were.
    if (slot == 1 && data != nullptr && m_pMaterial == nullptr)
        throw CKWException("Cannot override material on slot 0 as there is no connection on slot 0");
    CKWModifier::SetInput(slot, data);
    // A null connection stops here, after the base class has handled it.
    if (data == nullptr) return;
    auto* material = dynamic_cast<vorlak::Material*>(data);
    if (slot == 1) {
        // The cast may yield null for data that is no material, and that null is stored.
        m_pSecondMaterial = material;
        return;
    }
    // Data on slot 0 that is no material stays connected in the base class but is not edited.
    if (slot != 0 || material == nullptr) return;

    m_pMaterial = material;
    // The edited material is offered on the outputs, so downstream modifiers can take it.
    m_COutput.PushBack(data);
    m_CName = material->GetName();
    const auto copy = [](vorlak::Color& to, const vorlak::Color* from) {
        to = vorlak::Color(from->r, from->g, from->b, from->a);
    };
    copy(m_CAmbient, material->GetAmbientColor());
    copy(m_CDiffuse, material->GetDiffuseColor());
    copy(m_CSpecular, material->GetSpecularColor());
    copy(m_CEmissive, material->GetEmissiveColor());
    m_CBumpScale = material->GetBumpScale();
    // With every previous flag false, the BuildPasses run below removes no pass of the new
    // material because of switches set for an earlier one.
    m_bPreviousDiffuse = m_bPreviousBump = m_bPreviousReflection = m_bPreviousAlpha = false;
    // The maps start empty; BuildPasses refills them from the layers of existing passes through
    // ReadMapsBack.
    for (CKWString* map : {&m_CDiffuseMap, &m_CBumpMap, &m_CReflectionMap, &m_CAlphaMap}) *map = CKWString();
    ReadPassesFromMaterial();
    PublishMapNames();
}

void CMaterialModifier::ClearInput(unsigned int slot) {
    if (slot == 0 && m_pMaterial != nullptr) {
        // The material may go with its scene: it is neither edited nor
        // offered any more.
        for (unsigned int out = 0; out < m_COutput.Size(); ++out) {
            // Only the first output holding this material is erased.
            if (m_COutput[out] == static_cast<IModifierData*>(m_pMaterial)) {
                m_COutput.Erase(m_COutput.Begin() + out, m_COutput.Begin() + out + 1);
                break;
            }
        }
        m_pMaterial = nullptr;
        m_pSecondMaterial = nullptr;
        // Forgetting a pending target stops Update from retrying it for a material that is gone.
        m_bDiffuseTargetPending = false;
    }
    if (slot == 1) m_pSecondMaterial = nullptr;
    CKWModifier::ClearInput(slot);
}

void CMaterialModifier::SetMapName(const CKWString& name, int kind) {
    CKWString* map = nullptr;
    switch (kind) {
        case TextureModifierData::kDiffuse:
            map = &m_CDiffuseMap;
            break;
        case TextureModifierData::kBump:
            map = &m_CBumpMap;
            break;
        case TextureModifierData::kAlpha:
            map = &m_CAlphaMap;
            break;
        case TextureModifierData::kReflection:
            map = &m_CReflectionMap;
            break;
        default:
            break;
    }
    if (map == nullptr) return;
    // The old name is restored if loading throws, so the map parameter keeps matching the material
    // before the exception goes on.
    const CKWString previous = *map;
    *map = name;
    try {
        ApplyTextureNames();
    } catch (...) {
        *map = previous;
        throw;
    }
    // Reading the passes back rebuilds them for the new name, e.g. the diffuse-only shader depends
    // on whether the diffuse map is empty.
    if (m_pMaterial != nullptr) ReadPassesFromMaterial();
}

void CMaterialModifier::UpdateColors() {
    if (m_pMaterial == nullptr) return;
    m_pMaterial->SetAmbient(m_CAmbient);
    m_pMaterial->SetDiffuse(m_CDiffuse);
    m_pMaterial->SetSpecular(m_CSpecular);
    m_pMaterial->SetEmissive(m_CEmissive);
}

void CMaterialModifier::UpdateBlendMode() {
    if (m_pMaterial == nullptr) return;
    // The enum values are cast straight to D3D constants, so their numbering must equal that of
    // D3DBLENDOP and D3DBLEND.
    m_pMaterial->SetBlendMode({static_cast<D3DBLENDOP>(m_CBlendOperation.GetValue()),
                               static_cast<D3DBLEND>(m_CSourceBlend.GetValue()),
                               static_cast<D3DBLEND>(m_CDestinationBlend.GetValue())});
}

void CMaterialModifier::UpdateBumpAndMix() {
    if (m_pMaterial == nullptr) return;
    m_pMaterial->SetBumpScale(m_CBumpScale.GetValue());
    // The mix goes to the reflection pass when there is one, else to the bump pass; with bump and
    // reflection on, all layouts that include bump use the bump pass and drop the reflection pass.
    ShaderStage* stage = Pass(kReflectionPass) != nullptr ? Pass(kReflectionPass) : Pass(kBumpPass);
    if (stage != nullptr) stage->SetBlendFactor(m_CMixAmount.GetValue());
}

// The layouts of the passes: which shader draws each combination of maps and
// which map each texture stage reads.
CMaterialModifier::Layout CMaterialModifier::CaseLayout() const {
    const bool d = m_CDiffuseEnabled.GetValue();
    const bool b = m_CBumpEnabled.GetValue();
    const bool r = m_CReflectionEnabled.GetValue();
    const bool s = m_CSpecularEnable.GetValue();
    using L = Layer;
    // Cases are tested from most to fewest maps, so all three maps on picks this line before the
    // bump-and-diffuse case. The alpha switch takes no part in choosing.
    if (d && b && r)
        return {kBumpPass, "fake_bump_env_diffuse.vsh", {L::Reflection, L::Bump, L::Normalization, L::Diffuse}};
    if (d && b)
        return {kBumpPass,
                s ? "bump_diffuse_specular.vsh" : "bump_diffuse.vsh",
                {L::Diffuse, L::Bump, L::Normalization, s ? L::Normalization : L::Empty}};
    if (d && r) return {kReflectionPass, "envmap_diffuse.vsh", {L::Diffuse, L::Reflection, L::None, L::None}};
    if (d)
        return {kDiffusePass,
                m_CDiffuseMap.IsEmpty() ? "amb_diffuse_perpixel.vsh" : "amb_diffuse_perpixel_tex.vsh",
                {L::Diffuse, L::None, L::None, L::None}};
    if (b && r) return {kBumpPass, "bump_env.vsh", {L::Bump, L::Normalization, L::Normalization, L::Reflection}};
    if (b) return {kBumpPass, s ? "bump_specular.vsh" : "bump.vsh", {L::Bump, L::Normalization, L::None, L::None}};
    if (r) return {kReflectionPass, "envmap.vsh", {L::Reflection, L::None, L::None, L::None}};
    // Pass -1 tells callers that no map is on; ApplyTextureNames then does nothing.
    return {-1, "", {L::None, L::None, L::None, L::None}};
}

namespace {

const char kSpecularBumpShader[] = "bump_specular.vsh";
const char kSpecularShader[] = "specular.vsh";

}  // namespace

void CMaterialModifier::BuildPasses() {
    if (m_pMaterial == nullptr) return;
    // DebugText marks the start and end of each rebuild in the engine log.
    vorlak::DebugText("  BEFORE SETPASSES: \r\n");
    const bool d = m_CDiffuseEnabled.GetValue();
    const bool b = m_CBumpEnabled.GetValue();
    const bool r = m_CReflectionEnabled.GetValue();
    const bool s = m_CSpecularEnable.GetValue();
    using L = Layer;
    // The specular pass with bump lighting reads the bump map and the normalisation cube; without
    // bump it has no textures.
    const Layout specularBump{
        kSpecularPass, kSpecularBumpShader, {L::Bump, L::Normalization, L::Normalization, L::None}};
    const Layout specular{kSpecularPass, kSpecularShader, {L::None, L::None, L::None, L::None}};
    const Layout layout = CaseLayout();
    // Without bump the specular pass draws with "specular.vsh" while
    // specular is on.
    const auto plainSpecular = [&] {
        // An existing specular pass gets its shader replaced; it is removed when specular is off.
        if (s)
            EnsureSpecularPass(kSpecularShader);
        else
            RemovePass(kSpecularPass);
    };
    const auto dropReflection = [&] {
        // A pass is only removed if the previous build had its switch on, so a pass this modifier
        // never saw enabled stays.
        if (m_bPreviousReflection) RemovePass(kReflectionPass);
        m_bPreviousReflection = false;
    };
    const auto dropBump = [&] {
        if (m_bPreviousBump) RemovePass(kBumpPass);
        m_bPreviousBump = false;
    };

    if (d) {
        // Diffuse with bump draws in the bump pass, so any reflection pass from an earlier build
        // goes.
        if (b) {
            EnsureAmbientPass();
            dropReflection();
            if (r) {
                // False means the bump pass was just created; true means it existed and its maps
                // were read back from it.
                if (!UsePass(layout)) {
                    if (s) EnsureSpecularPass(kSpecularBumpShader);
                } else {
                    if (s) {
                        if (Pass(kSpecularPass) == nullptr)
                            CreatePass(specularBump);
                        else
                            Pass(kSpecularPass)->SetShaderName(kSpecularBumpShader);
                    } else {
                        RemovePass(kSpecularPass);
                    }
                    TakeMixFromPass(kBumpPass);
                }
            } else {
                // Only the bump pass is touched; the specular pass is left as it is in this case.
                UsePass(layout);
                // Layer 3 follows the specular switch on an existing pass too.
                SetLayer(*Pass(kBumpPass), 3, LayerName(layout.layers[3]));
            }
        } else if (r) {
            // Diffuse with reflection draws in the reflection pass on top of an ambient pass.
            EnsureAmbientPass();
            dropBump();
            UsePass(layout);
            plainSpecular();
            TakeMixFromPass(kReflectionPass);
        } else {
            // Diffuse alone drops the ambient pass, since the diffuse shaders include ambient.
            RemovePass(kAmbientPass);
            dropBump();
            dropReflection();
            // An existing diffuse pass keeps its shader.
            if (ShaderStage* pass = Pass(kDiffusePass))
                ReadMapsBack(*pass, layout);
            else
                CreatePass(layout);
            // A missing specular pass is created with "specular.vsh"; an existing one keeps its
            // shader.
            if (!s)
                RemovePass(kSpecularPass);
            else if (Pass(kSpecularPass) == nullptr)
                CreatePass(specular);
        }
    } else {
        // Without diffuse an ambient pass is always ensured, even when bump and reflection are off
        // too.
        if (m_bPreviousDiffuse) RemovePass(kDiffusePass);
        m_bPreviousDiffuse = false;
        EnsureAmbientPass();
        if (b) {
            dropReflection();
            if (r) {
                if (!UsePass(layout)) {
                    // A newly created bump pass gets a specular pass only when none would
                    // otherwise exist; an existing bump pass makes the specular pass follow the
                    // switch.
                    if (s) CreatePass(specularBump);
                } else if (s) {
                    EnsureSpecularPass(kSpecularBumpShader);
                } else {
                    RemovePass(kSpecularPass);
                }
                TakeMixFromPass(kBumpPass);
            } else {
                UsePass(layout);
            }
        } else if (r) {
            // Reflection alone uses the reflection pass with "envmap.vsh".
            dropBump();
            UsePass(layout);
            TakeMixFromPass(kReflectionPass);
            plainSpecular();
        }
    }

    // These flags tell the next call which passes this build relied on; the alpha flag is recorded
    // as well.
    m_bPreviousDiffuse = d;
    m_bPreviousReflection = r;
    m_bPreviousAlpha = m_CAlphaEnabled.GetValue();
    m_bPreviousBump = b;
    vorlak::DebugText("  AFTER SETPASSES: \r\n");
}

void CMaterialModifier::AttachDiffuseTarget() {
    if (m_pMaterial == nullptr) return;
    vorlak::RenderTarget* target = *m_CDiffuseTarget.Resolve();
    // An empty name asks for no target; a missing one is looked for again
    // every frame until it is made.
    m_bDiffuseTargetPending = target == nullptr && CKWString(m_CDiffuseTarget.ToString()).GetLength() != 0;
    if (target == nullptr) return;
    ShaderStage* pass = Pass(kDiffusePass);
    vorlak::ITexture* texture = target->GetTexture();
    // Without a diffuse pass, or before the target has its texture, the
    // material stays as it is.
    if (pass != nullptr && texture != nullptr) {
        // Layer 0 takes the target's texture and the shader switches to the textured per-pixel
        // variant.
        pass->SetTexture(0, texture->GetName());
        pass->SetShaderName("amb_diffuse_perpixel_tex.vsh");
    }
    // Subscribing only once a target was found lets later additions and removals of that name
    // re-texture layer 0.
    Subscribe();
}

bool CMaterialModifier::NamesDiffuseTarget(const CKWString& name) const {
    // An empty name never matches, so events about unnamed targets are ignored.
    return name.GetLength() != 0 && name == CKWString(m_CDiffuseTarget.ToString());
}

void CMaterialModifier::OnRenderTargetAdded(vorlak::PublicRenderTargets*, TargetEventArgs& arguments) {
    if (m_pMaterial == nullptr || !NamesDiffuseTarget(arguments.GetValue())) return;
    vorlak::RenderTarget* target = *m_CDiffuseTarget.Resolve();
    ShaderStage* pass = Pass(kDiffusePass);
    vorlak::ITexture* texture = target != nullptr ? target->GetTexture() : nullptr;
    // Only the texture of layer 0 is updated here; the shader stays as AttachDiffuseTarget left
    // it.
    if (pass != nullptr && texture != nullptr) pass->SetTexture(0, texture->GetName());
}

void CMaterialModifier::OnRenderTargetRemoved(vorlak::PublicRenderTargets*, TargetEventArgs& arguments) {
    if (m_pMaterial == nullptr || !NamesDiffuseTarget(arguments.GetValue())) return;
    // Removing the target empties layer 0 of the diffuse pass.
    if (ShaderStage* pass = Pass(kDiffusePass)) pass->ClearTexture(0);
}

void CMaterialModifier::Subscribe() {
    vorlak::PublicRenderTargets* targets = vorlak::PublicRenderTargets::Instance();
    // The Contains checks keep repeated attachments from adding the same handler twice.
    if (!targets->GetAddedEvent()->Contains(&m_CAddedHandler)) targets->GetAddedEvent()->AddHandler(&m_CAddedHandler);
    if (!targets->GetRemovedEvent()->Contains(&m_CRemovedHandler))
        targets->GetRemovedEvent()->AddHandler(&m_CRemovedHandler);
}

void CMaterialModifier::Unsubscribe() {
    vorlak::PublicRenderTargets* targets = vorlak::PublicRenderTargets::Instance();
    targets->GetAddedEvent()->RemoveHandler(&m_CAddedHandler);
    targets->GetRemovedEvent()->RemoveHandler(&m_CRemovedHandler);
}

void CMaterialModifier::ReadPassesFromMaterial() {
    vorlak::Material& material = *m_pMaterial;
    // A switch is on when its pass exists or when a combined shader draws that map. Example: only
    // a bump pass with "bump_env.vsh" turns bump and reflection on, diffuse off.
    m_CDiffuseEnabled = material.GetPass(kDiffusePass) != nullptr;
    ShaderStage* reflection = material.GetPass(kReflectionPass);
    m_CReflectionEnabled = reflection != nullptr;
    if (reflection != nullptr && SameName(reflection->GetShaderName(), "env_diffuse.vsh")) m_CDiffuseEnabled = true;
    ShaderStage* bump = material.GetPass(kBumpPass);
    m_CBumpEnabled = bump != nullptr;
    if (bump != nullptr) {
        const CKWString& shader = bump->GetShaderName();
        if (SameName(shader, "bump_env.vsh")) m_CReflectionEnabled = true;
        if (SameName(shader, "bump_diffuse.vsh") || SameName(shader, "bump_diffuse_specular.vsh"))
            m_CDiffuseEnabled = true;
        if (SameName(shader, "fake_bump_env_diffuse.vsh")) {
            m_CDiffuseEnabled = true;
            m_CReflectionEnabled = true;
        }
    }
    // The alpha switch follows pass 6, which BuildPasses neither creates nor removes.
    m_CAlphaEnabled = material.GetPass(kAlphaPass) != nullptr;
    m_CSpecularEnable = material.GetSpecularEnable();
    // The switches just read are handed to BuildPasses, which brings the passes into line with
    // them.
    BuildPasses();
}

void CMaterialModifier::ApplyTextureNames() {
    if (m_pMaterial == nullptr) return;
    // With no map switched on, nothing is loaded and the output names are not republished.
    const Layout layout = CaseLayout();
    if (layout.pass < 0) return;
    // Every texture is loaded before any layer changes, so that a file that
    // is missing leaves the material as it was.
    vorlak::TextureManager* manager = vorlak::TextureManager::Instance();
    // Layers without a map, such as Normalization or None, give null and are skipped; MapOf has no
    // alpha case, so the alpha map is neither loaded nor placed here.
    for (Layer layer : layout.layers) {
        const CKWString* map = MapOf(layer);
        if (map == nullptr || map->IsEmpty()) continue;
        if (!manager->Load(*map))
            throw CKWException(CKWString("The texture '") + *map + CKWString("' could not be loaded."));
        // A texture the manager returns is also loaded itself, as far as the cast to ITexture
        // succeeds.
        if (auto* texture = dynamic_cast<vorlak::ITexture*>(manager->Get(*map))) texture->Load();
    }
    // A pass that another party removed is left out.
    if (ShaderStage* pass = Pass(layout.pass)) {
        for (int index = 0; index < static_cast<int>(layout.layers.size()); ++index) {
            const Layer layer = layout.layers[static_cast<size_t>(index)];
            // None and Empty layers of an existing pass keep whatever they hold.
            if (layer != Layer::None && layer != Layer::Empty) pass->SetTexture(index, LayerName(layer));
        }
    }
    PublishMapNames();
}

void CMaterialModifier::PublishMapNames() {
    // Each output is matched by its kind, not by its index in the array.
    for (const auto& output : m_CTextureOutputs) {
        switch (output->GetKind()) {
            case TextureModifierData::kDiffuse:
                output->StoreTextureName(m_CDiffuseMap);
                break;
            case TextureModifierData::kBump:
                output->StoreTextureName(m_CBumpMap);
                break;
            case TextureModifierData::kAlpha:
                output->StoreTextureName(m_CAlphaMap);
                break;
            case TextureModifierData::kReflection:
                output->StoreTextureName(m_CReflectionMap);
                break;
            default:
                break;
        }
    }
}

// Normalization is named by LayerName; Alpha, None and Empty give null.
CKWString* CMaterialModifier::MapOf(Layer layer) {
    switch (layer) {
        case Layer::Diffuse:
            return &m_CDiffuseMap;
        case Layer::Bump:
            return &m_CBumpMap;
        case Layer::Reflection:
            return &m_CReflectionMap;
        default:
            return nullptr;
    }
}

CKWString CMaterialModifier::LayerName(Layer layer) {
    // Example: Bump yields a copy of the bump map name, None an empty string.
    if (layer == Layer::Normalization) return CKWString(kNormalizationCube);
    const CKWString* map = MapOf(layer);
    return map != nullptr ? *map : CKWString();
}

// Dereferences the material without a check: callers are reached only after testing that a
// material is connected.
ShaderStage* CMaterialModifier::Pass(int index) const { return m_pMaterial->GetPass(index); }

void CMaterialModifier::RemovePass(int index) { m_pMaterial->SetPass(index, nullptr); }

void CMaterialModifier::EnsureAmbientPass() {
    // An empty braced list fills all four layers with Layer::None, so the ambient pass gets no
    // textures.
    if (Pass(kAmbientPass) == nullptr) CreatePass({kAmbientPass, "ambient.vsh", {}});
}

ShaderStage* CMaterialModifier::CreatePass(const Layout& layout) {
    // The stage stays in the unique pointer until the material's SetPass receives it.
    auto stage = std::make_unique<ShaderStage>();
    for (int index = 0; index < static_cast<int>(layout.layers.size()); ++index) {
        const Layer layer = layout.layers[static_cast<size_t>(index)];
        // An Empty layer passes an empty name to SetLayer, which on a fresh stage changes nothing.
        if (layer != Layer::None) SetLayer(*stage, index, LayerName(layer));
    }
    stage->SetShaderName(layout.shader);
    ShaderStage* created = stage.get();
    m_pMaterial->SetPass(layout.pass, stage.release());
    return created;
}

bool CMaterialModifier::UsePass(const Layout& layout) {
    ShaderStage* pass = Pass(layout.pass);
    if (pass == nullptr) {
        CreatePass(layout);
        return false;
    }
    // The maps take the names the existing layers hold, so the parameters show what the pass draws
    // before its shader is replaced.
    ReadMapsBack(*pass, layout);
    pass->SetShaderName(layout.shader);
    return true;
}

void CMaterialModifier::ReadMapsBack(const ShaderStage& stage, const Layout& layout) {
    for (int index = 0; index < static_cast<int>(layout.layers.size()); ++index) {
        CKWString* map = MapOf(layout.layers[static_cast<size_t>(index)]);
        // A stage read from a file may hold fewer layers than the layout.
        if (map != nullptr) *map = index < stage.GetLayerCount() ? stage.GetTextureName(index) : CKWString();
    }
}

void CMaterialModifier::EnsureSpecularPass(const char* shader) {
    ShaderStage* pass = Pass(kSpecularPass);
    // A new specular pass has no textures; only its shader is set.
    if (pass == nullptr) {
        auto stage = std::make_unique<ShaderStage>();
        pass = stage.get();
        m_pMaterial->SetPass(kSpecularPass, stage.release());
    }
    pass->SetShaderName(shader);
}

void CMaterialModifier::TakeMixFromPass(int index) {
    // The mix parameter follows the pass's blend factor, and stays as it is when the pass is
    // missing.
    if (ShaderStage* pass = Pass(index)) m_CMixAmount = pass->GetBlendFactor();
}
