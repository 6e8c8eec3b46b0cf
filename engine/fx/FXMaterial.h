#pragma once

#include <array>
#include <cstdint>

#include "Data/CKWArray.h"
#include "common/CKWSmartPtr.h"
#include "core/EngineMath.h"
#include "fx/FXParameter.h"
#include "resources/Light.h"
#include "resources/Material.h"

namespace vorlak::fx {
class FXMaterial;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::fx::FXMaterial, "class vorlak::fx::FXMaterial");
}

// Materials whose look comes from an effect file: the effect is compiled
// once, the parameters with a semantic the engine knows (matrices, lights,
// camera position, time) are bound by handle and written every frame, and
// every other supported parameter becomes a demo-system parameter the
// editor can set and animate.
namespace vorlak::fx {

// One technique of an effect, with its description.
class Technique : public IAnnotatable {
public:
    Technique() = default;
    Technique(D3DXHANDLE handle, ID3DXEffect* effect);

    UINT GetAnnotationCount() override { return m_CDesc.Annotations; }
    bool GetAnnotationDescByName(const char* name, D3DXPARAMETER_DESC& desc) override {
        return DescByName(m_pEffect, m_hHandle, name, desc);
    }
    D3DXPARAMETER_DESC GetAnnotationDesc(UINT index) override { return DescAt(m_pEffect, m_hHandle, index); }
    D3DXHANDLE GetAnnotationByName(const char* name) override {
        return m_pEffect->GetAnnotationByName(m_hHandle, name);
    }
    D3DXHANDLE GetAnnotation(UINT index) override { return m_pEffect->GetAnnotation(m_hHandle, index); }

    const char* GetName() const { return m_CDesc.Name; }
    D3DXHANDLE GetHandle() const { return m_hHandle; }
    const D3DXTECHNIQUE_DESC& GetDesc() const { return m_CDesc; }

private:
    D3DXHANDLE m_hHandle = nullptr;
    ID3DXEffect* m_pEffect = nullptr;
    D3DXTECHNIQUE_DESC m_CDesc{};
};

using FXParameterList = Kabelwurm::Data::CKWArray<Kabelwurm::Common::CKWSmartPtr<FXParameter>>;

class FXMaterial : public Material, public Kabelwurm::DemoSys::CKWModifierData<FXMaterial> {
public:
    // The matrix semantics, one bit each, in the order ApplyMatrices sends
    // them.
    static constexpr int kMatrixSemantics = 15;

    explicit FXMaterial(const CKWString& name);
    ~FXMaterial() override;

    // Both data parts report the effect material's type.
    Kabelwurm::DemoSys::IModifierDataType* GetType() override { return CKWModifierData<FXMaterial>::GetType(); }
    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }

    using Material::Load;
    // Compiles the named effect (a built-in one of the shader manager, else
    // the file through the stream dispatcher, includes likewise), binds its
    // semantics and makes its parameters. A failed compilation throws
    // CKWException and leaves the material not loaded; the compiler's
    // messages are in the debug log.
    virtual void Load(const CKWString& fileName);
    void Unload() override;

    // The record: name, effect file and the user parameters' values.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    Kabelwurm::Data::CKWArray<Technique>* GetTechniques() { return &m_CTechniques; }
    // An index beyond the techniques is not taken.
    void SetTechnique(uint32_t index);
    uint32_t GetTechnique() const { return m_uiCurrentTechnique; }
    // The handle of the current technique; null when there is none.
    D3DXHANDLE GetTechniqueHandle() const;
    void GetParameters(FXParameterList** parameters) { *parameters = &m_CParameters; }
    ID3DXEffect* GetEffect() const { return m_pEffect; }
    const CKWString& GetFileName() const { return m_CFileName; }
    uint32_t GetSemanticFlags() const { return m_dwSemanticFlags; }

    // Every user parameter writes its value into the effect.
    void ApplyParameters();
    // Light positions and colours, the camera position and the time.
    void ApplyLights(const Kabelwurm::Data::CKWArray<Light*>& lights, const Vector& cameraPosition, float time);
    // Every matrix semantic the effect has.
    void ApplyMatrices(const Matrix& world, const Matrix& view, const Matrix& projection);
    // One pass of the current technique over the screen quad set as stream
    // 0 (a strip of two triangles), with identity world and view. A refused
    // BeginPass or EndPass is logged under the drawing effect's name and the
    // quad is drawn all the same.
    void DrawScreenQuadPass(UINT pass, const Matrix& projection, const char* effectName);

private:
    void DiscoverParameters(const void* source, UINT size, const char* sourceName);
    bool RecognizeSemantic(const D3DXPARAMETER_DESC& desc, D3DXHANDLE handle);
    FXParameter* CreateParameter(const D3DXPARAMETER_DESC& desc, D3DXHANDLE handle);

    ID3DXEffect* m_pEffect = nullptr;
    CKWString m_CFileName;
    uint32_t m_dwSemanticFlags = 0;
    std::array<D3DXHANDLE, kMatrixSemantics> m_hMatrices{};
    Kabelwurm::Data::CKWArray<D3DXHANDLE> m_CLightPositions;
    Kabelwurm::Data::CKWArray<D3DXHANDLE> m_CLightColors;
    D3DXHANDLE m_hCameraPosition = nullptr;
    D3DXHANDLE m_hTime = nullptr;
    FXParameterList m_CParameters;
    bool m_bAddressByHandle = true;
    Kabelwurm::Data::CKWArray<Technique> m_CTechniques;
    uint32_t m_uiCurrentTechnique = 0;
};

// A vertex declaration with one element per semantic, each in the stream of
// its usage; the summed vertex size and whether tangents or binormals are
// read. An unsupported usage throws CKWException.
IDirect3DVertexDeclaration9* CreateDeclarationFromSemantics(const D3DXSEMANTIC* semantics, UINT count, bool& tangents,
                                                            UINT& vertexSize);

}  // namespace vorlak::fx
