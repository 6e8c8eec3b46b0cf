#pragma once

#include "ui/WinTypes.h"

// The parts of D3DX's shader interface that the effect front end shares with
// its callers: the include handler that supplies the contents of included
// files, and the classes and types that describe effect parameters.

// Names an effect's parameter or a shader's constant: a handle the
// interface gave out, or a name in its place.
using D3DXHANDLE = const char*;

enum D3DXINCLUDE_TYPE : DWORD {
    D3DXINC_LOCAL = 0,
    D3DXINC_SYSTEM = 1,
};

// Supplies the contents of a file named by an include directive. Open gets
// the name as written (quotes: LOCAL, angle brackets: SYSTEM) and the data
// of the including file (null for the top file); the data it hands out stays
// valid until its own Close.
class ID3DXInclude {
public:
    virtual HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
                         UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DXInclude() = default;
};

enum D3DXPARAMETER_CLASS : DWORD {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : DWORD {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
    D3DXPT_PIXELSHADER = 15,
    D3DXPT_VERTEXSHADER = 16,
};
