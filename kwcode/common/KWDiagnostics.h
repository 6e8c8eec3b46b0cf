#pragma once

// Where the foundation writes its error and debug lines and shows its reports. Until the log
// installs its streams the lines go nowhere; the log replaces the sinks when it
// starts and restores them when it ends. Sinks must not throw.
namespace Kabelwurm::Common {

using KWTextSink = void (*)(const char* text, int length);

// Each setter returns the sink it replaced; null restores the default.
KWTextSink KWSetErrorSink(KWTextSink sink);
KWTextSink KWSetDebugSink(KWTextSink sink);

void KWWriteError(const char* text, int length);
void KWWriteDebug(const char* text, int length);

// Shows a report to the user (caption, text, details, message-box type).
// Until the message box exists reports are only logged. A null caption, text
// or details is an empty text, as the system's message boxes take it: sinks
// are never given null.
using KWMessageBoxSink = void (*)(const char* caption, const char* text, const char* details, int type);

KWMessageBoxSink KWSetMessageBoxSink(KWMessageBoxSink sink);
void KWShowMessageBox(const char* caption, const char* text, const char* details, int type);

}  // namespace Kabelwurm::Common
