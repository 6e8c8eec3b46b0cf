/*
 * Draws a textured quad in two ways. The billboard appends a four-vertex quad to the shared static
 * vertex streams on each geometry build and keeps its own material with one texture stage. It
 * rebuilds its world matrix from position, rotation, orientation and scale while marked dirty, and
 * draws the strip from its base vertex. The overlay keeps a dynamic buffer of four screen-space
 * vertices, lays the corners out again when the viewport, its target or its settings change, and
 * draws with depth off and alpha testing on.
 */
#include "effects/BillBoard.h"

#include <cmath>

#include "Data/CKWException.h"
#include "core/Core.h"
#include "resources/Material.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;

namespace {

const char kMaterialName[] = "BILLBOARD_OWN_MATERIAL";

IDirect3DVertexDeclaration9* CreateDeclaration(const D3DVERTEXELEMENT9* elements) {
    Core* core = Core::Instance();
    // No device or a failed creation gives null, and the caller then draws nothing.
    if (core->m_pDevice == nullptr) return nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateVertexDeclaration(elements, &declaration);
    return SUCCEEDED(core->m_hrLastResult) ? declaration : nullptr;
}

void ReleaseDeclaration(IDirect3DVertexDeclaration9*& declaration) {
    // The pointer is nulled, so releasing before a rebuild and again in the destructor is
    // harmless.
    if (declaration != nullptr) declaration->Release();
    declaration = nullptr;
}

ITexture* RegisteredTexture(const CKWString& name) {
    TextureManager* manager = TextureManager::Instance();
    // Only a texture the manager already holds is returned; nothing is loaded here.
    return manager->Contains(name) ? dynamic_cast<ITexture*>(manager->Get(name)) : nullptr;
}

// The registered texture of the name, loaded through the texture manager
// when it is not there yet; null when it cannot be loaded.
ITexture* LoadedTexture(const CKWString& name) {
    // A load failure gives null instead of propagating, as does a registered texture that is not
    // loaded.
    try {
        TextureManager::Instance()->Load(name);
    } catch (const CKWException&) {
        return nullptr;
    }
    ITexture* texture = RegisteredTexture(name);
    return texture != nullptr && texture->IsLoaded() ? texture : nullptr;
}

void DrawStrip(UINT start) {
    Core* core = Core::Instance();
    // States are committed before the draw: two triangles from four vertices beginning at start.
    core->CommitStates();
    core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, start, 2);
}

}  // namespace

// Billboard.

BillBoard::BillBoard() {
    m_pMaterial = std::make_unique<Material>(kMaterialName);
    auto* stage = new ShaderStage();
    // Stage 0 multiplies the current colour by the texture; with white vertex colours the texture
    // shows unchanged.
    stage->SetColorOperation(0, {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, 0});
    m_pMaterial->SetPass(kPass, stage);
    Vector axis(0.0f, 0.0f, 1.0f);
    // A zero angle about z gives the identity rotation, which the orientation copies.
    QuaternionFromAxisAngle(axis, &m_CRotation, 0.0f);
    m_COrientation = m_CRotation;
    // The world matrix places the quad in the render queue.
    m_pOwner = this;
    BuildPoolQuad();
}

BillBoard::~BillBoard() {
    // Only the declaration is released; the quad's pooled vertices stay in the static set.
    ReleaseDeclaration(m_pVertexDeclaration);
    LeaveScene();
}

// Each build appends four more vertices to the static set, since pool vertices are never freed.
void BillBoard::BuildGeometry() { BuildPoolQuad(); }

