/*
 * Keeps the trace of device calls and the failures a test scripts, counting the calls of each
 * method to decide which call fails.
 */
#include "d3d9/recording/Recorder.h"

namespace plat::d3d9::recording {

std::string Call::Text() const {
    std::string text = method + "(";
    // Arguments are joined by commas with no spaces.
    for (size_t i = 0; i < args.size(); ++i) text += (i != 0 ? "," : "") + args[i].Text();
    return text + ")";
}

void Recorder::FailCall(const std::string& method, unsigned callNumber, HRESULT result) {
    // Scripting the same method and number again replaces the earlier result.
    m_failures[{method, callNumber}] = result;
}

std::vector<Call> Recorder::CallsOf(const std::string& method) const {
    std::vector<Call> calls;
    for (const Call& call : m_calls)
        if (call.method == method) calls.push_back(call);
    return calls;
}

std::vector<std::string> Recorder::Texts() const {
    std::vector<std::string> texts;
    for (const Call& call : m_calls) texts.push_back(call.Text());
    return texts;
}

HRESULT Recorder::Scripted(const char* method) {
    // Counting starts at 1 because the count is incremented before the lookup. Every call is
    // counted, whether it fails or not.
    const unsigned number = ++m_callCounts[method];
    const auto failure = m_failures.find({method, number});
    return failure != m_failures.end() ? failure->second : S_OK;
}

void Recorder::Record(const char* method, std::vector<TraceArg> args, HRESULT result, uint32_t object,
                      std::vector<BYTE> data) {
    m_calls.push_back({method, std::move(args), result, object, std::move(data), std::move(m_pendingDraw)});
    // Moving from the optional leaves it engaged, so it is reset to keep one draw note from
    // reaching a later call.
    m_pendingDraw.reset();
}

}  // namespace plat::d3d9::recording
