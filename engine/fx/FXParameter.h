#pragma once

#include <utility>

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "DemoSys/CKWParam.h"
#include "core/Vector.h"
#include "d3dx9/d3dx9effect.h"

// The parameters of an effect file that the engine does not bind itself:
// each is a demo-system parameter (set from text, animated by controllers)
// around a value object, and a binding to one handle of the effect, into
// which the material writes the value once per frame. Texture parameters
// load their texture by file name through the texture manager, or fill it
// once with a texture function of the effect file.
namespace vorlak::fx {

using Kabelwurm::Data::CKWString;

// Annotation access of effect objects (parameters and techniques).
class IAnnotatable {
public:
    virtual ~IAnnotatable() = default;
    virtual UINT GetAnnotationCount() = 0;
    // False when the object has no annotation of the name or its
    // description cannot be read.
    virtual bool GetAnnotationDescByName(const char* name, D3DXPARAMETER_DESC& desc) = 0;
    virtual D3DXPARAMETER_DESC GetAnnotationDesc(UINT index) = 0;
    virtual D3DXHANDLE GetAnnotationByName(const char* name) = 0;
    virtual D3DXHANDLE GetAnnotation(UINT index) = 0;

protected:
    // The annotations of one handle of an effect.
    static bool DescByName(ID3DXEffect* effect, D3DXHANDLE object, const char* name, D3DXPARAMETER_DESC& desc);
    static D3DXPARAMETER_DESC DescAt(ID3DXEffect* effect, D3DXHANDLE object, UINT index);
};

class FXParameterVisitor;

class FXParameter : public IAnnotatable, public Kabelwurm::DemoSys::CKWParam {
public:
    // The parameter part names the value object after the effect parameter
    // and, when given, sets its range text.
    FXParameter(Kabelwurm::Data::IObject* value, const char* name, const char* range = nullptr);

    UINT GetAnnotationCount() override { return m_CDesc.Annotations; }
    bool GetAnnotationDescByName(const char* name, D3DXPARAMETER_DESC& desc) override;
    D3DXPARAMETER_DESC GetAnnotationDesc(UINT index) override;
    D3DXHANDLE GetAnnotationByName(const char* name) override;
    D3DXHANDLE GetAnnotation(UINT index) override;

    virtual void Accept(FXParameterVisitor& visitor) = 0;
    // Stores the effect and the handle, fills the description and takes the
    // effect's current value; the effect's result.
    virtual HRESULT Bind(ID3DXEffect* effect, D3DXHANDLE handle) = 0;
    // Writes the value into the effect, addressed by name or by handle.
    virtual void Apply(bool byName) = 0;

    const char* GetName() const { return m_CName.GetText(); }
    D3DXPARAMETER_TYPE GetType() const { return m_CDesc.Type; }
    D3DXPARAMETER_CLASS GetClass() const { return m_CDesc.Class; }
    const D3DXPARAMETER_DESC& GetDesc() const { return m_CDesc; }
    D3DXHANDLE GetHandle() const { return m_hHandle; }

protected:
    // Stores the effect and handle and fills the description.
    HRESULT BindHandle(ID3DXEffect* effect, D3DXHANDLE handle);
    D3DXHANDLE Target(bool byName) const { return byName ? m_CName.GetText() : m_hHandle; }

    ID3DXEffect* m_pEffect = nullptr;
    D3DXHANDLE m_hHandle = nullptr;
    D3DXPARAMETER_DESC m_CDesc{};
    CKWString m_CName;
};

// The value object a parameter owns; a base of its own, so that it exists
// before the parameter part is made from it.
template <class T>
struct OwnedValue {
    T m_CValue{};
};

// A number or float vector exchanged with the effect as its bytes.
template <class T>
class ScalarFXParameter : private OwnedValue<T>, public FXParameter {
public:
    explicit ScalarFXParameter(const D3DXPARAMETER_DESC& desc, const char* range = nullptr)
        : FXParameter(&this->m_CValue, desc.Name, range) {}

