/*
 * Implements the parts of DeviceCore that are not inline: buffers of trace data filled during a
 * traced call, the log writers, and the check that a call arrives on the thread that created the
 * core.
 */
#include "d3d9/DeviceCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d9/Backend.h"
#include "os/LogSink.h"

namespace plat::d3d9 {

DeviceCore::DeviceCore(std::unique_ptr<Backend> backend, Tracer* tracer)
    : m_backend(std::move(backend)), m_tracer(tracer), m_thread(std::this_thread::get_id()) {}

DeviceCore::~DeviceCore() = default;

void DeviceCore::TraceData(const void* data, size_t bytes) {
    if (m_tracer == nullptr || bytes == 0) return;
    const auto* first = static_cast<const BYTE*>(data);
    // Appends, so several TraceData calls within one call are concatenated. Traced clears the
    // buffer before each call's work runs.
    m_traceData.insert(m_traceData.end(), first, first + bytes);
}

void DeviceCore::TraceObject(const IUnknown* object) {
    // A later call replaces the object recorded by an earlier one.
    if (m_tracer != nullptr) m_traceObject = ObjectIdOf(object);
}

HRESULT DeviceCore::Fail(const char* method, HRESULT result, const std::string& reason) {
    os::WriteLogLine(std::string("d3d9: ") + method + ": " + reason);
    return result;
}

HRESULT DeviceCore::Refuse(const char* method, Refusal refusal, const std::string& detail) {
    m_lastRefusal = refusal;
    std::string line = std::string("d3d9: ") + method + ": " + RefusalName(refusal);
    os::WriteLogLine(detail.empty() ? line : line + ": " + detail);
    return D3DERR_INVALIDCALL;
}

void DeviceCore::LogOnce(const std::string& line) {
    {
        std::lock_guard lock(m_logMutex);
        // A duplicate line fails to insert and is dropped. The lock is released before writing, so
        // the log write happens outside the mutex.
        if (!m_logged.insert(line).second) return;
    }
    os::WriteLogLine("d3d9: " + line);
}

bool DeviceCore::OnDeviceThread(const char* method) {
    if (std::this_thread::get_id() == m_thread) [[likely]]
        return true;
#ifndef NDEBUG
    std::fprintf(stderr, "d3d9: %s called off the device's thread\n", method);
    // Debug builds stop the program at the first call made from another thread.
    std::abort();
#else
    LogOnce(std::string(method) + " called off the device's thread");
    // Release builds log once per method and return false, so Call returns D3DERR_INVALIDCALL
    // without running the work.
    return false;
#endif
}

}  // namespace plat::d3d9
