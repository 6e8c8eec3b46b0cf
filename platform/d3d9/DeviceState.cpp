#include "d3d9/DeviceState.h"

namespace plat::d3d9 {

ConstantView ViewOf(DeviceState& state, ConstantFile file) {
    switch (file) {
        case kVertexFloats: return {reinterpret_cast<BYTE*>(state.vertexFloats.data()), kVertexFloatRegisters, 16};
        case kVertexInts: return {reinterpret_cast<BYTE*>(state.vertexInts.data()), kIntRegisters, 16};
        case kVertexBools: return {reinterpret_cast<BYTE*>(state.vertexBools.data()), kBoolRegisters, 4};
        case kPixelFloats: return {reinterpret_cast<BYTE*>(state.pixelFloats.data()), kPixelFloatRegisters, 16};
        case kPixelInts: return {reinterpret_cast<BYTE*>(state.pixelInts.data()), kIntRegisters, 16};
        default: return {reinterpret_cast<BYTE*>(state.pixelBools.data()), kBoolRegisters, 4};
    }
}

}  // namespace plat::d3d9
