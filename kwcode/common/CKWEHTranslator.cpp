#include "common/CKWEHTranslator.h"

#include "common/CKWPath.h"
#include "os/FaultHandler.h"

namespace Kabelwurm::Common {

// The fault report goes to the "Error.log" of the folder the player started
// in, where the log writes it too.
CKWEHTranslator::CKWEHTranslator() {
    plat::os::InstallFaultHandlers((CKWPath::GetCurrentFolderPrefix() + Data::CKWString("Error.log")).GetText());
}

}  // namespace Kabelwurm::Common
