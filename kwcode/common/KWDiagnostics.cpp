/*
 * Holds the error, debug and message-box sinks as atomic function pointers. Each setter exchanges
 * in the new sink and returns the old one. A null sink is mapped to a discarding default, so the
 * write functions can always call what they load.
 */
#include "common/KWDiagnostics.h"

#include <atomic>

namespace Kabelwurm::Common {
namespace {

void Discard(const char*, int) {}
void DiscardMessageBox(const char*, const char*, const char*, int) {}

std::atomic<KWTextSink> g_errorSink{&Discard};
std::atomic<KWTextSink> g_debugSink{&Discard};
std::atomic<KWMessageBoxSink> g_messageBoxSink{&DiscardMessageBox};

}  // namespace

KWTextSink KWSetErrorSink(KWTextSink sink) { return g_errorSink.exchange(sink ? sink : &Discard); }
KWTextSink KWSetDebugSink(KWTextSink sink) { return g_debugSink.exchange(sink ? sink : &Discard); }

// The sink is loaded once and then called, so a sink swapped in meanwhile takes effect from the
// next write.
void KWWriteError(const char* text, int length) { g_errorSink.load()(text, length); }
void KWWriteDebug(const char* text, int length) { g_debugSink.load()(text, length); }

}  // namespace Kabelwurm::Common

namespace Kabelwurm::Common {

KWMessageBoxSink KWSetMessageBoxSink(KWMessageBoxSink sink) {
    return g_messageBoxSink.exchange(sink ? sink : &DiscardMessageBox);
}

void KWShowMessageBox(const char* caption, const char* text, const char* details, int type) {
    // Maps each null text to "" so sinks never receive null.
    const auto orEmpty = [](const char* given) { return given != nullptr ? given : ""; };
    g_messageBoxSink.load()(orEmpty(caption), orEmpty(text), orEmpty(details), type);
}

}  // namespace Kabelwurm::Common
