/*
 * Keeps the sets of written shader-constant registers as sorted, disjoint ranges, folds one set of
 * pending changes into another, and gives byte views over the six constant arrays of a
 * DeviceState. Add keeps the ranges ordered and joined, so Merge only re-adds each range of the
 * other set. StateChanges applies that merge per constant file and ORs its bitmasks.
 */
#include "d3d9/DeviceState.h"

#include <algorithm>

namespace plat::d3d9 {

void RegisterRanges::Add(UINT first, UINT count) {
    if (count == 0) return;
    // A zero count returned above, so the new range is never empty.
    Range added = {first, first + count};
    // Ranges before the new one stay; those it overlaps or touches join it.
    auto at = m_ranges.begin();
    while (at != m_ranges.end() && at->end < added.begin) ++at;
    auto last = at;
    // Example: with [0,4) and [10,12), Add(4,3) gives [4,7). The first loop stops at [0,4) because
    // its end 4 is not below 4. This loop joins it into [0,7), then stops at [10,12) because 10 >
    // 7. The result is [0,7), [10,12).
    while (last != m_ranges.end() && last->begin <= added.end) {
        added.begin = std::min(added.begin, last->begin);
        added.end = std::max(added.end, last->end);
        ++last;
    }
    // erase returns the position of the first removed range, so inserting there keeps the vector
    // ascending.
    at = m_ranges.erase(at, last);
    m_ranges.insert(at, added);
}

void RegisterRanges::Merge(const RegisterRanges& other) {
    for (const Range& range : other.m_ranges) Add(range.begin, range.end - range.begin);
}

void StateChanges::Merge(const StateChanges& other) {
    groups |= other.groups;
    textures |= other.textures;
    samplers |= other.samplers;
    for (int file = 0; file < kConstantFiles; ++file) constants[file].Merge(other.constants[file]);
}

void StateChanges::Clear() {
    groups = textures = samplers = 0;
    for (RegisterRanges& ranges : constants) ranges.Clear();
}

ConstantView ViewOf(DeviceState& state, ConstantFile file) {
    switch (file) {
        // Float and int registers hold four 4-byte components (16 bytes); a bool register is one
        // 4-byte BOOL.
        case kVertexFloats: return {reinterpret_cast<BYTE*>(state.vertexFloats.data()), kVertexFloatRegisters, 16};
        case kVertexInts: return {reinterpret_cast<BYTE*>(state.vertexInts.data()), kIntRegisters, 16};
        case kVertexBools: return {reinterpret_cast<BYTE*>(state.vertexBools.data()), kBoolRegisters, 4};
        case kPixelFloats: return {reinterpret_cast<BYTE*>(state.pixelFloats.data()), kPixelFloatRegisters, 16};
        case kPixelInts: return {reinterpret_cast<BYTE*>(state.pixelInts.data()), kIntRegisters, 16};
        // kPixelBools and any other value, kConstantFiles included, land here.
        default: return {reinterpret_cast<BYTE*>(state.pixelBools.data()), kBoolRegisters, 4};
    }
}

ConstantReadView ViewOf(const DeviceState& state, ConstantFile file) {
    // Reuses the mutable overload; the result hands out only a const pointer.
    const ConstantView view = ViewOf(const_cast<DeviceState&>(state), file);
    return {view.data, view.registers, view.registerBytes};
}

}  // namespace plat::d3d9
