#include "common/KWCommandLine.h"

#include <string>

#include "os/Module.h"

namespace Kabelwurm::Common {
namespace {

// The part of the program's path after its last separator; '\\' counts too,
// for a path written the Windows way.
std::string ProgramFileName() {
    const std::string path = plat::os::ExecutablePath();
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

CKWSmartPtr<Data::CKWString> NewString(const std::string& text) {
    return CKWSmartPtr<Data::CKWString>(new Data::CKWString(text.c_str()));
}

}  // namespace

Data::CKWArray<CKWSmartPtr<Data::CKWString>> SplitCommandLine(const char* commandLineAfterProgramName) {
    Data::CKWArray<CKWSmartPtr<Data::CKWString>> arguments;
    arguments.PushBack(NewString(ProgramFileName()));
    const char* cursor = commandLineAfterProgramName;
    while (*cursor != '\0') {
        if (*cursor == ' ') {
            ++cursor;
            continue;
        }
        const char* end = cursor;
        while (*end != '\0' && *end != ' ') ++end;
        arguments.PushBack(NewString(std::string(cursor, end)));
        cursor = end;
    }
    return arguments;
}

}  // namespace Kabelwurm::Common
