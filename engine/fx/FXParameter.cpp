/*
 * Implements the annotation helpers shared by effect parameters and techniques, the binding of a
 * parameter to one effect handle, and the two ways a texture parameter gets its texture. Bind
 * stores the effect and handle through BindHandle, which also fills the description the getters
 * read, and then takes the texture the effect already holds. SetValue takes a file name and goes
 * through the texture manager in LoadTexture. FillProcedural instead makes a scratch texture and
 * fills it with a texture function compiled from the effect's own source; after that, LoadTexture
 * declines every file name, and Apply keeps writing the filled texture.
 */
#include "fx/FXParameter.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "common/KWDiagnostics.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "d3dx9/D3DXTexture.h"
#include "fx/FXInclude.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak::fx {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::KWFormatString;

// A missing annotation gives a null handle, which short-circuits, so no description is read; when
// false is returned, desc may be left unchanged or only partly written.
bool IAnnotatable::DescByName(ID3DXEffect* effect, D3DXHANDLE object, const char* name, D3DXPARAMETER_DESC& desc) {
    const D3DXHANDLE annotation = effect->GetAnnotationByName(object, name);
    return annotation != nullptr && SUCCEEDED(effect->GetParameterDesc(annotation, &desc));
}

// The result of GetParameterDesc is not looked at, so a failed read returns the zero-initialized
// description.
D3DXPARAMETER_DESC IAnnotatable::DescAt(ID3DXEffect* effect, D3DXHANDLE object, UINT index) {
    D3DXPARAMETER_DESC desc{};
    effect->GetParameterDesc(effect->GetAnnotation(object, index), &desc);
    return desc;
}

FXParameter::FXParameter(Kabelwurm::Data::IObject* value, const char* name, const char* range)
    : CKWParam(value, name, range), m_CName(name) {}

bool FXParameter::GetAnnotationDescByName(const char* name, D3DXPARAMETER_DESC& desc) {
    return DescByName(m_pEffect, m_hHandle, name, desc);
}

D3DXPARAMETER_DESC FXParameter::GetAnnotationDesc(UINT index) { return DescAt(m_pEffect, m_hHandle, index); }

D3DXHANDLE FXParameter::GetAnnotationByName(const char* name) {
    return m_pEffect->GetAnnotationByName(m_hHandle, name);
}

D3DXHANDLE FXParameter::GetAnnotation(UINT index) { return m_pEffect->GetAnnotation(m_hHandle, index); }

// The description is filled only here, so GetType, GetClass and GetAnnotationCount read zeros
// until the parameter has been bound.
HRESULT FXParameter::BindHandle(ID3DXEffect* effect, D3DXHANDLE handle) {
    m_pEffect = effect;
    m_hHandle = handle;
    return effect->GetParameterDesc(handle, &m_CDesc);
}

TextureFXParameter::TextureFXParameter(const D3DXPARAMETER_DESC& desc) : FXParameter(&m_CValue, desc.Name) {}

void TextureFXParameter::Accept(FXParameterVisitor& visitor) { visitor.Visit(*this); }

// The result returned is that of reading the texture, not that of BindHandle.
HRESULT TextureFXParameter::Bind(ID3DXEffect* effect, D3DXHANDLE handle) {
    BindHandle(effect, handle);
    return effect->GetTexture(handle, &m_pTexture);
}

// Target picks the parameter's name or its handle. Without a texture nothing is written, and the
// effect keeps the texture it already had.
void TextureFXParameter::Apply(bool byName) {
    if (m_pTexture != nullptr) m_pEffect->SetTexture(Target(byName), m_pTexture);
}

bool TextureFXParameter::SetValue(Kabelwurm::Data::IObject* from) {
    m_CValue = from->ToString();
    return LoadTexture();
}

// m_pTexture changes only when the manager hands back an ITexture. True means this call created
// the manager's entry; a name the manager already knew gives false even though its texture is
// loaded as well.
bool TextureFXParameter::LoadTexture() {
    if (m_bProcedural) return false;
    TextureManager* textures = TextureManager::Instance();
    bool created = false;
    if (!textures->Contains(m_CValue)) created = textures->Load(m_CValue);
    auto* texture = dynamic_cast<ITexture*>(textures->Get(m_CValue));
    if (texture != nullptr) {
        texture->Load();
        m_pTexture = texture->GetD3DTexture();
    }
    return created;
}

namespace {

// Releases the COM objects of a fill, whatever way it ends.
template <class T>
using Held = std::unique_ptr<T, vorlak::ComRelease>;

// The width and height of a "Dimensions" annotation, truncated toward
// zero; each must lie in 1 to the device's largest texture size.
bool ValidExtent(float value, UINT largest) {
    // Example with largest 256: 256.7 passes because it is below 257, and it is later truncated to
    // 256; 0.5 fails, and so do NaN and infinity.
    return std::isfinite(value) && value >= 1.0f && value < static_cast<float>(largest) + 1.0f;
}

}  // namespace

