#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "d3d9/DeviceState.h"
#include "d3d9/Trace.h"

// The recording device for tests of code that draws: the same front end
// (objects, counts, descriptions, lock memory, validation) over a back end
// that keeps nothing on a GPU, with every call traced. A test can script a
// failure for the n-th call of a method.
namespace plat::d3d9::recording {

// What a draw ran with: states away from their defaults, what was bound,
// and the registers written since the previous draw.
struct DrawState {
    struct Stream {
        UINT index;
        uint32_t buffer;
        UINT offset;
        UINT stride;
    };
    struct Registers {
        ConstantFile file;
        UINT start;
        std::vector<BYTE> data;
    };

    std::map<UINT, DWORD> renderStates;
    // (stage, state) and (sampler number, state), away from their defaults.
    std::map<std::pair<UINT, UINT>, DWORD> stageStates;
    std::map<std::pair<DWORD, UINT>, DWORD> samplerStates;
    // Sampler number to texture id.
    std::map<DWORD, uint32_t> textures;
    std::vector<Stream> streams;
    uint32_t indices = 0;
    uint32_t declaration = 0;
    DWORD fvf = 0;
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    uint32_t renderTarget = 0;
    uint32_t depthStencil = 0;
    std::vector<Registers> registers;
};

struct Call {
    std::string method;
    std::vector<TraceArg> args;
    HRESULT result;
    // The object the call made or handed out (0 for none).
    uint32_t object;
    // Shader constants, locked bytes, user vertices, declaration elements.
    std::vector<BYTE> data;
    std::optional<DrawState> draw;

    // "SetRenderState(27,1)": objects as #id, null pointers as null.
    std::string Text() const;
};

class Recorder final : public Tracer {
public:
    // The n-th call of the method (counting from 1, since the recorder was
    // made or cleared) returns the result without doing anything.
    void FailCall(const std::string& method, unsigned callNumber, HRESULT result);

    const std::vector<Call>& Calls() const { return m_calls; }
    // The calls of one method, in order.
    std::vector<Call> CallsOf(const std::string& method) const;
    // Every call as text, in order.
    std::vector<std::string> Texts() const;
    // Starts the trace and the call numbers afresh.
    void Clear() {
        m_calls.clear();
        m_callCounts.clear();
    }

    HRESULT Scripted(const char* method) override;
    void Record(const char* method, std::vector<TraceArg> args, HRESULT result, uint32_t object,
                std::vector<BYTE> data) override;

    // The back end's note of the draw the current call makes.
    void NoteDraw(DrawState state) { m_pendingDraw = std::move(state); }

private:
    std::vector<Call> m_calls;
    std::map<std::string, unsigned> m_callCounts;
    std::map<std::pair<std::string, unsigned>, HRESULT> m_failures;
    std::optional<DrawState> m_pendingDraw;
};

}  // namespace plat::d3d9::recording
