#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "d3dx9/fx/FxEffect.h"

namespace plat::d3dx9::fx {

// Puts the components of a value of the given type (matrices row by row,
// elements one after another) into float registers as a shader reads
// them: a matrix one register per column unless row-major, a vector or
// scalar one register, an array one element after another. component(i)
// gives component i as a float; registers past the end of registers (4
// floats each) are left out.
template <class Component>
void PlaceRegisters(const FxTypeDesc& type, UINT elementCount, const Component& component, size_t firstRegister,
                    std::vector<float>& registers) {
    const UINT rows = std::max<UINT>(1, type.Rows), columns = std::max<UINT>(1, type.Columns);
    const bool byColumn = type.Class == D3DXPC_MATRIX_COLUMNS;
    const UINT perElement = byColumn ? columns : type.Class == D3DXPC_MATRIX_ROWS ? rows : 1;
    const UINT elements = std::max<UINT>(1, elementCount);
    const size_t count = registers.size() / 4;
    for (UINT e = 0; e < elements; ++e) {
        const size_t base = size_t{e} * rows * columns;
        for (UINT r = 0; r < rows; ++r)
            for (UINT c = 0; c < columns; ++c) {
                const size_t reg = firstRegister + size_t{e} * perElement + (byColumn ? c : r);
                const size_t at = byColumn ? r : c;
                if (reg < count && at < 4) registers[reg * 4 + at] = component(base + r * columns + c);
            }
    }
}

// Integer registers: one per element (count of them), the components of
// each in x, y, z, w. component(i) gives component i as an int, for i below
// components.
template <class Component>
void PlaceIntRegisters(UINT columns, UINT count, size_t components, const Component& component,
                       std::vector<int>& registers) {
    columns = std::max<UINT>(1, columns);
    registers.assign(size_t{count} * 4, 0);
    for (UINT e = 0; e < count; ++e)
        for (UINT c = 0; c < columns && c < 4; ++c) {
            const size_t i = size_t{e} * columns + c;
            if (i < components) registers[size_t{e} * 4 + c] = component(i);
        }
}

// Bool registers: one per element, TRUE where the component is not zero.
template <class Component>
void PlaceBoolRegisters(UINT count, size_t components, const Component& component, std::vector<int>& registers) {
    registers.assign(count, 0);
    for (UINT e = 0; e < count && e < components; ++e) registers[e] = component(e) != 0;
}

}  // namespace plat::d3dx9::fx
