/*
 * Draws fading trail copies of a mesh instance's renderables as a post effect of the instance's
 * scene. SetInput collects the renderables and registers this object with the scene. The scene
 * then calls Apply with its time. For each renderable with a material, Apply forces the material
 * transparent, walks forward from an earlier time and hands each copy to DrawCopy, which binds the
 * material's stages and draws through Draw. The material's alpha and transparency are then put
 * back. ClearInput, which the destructor also runs, unregisters from the scene, and HoldFrames
 * caps the frame count whenever that parameter changes.
 */
#include "Modifier/Effects/MotionBlur.h"

#include "Data/CKWString.h"
#include "common/CKWMethodPtr.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "renderable/Renderable.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "scene/DrawSetup.h"
#include "scene/MeshInstance.h"
#include "scene/RenderQueue.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;
using Kabelwurm::DemoSys::IModifierData;

namespace {

// Writes one float4 vertex shader constant at the register index.
void VertexRegister(UINT index, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    vorlak::Core::Instance()->KWSetVSConstantFloat(index, value, 1);
}

}  // namespace

MotionBlur::MotionBlur(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    DeclareInput<vorlak::MeshInstance>();
    auto* parameters = new CKWGizmo("Parameters");
    parameters->Add(new CKWParam(&m_CSpacing, "Spacing", "[0.0,10.0]"));
    // HoldFrames is the change callback, so an out-of-range count is corrected as soon as it is
    // set.
    parameters->Add(new CKWParam(&m_CFrames, "# Frames",
                                 new Kabelwurm::Common::CKWMethodPtr<MotionBlur>(this, &MotionBlur::HoldFrames)));
    parameters->Add(new CKWParam(&m_CTrailAlpha, "Trail-Alpha"));
    GetParamBlock()->Add(parameters);
}

// Removes the post effect so the scene never calls into a destroyed object.
MotionBlur::~MotionBlur() { ClearInput(0); }

void MotionBlur::SetInput(unsigned int slot, IModifierData* data) {
    CKWModifier::SetInput(slot, data);
    // Only slot 0 carrying a MeshInstance is used; other data is only passed to the base.
    auto* instance = slot == 0 ? dynamic_cast<vorlak::MeshInstance*>(data) : nullptr;
    if (instance == nullptr) return;
    for (int i = 0; i < instance->GetRenderableCount(); ++i)
        if (vorlak::Renderable* renderable = instance->GetRenderable(i)) m_CRenderables.push_back(renderable);
    // Without renderables or a scene, m_pScene stays null and Apply draws nothing.
    if (m_CRenderables.empty() || instance->GetScene() == nullptr) return;
    m_pScene = instance->GetScene();
    m_pScene->AddPostEffect(this);
}

void MotionBlur::ClearInput(unsigned int slot) {
    if (slot == 0) {
        // Unregisters before the scene pointer is dropped; otherwise the scene would keep calling
        // a detached effect.
        if (m_pScene != nullptr) m_pScene->RemovePostEffect(this);
        m_pScene = nullptr;
        m_CRenderables.clear();
    }
    CKWModifier::ClearInput(slot);
}

void MotionBlur::HoldFrames() {
    // For example, 2000 logs one line naming 2000 and 1024, and the parameter is written back as
    // 1024.
    if (m_CFrames.GetValue() <= kMaxFrames) return;
    const CKWString limit = vorlak::Decimal(kMaxFrames);
    vorlak::ErrorLine(CKWString("[Per-Mesh-Motionblur]: # Frames ") + vorlak::Decimal(m_CFrames.GetValue()) +
                      CKWString(" is above ") + limit + CKWString("; ") + limit + CKWString(" is used."));
    m_CFrames = kMaxFrames;
}

