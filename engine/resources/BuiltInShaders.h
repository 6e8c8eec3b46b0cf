#pragma once

#include "d3d9/d3d9types.h"

// The shader programs and effect sources built into the player, looked up by
// file name. The shader manager takes its programs from here, so adding a
// program changes no caller.
namespace vorlak {

struct BuiltInData {
    const void* data = nullptr;
    UINT bytes = 0;
};

// The program of a vertex or pixel shader file name (a device token stream
// from its version token to the end token); none when the player holds no
// program of that name.
BuiltInData FindBuiltInShaderProgram(const char* fileName);
// The source of a built-in effect file; none when the player holds none.
BuiltInData FindBuiltInEffect(const char* fileName);

}  // namespace vorlak
