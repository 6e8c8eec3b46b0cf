#pragma once

#include "d3d9/d3d9.h"

// A light of a scene as effect materials read it: its Direct3D record, of
// which they take the position and the diffuse colour.
namespace vorlak {

class Light {
public:
    D3DLIGHT9 m_CLight{};
};

}  // namespace vorlak
