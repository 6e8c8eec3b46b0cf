#pragma once

#include "Data/CKWArray.h"
#include "Data/CKWString.h"
#include "common/CKWSmartPtr.h"

namespace Kabelwurm::Common {

// The program's arguments for the option parser: the file name of the running
// program first, then the words of the command line that follows the program
// name. Only the space character separates words; tabs, quotes and
// backslashes are ordinary characters, so a quoted path with spaces gives
// several words, quotes included.
Data::CKWArray<CKWSmartPtr<Data::CKWString>> SplitCommandLine(const char* commandLineAfterProgramName);

}  // namespace Kabelwurm::Common
