/*
 * Looks up, by file name, the shader programs and effect source compiled into the player. Each
 * program arrives as an array of 32-bit words and is wrapped with its size in bytes. Both tables
 * are searched in order by one template that compares the whole name, so the first entry with data
 * and a matching name wins. A name absent from the table gives an empty result. Several names may
 * share one program array, and they then yield the same data pointer.
 */
#include "resources/BuiltInShaders.h"

#include "Data/CKWString.h"
#include "kAlphaMapNoTexPs.h"
#include "kAlphaMapPs.h"
#include "kAmbDiffuseVs.h"
#include "kAmbientPs.h"
#include "kAmbientVs.h"
#include "kBlur8Ps.h"
#include "kBlur8Vs.h"
#include "kBlurPs.h"
#include "kBlurVs.h"
#include "kBumpDiffusePs.h"
#include "kBumpDiffuseSpecularPs.h"
#include "kBumpEnvPs.h"
#include "kBumpPs.h"
#include "kBumpSpecularPs.h"
#include "kBumpVs.h"
#include "kDiffusePs.h"
#include "kDiffuseSpecularVs.h"
#include "kDiffuseVs.h"
#include "kEnvmapDiffusePs.h"
#include "kEnvmapDiffuseSpecularVs.h"
#include "kEnvmapDiffuseVs.h"
#include "kEnvmapPs.h"
#include "kEnvmapSpecularPs.h"
#include "kEnvmapSpecularVs.h"
#include "kEnvmapVs.h"
#include "kFakeBumpEnvDiffusePs.h"
#include "kGlarePs.h"
#include "kLit1NoTexVs.h"
#include "kLit1Vs.h"
#include "kLit2NoTexVs.h"
#include "kLit2Vs.h"
#include "kLit3NoTexVs.h"
#include "kLit3Vs.h"
#include "kLit4NoTexVs.h"
#include "kLit4Vs.h"
#include "kLit5NoTexVs.h"
#include "kLit5Vs.h"
#include "kPerPixelPs.h"
#include "kPerPixelSkinnedVs.h"
#include "kPerPixelTexPs.h"
#include "kPerPixelTexSkinnedVs.h"
#include "kPerPixelTexVs.h"
#include "kPerPixelVs.h"
#include "kShadowVolumeVs.h"
#include "kSkinnedVs.h"
#include "kSpecularPs.h"
#include "kSpecularVs.h"
#include "resources/StdMatFX.h"

