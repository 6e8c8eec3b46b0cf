#pragma once

#include <string_view>

#include "d3dx9/d3dx9shader.h"

// The include handler of the effect fuzz targets: every name opens the same
// content (the input after its first NUL byte); it counts the files open,
// and a close of one never opened stops the run.
class AnyInclude : public ID3DXInclude {
public:
    explicit AnyInclude(std::string_view content) : m_content(content) {}

    HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR, const void*, const void** data, UINT* bytes) override {
        *data = m_content.data();
        *bytes = static_cast<UINT>(m_content.size());
        ++m_open;
        return S_OK;
    }

    HRESULT Close(const void*) override {
        if (m_open-- == 0) __builtin_trap();
        return S_OK;
    }

    int Open() const { return m_open; }

private:
    std::string_view m_content;
    int m_open = 0;
};
