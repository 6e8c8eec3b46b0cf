/*
 * Lists every refusal once, as a name and a text, in a single X-macro. The enum below expands that
 * list for the names, and Refusal.cpp expands it again into a table of strings, so one list feeds
 * both and they stay in step. RefusalName and RefusalText look a value up in that table, and
 * LastRefusal asks a device's core for the reason behind its last refused call. A new refusal
 * needs only a new X line: its enumerator, name string and text all come from it.
 */
#pragma once

#include <cstdint>

// A declaration is enough, since LastRefusal only takes a pointer and this header need not include
// the whole interface.
class IDirect3DDevice9;

// Every reason the device refuses a call, by name. The front end checks all
// of them before a back end sees the call, so the GL and the recording
// devices refuse alike; the log line carries the name and tests assert it.
namespace plat::d3d9 {

// Each X(name, text) becomes an enumerator and, through #name, the string RefusalName returns; the
// text is what RefusalText returns. Every line but the last ends in a backslash, so adding an
// entry at the end means adding a backslash to the line before it. The order sets the numeric
// values. Reordering changes those numbers but keeps names and texts matched, because both expand
// from this same list.
#define PLAT_D3D9_REFUSALS(X)                                                                       \
    X(MissingPointer, "a required pointer is null, or a shared handle was given")                   \
    X(NoSuchAdapter, "no adapter of that number")                                                  \
    X(NoSuchDisplayMode, "no display mode of that number and format")                             \
    X(BadPresentParameters, "present parameters the device cannot meet")                           \
    X(NoSuchBackBuffer, "there is one swap chain with one back buffer")                            \
    X(PresentInsideScene, "Present inside BeginScene/EndScene")                                    \
    X(BadMonitorAspect, "a monitor aspect ratio that is not a positive number")                    \
    X(SceneAlreadyBegun, "BeginScene inside a scene")                                              \
    X(SceneNotBegun, "EndScene or a draw outside a scene")                                         \
    X(UnknownClearFlags, "Clear with flags other than TARGET, ZBUFFER and STENCIL")                \
    X(ClearWithoutDepth, "Clear of the depth buffer without a depth-stencil surface")              \
    X(ClearWithoutStencil, "Clear of the stencil buffer without stencil bits")                     \
    X(NoSuchRenderTarget, "there is one render target, index 0")                                   \
    X(NotARenderTarget, "not a render target of this device")                                      \
    X(NotADepthStencil, "not a depth-stencil surface of this device")                              \
    X(ForeignObject, "an object of another device, or of another kind")                            \
    X(ViewportOutsideTarget, "the viewport leaves the render target or its depth range")           \
    X(BadRectangle, "a rectangle with its right or bottom before its left or top")                 \
    X(RectangleOutsideSurface, "a rectangle outside its surface")                                  \
    X(BoxOutsideVolume, "a box outside its volume, or empty")                                      \
    X(OverlappingCopy, "a copy within one surface whose rectangles overlap")                       \
    X(UnsupportedFilter, "a copy filter other than NONE, POINT and LINEAR")                        \
    X(MultiSampledDestination, "a copy into a multisampled surface")                               \
    X(NotASystemMemoryLevel, "the destination is not a level of a SYSTEMMEM texture")              \
    X(SizeOrFormatDiffer, "source and destination differ in size or format")                       \
    X(BadSize, "a size of 0 or beyond the device's maximum")                                       \
    X(UnsupportedFormat, "a format the device does not offer for that use")                        \
    X(CompressedSizeNotBlockMultiple, "a compressed texture whose sides are not multiples of 4")   \
    X(UsageAndPoolConflict, "usage and pool do not go together")                                   \
    X(UsageNotForVolumes, "a volume texture as render target or depth-stencil surface")            \
    X(TooManyLevels, "more levels than the chain has")                                             \
    X(UnsupportedMultiSample, "a multisample type or quality the adapter does not offer")          \
    X(BadBufferLength, "a buffer of length 0 or an unknown pool")                                  \
    X(BadDeclaration, "a vertex declaration the device cannot read")                               \
    X(BadShaderBlob, "a shader blob the device cannot read")                                       \
    X(ShaderOfTheOtherStage, "a pixel shader given as vertex shader or the reverse")               \
    X(ShaderDoesNotCompile, "the shader's program text does not compile")                          \
    X(ShaderNestsTooDeeply, "the shader's expressions nest deeper than the driver's compiler takes") \
    X(NoSuchStream, "a stream number beyond 15")                                                   \
    X(UnsupportedFvf, "a flexible vertex format with parts the device does not read")              \
    X(NoSuchSampler, "a sampler number or sampler state the device does not have")                 \
    X(NoSuchStageState, "a texture stage or stage state the device does not have")                 \
    X(NoSuchRenderState, "a render state number the device does not have")                         \
    X(NoSuchTransform, "a transform state the device does not have")                               \
    X(BadLight, "a light of unknown type")                                                         \
    X(LightNeverSet, "a light index that was never set")                                           \
    X(RegistersOutsideFile, "shader registers outside the register file")                          \
    X(UnknownPrimitiveType, "a primitive type the device does not draw")                           \
    X(NoVertexLayout, "a draw without vertex declaration or FVF")                                  \
    X(NoIndexBuffer, "an indexed draw without index buffer")                                       \
    X(IndicesPastEnd, "a draw reading indices past the end of the index buffer")                   \
    X(VerticesPastEnd, "a draw reading vertices past the end of a stream")                         \
    X(NoUserVertices, "DrawPrimitiveUP without vertices or stride")                                \
    X(LevelOutOfRange, "a texture level or cube face the texture does not have")                   \
    X(NotLockable, "a surface or texture level that cannot be locked")                             \
    X(AlreadyLocked, "a level locked twice")                                                       \
    X(NotLocked, "an unlock without a lock")                                                       \
    X(LockOutsideBuffer, "a lock range past the end of the buffer")                                \
    X(ArrayTooSmall, "an output array too small for the result")

// With uint8_t underneath, at most 256 values fit, None included. An enumerator beyond that is not
// representable in the underlying type and the enum stops compiling.
enum class Refusal : uint8_t {
    // Value 0, which is the answer before any refusal. It must stay first because the table in
    // Refusal.cpp writes its row by hand at index 0, ahead of the expanded list.
    None,
// Defined only for this expansion and removed right after, so the macro name stays free for other
// expansions of the list.
#define PLAT_D3D9_REFUSAL_ENUM(name, text) name,
    PLAT_D3D9_REFUSALS(PLAT_D3D9_REFUSAL_ENUM)
#undef PLAT_D3D9_REFUSAL_ENUM
};

// "VerticesPastEnd"; "None" for Refusal::None.
const char* RefusalName(Refusal refusal);
// What the refusal means, for the log line.
const char* RefusalText(Refusal refusal);

// The reason of the device's last refused call (None before any): tests
// point at it.
Refusal LastRefusal(IDirect3DDevice9* device);

}  // namespace plat::d3d9
