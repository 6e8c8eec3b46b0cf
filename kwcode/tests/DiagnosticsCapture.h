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

    DiagnosticsCapture() {
        Kabelwurm::Common::KWSetErrorSink(&OnError);
        Kabelwurm::Common::KWSetDebugSink(&OnDebug);
        Kabelwurm::Common::KWSetMessageBoxSink(&OnMessageBox);
        State() = {};
    }
    ~DiagnosticsCapture() {
        Kabelwurm::Common::KWSetErrorSink(nullptr);
        Kabelwurm::Common::KWSetDebugSink(nullptr);
        Kabelwurm::Common::KWSetMessageBoxSink(nullptr);
    }

    const std::string& Errors() const { return State().errors; }
    const std::string& Debug() const { return State().debug; }
    const std::vector<MessageBox>& MessageBoxes() const { return State().boxes; }

private:
    struct Captured {
        std::string errors, debug;
        std::vector<MessageBox> boxes;
    };
    static Captured& State() {
        static Captured s_captured;
        return s_captured;
    }
    static void OnError(const char* text, int length) { State().errors.append(text, length); }
    static void OnDebug(const char* text, int length) { State().debug.append(text, length); }
    static void OnMessageBox(const char* caption, const char* text, const char* details, int type) {
        State().boxes.push_back({caption, text, details, type});
    }
};
