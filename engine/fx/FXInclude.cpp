/*
 * Serves effect includes from the stream dispatcher and keeps each opened stream in m_COpen beside
 * the pointer it handed out. The bytes stay valid until Close finds that pointer and drops the
 * stream.
 */
#include "fx/FXInclude.h"

#include "DemoSys/CKWStreamDispatcher.h"

namespace vorlak::fx {

using Kabelwurm::DemoSys::CKWStreamDispatcher;

HRESULT D3DXInclude::Open(D3DXINCLUDE_TYPE, LPCSTR fileName, const void*, const void** data, UINT* bytes) {
    // The out-values are cleared before any later failure return, so a caller sees null and 0 on
    // every error.
    if (data == nullptr || bytes == nullptr) return E_INVALIDARG;
    *data = nullptr;
    *bytes = 0;
    if (fileName == nullptr) return E_FAIL;
    try {
        CKWStreamDispatcher* dispatcher = CKWStreamDispatcher::Instance();
        if (dispatcher->Open(fileName) == nullptr) return E_FAIL;
        const char* block = dispatcher->GetData();
        const int size = dispatcher->GetDataSize();
        Stream stream = dispatcher->GetStream();
        if (block == nullptr || size < 0) return E_FAIL;
        m_COpen.emplace_back(block, std::move(stream));
        *data = block;
        *bytes = static_cast<UINT>(size);
        return S_OK;
    } catch (...) {
        *data = nullptr;
        *bytes = 0;
        return E_FAIL;
    }
}

HRESULT D3DXInclude::Close(const void* data) {
    // The newest first: includes close in the reverse order of their opens.
    for (auto open = m_COpen.rbegin(); open != m_COpen.rend(); ++open) {
        if (open->first != data) continue;
        try {
            // std::next(open).base() is the forward iterator to the same element the reverse
            // iterator names.
            m_COpen.erase(std::next(open).base());
        } catch (...) {
            return E_FAIL;
        }
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace vorlak::fx
