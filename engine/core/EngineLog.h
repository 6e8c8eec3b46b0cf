#pragma once

#include <memory>

#include "Data/CKWString.h"
#include "d3d9/d3d9.h"

// What the engine writes to the log (through the foundation's error and
// debug sinks, which the log takes while it lives), and an owner for the
// interfaces it holds only for the length of a call.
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

}  // namespace vorlak