namespace vorlak {

namespace {

using Kabelwurm::Data::CKWString;

// Pairs a file name with the program or effect bytes that the name stands for.
struct NamedData {
    const char* name;
    // Data pointer and byte size; a null data pointer marks the entry as unavailable to Find.
    BuiltInData data;
};

// The size is in bytes, not words: a program of 100 words gives 400.
template <size_t N>
constexpr BuiltInData Program(const std::uint32_t (&program)[N]) {
    // The array is taken by reference so that N and sizeof cover the whole program, which a
    // pointer would not.
    return {program, static_cast<UINT>(sizeof(program))};
}

// The programs and effects compiled into the player. A table entry whose
// program is not here yet is made without device shaders.
constexpr NamedData kShaderPrograms[] = {
    {"amb_diffuse_1_light.vsh", Program(kLit1Vs)},
    {"amb_diffuse_2_lights.vsh", Program(kLit2Vs)},
    {"amb_diffuse_3_lights.vsh", Program(kLit3Vs)},
    {"amb_diffuse_4_lights.vsh", Program(kLit4Vs)},
    {"amb_diffuse_5_lights.vsh", Program(kLit5Vs)},
    {"amb_diffuse_1_light_no_tex.vsh", Program(kLit1NoTexVs)},
    {"amb_diffuse_2_lights_no_tex.vsh", Program(kLit2NoTexVs)},
    {"amb_diffuse_3_lights_no_tex.vsh", Program(kLit3NoTexVs)},
    {"amb_diffuse_4_lights_no_tex.vsh", Program(kLit4NoTexVs)},
    {"amb_diffuse_5_lights_no_tex.vsh", Program(kLit5NoTexVs)},
    {"amb_diffuse.vsh", Program(kAmbDiffuseVs)},
    {"amb_diffuse_skinned.vsh", Program(kSkinnedVs)},
    // The alpha maps are lit as amb_diffuse lights.
    {"alphamap.vsh", Program(kAmbDiffuseVs)},
    {"alphamap.psh", Program(kAlphaMapPs)},
    {"alphamap_notex.vsh", Program(kAmbDiffuseVs)},
    {"alphamap_notex.psh", Program(kAlphaMapNoTexPs)},
    {"shadowvolume.vsh", Program(kShadowVolumeVs)},
    {"blur.vsh", Program(kBlurVs)},
    {"blur.psh", Program(kBlurPs)},
    {"blur20.vsh", Program(kBlur8Vs)},
    {"blur20.psh", Program(kBlur8Ps)},
    // The glare places its taps as the four-tap blur does.
    {"glare.vsh", Program(kBlurVs)},
    {"glare.psh", Program(kGlarePs)},
    {"ambient.vsh", Program(kAmbientVs)},
    {"ambient.psh", Program(kAmbientPs)},
    {"diffuse.vsh", Program(kDiffuseVs)},
    {"diffuse.psh", Program(kDiffusePs)},
    {"diffuse_specular.vsh", Program(kDiffuseSpecularVs)},
    {"specular.vsh", Program(kSpecularVs)},
    {"specular.psh", Program(kSpecularPs)},
    {"amb_diffuse_perpixel.vsh", Program(kPerPixelVs)},
    {"amb_diffuse_perpixel.psh", Program(kPerPixelPs)},
    {"amb_diffuse_perpixel_tex.vsh", Program(kPerPixelTexVs)},
    {"amb_diffuse_perpixel_tex.psh", Program(kPerPixelTexPs)},
    // The skinned per-pixel pairs light as the per-pixel ones.
    {"amb_diffuse_perpixel_skinned.vsh", Program(kPerPixelSkinnedVs)},
    {"amb_diffuse_perpixel_skinned.psh", Program(kPerPixelPs)},
    {"amb_diffuse_perpixel_tex_skinned.vsh", Program(kPerPixelTexSkinnedVs)},
    {"amb_diffuse_perpixel_tex_skinned.psh", Program(kPerPixelTexPs)},
    {"envmap.vsh", Program(kEnvmapVs)},
    {"envmap.psh", Program(kEnvmapPs)},
    {"envmap_diffuse.vsh", Program(kEnvmapDiffuseVs)},
    {"envmap_diffuse.psh", Program(kEnvmapDiffusePs)},
    {"envmap_specular.vsh", Program(kEnvmapSpecularVs)},
    {"envmap_specular.psh", Program(kEnvmapSpecularPs)},
    {"envmap_diffuse_specular.vsh", Program(kEnvmapDiffuseSpecularVs)},
    // The bump programs share one vertex program.
    {"bump.vsh", Program(kBumpVs)},
    {"bump.psh", Program(kBumpPs)},
    {"bump_diffuse.vsh", Program(kBumpVs)},
    {"bump_diffuse.psh", Program(kBumpDiffusePs)},
    {"bump_diffuse_specular.vsh", Program(kBumpVs)},
    {"bump_diffuse_specular.psh", Program(kBumpDiffuseSpecularPs)},
    {"bump_specular.vsh", Program(kBumpVs)},
    {"bump_specular.psh", Program(kBumpSpecularPs)},
    {"bump_env.vsh", Program(kBumpVs)},
    {"bump_env.psh", Program(kBumpEnvPs)},
    {"fake_bump_env_diffuse.vsh", Program(kBumpVs)},
    {"fake_bump_env_diffuse.psh", Program(kFakeBumpEnvDiffusePs)},
};
// The size counts every byte of the array except its last.
constexpr NamedData kEffects[] = {{"StdMatFX.fx", {kStdMatFX, sizeof(kStdMatFX) - 1}}};

// Shared by both tables so that programs and effects are matched by the same rules; each lookup is
// a linear scan of its table.
template <size_t N>
BuiltInData Find(const NamedData (&table)[N], const char* fileName) {
    // A null or empty name returns the empty result without touching the table.
    if (fileName == nullptr || *fileName == '\0') return {};
    for (const NamedData& entry : table)
        if (entry.data.data != nullptr && CKWString(entry.name) == CKWString(fileName)) return entry.data;
    // An empty BuiltInData, the same result as for a null name.
    return {};
}

}  // namespace

// Searches only the program table, so an effect name such as StdMatFX.fx is not found here.
BuiltInData FindBuiltInShaderProgram(const char* fileName) { return Find(kShaderPrograms, fileName); }

// Searches only the effect table; shader program names return the empty result here.
BuiltInData FindBuiltInEffect(const char* fileName) { return Find(kEffects, fileName); }

}  // namespace vorlak
