/*
 * Builds a vertex declaration from the arrays of a geometry that are not empty, with one stream
 * per attribute so that each array can be bound as its own buffer.
 */
#include "scene/Geometry.h"

#include "core/Core.h"
#include "core/EngineLog.h"

namespace vorlak {

IDirect3DVertexDeclaration9* Geometry::CreateVertexDeclaration(const Geometry& geometry, bool skinned) {
    std::vector<D3DVERTEXELEMENT9> elements;
    const auto add = [&](WORD stream, BYTE type, BYTE usage) {
        // Offset 0 and usage index 0, because each stream carries exactly one attribute.
        elements.push_back({stream, 0, type, D3DDECLMETHOD_DEFAULT, usage, 0});
    };
    add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
    if (!geometry.m_CNormals.empty()) add(1, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
    if (!geometry.m_CTextureCoordinates.empty()) add(2, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD);
    if (!geometry.m_CColors.empty()) add(3, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
    if (!geometry.m_CTangents.empty()) add(4, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT);
    if (!geometry.m_CBinormals.empty()) add(5, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL);
    if (skinned) {
        add(6, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT);
        add(7, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDINDICES);
    }
    // D3DDECL_END marks where the device stops reading elements.
    elements.push_back(D3DDECL_END());
    Core* core = Core::Instance();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The result is kept in the Core's m_hrLastResult, so callers can still inspect it after this
    // returns null.
    core->m_hrLastResult = core->m_pDevice->CreateVertexDeclaration(elements.data(), &declaration);
    if (FAILED(core->m_hrLastResult)) ErrorLine("[vorlak][geometry]: Could not create vertex declaration.");
    return SUCCEEDED(core->m_hrLastResult) ? declaration : nullptr;
}

}  // namespace vorlak