void TextureFXParameter::FillProcedural(ID3DXEffect* effect, const void* source, UINT size, const char* sourceName) {
    LPCSTR function = nullptr;
    // Both the "function" and the "ResourceType" annotation must be readable, non-null strings;
    // otherwise the parameter is left untouched.
    const D3DXHANDLE functionAnnotation = effect->GetAnnotationByName(m_hHandle, "function");
    if (functionAnnotation == nullptr || FAILED(effect->GetString(functionAnnotation, &function)) ||
        function == nullptr)
        return;
    // Without a resource type the parameter stays an ordinary texture.
    LPCSTR resourceType = nullptr;
    const D3DXHANDLE typeAnnotation = effect->GetAnnotationByName(m_hHandle, "ResourceType");
    if (typeAnnotation == nullptr || FAILED(effect->GetString(typeAnnotation, &resourceType)) ||
        resourceType == nullptr)
        return;
    // Only the first two characters are compared, so any type text starting with "2D" or "3D" is
    // accepted. "3D" makes a cube texture.
    const bool flat = std::strncmp(resourceType, "2D", 2) == 0;
    const bool cube = std::strncmp(resourceType, "3D", 2) == 0;
    if (!flat && !cube) return;

    TextureManager* textures = TextureManager::Instance();
    const D3DXHANDLE dimensions = effect->GetAnnotationByName(m_hHandle, "Dimensions");
    if (dimensions == nullptr)
        throw CKWException("[vorlak][fx][textureparameter]: No dimensions specified for scratch texture");
    D3DXVECTOR4 extent(0.0f, 0.0f, 0.0f, 0.0f);
    if (FAILED(effect->GetVector(dimensions, &extent)))
        throw CKWException(KWFormatString(
            "[vorlak][fx][textureparameter]: could not get Dimensions vector for texture %s.", GetName()));
    const D3DCAPS9& caps = Core::Instance()->m_CDeviceCaps;
    // Named after the function, numbered when taken: the file name is still
    // empty here, and every effect's texture needs a name of its own.
    const CKWString name = textures->MakeFreeName(function);
    const auto refuse = [&] {
        throw CKWException(KWFormatString(
            "[vorlak][fx][textureparameter]: unable to create scratch texture %s for texture parameter %s.",
            name.GetText(), GetName()));
    };
    // For a cube only x is checked, and only the width is used, so Dimensions (128, 64) with "3D"
    // gives a cube with an edge of 128.
    if (!ValidExtent(extent.x, caps.MaxTextureWidth) || (flat && !ValidExtent(extent.y, caps.MaxTextureHeight)))
        refuse();
    const UINT width = static_cast<UINT>(extent.x);
    const UINT height = static_cast<UINT>(extent.y);

    ITexture* texture = nullptr;
    if (flat) {
        if (!textures->CreateTexture(name, width, height)) refuse();
        texture = dynamic_cast<ITexture*>(textures->Get(name));
    } else {
        // A CubeTexture constructor that throws is turned into refuse, so the message names both
        // the texture and the parameter. Once the texture is made, release hands ownership to the
        // texture manager.
        std::unique_ptr<CubeTexture> made;
        try {
            made = std::make_unique<CubeTexture>(name, width);
        } catch (const CKWException&) {
            refuse();
        }
        texture = made.get();
        textures->Register(made.release(), false);
    }
    // This also catches a flat texture that the manager returns as something other than an
    // ITexture.
    if (texture == nullptr || texture->GetD3DTexture() == nullptr) refuse();

    D3DXInclude include;
    ID3DXEffectCompiler* compilerObject = nullptr;
    if (FAILED(D3DXCreateEffectCompiler(static_cast<const char*>(source), size, nullptr, &include, 0, &compilerObject,
                                        nullptr, sourceName)))
        throw CKWException("[vorlak][fx][textureparameter]: Creating fx compiler for texture function failed!");
    // The Held wrappers release the compiler, the buffers and the texture shader on every exit,
    // including a throw.
    const Held<ID3DXEffectCompiler> compiler(compilerObject);
    ID3DXBuffer* shaderObject = nullptr;
    ID3DXBuffer* messagesObject = nullptr;
    // The function named by the annotation is compiled with the tx_1_0 texture-shader profile.
    const HRESULT compiled = compiler->CompileShader(compiler->GetFunctionByName(function), "tx_1_0", 0, &shaderObject,
                                                     &messagesObject, nullptr);
    const Held<ID3DXBuffer> shader(shaderObject);
    const Held<ID3DXBuffer> messages(messagesObject);
    // A function that does not compile returns with m_bProcedural still false, but the scratch
    // texture stays registered with the manager under its name.
    if (FAILED(compiled) || shader == nullptr) {
        const char* text = messages != nullptr ? static_cast<const char*>(messages->GetBufferPointer()) : "";
        Kabelwurm::Common::KWShowMessageBox("Texture function", text, nullptr, 0);
        return;
    }
    ID3DXTextureShader* textureShaderObject = nullptr;
    HRESULT filled =
        D3DXCreateTextureShader(static_cast<const DWORD*>(shader->GetBufferPointer()), &textureShaderObject);
    const Held<ID3DXTextureShader> textureShader(textureShaderObject);
    // The fill call matches how the texture was made, so each static_cast is to the class that was
    // actually created.
    if (SUCCEEDED(filled)) {
        if (flat)
            filled = D3DXFillTextureTX(static_cast<Texture*>(texture)->GetD3DTexture(), textureShader.get());
        else
            filled = D3DXFillCubeTextureTX(static_cast<CubeTexture*>(texture)->GetD3DTexture(), textureShader.get());
    }
    if (FAILED(filled)) throw CKWException("[vorlak][fx][textureparameter]: Texture fill failed.");
    // From here on, LoadTexture declines file names. The texture is written into the effect at
    // once, by handle.
    m_pTexture = texture->GetD3DTexture();
    m_bProcedural = true;
    effect->SetTexture(m_hHandle, m_pTexture);
}

}  // namespace vorlak::fx
