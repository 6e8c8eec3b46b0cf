#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d9/DeviceState.h"
#include "d3d9/ShaderBlob.h"

// The fixed-function pipeline as generated programs. A key holds what of the
// state in force decides a stage's program text (which inputs, lights, stage
// operations, coordinate sources); the values (matrices, colours, factors)
// live in one uniform block that every generated stage reads. The text is
// written in the device's own shader form, so a generated stage is compiled
// and linked like an application's shader and pairs with one.
namespace plat::d3d9::gl {

constexpr UINT kMaxLights = 8;
constexpr UINT kVertexTexCoordSets = 7;
// The uniform block's binding point.
constexpr UINT kFixedFunctionBinding = 0;

struct FixedVertexKey {
    uint8_t pretransformed = 0;
    uint8_t normal = 0;
    uint8_t diffuse = 0;
    uint8_t specular = 0;
    uint8_t pointSize = 0;
    // Components of each texture-coordinate set of the vertices (0: none).
    uint8_t texCoordSize[kVertexTexCoordSets] = {};
    uint8_t lighting = 0;
    uint8_t specularEnable = 0;
    uint8_t localViewer = 0;
    uint8_t normalizeNormals = 0;
    // D3DMCS per material colour: diffuse, ambient, specular, emissive.
    uint8_t materialSource[4] = {};
    uint8_t lightCount = 0;
    uint8_t lightType[kMaxLights] = {};
    uint8_t pointScale = 0;
    // Per stage: the coordinate source (TEXCOORDINDEX >> 16) and set.
    uint8_t coordSource[kStageCount] = {};
    uint8_t coordSet[kStageCount] = {};
    // Per stage: the component count of the texture transform (0: none).
    uint8_t transformCount[kStageCount] = {};

    bool operator==(const FixedVertexKey&) const = default;
};

struct FixedStageKey {
    uint8_t colorOp = 0;
    uint8_t colorArg[3] = {};  // ARG0, ARG1, ARG2
    uint8_t alphaOp = 0;
    uint8_t alphaArg[3] = {};
    uint8_t resultTemp = 0;
    // 0: no texture, 1: 2D, 2: cube, 3: volume.
    uint8_t texture = 0;
    // Coordinates divided by their component at this count (0: not
    // projected).
    uint8_t projectedCount = 0;

    bool operator==(const FixedStageKey&) const = default;
};

struct FixedPixelKey {
    // Up to the first stage whose colour operation is DISABLE; the rest 0.
    FixedStageKey stages[kStageCount] = {};
    uint8_t specularAdd = 0;
    uint8_t pointSprite = 0;

    bool operator==(const FixedPixelKey&) const = default;
};

struct FixedKeyHash {
    size_t operator()(const FixedVertexKey& key) const { return Bytes(&key, sizeof(key)); }
    size_t operator()(const FixedPixelKey& key) const { return Bytes(&key, sizeof(key)); }
    static size_t Bytes(const void* data, size_t size);
};

// True when the layout feeds pre-transformed positions: Direct3D 9 runs no
// vertex shader on them.
bool IsPretransformed(const DeviceState& state);

FixedVertexKey VertexKeyOf(const DeviceState& state);
// For the texture bound to each stage's sampler.
FixedPixelKey PixelKeyOf(const DeviceState& state);

ShaderDesc GenerateVertexStage(const FixedVertexKey& key);
ShaderDesc GeneratePixelStage(const FixedPixelKey& key);

// The uniform block, in std140 layout: vec4 and mat4 members only. Matrices
// are D3D matrices as stored (row-major, row vectors).
struct FixedUniforms {
    float worldView[16];
    float projection[16];
    // The inverse transpose of the world-view matrix, for normals.
    float normalMatrix[16];
    float texture[kStageCount][16];
    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    // Power, 0, 0, 0.
    float materialPower[4];
    float ambient[4];
    float lightDiffuse[kMaxLights][4];
    float lightSpecular[kMaxLights][4];
    float lightAmbient[kMaxLights][4];
    // Camera space; w: range.
    float lightPosition[kMaxLights][4];
    // Camera space, normalised.
    float lightDirection[kMaxLights][4];
    // Attenuation 0, 1, 2, falloff.
    float lightAttenuation[kMaxLights][4];
    // cos(theta / 2), cos(phi / 2).
    float lightSpot[kMaxLights][4];
    float textureFactor[4];
    float stageConstant[kStageCount][4];
    // Size, minimum, maximum, 0.
    float pointSize[4];
    // Scale A, B, C, viewport height.
    float pointScale[4];
    // X, Y, width, height.
    float viewport[4];
};

// The values of the state in force, lights in the order the key counts them.
void FillFixedUniforms(const DeviceState& state, FixedUniforms& uniforms);

}  // namespace plat::d3d9::gl
