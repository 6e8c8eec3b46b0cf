#include "renderable/Renderable.h"

#include "Data/CKWException.h"
#include "core/Core.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderManager.h"

namespace vorlak {

Renderable::~Renderable() {
    if (m_pIndexBuffer != nullptr) m_pIndexBuffer->Release();
    m_pIndexBuffer = nullptr;
}

void Renderable::Render(float) {
    Core* core = Core::Instance();
    core->SetVertexDeclaration(m_pVertexDeclaration);
    core->SetRenderState(D3DRS_FILLMODE, m_dwFillMode);
    ActivateRenderTarget();
    // The declaration, fill mode and target are already set when a missing index buffer throws.
    if (m_pIndexBuffer == nullptr)
        throw Kabelwurm::Data::CKWException(
            "No index buffer! Only indexed primitives please (graphic cards are optimized for that)");
    core->SetIndices(m_pIndexBuffer);
    // The base vertex is kept in thirds of what the device is given.
    core->DrawIndexedTriangleList(static_cast<INT>(m_uiBaseVertex / 3), m_uiVertexCount, 0, m_uiPrimitiveCount, 0);
}

Shader* Renderable::GetVertexShader(int lightingMode, int lightCount) {
    // Modes other than 0, 1 and 6 leave the caller without a shader.
    if (lightingMode == 0) return ShaderManager::Instance()->GetShader("ambient.vsh");
    if (lightingMode == 1 || lightingMode == 6)
        return ShaderManager::Instance()->GetDiffuseShader(static_cast<unsigned int>(lightCount));
    return nullptr;
}

void IAbstractRenderable::ActivateRenderTarget() {
    if (m_pRenderTarget != nullptr)
        m_pRenderTarget->Set(true);
    else
        RestoreRenderTarget(false);
}

}  // namespace vorlak
