/*
 * Captures what the foundation writes to its error and debug sinks and its message-box sink while
 * a test runs. The constructor installs three static handlers, keeps the sinks they replace and
 * clears the collected state. The destructor puts the previous sinks back. All instances share one
 * static Captured object, so a second capture created while another lives empties what the first
 * had gathered.
 */
#pragma once

#include <string>
#include <vector>

#include "common/KWDiagnostics.h"

// Collects what the foundation writes to the error and debug logs and shows
// in message boxes while a test runs.
class DiagnosticsCapture {
public:
    struct MessageBox {
        std::string caption, text, details;
        int type;
    };

    DiagnosticsCapture()
        : m_previousError(Kabelwurm::Common::KWSetErrorSink(&OnError)),
          m_previousDebug(Kabelwurm::Common::KWSetDebugSink(&OnDebug)),
          m_previousMessageBox(Kabelwurm::Common::KWSetMessageBoxSink(&OnMessageBox)) {
        // Cleared after installing the handlers, so each capture starts with empty text and no
        // boxes.
        State() = {};
    }
    ~DiagnosticsCapture() {
        Kabelwurm::Common::KWSetErrorSink(m_previousError);
        Kabelwurm::Common::KWSetDebugSink(m_previousDebug);
        Kabelwurm::Common::KWSetMessageBoxSink(m_previousMessageBox);
    }

    const std::string& Errors() const { return State().errors; }
    const std::string& Debug() const { return State().debug; }
    const std::vector<MessageBox>& MessageBoxes() const { return State().boxes; }

private:
    Kabelwurm::Common::KWTextSink m_previousError;
    Kabelwurm::Common::KWTextSink m_previousDebug;
    Kabelwurm::Common::KWMessageBoxSink m_previousMessageBox;

    struct Captured {
        std::string errors, debug;
        std::vector<MessageBox> boxes;
    };
    // The handlers are static functions, so what they collect lives in this one function-local
    // object rather than in an instance.
    static Captured& State() {
        static Captured s_captured;
        return s_captured;
    }
    // Appends exactly length characters instead of relying on a terminating zero.
    static void OnError(const char* text, int length) { State().errors.append(text, length); }
    static void OnDebug(const char* text, int length) { State().debug.append(text, length); }
    static void OnMessageBox(const char* caption, const char* text, const char* details, int type) {
        State().boxes.push_back({caption, text, details, type});
    }
};
