#pragma once

#include <vector>

#include "GUI/CKWMessageBox.h"
#include "common/KWDiagnostics.h"
#include "ui/MessageBoxService.h"

// The foundation's reports shown through the program's message box, as the
// player shows them, and kept as they would appear instead of being shown.
class ShownMessageBoxes {
public:
    ShownMessageBoxes()
        : m_previousSink(Kabelwurm::Common::KWSetMessageBoxSink(nullptr)),
          m_previousErrorSink(plat::ui::SetMessageBoxErrorSink(nullptr)) {
        Kabelwurm::GUI::KWInstallMessageBoxService();
    }
    ShownMessageBoxes(const ShownMessageBoxes&) = delete;
    ShownMessageBoxes& operator=(const ShownMessageBoxes&) = delete;
    ~ShownMessageBoxes() {
        Kabelwurm::Common::KWSetMessageBoxSink(m_previousSink);
        plat::ui::SetMessageBoxErrorSink(m_previousErrorSink);
    }

    std::vector<plat::ui::MessageBoxContent> Boxes() const { return m_recorder.Boxes(); }

private:
    Kabelwurm::Common::KWMessageBoxSink m_previousSink;
    plat::ui::MessageBoxErrorSink m_previousErrorSink;
    plat::ui::MessageBoxRecorder m_recorder;
};
