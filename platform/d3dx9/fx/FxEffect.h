#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9/d3dx9shader.h"
#include "d3dx9/fx/FxExpression.h"

// The model of a parsed effect file: its parameters with their types,
// semantics, annotations and initial values, its techniques and passes with
// their state assignments, and the source text of its functions and
// structures for the shader translation.
namespace plat::d3dx9::fx {

struct FxPosition {
    std::string file;
    int line = 0;
};

struct FxTypeDesc {
    D3DXPARAMETER_CLASS Class = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE Type = D3DXPT_VOID;
    UINT Rows = 0;
    UINT Columns = 0;
    // Written as half (reported as FLOAT).
    bool half = false;
    // The structure's name for STRUCT.
    std::string structName;
};

// register(...) and packoffset(...) clauses as written: the profile of a
// stage-specific register (empty for all), the register or offset.
struct FxRegister {
    std::string keyword;
    std::string profile;
    std::string location;
};

struct FxAnnotation {
    std::string name;
    FxTypeDesc type;
    UINT elements = 0;
    std::vector<double> values;
    std::string string;
    FxPosition position;
};

// An expression passed to a shader's entry point, with its source text.
struct FxArgument {
    std::string text;
    FxExpression expression;
};

struct FxShader {
    enum class Kind {
        Null,       // NULL
        Compile,    // compile profile entry(arguments)
        Asm,        // an assembly block, which the translation refuses
        Reference,  // a shader parameter, an element chosen by index when given
    };
    Kind kind = Kind::Null;
    std::string profile;
    std::string entry;
    std::vector<FxArgument> arguments;
    std::string parameter;
    bool indexed = false;
    FxExpression index;
    FxPosition position;
};

enum class FxStateKind {
    Render,              // state: D3DRS number
    Stage,               // state: D3DTSS number, index: stage
    Sampler,             // state: D3DSAMP number, index: sampler
    Texture,             // index: stage; the texture parameter
    SamplerObject,       // index: sampler; the sampler parameter
    VertexShader,
    PixelShader,
    Fvf,
    Transform,           // state: D3DTS number (+ index for world and texture)
    LightEnable,         // index: light
    Light,               // state: FxLightProperty, index: light
    Material,            // state: FxMaterialProperty
    ClipPlane,           // index: plane
    VertexShaderConstant,  // state: FxConstantType, index: first register
    PixelShaderConstant,
};

enum FxLightProperty : DWORD {
    FxLightType, FxLightDiffuse, FxLightSpecular, FxLightAmbient, FxLightPosition, FxLightDirection, FxLightRange,
    FxLightFalloff, FxLightAttenuation0, FxLightAttenuation1, FxLightAttenuation2, FxLightTheta, FxLightPhi,
};

enum FxMaterialProperty : DWORD {
    FxMaterialDiffuse, FxMaterialAmbient, FxMaterialSpecular, FxMaterialEmissive, FxMaterialPower,
};

// Float constants take 1 to 4 registers (the number in the state's name) or
// as many as the value fills (F); B and I are bool and int constants.
enum FxConstantType : DWORD { FxConstantF, FxConstantB, FxConstantI, FxConstant1, FxConstant2, FxConstant3, FxConstant4 };

// One assignment of a pass or a sampler_state block. The value is either a
// parameter read each time the pass is applied, or a constant: one DWORD
// (value names resolved, floats as their bits) for render, stage and
// sampler states and the FVF, the components for transforms, lights,
// materials, clip planes and constants, or a shader.
struct FxState {
    FxStateKind kind = FxStateKind::Render;
    DWORD state = 0;
    UINT index = 0;
    std::string name;
    std::string parameter;
    DWORD value = 0;
    std::vector<double> values;
    FxShader shader;
    FxPosition position;
};

struct FxMember {
    std::string name;
    FxTypeDesc type;
    UINT elements = 0;
    std::string semantic;
};

struct FxStruct {
    std::string name;
    std::vector<FxMember> members;
    // Components of all members (capped at 2^40).
    uint64_t components = 0;
    FxPosition position;
};

struct FxParameter {
    std::string name;
    std::string semantic;
    FxTypeDesc type;
    // 0 when not an array.
    UINT elements = 0;
    bool isStatic = false;
    bool isConst = false;
    bool isShared = false;
    // Declared row_major, or under #pragma pack_matrix(row_major).
    bool isRowMajor = false;
    std::vector<FxRegister> registers;
    std::vector<FxAnnotation> annotations;
    bool initialised = false;
    // Numeric initial values, flattened; a string parameter's value.
    std::vector<double> values;
    std::string string;
    // A sampler's states (Texture and the D3DSAMP states).
    std::vector<FxState> samplerStates;
    // A shader parameter's shaders, one per element.
    std::vector<FxShader> shaders;
    FxPosition position;
};

struct FxPass {
    std::string name;
    std::vector<FxAnnotation> annotations;
    std::vector<FxState> states;
    FxPosition position;
};

struct FxTechnique {
    std::string name;
    std::vector<FxAnnotation> annotations;
    std::vector<FxPass> passes;
    FxPosition position;
};

// A function (or its declaration) or a structure definition, as preprocessed
// source text: tokens separated by spaces, the original line breaks kept,
// and a #line directive wherever the text moves to another file or back.
struct FxCode {
    enum class Kind { Function, Struct };
    Kind kind = Kind::Function;
    std::string name;
    std::string text;
    FxPosition position;
};

struct FxEffect {
    std::vector<FxParameter> parameters;
    std::vector<FxTechnique> techniques;
    std::vector<FxStruct> structs;
    std::vector<FxCode> code;
    // What was read but skipped, as "file(line): warning: text" lines.
    std::vector<std::string> warnings;
};

// Components of one element of a type: rows × columns, the structure's
// components (objects and strings count 1).
uint64_t Components(const FxTypeDesc& type, const FxEffect& effect);

}  // namespace plat::d3dx9::fx
