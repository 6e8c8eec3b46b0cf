#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "d3d9/Refusal.h"
#include "d3d9/Trace.h"

class IDirect3DDevice9;

// What a device and every object it made share: the back end, the tracer,
// the device's thread and its log. Objects keep it alive, so an object
// released after its device still frees its GL storage. The factory of
// devices has one too, without a back end, for its own calls.
namespace plat::d3d9 {

class Backend;

class DeviceCore {
public:
    DeviceCore(std::unique_ptr<Backend> backend, Tracer* tracer);
    ~DeviceCore();

    Backend& GetBackend() { return *m_backend; }

    // The device interface over this core, null before the device is made
    // and after it is gone (resources may outlive it).
    void SetDevice(IDirect3DDevice9* device) { m_device = device; }
    IDirect3DDevice9* GetDevice() const { return m_device; }
    uint32_t NextObjectId() { return ++m_lastObjectId; }

    // Runs one entry of the interface: checks the thread, lets a tracing back
    // end script a failure, runs the work and traces the call with its
    // result. Without a tracer only the thread check is added.
    template <class Work, class... Args>
    HRESULT Call(const char* method, Work&& work, const Args&... args) {
        if (!OnDeviceThread(method)) return D3DERR_INVALIDCALL;
        if (m_tracer == nullptr) [[likely]]
            return work();
        TraceArgs traced;
        (traced.Add(args), ...);
        return Traced(method, std::forward<Work>(work), traced.Take());
    }

    // Bytes and the object the current traced call carries.
    bool Tracing() const { return m_tracer != nullptr; }
    void TraceData(const void* data, size_t bytes);
    void TraceObject(const IUnknown* object);

    // Writes "<method>: <reason>" to the layer's log and returns the code.
    HRESULT Fail(const char* method, HRESULT result, const std::string& reason);
    // Refuses a call: writes "<method>: <name>: <detail>" to the log, keeps
    // the reason for LastRefusal and returns D3DERR_INVALIDCALL.
    HRESULT Refuse(const char* method, Refusal refusal, const std::string& detail = {});
    Refusal LastRefusal() const { return m_lastRefusal; }
    // Writes the line the first time only (unsupported values).
    void LogOnce(const std::string& line);

private:
    template <class Work>
    HRESULT Traced(const char* method, Work&& work, std::vector<TraceArg> args) {
        const HRESULT scripted = m_tracer->Scripted(method);
        if (FAILED(scripted)) {
            m_tracer->Record(method, std::move(args), scripted, 0, {});
            return scripted;
        }
        m_traceData.clear();
        m_traceObject = 0;
        const HRESULT result = work();
        m_tracer->Record(method, std::move(args), result, m_traceObject, std::move(m_traceData));
        return result;
    }

    bool OnDeviceThread(const char* method);

    std::unique_ptr<Backend> m_backend;
    IDirect3DDevice9* m_device = nullptr;
    Tracer* m_tracer;
    const std::thread::id m_thread;
    std::atomic<uint32_t> m_lastObjectId{0};
    std::vector<BYTE> m_traceData;
    uint32_t m_traceObject = 0;
    Refusal m_lastRefusal = Refusal::None;
    std::mutex m_logMutex;
    std::set<std::string> m_logged;
};

}  // namespace plat::d3d9