void MotionBlur::Apply(float time) {
    const unsigned int frames = m_CFrames.GetValue();
    // A zero frame count returns here, which also keeps the division below from dividing by zero.
    if (m_pScene == nullptr || frames == 0) return;
    const float spacing = m_CSpacing.GetValue();
    const float step = m_CTrailAlpha.GetValue() / static_cast<float>(frames);
    // The copies are blended over the frame as transparent surfaces are:
    // whatever blending the scene's drawing left, each copy shows at its
    // own alpha.
    vorlak::SetTransparentStates();
    for (vorlak::Renderable* renderable : m_CRenderables) {
        vorlak::Material* material = renderable->GetMaterial();
        if (material == nullptr) continue;
        const float alpha = material->GetAlpha();
        const bool transparent = material->IsTransparent();
        material->SetTransparent(true);
        float copyAlpha = step;
        // With time 1.0, spacing 0.05 and 10 frames, copies fall at 0.5, 0.55 … 0.95, with alpha
        // 0.03 rising to 0.3 for the newest. Early in the animation the start is clamped to 0: at
        // time 0.12 only the copies at 0, 0.05 and 0.10 are drawn, so the newest reaches only
        // 0.09.
        float at = time - spacing * static_cast<float>(frames);
        if (at < 0.0f) at = 0.0f;
        for (unsigned int i = 0; i < frames && time >= at; ++i) {
            material->SetAlpha(copyAlpha);
            DrawCopy(*renderable, *material, at);
            copyAlpha += step;
            at += spacing;
        }
        // Restores the material's own alpha and transparency, which the scene's normal drawing
        // relies on.
        material->SetAlpha(alpha);
        material->SetTransparent(transparent);
        // The instance is left at the scene's time, where the copies moved it.
        renderable->GetWorldMatrix(time);
    }
}

void MotionBlur::DrawCopy(vorlak::Renderable& renderable, vorlak::Material& material, float time) {
    vorlak::Core* core = vorlak::Core::Instance();
    vorlak::Vector& eye = core->GetCameraPosition();
    // Register 16 holds the camera position with w = 1.
    VertexRegister(16, eye.X(), eye.Y(), eye.Z(), 1.0f);
    material.Apply();
    const vorlak::SceneLights& lights = m_pScene->GetLights();
    // Every pass up to the transparent one binds its stage, but only the transparent pass and the
    // light pass draw.
    for (int pass = 0; pass <= vorlak::RenderQueue::kTransparentPass; ++pass) {
        vorlak::ShaderStage* stage = material.GetPass(pass);
        if (stage == nullptr) continue;
        if (IDirect3DVertexDeclaration9* declaration = material.GetVertexDeclaration())
            core->SetVertexDeclaration(declaration);
        vorlak::ApplyStage(*stage);
        vorlak::LoadSurfaceTerms(material);
        if (pass == vorlak::RenderQueue::kTransparentPass) {
            vorlak::LoadLights(lights, true);
            Draw(renderable, time);
        } else if (pass == vorlak::RenderQueue::kLightPass) {
            const vorlak::Color& emissive = *material.GetEmissiveColor();
            const vorlak::Color& diffuse = *material.GetDiffuseColor();
            for (unsigned int k = 0; k < lights.Size(); ++k) {
                const vorlak::Light* light = lights.At(k);
                if (light == nullptr) continue;
                if (k > 0) {
                    // After the first light, depth writes are off and LESSEQUAL is used, so each
                    // further light's draw lands on the depth the first one wrote and is blended
                    // onto it.
                    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
                    core->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
                    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                }
                const D3DLIGHT9& record = light->m_CLight;
                // Register 21 gets the light position with w = 0.
                VertexRegister(21, record.Position.x, record.Position.y, record.Position.z, 0.0f);
                // The first light adds the emissive term (the ambient sum of
                // this pass is 0); the others add only their own light.
                const float first[4] = {emissive.r, emissive.g, emissive.b, emissive.a};
                const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                core->KWSetPSConstantFloat(4, k == 0 ? first : none, 1);
                // Register 19 gets the material diffuse colour multiplied by the light's diffuse
                // colour, component by component.
                VertexRegister(19, diffuse.r * record.Diffuse.r, diffuse.g * record.Diffuse.g,
                               diffuse.b * record.Diffuse.b, diffuse.a * record.Diffuse.a);
                Draw(renderable, time);
            }
        }
    }
}

void MotionBlur::Draw(vorlak::Renderable& renderable, float time) {
    // The world matrix is loaded at the copy's time, so each copy sits where the animation had it
    // then.
    vorlak::LoadWorld(*renderable.GetWorldMatrix(time), true);
    renderable.Render(time);
}
