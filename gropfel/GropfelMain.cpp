/*
 * Entry point that sets up process-wide services, parses the command line into a player and turns
 * the outcome into an exit code: usage, the player's own result, or the exception code after a
 * final message box.
 */
#include "GropfelMain.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CGropfel.h"
#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "GUI/CKWMessageBox.h"
#include "IO/CKWLog.h"
#include "common/CKWEHTranslator.h"
#include "os/Module.h"
#include "ui/EmbeddedResources.h"
#include "ui/User32.h"

using namespace Kabelwurm;

int GropfelMain(const char* commandLine) {
    // The exception translator is skipped only when the command line starts with "-noseh".
    if (std::strncmp(commandLine, "-noseh", 6) != 0) Common::CKWEHTranslator::Instance();
    plat::ui::RegisterEmbeddedResources();
    GUI::KWInstallMessageBoxService();
    IO::CKWLog::Instance();
    try {
        CGropfel player;
        switch (player.ParseCommandLine(commandLine)) {
            case 1: {
                const std::string program = plat::os::ExecutablePath();
                // The 16 extra bytes cover "Usage: ", the separating space and the terminating
                // NUL.
                std::vector<char> usage(std::strlen(CGropfel::UsageText()) + program.size() + 16);
                Data::KWSprintf(usage.data(), static_cast<int>(usage.size()), "Usage: %s %s", program.c_str(),
                                CGropfel::UsageText());
                MessageBoxA(nullptr, usage.data(), "Demosystem options", 0);
                return kExitUsage;
            }
            // This result exits with the usage code without showing the box.
            case 2:
                return kExitUsage;
            default:
                return player.RunPlayer();
        }
    } catch (const Data::CKWException& e) {
        ShowFinalBox(e.GetMessage());
    } catch (...) {
        // Anything not derived from the library's exception gets the fixed crash text.
        ShowFinalBox(kUnknownCrashText);
    }
    // The shell and any script that runs the player learn of the failure.
    return kExitException;
}
