#pragma once

#include <memory>

#include "Data/CKWString.h"
#include "d3d9/d3d9.h"

// What the engine writes to the log (through the foundation's error and
// debug sinks, which the log takes while it lives), and owners for the
// interfaces it holds.
namespace vorlak {

// The line and "\r\n" on the error stream.
void ErrorLine(const Kabelwurm::Data::CKWString& line);
// The text as it is on the error stream.
void ErrorText(const Kabelwurm::Data::CKWString& text);
// The line and "\r\n" on the information log.
void InfoLine(const Kabelwurm::Data::CKWString& line);
// The text as it is on the debug stream.
void DebugText(const Kabelwurm::Data::CKWString& text);
// A number in decimal.
Kabelwurm::Data::CKWString Decimal(long long value);

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComHolder = std::unique_ptr<T, ComRelease>;

// Releases a vertex buffer after the Core's stream caches forgot it (so that
// a buffer made later at its address is not taken for the one bound); every
// vertex buffer of an engine object is held by one of these.
struct VertexBufferRelease {
    void operator()(IDirect3DVertexBuffer9* buffer) const;
};
using VertexBufferHolder = std::unique_ptr<IDirect3DVertexBuffer9, VertexBufferRelease>;

}  // namespace vorlak
