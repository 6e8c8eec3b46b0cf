/*
 * Materials hold four colours, a power, an alpha, four flag bytes, a blend mode and up to seven
 * shader-stage passes, which the material owns and deletes. UpdateD3DMaterial copies the colours
 * and power into the device material. Colour setters and SetPower call it, so the two stay in
 * step. Deserialize reads a whole record into locals before replacing any state. It then swaps in
 * the new passes and adjusts the lit, bump and alpha-map passes. Apply pushes render states and
 * shader constants through Core, and Load and Unload attach or clear pass textures without
 * deleting any pass.
 */
#include "resources/Material.h"

#include <memory>

#include "Data/KWStreamOperators.h"
#include "IO/CKWLog.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "resources/ShaderStage.h"

namespace vorlak {

using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

// The last version whose records hold packed colours.
constexpr int32_t kLastPackedColourVersion = 30;

// Exact float comparison of all four channels; the setters use it to skip rebuilding the device
// material when nothing changed.
bool SameChannels(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

void Assign(Color& target, const Color& source) {
    target.r = source.r;
    target.g = source.g;
    target.b = source.b;
    target.a = source.a;
}

D3DCOLORVALUE ValueOf(const Color& colour) { return {colour.r, colour.g, colour.b, colour.a}; }

// Packed: one uint32 expanded by Color::Unpack. Otherwise four floats in r, g, b, a order, unlike
// the alpha-first order of light records.
Color ReadColour(RecordReader& reader, bool packed) {
    Color colour(0.0f, 0.0f, 0.0f, 0.0f);
    if (packed) {
        colour.Unpack(reader.ReadUInt32());
        return colour;
    }
    colour.r = reader.ReadFloat();
    colour.g = reader.ReadFloat();
    colour.b = reader.ReadFloat();
    colour.a = reader.ReadFloat();
    return colour;
}

// As ReadColour reads it: packed for the older versions.
void WriteColour(Kabelwurm::IO::IKWOStream<char>* stream, const Color& colour, bool packed) {
    if (packed) return WriteUInt32(stream, colour.Pack());
    for (float channel : {colour.r, colour.g, colour.b, colour.a}) WriteFloat(stream, channel);
}

// A null context means float colours. Otherwise version 30 or lower gives packed colours and
// version 31 or higher gives floats.
bool PackedColours(const CKWSerializationContext* context) {
    return context != nullptr && context->GetVersion() <= kLastPackedColourVersion;
}

}  // namespace

Material::Material(const CKWString& name) : Ressource(name) { UpdateD3DMaterial(); }

Material::~Material() { DeletePasses(); }

void Material::DeletePasses() {
    // Taken by reference so that each slot is nulled after its delete, leaving no dangling pointer
    // for a later SetPass or Deserialize.
    for (ShaderStage*& pass : m_pPasses) {
        delete pass;
        pass = nullptr;
    }
}

bool Material::Load() {
    // A second Load does nothing until Unload clears m_bLoaded.
    if (m_bLoaded) return true;
    for (ShaderStage* pass : m_pPasses)
        if (pass != nullptr) pass->LoadTextures();
    m_bLoaded = true;
    return true;
}

void Material::Unload() {
    // Every layer of each present pass is cleared; the stages themselves stay in their slots.
    for (ShaderStage* pass : m_pPasses)
        if (pass != nullptr)
            for (int layer = 0; layer < ShaderStage::kLayers; ++layer) pass->ClearTexture(layer);
    m_bLoaded = false;
}

void Material::Apply() {
    Core* core = Core::Instance();
    core->SetRenderState(D3DRS_SPECULARENABLE, m_bSpecularEnable);
    if (m_bSpecularEnable != 0) {
        const float power[4] = {m_fPower, m_fPower, m_fPower, m_fPower};
        // The power goes into all four components of vertex-shader constant 15, and the specular
        // colour into pixel-shader constant 1. Both are written only when specular is enabled.
        core->KWSetVSConstantFloat(15, power, 1);
        const float specular[4] = {m_CSpecular.r, m_CSpecular.g, m_CSpecular.b, m_CSpecular.a};
        core->KWSetPSConstantFloat(1, specular, 1);
    }
    static constexpr D3DRENDERSTATETYPE kSources[] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                                      D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
    // All four colour sources are first reset to the material so that an earlier material's
    // vertex-colour setting does not carry over. With vertex colours on, they are then switched to
    // the first vertex colour.
    for (D3DRENDERSTATETYPE source : kSources) core->SetRenderState(source, D3DMCS_MATERIAL);
    if (m_bVertexColor != 0) {
        core->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        for (D3DRENDERSTATETYPE source : kSources) core->SetRenderState(source, D3DMCS_COLOR1);
    } else {
        core->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    }
    // The result is kept in Core; a failure is logged and Apply carries on.
    core->m_hrLastResult = core->m_pDevice->SetMaterial(&m_CD3DMaterial);
    if (FAILED(core->m_hrLastResult)) ErrorText("[vorlak][core]: Could not set material!!!");
    // Blend states are written only for transparent materials; otherwise the device keeps whatever
    // blend state was set last.
    if (m_bTransparent != 0) {
        core->SetRenderState(D3DRS_BLENDOP, m_eBlendOperation);
        core->SetRenderState(D3DRS_SRCBLEND, m_eSourceBlend);
        core->SetRenderState(D3DRS_DESTBLEND, m_eDestinationBlend);
    }
    // Alpha is broadcast into all four components of pixel-shader constant 9.
    const float alpha[4] = {m_fAlpha, m_fAlpha, m_fAlpha, m_fAlpha};
    core->KWSetPSConstantFloat(9, alpha, 1);
}

ShaderStage* Material::GetPass(int index) const {
    // An out-of-range index, for example 7 or -1, gives null rather than touching the array.
    return index >= 0 && index < kPasses ? m_pPasses[static_cast<size_t>(index)] : nullptr;
}

void Material::SetPass(int index, ShaderStage* stage) {
    if (index < 0 || index >= kPasses) return;
    ShaderStage*& slot = m_pPasses[static_cast<size_t>(index)];
    // Storing the same stage again is a no-op, so the stage being stored is never deleted.
    if (slot == stage) return;
    if (slot != nullptr) {
        using Kabelwurm::Data::operator<<;
        *Kabelwurm::IO::CKWLog::Instance()->Info()
            << (CKWString("[vorlak][material]: Pass ") + Decimal(index) +
                CKWString(" was occuppied...overwriting.\r\n"));
        // The displaced stage is destroyed; a caller must not keep using a pointer obtained from
        // GetPass for this slot.
        delete slot;
    }
    slot = stage;
}

void Material::ChooseVertexShader(ShaderStage* stage, bool alphaMapMode) {
    const CKWString& name = stage->GetShaderName();
    // Generic means empty, one of the two exact names, or any name containing "light"; for example
    // "pointlight.vsh" counts.
    const bool generic = name.IsEmpty() || name == CKWString("amb_diffuse.vsh") || name == CKWString("default") ||
                         name.Find("light") >= 0;
    if (!generic) return;
    const int textures = stage->GetNamedTextureCount();
    const char* replacement = "amb_diffuse_perpixel.vsh";
    // No named textures gives amb_diffuse_perpixel.vsh. Textures outside alpha-map mode give the
    // _tex variant. In alpha-map mode one texture gives alphamap_notex.vsh and two or more give
    // alphamap.vsh.
    if (textures != 0) {
        if (!alphaMapMode)
            replacement = "amb_diffuse_perpixel_tex.vsh";
        else
            replacement = textures == 1 ? "alphamap_notex.vsh" : "alphamap.vsh";
    }
    stage->SetShaderName(replacement);
}

void Material::SetBlendMode(const BlendMode& mode) {
    m_eBlendOperation = mode.operation;
    m_eSourceBlend = mode.source;
    m_eDestinationBlend = mode.destination;
}

void Material::SetAlpha(float alpha) {
    m_fAlpha = alpha;
    // Alpha of 1 or more does not clear an earlier transparent flag.
    if (alpha < 1.0f) m_bTransparent = 1;
}

void Material::SetDiffuse(const Color& colour) {
    if (SameChannels(m_CDiffuse, colour)) return;
    Assign(m_CDiffuse, colour);
    UpdateD3DMaterial();
}

void Material::SetAmbient(const Color& colour) {
    if (SameChannels(m_CAmbient, colour)) return;
    Assign(m_CAmbient, colour);
    UpdateD3DMaterial();
}

void Material::SetSpecular(const Color& colour) {
    if (SameChannels(m_CSpecular, colour)) return;
    Assign(m_CSpecular, colour);
    UpdateD3DMaterial();
}

void Material::SetEmissive(const Color& colour) {
    if (SameChannels(m_CEmissive, colour)) return;
    Assign(m_CEmissive, colour);
    UpdateD3DMaterial();
}

void Material::UpdateD3DMaterial() {
    m_CD3DMaterial.Diffuse = ValueOf(m_CDiffuse);
    m_CD3DMaterial.Ambient = ValueOf(m_CAmbient);
    m_CD3DMaterial.Specular = ValueOf(m_CSpecular);
    m_CD3DMaterial.Emissive = ValueOf(m_CEmissive);
    // Must follow any change to a colour or to m_fPower, or Apply sets a stale device material.
    m_CD3DMaterial.Power = m_fPower;
}

void Material::Serialize(Kabelwurm::IO::IKWOStream<char>* stream, CKWSerializationContext* context) {
    WriteText(stream, m_CName);
    // Diffuse, ambient, specular, emissive, packed or as floats according to the context's
    // version.
    for (const Color* colour : {&m_CDiffuse, &m_CAmbient, &m_CSpecular, &m_CEmissive})
        WriteColour(stream, *colour, PackedColours(context));
    WriteFloat(stream, m_fPower);
    WriteFloat(stream, m_fAlpha);
    // Tangents, transparent, specular, vertex colour: Deserialize reads them into flags[0] to
    // flags[3] in this same order.
    for (uint8_t flag : {m_bTangents, m_bTransparent, m_bSpecularEnable, m_bVertexColor}) WriteByte(stream, flag);
    WriteInt32(stream, m_eBlendOperation);
    WriteInt32(stream, m_eSourceBlend);
    WriteInt32(stream, m_eDestinationBlend);
    // Each of the seven slots gets a presence byte, followed by the stage's own record only when
    // that byte is 1.
    for (ShaderStage* pass : m_pPasses) {
        WriteByte(stream, pass != nullptr ? 1 : 0);
        if (pass != nullptr) pass->Serialize(stream, context);
    }
}

void Material::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream, CKWSerializationContext* context) {
    RecordReader reader(stream, "material record");
    const bool packed = PackedColours(context);
    const CKWString name = reader.ReadText();
    const Color diffuse = ReadColour(reader, packed);
    const Color ambient = ReadColour(reader, packed);
    const Color specular = ReadColour(reader, packed);
    const Color emissive = ReadColour(reader, packed);
    const float power = reader.ReadFloat();
    const float alpha = reader.ReadFloat();
    uint8_t flags[4];
    for (uint8_t& flag : flags) flag = reader.ReadByte();
    const int32_t blendOperation = reader.ReadInt32();
    const int32_t sourceBlend = reader.ReadInt32();
    const int32_t destinationBlend = reader.ReadInt32();
    // Held in unique_ptrs so that a throw from a later read frees the stages already read, leaving
    // the material unchanged.
    std::array<std::unique_ptr<ShaderStage>, kPasses> passes;
    for (std::unique_ptr<ShaderStage>& pass : passes) {
        // Any nonzero presence byte counts as present.
        if (reader.ReadByte() == 0) continue;
        pass = std::make_unique<ShaderStage>();
        // The stage reads its own record from the same stream, directly after its presence byte.
        pass->Deserialize(stream, context);
    }

    // The whole record is there: it replaces the material.
    m_CName = name;
    Assign(m_CDiffuse, diffuse);
    Assign(m_CAmbient, ambient);
    Assign(m_CSpecular, specular);
    Assign(m_CEmissive, emissive);
    m_fPower = power;
    m_fAlpha = alpha;
    m_bTangents = flags[0];
    m_bTransparent = flags[1];
    m_bSpecularEnable = flags[2];
    m_bVertexColor = flags[3];
    m_eBlendOperation = static_cast<D3DBLENDOP>(blendOperation);
    m_eSourceBlend = static_cast<D3DBLEND>(sourceBlend);
    m_eDestinationBlend = static_cast<D3DBLEND>(destinationBlend);
    // Old passes are deleted only here, after the whole record has been read.
    DeletePasses();
    for (int index = 0; index < kPasses; ++index) {
        // Ownership moves from the unique_ptr into the raw slot that the destructor deletes.
        ShaderStage* pass = passes[static_cast<size_t>(index)].release();
        m_pPasses[static_cast<size_t>(index)] = pass;
        if (pass == nullptr) continue;
        // Only three slots get adjustments. The lit pass gets a per-pixel vertex shader. The bump
        // pass's blend factor becomes the bump scale. The alpha-map pass gets its shader chosen in
        // alpha-map mode and its alpha map combined with the diffuse colour.
        if (index == kLitPass) {
            ChooseVertexShader(pass, false);
        } else if (index == kBumpPass) {
            m_fBumpScale = pass->GetBlendFactor();
        } else if (index == kAlphaMapPass) {
            ChooseVertexShader(pass, true);
            // With exactly two named textures the diffuse is forced to white before
            // CombineAlphaMap receives it.
            if (pass->GetNamedTextureCount() == 2) Assign(m_CDiffuse, Color(1.0f, 1.0f, 1.0f, 1.0f));
            ShaderStage::CombineAlphaMap(pass, m_CDiffuse);
        }
    }
    // Needed because the alpha-map pass may have changed the diffuse colour after the colours were
    // assigned.
    UpdateD3DMaterial();
}

bool MaterialManager::CreateMaterial(const CKWString& name) {
    // A taken name is refused with a debug line, and no second material is created.
    if (Contains(name)) {
        DebugText(CKWString("[vorlak][MaterialManager]: Material ") + name +
                  CKWString(" has already been registered. Not creating."));
        return false;
    }
    Add(new Material(name));
    return true;
}

}  // namespace vorlak
