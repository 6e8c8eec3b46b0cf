/*
 * Implements the draw-setup helpers declared in DrawSetup.h. Each one fetches the Core singleton
 * and writes device states or shader constants directly. The registers keep those values until the
 * next write. LoadWorld reads the Core's current view and projection, so the camera's matrices
 * have to be set on the Core before it is called.
 */
#include "scene/DrawSetup.h"

#include "core/Core.h"
#include "renderable/Renderable.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "scene/SceneObject.h"

namespace vorlak {

Matrix OwnerWorld(Renderable& renderable) {
    Matrix world;
    // The owner writes into the local matrix; without an owner the default-constructed Matrix is
    // returned unchanged.
    if (SceneObject* owner = renderable.GetOwner()) owner->GetWorldMatrix(&world);
    return world;
}

void LoadWorld(const Matrix& world, bool withViewProjection) {
    Core* core = Core::Instance();
    core->SetWorldTransform(world);
    Matrix viewProjection;
    // Computed once and used twice: for the c0 product and, when asked, for c56.
    MatrixMultiply(&viewProjection, core->GetViewTransform(), core->GetProjectionTransform());
    // c0 to c11 in one write: world × view × projection, world, inverse.
    Matrix registers[3];
    MatrixMultiply(&registers[0], world, viewProjection);
    // Transposing turns each column into a row, so each of the four registers receives one column
    // of the matrix.
    registers[0].Transpose();
    registers[1] = world;
    registers[1].Transpose();
    registers[2] = world;
    // The inverse is stored as it is, not transposed like the two matrices before it.
    registers[2].Invert();
    // Twelve four-float registers are read from the start of registers[0], across all three
    // matrices.
    core->KWSetVSConstantFloat(0, &registers[0].m[0][0], 12);
    if (!withViewProjection) return;
    viewProjection.Transpose();
    core->KWSetVSConstantFloat(56, &viewProjection.m[0][0], 4);
}

void ApplyStage(ShaderStage& stage) {
    stage.ApplyShaders();
    stage.ApplyTextures();
    stage.ApplyStageStates();
}

void LoadSurfaceTerms(Material& material) {
    Core* core = Core::Instance();
    // Packs one colour into a single four-float register.
    const auto load = [core](UINT start, const Color& colour) {
        const float value[4] = {colour.r, colour.g, colour.b, colour.a};
        core->KWSetVSConstantFloat(start, value, 1);
    };
    load(41, *material.GetEmissiveColor());
    load(19, *material.GetDiffuseColor());
    load(17, *material.GetAmbientColor());
    const Color& ambient = *material.GetAmbientColor();
    const float pixelAmbient[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
    // The ambient colour also goes to the pixel program, at c4.
    core->KWSetPSConstantFloat(4, pixelAmbient, 1);
}

void SetTransparentStates() {
    Core* core = Core::Instance();
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Depth is compared with LESSEQUAL but never written, so transparent surfaces do not hide one
    // another by depth.
    core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // With reference 1 and GREATEREQUAL, a pixel of alpha 0 fails the test and an alpha of 1
    // passes.
    core->SetRenderState(D3DRS_ALPHAREF, 1);
    core->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    core->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);
}

void LoadLights(const SceneLights& lights, bool withAmbientSums) {
    Core* core = Core::Instance();
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int loaded = 0;
    for (unsigned int index = 0; index < lights.Size(); ++index) {
        const Light* light = lights.At(index);
        if (light == nullptr || !light->IsEnabled()) continue;
        const D3DLIGHT9& record = light->m_CLight;
        // k counts loaded lights, not array slots, so skipped lights leave no gaps: for [A,
        // disabled B, C], A goes to c21 and C to c22.
        const UINT k = static_cast<UINT>(loaded);
        const float position[4] = {record.Position.x, record.Position.y, record.Position.z, 0.0f};
        core->KWSetVSConstantFloat(21 + k, position, 1);
        const float diffuse[4] = {record.Diffuse.r, record.Diffuse.g, record.Diffuse.b, record.Diffuse.a};
        core->KWSetVSConstantFloat(36 + k, diffuse, 1);
        if (withAmbientSums) {
            sum[0] += record.Ambient.r;
            sum[1] += record.Ambient.g;
            sum[2] += record.Ambient.b;
            sum[3] += record.Ambient.a;
            // The running sum is written after each light: ambients 0.1 then 0.2 give c26 = 0.1
            // and c27 = 0.3.
            core->KWSetVSConstantFloat(26 + k, sum, 1);
        }
        ++loaded;
    }
    // This is a loop register of (count, start, step), so a program loops k from 0 by 1 over the
    // loaded lights; with none loaded it runs zero times.
    const int count[4] = {loaded, 0, 1, 0};
    core->KWSetVSConstantInt(0, count, 1);
}

}  // namespace vorlak
