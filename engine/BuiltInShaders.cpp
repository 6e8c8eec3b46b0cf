#include "BuiltInShaders.h"

#include "Data/CKWString.h"
#include "StdMatFX.h"

namespace vorlak {

namespace {

using Kabelwurm::Data::CKWString;

struct NamedData {
    const char* name;
    BuiltInData data;
};

// The programs and effects compiled into the player. The translated shader
// programs are not part of the player yet; until they are, every built-in
// shader is made without device shaders.
constexpr NamedData kShaderPrograms[] = {{"", {}}};
constexpr NamedData kEffects[] = {{"StdMatFX.fx", {kStdMatFX, sizeof(kStdMatFX) - 1}}};

template <size_t N>
BuiltInData Find(const NamedData (&table)[N], const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return {};
    for (const NamedData& entry : table)
        if (entry.data.data != nullptr && CKWString(entry.name) == CKWString(fileName)) return entry.data;
    return {};
}

}  // namespace

BuiltInData FindBuiltInShaderProgram(const char* fileName) { return Find(kShaderPrograms, fileName); }

BuiltInData FindBuiltInEffect(const char* fileName) { return Find(kEffects, fileName); }

}  // namespace vorlak