    void Accept(FXParameterVisitor& visitor) override;
    HRESULT Bind(ID3DXEffect* effect, D3DXHANDLE handle) override {
        BindHandle(effect, handle);
        return effect->GetValue(handle, Bytes(), kBytes);
    }
    void Apply(bool byName) override { m_pEffect->SetValue(Target(byName), Bytes(), kBytes); }
    // Takes the components of another value object of this kind.
    virtual void SetValue(Kabelwurm::Data::IObject* from) { this->m_CValue.Assign(*from); }

    T& Value() { return this->m_CValue; }
    // The value as the bytes the effect takes.
    void* Bytes() { return this->m_CValue.GetValueRef(); }
    static constexpr UINT kBytes = sizeof(*std::declval<T&>().GetValueRef());
};

using UIntFXParameter = ScalarFXParameter<Kabelwurm::Data::CKWObject<unsigned int, unsigned int>>;
using IntFXParameter = ScalarFXParameter<Kabelwurm::Data::CKWObject<int, int>>;
using FloatFXParameter = ScalarFXParameter<Kabelwurm::Data::CKWObject<float, float>>;
using Vector4FXParameter = ScalarFXParameter<vorlak::Vector4>;
using VectorFXParameter = ScalarFXParameter<vorlak::Vector>;
using Vector2FXParameter = ScalarFXParameter<vorlak::Vector2>;

// A texture by file name, or one filled by a texture function.
class TextureFXParameter : private OwnedValue<CKWString>, public FXParameter {
public:
    explicit TextureFXParameter(const D3DXPARAMETER_DESC& desc);

    void Accept(FXParameterVisitor& visitor) override;
    // Takes the texture the effect holds for the parameter.
    HRESULT Bind(ID3DXEffect* effect, D3DXHANDLE handle) override;
    // Nothing without a texture.
    void Apply(bool byName) override;
    // File name := the value's text; then LoadTexture.
    virtual bool SetValue(Kabelwurm::Data::IObject* from);
    // Not for a procedural texture. The texture manager's texture of the
    // file name, made when it has none; true when it was made.
    bool LoadTexture();
    // When the parameter has a "function" annotation: a texture of the
    // "ResourceType" ("2D" or "3D") and "Dimensions" given, registered
    // with the texture manager and filled by that function of the source.
    // Bad annotations or a failed fill throw CKWException; a function that
    // does not compile is shown in a message box, its lines naming the
    // source's file, and leaves the parameter ordinary.
    void FillProcedural(ID3DXEffect* effect, const void* source, UINT size, const char* sourceName);

    CKWString& FileName() { return m_CValue; }
    IDirect3DBaseTexture9* GetTexture() const { return m_pTexture; }
    bool IsProcedural() const { return m_bProcedural; }

private:
    IDirect3DBaseTexture9* m_pTexture = nullptr;
    bool m_bProcedural = false;
};

// One Visit per kind of parameter; each kind's Accept calls its own.
class FXParameterVisitor {
public:
    virtual ~FXParameterVisitor() = default;
    void Visit(FXParameter& parameter) { parameter.Accept(*this); }
    virtual void Visit(UIntFXParameter& parameter) = 0;
    virtual void Visit(IntFXParameter& parameter) = 0;
    virtual void Visit(FloatFXParameter& parameter) = 0;
    virtual void Visit(Vector4FXParameter& parameter) = 0;
    virtual void Visit(VectorFXParameter& parameter) = 0;
    virtual void Visit(Vector2FXParameter& parameter) = 0;
    virtual void Visit(TextureFXParameter& parameter) = 0;
};

template <class T>
void ScalarFXParameter<T>::Accept(FXParameterVisitor& visitor) {
    visitor.Visit(*this);
}

}  // namespace vorlak::fx
