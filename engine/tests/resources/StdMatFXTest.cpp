/*
 * Checks the standard material effect that the shader manager builds in memory. After
 * CreateAllShaders, the entry stdmatfx.fx must exist, and its source must compile with
 * D3DXCreateEffect on the recording Core's device. The compiled effect must then expose the
 * expected parameters with their classes, array sizes and semantics, the slider range annotations
 * on shininess and alpha, and the default colour texture name. It must also hold exactly two
 * techniques whose first pass has both a vertex and a pixel shader. The fixture releases the
 * compiled effect and clears the manager's shaders and textures after each run.
 */
#include <gmock/gmock.h>

#include <string>

#include "CoreTestSupport.h"
#include "d3dx9/d3dx9effect.h"
#include "resources/ShaderManager.h"
#include "TextureManagerTestSupport.h"

// The standard material effect the player holds: served by the shader
// manager without a file, it compiles, and its parameters, samplers and
// techniques carry the names material files and scripts use.

namespace {

using vorlak::ShaderManager;

// Runs on the engine's Core singleton through the recording base fixture, so the effect compiles
// against the device that fixture provides.
class StdMatFXTest : public RecordedCoreTest {
protected:
    StdMatFXTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    // m_effect stays null when compilation fails or the test stops earlier, hence the check. The
    // shaders and the textures they make are removed so the next test starts from a manager
    // without them.
    void TearDown() override {
        if (m_effect != nullptr) m_effect->Release();
        ShaderManager::Instance()->DestroyAll();
        // Making the shaders makes the normalisation cube texture too.
        RemoveAllTextures();
        RecordedCoreTest::TearDown();
    }

    ID3DXEffect* m_effect = nullptr;
};

TEST_F(StdMatFXTest, TheManagerServesItAndItCompilesWithItsInterface) {
    // The entry is looked up only after the manager has made its shaders.
    ShaderManager::Instance()->CreateAllShaders();
    vorlak::fx::FXShader* entry = ShaderManager::Instance()->GetFXShaders()->Lookup("stdmatfx.fx");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->m_pData, nullptr);
    ID3DXBuffer* errors = nullptr;
    // Compiles straight from the entry's bytes and size, with no macros, include handler, flags or
    // effect pool.
    const HRESULT result = D3DXCreateEffect(m_core->m_pDevice, entry->m_pData, entry->m_uiSize, nullptr, nullptr, 0,
                                            nullptr, &m_effect, &errors);
    std::string messages;
    // The error buffer is set only when the compiler has messages; its text becomes the failure
    // message of the assertion below.
    if (errors != nullptr) {
        messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    ASSERT_EQ(result, S_OK) << messages;

    struct Expected {
        const char* name;
        const char* semantic;
        D3DXPARAMETER_CLASS parameterClass;
        UINT elements;
    };
    // elements is the array length: 0 for a single value, 4 for the three light arrays. A null
    // semantic means the semantic is not checked.
    const Expected parameters[] = {
        {"WorldViewProjection", "WORLDVIEWPROJECTION", D3DXPC_MATRIX_COLUMNS, 0},
        {"World", "WORLD", D3DXPC_MATRIX_COLUMNS, 0},
        {"WorldInverseTranspose", "WORLDINVERSETRANSPOSE", D3DXPC_MATRIX_COLUMNS, 0},
        {"ViewInverse", "VIEWINVERSE", D3DXPC_MATRIX_COLUMNS, 0},
        {"colorTexture", nullptr, D3DXPC_OBJECT, 0},
        {"specTexture", nullptr, D3DXPC_OBJECT, 0},
        {"alphaTexture", nullptr, D3DXPC_OBJECT, 0},
        {"colorTextureSampler", nullptr, D3DXPC_OBJECT, 0},
        {"specTextureSampler", nullptr, D3DXPC_OBJECT, 0},
        {"alphaMapSampler", nullptr, D3DXPC_OBJECT, 0},
        {"shininess", nullptr, D3DXPC_SCALAR, 0},
        {"alpha", nullptr, D3DXPC_SCALAR, 0},
        {"lightPos", "POSITION", D3DXPC_VECTOR, 4},
        {"lightColorDiffuse", "LIGHTCOLOR", D3DXPC_VECTOR, 4},
        {"lightColorSpec", nullptr, D3DXPC_VECTOR, 4},
        {"ambientEmissiveCombined", nullptr, D3DXPC_VECTOR, 0},
        {"matDiffuse", nullptr, D3DXPC_VECTOR, 0},
        {"matSpecular", nullptr, D3DXPC_VECTOR, 0},
        {"numLights", nullptr, D3DXPC_SCALAR, 0},
        {"eyepos", "WORLD_CAMERA_POSITION", D3DXPC_VECTOR, 0},
    };
    for (const Expected& expected : parameters) {
        SCOPED_TRACE(expected.name);
        D3DXHANDLE handle = m_effect->GetParameterByName(nullptr, expected.name);
        ASSERT_NE(handle, nullptr);
        D3DXPARAMETER_DESC desc{};
        ASSERT_EQ(m_effect->GetParameterDesc(handle, &desc), S_OK);
        EXPECT_EQ(desc.Class, expected.parameterClass);
        EXPECT_EQ(desc.Elements, expected.elements);
        if (expected.semantic != nullptr) {
            ASSERT_NE(desc.Semantic, nullptr);
            EXPECT_STREQ(desc.Semantic, expected.semantic);
        }
    }
    // The sliders' ranges and the default texture file.
    struct Slider {
        const char* name;
        float minimum, maximum;
    };
    for (const Slider& slider : {Slider{"shininess", 1.0f, 128.0f}, Slider{"alpha", 0.0f, 1.0f}}) {
        SCOPED_TRACE(slider.name);
        D3DXHANDLE handle = m_effect->GetParameterByName(nullptr, slider.name);
        // Starts at -5, which matches neither range bound, so a GetFloat that left value untouched
        // would not pass.
        float value = -5;
        ASSERT_EQ(m_effect->GetFloat(m_effect->GetAnnotationByName(handle, "minVal"), &value), S_OK);
        EXPECT_EQ(value, slider.minimum);
        ASSERT_EQ(m_effect->GetFloat(m_effect->GetAnnotationByName(handle, "maxVal"), &value), S_OK);
        EXPECT_EQ(value, slider.maximum);
    }
    LPCSTR file = nullptr;
    ASSERT_EQ(m_effect->GetString(
                  m_effect->GetAnnotationByName(m_effect->GetParameterByName(nullptr, "colorTexture"), "ResourceName"),
                  &file),
              S_OK);
    EXPECT_STREQ(file, "default_color.dds");

    D3DXEFFECT_DESC desc{};
    ASSERT_EQ(m_effect->GetDesc(&desc), S_OK);
    // Exactly two techniques, so an extra technique fails here even if both named ones exist.
    EXPECT_EQ(desc.Techniques, 2u);
    for (const char* name : {"Diffuse", "DiffuseSpecular"}) {
        SCOPED_TRACE(name);
        D3DXHANDLE technique = m_effect->GetTechniqueByName(name);
        ASSERT_NE(technique, nullptr);
        D3DXPASS_DESC pass{};
        // Only pass 0 of each technique is checked for compiled vertex and pixel shaders.
        ASSERT_EQ(m_effect->GetPassDesc(m_effect->GetPass(technique, 0), &pass), S_OK);
        EXPECT_NE(pass.pVertexShaderFunction, nullptr);
        EXPECT_NE(pass.pPixelShaderFunction, nullptr);
    }
}

}  // namespace
