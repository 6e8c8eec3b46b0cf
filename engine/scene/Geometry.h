#pragma once

#include <cstdint>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9math.h"

// One sample of a sub-mesh's geometry: its per-vertex arrays and, in the
// sample at time 0 only, its triangle list. An array that is empty is
// absent.
namespace vorlak {

// The vertex types of geometry and of its sampled animation.
using Vertex3 = D3DXVECTOR3;
using Vertex2 = D3DXVECTOR2;

struct Geometry {
    // Three 16-bit indices per triangle.
    std::vector<WORD> m_CIndices;
    std::vector<Vertex3> m_CPositions;
    std::vector<Vertex3> m_CNormals;
    std::vector<Vertex2> m_CTextureCoordinates;
    std::vector<D3DCOLOR> m_CColors;
    std::vector<Vertex3> m_CTangents;
    std::vector<Vertex3> m_CBinormals;

    // The first element of an array, or null when it is absent.
    template <class T>
    static const T* Of(const std::vector<T>& array) {
        return array.empty() ? nullptr : array.data();
    }
    template <class T>
    static T* Of(std::vector<T>& array) {
        return array.empty() ? nullptr : array.data();
    }

    // One element per present attribute, each in the stream of its number
    // at offset 0: position (0, always), normal (1), texture coordinate (2),
    // colour (3), tangent (4), binormal (5) and, when skinned, blend weights
    // (6) and blend indices (7), four floats each. Made on the Core's device;
    // null when the device refuses it.
    static IDirect3DVertexDeclaration9* CreateVertexDeclaration(const Geometry& geometry, bool skinned);
};

}  // namespace vorlak
