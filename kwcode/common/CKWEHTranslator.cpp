#include "common/CKWEHTranslator.h"

#include "os/FaultHandler.h"

namespace Kabelwurm::Common {

CKWEHTranslator::CKWEHTranslator() { plat::os::InstallFaultHandlers("Error.log"); }

}  // namespace Kabelwurm::Common
