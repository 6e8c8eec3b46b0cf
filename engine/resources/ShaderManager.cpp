/*
 * Turns a fixed table of vertex and pixel program names into Shader objects backed by built-in
 * token streams, and a one-entry table into effect entries. BuildShaderTable checks each program
 * through TakeProgram once per process. CreateShaders then makes each Shader (a BlurShader for
 * blur.vsh), creates its device shaders and keeps the first one per vertex-shader name. It also
 * adds the normalisation cube map to the texture manager and sets the Core's standard vertex
 * constants. The maps own their entries until DestroyAll deletes them and empties the maps.
 */
#include "resources/ShaderManager.h"

#include <iterator>
#include <memory>
#include <vector>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "resources/BuiltInShaders.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWException;

namespace {

// One row of kShaderTable; the models are the version tokens declared in the header.
struct ShaderTableEntry {
    const char* vertexShader;
    DWORD vertexModel;
    const char* pixelShader;  // empty: the entry has no pixel shader
    DWORD pixelModel;
};

// The built-in shader pairs, in the order they are made.
constexpr ShaderTableEntry kShaderTable[] = {
    {"bump_specular.vsh", kVS_1_1, "bump_specular.psh", kPS_1_1},
    {"amb_diffuse_3_lights_no_tex.vsh", kVS_1_1, "", 0},
    {"amb_diffuse_1_light.vsh", kVS_1_1, "", 0},
    {"amb_diffuse.vsh", kVS_2_0, "", 0},
    {"amb_diffuse_skinned.vsh", kVS_2_0, "", 0},
    {"amb_diffuse_perpixel.vsh", kVS_2_0, "amb_diffuse_perpixel.psh", kPS_2_0},
    {"blur20.vsh", kVS_1_1, "blur20.psh", kPS_2_0},
    {"amb_diffuse_5_lights.vsh", kVS_1_1, "", 0},
    {"envmap_specular.vsh", kVS_1_1, "envmap_specular.psh", kPS_1_1},
    {"fake_bump_env_diffuse.vsh", kVS_1_1, "fake_bump_env_diffuse.psh", kPS_1_1},
    {"amb_diffuse_4_lights.vsh", kVS_1_1, "", 0},
    {"specular.vsh", kVS_2_0, "specular.psh", kPS_2_0},
    {"amb_diffuse_2_lights.vsh", kVS_1_1, "", 0},
    {"amb_diffuse_3_lights.vsh", kVS_1_1, "", 0},
    {"bump_diffuse.vsh", kVS_1_1, "bump_diffuse.psh", kPS_1_1},
    {"envmap.vsh", kVS_1_1, "envmap.psh", kPS_1_1},
    {"diffuse.vsh", kVS_1_1, "diffuse.psh", kPS_1_1},
    {"alphamap.vsh", kVS_2_0, "alphamap.psh", kPS_2_0},
    {"bump_diffuse_specular.vsh", kVS_1_1, "bump_diffuse_specular.psh", kPS_1_1},
    {"bump.vsh", kVS_1_1, "bump.psh", kPS_1_1},
    {"shadowvolume.vsh", kVS_1_1, "", 0},
    {"amb_diffuse_5_lights_no_tex.vsh", kVS_1_1, "", 0},
    {"diffuse_specular.vsh", kVS_1_1, "", 0},
    {"amb_diffuse_1_light_no_tex.vsh", kVS_1_1, "", 0},
    {"bump_env.vsh", kVS_1_1, "bump_env.psh", kPS_1_1},
    {"alphamap_notex.vsh", kVS_2_0, "alphamap_notex.psh", kPS_2_0},
    {"ambient.vsh", kVS_1_1, "ambient.psh", kPS_1_1},
    {"glare.vsh", kVS_1_1, "glare.psh", kPS_1_1},
    {"amb_diffuse_2_lights_no_tex.vsh", kVS_1_1, "", 0},
    {"envmap_diffuse_specular.vsh", kVS_1_1, "", 0},
    {"blur.vsh", kVS_1_1, "blur.psh", kPS_1_1},
    {"envmap_diffuse.vsh", kVS_1_1, "envmap_diffuse.psh", kPS_1_1},
    {"amb_diffuse_perpixel_tex.vsh", kVS_2_0, "amb_diffuse_perpixel_tex.psh", kPS_2_0},
    {"amb_diffuse_4_lights_no_tex.vsh", kVS_1_1, "", 0},
    // What a skinned mesh's per-pixel lit material asks for.
    {"amb_diffuse_perpixel_skinned.vsh", kVS_2_0, "amb_diffuse_perpixel_skinned.psh", kPS_2_0},
    {"amb_diffuse_perpixel_tex_skinned.vsh", kVS_2_0, "amb_diffuse_perpixel_tex_skinned.psh", kPS_2_0},
};
// Keeps the table and the header's count in step: adding a row without raising kShaderTableSize
// fails to compile.
static_assert(std::size(kShaderTable) == ShaderManager::kShaderTableSize);

constexpr const char* kFXTable[] = {"StdMatFX.fx"};

// Indexed by the light count minus one in GetDiffuseShader.
constexpr const char* kDiffuseShaders[] = {"amb_diffuse_1_light.vsh", "amb_diffuse_2_lights.vsh",
                                           "amb_diffuse_3_lights.vsh", "amb_diffuse_4_lights.vsh",
                                           "amb_diffuse_5_lights.vsh"};

// The token a program must end with to be accepted.
constexpr DWORD kEndToken = 0x0000FFFF;

// The built-in program of the name when it is a whole token stream of the
// entry's shader model; a program of another model or without end is
// refused with an error line.
void TakeProgram(const char* name, DWORD model, const DWORD*& program, UINT& size) {
    // When the player holds no program of the name, the function returns without a log line and
    // leaves program and size as they were (null and 0 from _sShaderInfo).
    const BuiltInData found = FindBuiltInShaderProgram(name);
    if (found.data == nullptr) return;
    const auto* tokens = static_cast<const DWORD*>(found.data);
    const UINT count = found.bytes / sizeof(DWORD);
    // Example: 8 bytes give two tokens, the fewest accepted, which must be the model token and
    // then the end token; 10 bytes, or a first token of kVS_2_0 in a kVS_1_1 row, are refused.
    if (found.bytes % sizeof(DWORD) != 0 || count < 2 || tokens[0] != model || tokens[count - 1] != kEndToken) {
        ErrorLine(CKWString("[vorlak][shadermanager]: The built-in program ") + CKWString(name) +
                  CKWString(" is not of its shader model; the shader has none."));
        return;
    }
    program = tokens;
    size = found.bytes;
}

}  // namespace

