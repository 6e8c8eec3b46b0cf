#pragma once

#include <map>
#include <string>
#include <vector>

#include "d3dx9/d3dx9shader.h"

// An include handler over named texts held in memory. It records every call:
// the names and types asked for, the parent data each open passed, and the
// data blocks still open.
class FxTestInclude : public ID3DXInclude {
public:
    struct Opened {
        D3DXINCLUDE_TYPE type;
        std::string name;
        const void* parent;
        const void* data;
    };

    std::map<std::string, std::string> files;
    std::vector<Opened> opened;
    std::vector<const void*> open;
    // Names that are "found" without data, as the engine's handler answers
    // for an archive member it does not have.
    std::vector<std::string> withoutData;

    HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data, UINT* bytes) override {
        opened.push_back({type, fileName, parentData, nullptr});
        for (const std::string& name : withoutData)
            if (name == fileName) return S_OK;
        const auto found = files.find(fileName);
        if (found == files.end()) return E_FAIL;
        *data = found->second.data();
        *bytes = static_cast<UINT>(found->second.size());
        opened.back().data = *data;
        open.push_back(*data);
        return S_OK;
    }

    HRESULT Close(const void* data) override {
        closed.push_back(data);
        if (!open.empty() && open.back() == data) open.pop_back();
        return S_OK;
    }

    std::vector<const void*> closed;
};