void BillBoard::BuildPoolQuad() {
    // Corners in strip order top left, top right, bottom left, bottom right, spanning -1 to 1 in x
    // and y at z 0; texture coordinates put (0, 0) at the top left.
    static const float kPositions[4][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    static const float kCoordinates[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The colour stream is white, so that the texture shows as it is.
    static const DWORD kColours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    Core* core = Core::Instance();
    // Without a device (an entity made only to learn its kind) there is no
    // quad, and nothing is drawn.
    if (core->m_pDevice == nullptr) return;
    std::array<const void*, VertexStreamPool::kStreams> sources{};
    // Only streams 0, 2 and 3 are given, so vertexSize is 12 + 8 + 4 = 24.
    sources[0] = kPositions;
    sources[2] = kCoordinates;
    sources[3] = kColours;
    UINT vertexSize = 0;
    m_uiBaseVertex = core->m_CVertexStreams.Append(4, sources, &vertexSize);
    m_uiVertexSize = vertexSize;
    m_uiVertexCount = 4;
    m_uiPrimitiveCount = 2;
    // Each element reads its own stream at offset 0, matching the pool's layout of one attribute
    // per stream.
    static const D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {3, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {2, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ReleaseDeclaration(m_pVertexDeclaration);
    m_pVertexDeclaration = CreateDeclaration(kElements);
    ResetTransform();
}

void BillBoard::ResetTransform() {
    // Position and scale are reset and the world becomes identity; the orientation and the dirty
    // flag are left as they are.
    m_CPosition = Vector(0.0f, 0.0f, 0.0f);
    m_CRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    m_CScale = Vector(1.0f, 1.0f, 1.0f);
    m_CWorld.SetIdentity();
}

ShaderStage* BillBoard::GetStage() const { return m_pMaterial ? m_pMaterial->GetPass(kPass) : nullptr; }

// The billboard takes ownership and deletes its former material; with null, GetStage gives null
// and the stage setters do nothing.
void BillBoard::SetMaterial(Material* material) { m_pMaterial.reset(material); }

bool BillBoard::SetTextureName(const CKWString& name) {
    // The same name succeeds without loading; a name that cannot be loaded returns false and keeps
    // the old name and stage texture.
    if (name == m_CTextureName) return true;
    if (LoadedTexture(name) == nullptr) return false;
    m_CTextureName = name;
    if (ShaderStage* stage = GetStage()) stage->SetTexture(0, name);
    return true;
}

void BillBoard::SetTexture(ITexture* texture) {
    ShaderStage* stage = GetStage();
    // Null clears stage 0's texture; neither path changes the stored texture name.
    if (texture == nullptr) {
        if (stage != nullptr) stage->ClearTexture(0);
        return;
    }
    // Cube textures are refused with a CKWException before the stage is touched.
    if (dynamic_cast<CubeTexture*>(texture) != nullptr)
        throw CKWException("Can't set a cube texture as billboard texture...");
    if (stage != nullptr) stage->SetTexture(0, texture->GetName());
}

void BillBoard::SetAlphaMap(const CKWString& name) {
    if (name == m_CAlphaMapName) return;
    // The name is stored before the maps are checked, so asking again for a map that failed
    // returns at once.
    m_CAlphaMapName = name;
    try {
        ITexture* alpha = LoadedTexture(name);
        ITexture* diffuse = RegisteredTexture(m_CTextureName);
        if (alpha == nullptr || diffuse == nullptr) {
            ErrorLine(CKWString("[vorlak][billboard]: Alpha map '") + name + CKWString("' or texture '") +
                      m_CTextureName + CKWString("' is missing; the texture stays."));
            return;
        }
        // The alpha map is combined with the current diffuse texture; the result replaces stage
        // 0's texture, with alpha modulation and a transparent material.
        ITexture* map = CreateAlphaMap(diffuse, alpha, Color(0.0f, 0.0f, 0.0f, 0.0f));
        m_pMaterial->SetTransparent(true);
        ShaderStage* stage = GetStage();
        stage->SetTexture(0, map->GetName());
        stage->SetAlphaOperation({D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, 0});
    } catch (const CKWException&) {
        // The texture drawn so far stays.
    }
}

void BillBoard::SetPosition(const Vector& position) {
    m_CPosition = position;
    // Setters only mark the world for rebuilding; the matrix changes at the next Update.
    m_bDirty = true;
}

void BillBoard::SetScale(const Vector& scale) {
    m_CScale = scale;
    m_bDirty = true;
}

void BillBoard::SetRotation(Vector axis, float angle) {
    QuaternionFromAxisAngle(axis, &m_CRotation, angle);
    m_bDirty = true;
}

void BillBoard::SetOrientation(Vector axis, float angle) {
    QuaternionFromAxisAngle(axis, &m_COrientation, angle);
    m_bDirty = true;
}

void BillBoard::Update(float) {
    if (m_bDirty) {
        const D3DXQUATERNION& r = m_CRotation;
        const D3DXQUATERNION& o = m_COrientation;
        // q is the Hamilton product rotation × orientation, written out component by component.
        const D3DXQUATERNION q(r.w * o.x + r.x * o.w + r.y * o.z - r.z * o.y,
                               r.w * o.y - r.x * o.z + r.y * o.w + r.z * o.x,
                               r.w * o.z + r.x * o.y - r.y * o.x + r.z * o.w,
                               r.w * o.w - r.x * o.x - r.y * o.y - r.z * o.z);
        MatrixTransformation(q, m_CScale, &m_CWorld, m_CPosition);
    }
    if (SceneObject* parent = GetParent()) {
        Matrix parentWorld;
        parent->GetWorldMatrix(&parentWorld);
        // The own matrix is copied first because m_CWorld is also the multiply's output.
        Matrix own = m_CWorld;
        MatrixMultiply(&m_CWorld, own, parentWorld);
    }
}

void BillBoard::DrawQuad(bool withStageStates) {
    Core* core = Core::Instance();
    // Without a declaration (no device or a failed creation) nothing is drawn.
    if (m_pVertexDeclaration == nullptr) return;
    if (m_pMaterial) m_pMaterial->Apply();
    // Only a billboard drawn on its own makes its own target current.
    if (!IsDrawnByScene()) ActivateRenderTarget();
    // Without stage states, the textures, shaders, blend state and world transform are left as the
    // caller set them.
    if (withStageStates) {
        if (ShaderStage* stage = GetStage()) {
            stage->ApplyTextures();
            stage->ApplyShaders();
            stage->ApplyStageStates();
        }
    }
    if (m_pInput != nullptr)
        if (ITexture* input = m_pInput->GetTexture()) core->SetTexture(0, input->GetD3DTexture());
    if (withStageStates) {
        core->SetRenderState(D3DRS_ALPHABLENDENABLE, m_pMaterial && m_pMaterial->IsTransparent());
        core->SetWorldTransform(*GetWorldMatrix(0.0f));
    }
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_CULLMODE, m_bCull ? D3DCULL_CCW : D3DCULL_NONE);
    core->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    core->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The whole static set is bound, and the strip starts at the quad's base vertex.
    core->m_CVertexStreams.BindStreams(false);
    core->SetVertexDeclaration(m_pVertexDeclaration);
    DrawStrip(m_uiBaseVertex);
    // The cull mode goes back to counter-clockwise for whatever draws next.
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void BillBoard::Draw(float) { DrawQuad(true); }

void BillBoard::Render(float time) {
    // Without a parent the billboard is marked dirty, so its world is rebuilt on every render;
    // with a parent it draws without stage states or world transform.
    if (GetParent() == nullptr) {
        m_bDirty = true;
        Update(time);
        Draw(time);
    } else {
        DrawQuad(false);
    }
}

// Overlay.

Overlay::Overlay() {
    // Cleared before BuildGeometry, which neither sets nor clears it.
    m_bDirty = false;
    BuildGeometry();
}

Overlay::~Overlay() = default;

void Overlay::SetDefaults() {
    // No offset or rotation, unit scale and zoom, centres at the middle, opaque white, and the
    // full texture with wrapping.
    m_xPos = 0.0f;
    m_yPos = 0.0f;
    m_rotCenterX = 0.5f;
    m_rotCenterY = 0.5f;
    m_angle = 0.0f;
    m_xScale = 1.0f;
    m_yScale = 1.0f;
    m_xScaleCenter = 0.5f;
    m_yScaleCenter = 0.5f;
    m_rotCenterIsScaleCenter = false;
    m_zoom = 1.0f;
    m_color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    m_u = 0.0f;
    m_v = 0.0f;
    m_uvWidth = 1.0f;
    m_uvHeight = 1.0f;
    m_addressU = D3DTADDRESS_WRAP;
    m_addressV = D3DTADDRESS_WRAP;
}

void Overlay::BuildGeometry() {
    SetDefaults();
    Core* core = Core::Instance();
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Without a device, or when creation fails, the buffer stays null and Draw skips the quad.
    if (core->m_pDevice != nullptr)
        core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(
            4 * kVertexSize, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFVF, D3DPOOL_DEFAULT, &buffer, nullptr);
    m_pVertexBuffer.reset(buffer);
    m_uiViewport = {core->m_uiViewportX, core->m_uiViewportY, core->m_uiViewportWidth, core->m_uiViewportHeight};
    const auto width = static_cast<float>(core->m_uiBackBufferWidth);
    const auto height = static_cast<float>(core->m_uiBackBufferHeight);
    // The corners cover the back buffer, shifted half a pixel so texels line up with pixels in
    // D3D9; e.g. 800×600 gives -0.5 to 799.5 and -0.5 to 599.5.
    m_CCorners = {Corner{-0.5f, -0.5f, 0.0f, 0.0f}, Corner{width - 0.5f, -0.5f, 1.0f, 0.0f},
                  Corner{-0.5f, height - 0.5f, 0.0f, 1.0f}, Corner{width - 0.5f, height - 0.5f, 1.0f, 1.0f}};
    WriteVertices();
    ResetTransform();
    // Each vertex holds a transformed position (x, y, z, rhw) at offset 0, a colour at 16 and
    // texture coordinates at 20, all in stream 0.
    static const D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ReleaseDeclaration(m_pVertexDeclaration);
    m_pVertexDeclaration = CreateDeclaration(kElements);
}

void Overlay::WriteVertices() {
    if (!m_pVertexBuffer) return;
    using Vertex = ScreenVertex;
    void* data = nullptr;
    Core* core = Core::Instance();
    // Discard lets the four vertices be rewritten without waiting on earlier draws; a failed lock
    // keeps the old vertices.
    core->m_hrLastResult = m_pVertexBuffer->Lock(0, 4 * kVertexSize, &data, D3DLOCK_DISCARD);
    if (FAILED(core->m_hrLastResult) || data == nullptr) return;
    const DWORD colour = m_color.Pack();
    auto* vertices = static_cast<Vertex*>(data);
    for (size_t i = 0; i < m_CCorners.size(); ++i)
        vertices[i] = {m_CCorners[i].x, m_CCorners[i].y, 0.0f, 1.0f, colour, m_CCorners[i].u, m_CCorners[i].v};
    m_pVertexBuffer->Unlock();
}

void Overlay::UpdateGeometry() {
    Core* core = Core::Instance();
    const std::array<UINT, 4> viewport = {core->m_uiViewportX, core->m_uiViewportY, core->m_uiViewportWidth,
                                          core->m_uiViewportHeight};
    // A change of viewport, of target or of the target's size forces a new layout.
    if (viewport != m_uiViewport) {
        m_uiViewport = viewport;
        m_bDirty = true;
    }
    RenderTarget* target = GetRenderTarget();
    const UINT targetWidth = target != nullptr ? target->GetWidth() : 0;
    const UINT targetHeight = target != nullptr ? target->GetHeight() : 0;
    if (target != m_pLaidOutTarget || targetWidth != m_uiLaidOutWidth || targetHeight != m_uiLaidOutHeight) {
        m_pLaidOutTarget = target;
        m_uiLaidOutWidth = targetWidth;
        m_uiLaidOutHeight = targetHeight;
        m_bDirty = true;
    }
    if (!m_bDirty) return;

    // The layout space is the target's size when there is one, else the viewport's, offset by the
    // viewport's origin.
    const double w = target != nullptr ? targetWidth : viewport[2];
    const double h = target != nullptr ? targetHeight : viewport[3];
    const double x0 = viewport[0];
    const double y0 = viewport[1];
    const double sx = static_cast<double>(m_xScale.GetValue()) * m_zoom.GetValue();
    const double sy = static_cast<double>(m_yScale.GetValue()) * m_zoom.GetValue();
    const bool aboutRotation = m_rotCenterIsScaleCenter.GetValue();
    const double cx = aboutRotation ? m_rotCenterX.GetValue() : m_xScaleCenter.GetValue();
    const double cy = aboutRotation ? m_rotCenterY.GetValue() : m_yScaleCenter.GetValue();
    // Scaling keeps a fixed point; e.g. w 800, sx 0.5 and cx 0.5 give left 200 and right 600,
    // while cx 1 keeps the left edge at x0 with right at sx × w + x0.
    const double left = (1 - sx) * (1 - cx) * w + x0;
    const double right = (sx * cx + 1 - cx) * w + x0;
    const double top = (1 - sy) * (1 - cy) * h + y0;
    const double bottom = (sy * cy + 1 - cy) * h + y0;
    // The rotation pivot is a fraction of the scaled quad; e.g. 0.5 is its middle.
    const double rx = left + m_rotCenterX.GetValue() * (right - left);
    const double ry = top + m_rotCenterY.GetValue() * (bottom - top);
    const double ox = m_xPos.GetValue() * w;
    const double oy = m_yPos.GetValue() * h;
    const double angle = m_angle.GetValue();
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const float u0 = m_u.GetValue();
    const float v0 = m_v.GetValue();
    const float u1 = u0 + m_uvWidth.GetValue();
    const float v1 = v0 + m_uvHeight.GetValue();
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    for (size_t i = 0; i < 4; ++i) {
        // Each corner is rotated about the pivot by the angle in radians, offset by position
        // fractions of the layout size, then shifted half a pixel; the corner order matches the
        // strip.
        const double x = rx + (xs[i] - rx) * c - (ys[i] - ry) * s + ox;
        const double y = ry + (xs[i] - rx) * s + (ys[i] - ry) * c + oy;
        m_CCorners[i] = {static_cast<float>(x - 0.5), static_cast<float>(y - 0.5), us[i], vs[i]};
    }
    WriteVertices();
    m_bDirty = false;
}

void Overlay::Draw(float) {
    Core* core = Core::Instance();
    if (core->m_pDevice == nullptr) return;
    // The target first: the quad is laid out in the viewport of the target
    // it is drawn into, not of the one drawn into before.
    ActivateRenderTarget();
    UpdateGeometry();
    core->SetDefaultStates();
    if (m_pMaterial) m_pMaterial->Apply();
    if (ShaderStage* stage = GetStage()) {
        stage->ApplyTextures();
        stage->ApplyStageStates();
        stage->ApplyShaders();
    }
    if (m_pInput != nullptr)
        if (ITexture* input = m_pInput->GetTexture()) core->SetTexture(0, input->GetD3DTexture());
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, m_bAlphaBlend);
    // Alpha testing at reference 1 with greater-or-equal drops fully transparent pixels; depth is
    // neither tested nor written, so the overlay lies over the scene.
    core->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHAREF, 1);
    core->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Vertex colour becomes the diffuse source, and it is switched off again after the draw.
    core->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    core->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    core->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    core->SetSamplerState(0, D3DSAMP_ADDRESSU, static_cast<DWORD>(m_addressU));
    core->SetSamplerState(0, D3DSAMP_ADDRESSV, static_cast<DWORD>(m_addressV));
    // Without a buffer there is nothing to draw.
    if (m_pVertexBuffer) {
        core->SetStreamSource(0, m_pVertexBuffer.get(), kVertexSize);
        core->SetVertexDeclaration(m_pVertexDeclaration);
        DrawStrip(0);
    }
    core->SetRenderState(D3DRS_COLORVERTEX, FALSE);
}

void Overlay::SetSceneObjectTarget(RenderTarget* target) {
    // The layout is redone at the next draw, even when the target is the same.
    Renderable::SetRenderTarget(target);
    m_bDirty = true;
}

}  // namespace vorlak