Shader::Shader(const _sShaderInfo& info)
    : m_CVertexShaderName(info.m_CVertexShaderName), m_CPixelShaderName(info.m_CPixelShaderName) {
    // A program is taken only when it has a name. A pixel shader counts only when its program was
    // found too, so a refused pixel program leaves the pair vertex-only.
    if (!m_CVertexShaderName.IsEmpty()) {
        m_pVertexProgram = info.m_pVertexShader;
        m_uiVertexProgramSize = info.m_uiVertexShaderSize;
    }
    m_bHasPixelShader = !m_CPixelShaderName.IsEmpty() && info.m_pPixelShader != nullptr;
    if (m_bHasPixelShader) {
        m_pPixelProgram = info.m_pPixelShader;
        m_uiPixelProgramSize = info.m_uiPixelShaderSize;
    }
}

Shader::~Shader() { ReleaseDeviceShaders(); }

void Shader::CreateDeviceShaders() {
    Core* core = Core::Instance();
    // Only missing device shaders are made, so a second call after a partial failure retries just
    // those.
    if (m_pVertexProgram != nullptr && m_pVertexShader == nullptr)
        m_pVertexShader = core->KWCreateVertexShader(m_pVertexProgram);
    if (m_bHasPixelShader && m_pPixelShader == nullptr) m_pPixelShader = core->KWCreatePixelShader(m_pPixelProgram);
}

void Shader::ReleaseDeviceShaders() {
    if (m_pVertexShader != nullptr) m_pVertexShader->Release();
    if (m_pPixelShader != nullptr) m_pPixelShader->Release();
    // Nulled so that a later release, or the destructor, does not release them twice.
    m_pVertexShader = nullptr;
    m_pPixelShader = nullptr;
}

