#pragma once

#include "common/CKWSingleton.h"

namespace Kabelwurm::Common {

// While it exists, hardware faults (access violations, divisions by zero ...)
// end the program with their structured-exception message in "Error.log" and
// the final message box, instead of dying silently. The player makes it first
// thing unless its command line starts with "-noseh".
class CKWEHTranslator : public CKWSingleton<CKWEHTranslator, 0> {
public:
    CKWEHTranslator();
};

}  // namespace Kabelwurm::Common
