#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "IO/IKWStream.h"
#include "common/CKWSmartPtr.h"
#include "d3dx9/d3dx9shader.h"

// The include handler that effect compilation gets: included files open
// through the stream dispatcher, so they come from the same place as every
// other asset (plain files, the archive appended to the program, an archive
// file). Names go to the dispatcher as written, not relative to the
// including file.
namespace vorlak::fx {

class D3DXInclude final : public ID3DXInclude {
public:
    D3DXInclude() = default;
    D3DXInclude(const D3DXInclude&) = delete;
    D3DXInclude& operator=(const D3DXInclude&) = delete;
    ~D3DXInclude() = default;

    // The file's bytes and their count, kept alive until the Close of the
    // same data, so that an include opened inside another leaves the outer
    // one's bytes in place. A file the dispatcher cannot open: null, 0 and
    // E_FAIL.
    HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
                 UINT* bytes) override;
    // Releases the stream that holds the data; E_FAIL for data this handler
    // did not hand out.
    HRESULT Close(const void* data) override;

    // How many included files are open.
    size_t OpenCount() const { return m_COpen.size(); }

private:
    using Stream = Kabelwurm::Common::CKWSmartPtr<Kabelwurm::IO::IKWIStream<char>>;
    // Every open include: the data handed out and the stream that owns it.
    std::vector<std::pair<const void*, Stream>> m_COpen;
};

}  // namespace vorlak::fx