BlurShader::BlurShader(const _sShaderInfo& info) : Shader(info) {
    const Core* core = Core::Instance();
    // Read once here; a later back-buffer resize does not change the tap offsets unless these
    // fields are set again.
    m_fRenderWidth = static_cast<float>(core->m_uiBackBufferWidth);
    m_fRenderHeight = static_cast<float>(core->m_uiBackBufferHeight);
}

void BlurShader::SetConstants() {
    Core* core = Core::Instance();
    // Texel size in texture coordinates, with half a texel (hx, hy) added to every tap. Width 800
    // and spread 1 give tx 0.00125 and hx 0.000625, so the first tap sits at 0.000625 - 0.00125 -
    // 0.00125 = -0.001875.
    const float tx = 1.0f / m_fRenderWidth;
    const float ty = 1.0f / m_fRenderHeight;
    const float hx = tx / 2.0f;
    const float hy = ty / 2.0f;
    const float sx = m_fHorizontalSpread * tx;
    const float sy = m_fVerticalSpread * ty;
    float taps[4][4] = {};
    if (m_iDirection == 0) {
        // Taps at one and two texels plus the spread on either side; the other coordinate stays at
        // the half texel.
        const float x[4] = {hx - tx - sx, hx - 2.0f * tx - sx, hx + tx + sx, hx + 2.0f * tx + sx};
        for (int tap = 0; tap < 4; ++tap) {
            taps[tap][0] = x[tap];
            taps[tap][1] = hy;
        }
    } else {
        const float y[4] = {hy - ty - sy, hy - 2.0f * ty - sy, hy + ty + sy, hy + 2.0f * ty + sy};
        for (int tap = 0; tap < 4; ++tap) {
            taps[tap][0] = hx;
            taps[tap][1] = y[tap];
        }
    }
    // Each tap fills one register, and its last two components stay 0.
    core->KWSetVSConstantFloat(0, &taps[0][0], 4);
    // Four registers taken from the first element of the projection matrix, its sixteen floats in
    // row order.
    core->KWSetVSConstantFloat(4, &core->GetProjectionTransform()._11, 4);
    float pixel[5][4];
    for (int weight = 0; weight < 4; ++weight)
        for (float& value : pixel[weight]) value = m_fWeights[weight];
    pixel[4][0] = m_CColor.r;
    pixel[4][1] = m_CColor.g;
    pixel[4][2] = m_CColor.b;
    pixel[4][3] = m_CColor.a;
    core->KWSetPSConstantFloat(0, &pixel[0][0], 5);
}

ShaderManager::~ShaderManager() { DestroyAll(); }

CKWArray<_sShaderInfo> ShaderManager::BuildShaderTable() {
    // Built once per process on the first call; every call returns a copy, so callers may change
    // theirs.
    static const CKWArray<_sShaderInfo> s_CTable = [] {
        CKWArray<_sShaderInfo> table;
        for (const ShaderTableEntry& entry : kShaderTable) {
            _sShaderInfo info;
            info.m_CVertexShaderName = entry.vertexShader;
            info.m_dwVertexShaderModel = entry.vertexModel;
            TakeProgram(entry.vertexShader, entry.vertexModel, info.m_pVertexShader, info.m_uiVertexShaderSize);
            info.m_CPixelShaderName = entry.pixelShader;
            info.m_dwPixelShaderModel = entry.pixelModel;
            // Rows with an empty pixel name skip the lookup and keep no pixel program.
            if (*entry.pixelShader != '\0')
                TakeProgram(entry.pixelShader, entry.pixelModel, info.m_pPixelShader, info.m_uiPixelShaderSize);
            table.PushBack(info);
        }
        return table;
    }();
    return s_CTable;
}

CKWArray<_sFXShaderInfo> ShaderManager::BuildFXShaderTable() {
    static const CKWArray<_sFXShaderInfo> s_CTable = [] {
        CKWArray<_sFXShaderInfo> table;
        for (const char* name : kFXTable) {
            // A missing effect leaves m_pData null, and CreateShaders skips such entries.
            const BuiltInData found = FindBuiltInEffect(name);
            _sFXShaderInfo info;
            info.m_CName = name;
            info.m_pData = found.data;
            info.m_uiSize = found.bytes;
            table.PushBack(info);
        }
        return table;
    }();
    return s_CTable;
}

