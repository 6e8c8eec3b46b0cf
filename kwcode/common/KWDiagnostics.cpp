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

void KWSetErrorSink(KWTextSink sink) { g_errorSink = sink ? sink : &Discard; }
void KWSetDebugSink(KWTextSink sink) { g_debugSink = sink ? sink : &Discard; }

void KWWriteError(const char* text, int length) { g_errorSink.load()(text, length); }
void KWWriteDebug(const char* text, int length) { g_debugSink.load()(text, length); }

}  // namespace Kabelwurm::Common

namespace Kabelwurm::Common {

void KWSetMessageBoxSink(KWMessageBoxSink sink) { g_messageBoxSink = sink ? sink : &DiscardMessageBox; }

void KWShowMessageBox(const char* caption, const char* text, const char* details, int type) {
    g_messageBoxSink.load()(caption, text, details, type);
}

}  // namespace Kabelwurm::Common
