#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWMap.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "common/CKWSingleton.h"
#include "d3d9/d3d9.h"

// The engine's built-in vertex and pixel shader pairs, made once at start-up
// and handed out by the file name of their vertex shader, and the built-in
// effect files that effect-file materials load instead of a production's.
namespace vorlak {

using Kabelwurm::Data::CKWString;

// Shader models as the version tokens that begin their programs.
constexpr DWORD kVS_1_1 = 0xFFFE0101;
constexpr DWORD kVS_2_0 = 0xFFFE0200;
constexpr DWORD kPS_1_1 = 0xFFFF0101;
constexpr DWORD kPS_2_0 = 0xFFFF0200;

// One entry of the shader table: the vertex shader and the optional pixel
// shader (empty name) with their shader models and programs (none while the
// player holds no program of that name).
struct _sShaderInfo {
    CKWString m_CVertexShaderName;
    const DWORD* m_pVertexShader = nullptr;
    UINT m_uiVertexShaderSize = 0;
    CKWString m_CPixelShaderName;
    const DWORD* m_pPixelShader = nullptr;
    UINT m_uiPixelShaderSize = 0;
    DWORD m_dwVertexShaderModel = 0;
    DWORD m_dwPixelShaderModel = 0;
};

struct _sFXShaderInfo {
    CKWString m_CName;
    const void* m_pData = nullptr;
    UINT m_uiSize = 0;
};

// A built-in shader pair and its device shaders.
class Shader {
public:
    explicit Shader(const _sShaderInfo& info);
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    // Releases the device shaders.
    virtual ~Shader();
    // Sets the pair's constants before drawing; nothing for most pairs.
    virtual void SetConstants() {}

    // Makes the device shaders of the programs there are; failures are
    // logged by the Core and leave the shader without device shader.
    void CreateDeviceShaders();
    void ReleaseDeviceShaders();

    bool m_bHasPixelShader = false;
    CKWString m_CVertexShaderName;
    CKWString m_CPixelShaderName;
    const DWORD* m_pVertexProgram = nullptr;
    const DWORD* m_pPixelProgram = nullptr;
    UINT m_uiVertexProgramSize = 0;
    UINT m_uiPixelProgramSize = 0;
    IDirect3DVertexShader9* m_pVertexShader = nullptr;
    IDirect3DPixelShader9* m_pPixelShader = nullptr;
};

// The four-tap blur along one axis ("blur.vsh").
class BlurShader : public Shader {
public:
    // The render size is the back buffer's when the shader is made.
    explicit BlurShader(const _sShaderInfo& info);
    // Vertex constants c0 to c3: the four tap offsets; c4 to c7: the Core's
    // projection; pixel constants c0 to c3: the weights, c4: the colour.
    void SetConstants() override;

    float m_fWeights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    float m_fRenderWidth = 0.0f;
    float m_fRenderHeight = 0.0f;
    float m_fUnused[2] = {1.0f, 1.0f};
    float m_fHorizontalSpread = 1.0f;
    float m_fVerticalSpread = 1.0f;
    Color m_CColor{0.0f, 0.0f, 0.0f, 0.0f};
    // 0 blurs horizontally, anything else vertically.
    int m_iDirection = 0;
};

namespace fx {

// A built-in effect file kept by the shader manager.
struct FXShader {
    CKWString m_CName;
    const void* m_pData = nullptr;
    UINT m_uiSize = 0;
};

}  // namespace fx

class ShaderManager : public Kabelwurm::Common::CKWSingleton<ShaderManager, 1> {
public:
    using ShaderMap = Kabelwurm::Data::CKWMap<CKWString, Shader*>;
    using FXShaderMap = Kabelwurm::Data::CKWMap<CKWString, fx::FXShader*>;

    // The entries of the shader table, in order; the count of entries.
    static constexpr unsigned int kShaderTableSize = 36;

    ShaderManager() = default;
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;
    ~ShaderManager() override;

    // Copies of the built-in tables, with the programs the player holds.
    static Kabelwurm::Data::CKWArray<_sShaderInfo> BuildShaderTable();
    static Kabelwurm::Data::CKWArray<_sFXShaderInfo> BuildFXShaderTable();

    // Once the device exists: every built-in shader pair and effect, the
    // normalisation cube map and the standard vertex constants.
    void CreateAllShaders();
    // The same from the given tables.
    void CreateShaders(const Kabelwurm::Data::CKWArray<_sShaderInfo>& shaders,
                       const Kabelwurm::Data::CKWArray<_sFXShaderInfo>& effects);

    // The pair of a vertex-shader file name (any case); an unknown name is
    // logged and gives none.
    Shader* GetShader(const CKWString& fileName);
    // The ambient and diffuse lighting pair for 1 to 5 lights; none for 0;
    // any other count throws.
    Shader* GetDiffuseShader(unsigned int lights);

    ShaderMap* GetShaders() { return &m_CShaders; }
    FXShaderMap* GetFXShaders() { return &m_CFXShaders; }

    // Deletes every shader (releasing its device shaders) and effect entry;
    // the engine does so before the device goes.
    void DestroyAll();

private:
    ShaderMap m_CShaders;
    FXShaderMap m_CFXShaders;
};

}  // namespace vorlak