void ShaderManager::CreateAllShaders() { CreateShaders(BuildShaderTable(), BuildFXShaderTable()); }

void ShaderManager::CreateShaders(const CKWArray<_sShaderInfo>& shaders, const CKWArray<_sFXShaderInfo>& effects) {
    // The shaders are owned here until inserted, so any shader left out as a duplicate is deleted,
    // and its device shaders released, when the function returns.
    std::vector<std::unique_ptr<Shader>> made;
    for (unsigned int index = 0; index < shaders.Size(); ++index) {
        const _sShaderInfo& info = shaders.At(index);
        // Only blur.vsh gets the class with blur constants; every other row becomes a plain
        // Shader.
        if (info.m_CVertexShaderName == CKWString("blur.vsh"))
            made.push_back(std::make_unique<BlurShader>(info));
        else
            made.push_back(std::make_unique<Shader>(info));
    }
    // An effect the player does not hold is left to the production's files.
    for (unsigned int index = 0; index < effects.Size(); ++index) {
        const _sFXShaderInfo& info = effects.At(index);
        // An effect already in the map keeps its entry, so calling again adds no second one.
        if (info.m_pData == nullptr || m_CFXShaders.Find(info.m_CName) != m_CFXShaders.End()) continue;
        m_CFXShaders.Insert({info.m_CName, new fx::FXShader{info.m_CName, info.m_pData, info.m_uiSize}});
    }
    for (std::unique_ptr<Shader>& shader : made) {
        // Device shaders are made before the duplicate check, so a duplicate's device shaders are
        // made and then released along with it.
        shader->CreateDeviceShaders();
        if (m_CShaders.Find(shader->m_CVertexShaderName) != m_CShaders.End()) {
            ErrorText(
                "[vorlak][shadermanager]: Double registered shader detected, using originally registered one. Check "
                "the code, this should not happen\n");
            continue;
        }
        // release hands the shader to the map, which owns it from here until DestroyAll.
        m_CShaders.Insert({shader->m_CVertexShaderName, shader.release()});
    }

    // The cube stays owned here unless it is registered. A throw from MakeNormalizationCubeMap, or
    // a name already holding a cube, deletes it at the end of the function.
    auto cube = std::make_unique<CubeTexture>("VorLakNormalizationCuBemap");
    try {
        MakeNormalizationCubeMap(cube.get());
        TextureManager* textures = TextureManager::Instance();
        // A name left empty by an earlier end of the engine takes the new cube.
        const CKWString name = cube->GetName();
        // Register with replace unloads nothing here, because the entry is either missing or null.
        if (!textures->Contains(name) || textures->Get(name) == nullptr) textures->Register(cube.release(), true);
    } catch (const CKWException& exception) {
        ErrorLine(exception.GetMessage());
    }
    // Runs even when the cube failed, once all shaders exist.
    Core::Instance()->SetStandardVSConstants();
}

Shader* ShaderManager::GetShader(const CKWString& fileName) {
    auto entry = m_CShaders.Find(fileName);
    if (entry != m_CShaders.End()) return entry->value;
    ErrorLine(CKWString("[vorlak][shadermanager]: Couldn't find requested shader ") + fileName);
    return nullptr;
}

Shader* ShaderManager::GetDiffuseShader(unsigned int lights) {
    // Example: 3 lights give amb_diffuse_3_lights.vsh, while 6 throws.
    if (lights == 0) return nullptr;
    if (lights > std::size(kDiffuseShaders))
        throw CKWException("[vorlak][shadermanager]: Unknown diffuse shader requested...");
    return m_CShaders.Lookup(CKWString(kDiffuseShaders[lights - 1]));
}

void ShaderManager::DestroyAll() {
    // Both maps are emptied after the deletes, so the destructor's second DestroyAll finds nothing
    // left to delete.
    for (auto entry = m_CShaders.Begin(); entry != m_CShaders.End(); ++entry) delete entry->value;
    for (auto entry = m_CFXShaders.Begin(); entry != m_CFXShaders.End(); ++entry) delete entry->value;
    m_CShaders = ShaderMap();
    m_CFXShaders = FXShaderMap();
}

}  // namespace vorlak
