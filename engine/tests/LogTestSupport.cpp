/*
 * Makes the log at the program's start through a global test environment and remembers the folder
 * it starts in, so Info.log can be measured before and after work runs.
 */
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "IO/CKWLog.h"

namespace {

std::filesystem::path& LogFolder() {
    static std::filesystem::path s_folder;
    return s_folder;
}

class ProgramLog : public ::testing::Environment {
public:
    void SetUp() override {
        LogFolder() = std::filesystem::current_path();
        Kabelwurm::IO::CKWLog::Instance();
    }
};

const auto* const g_programLog = ::testing::AddGlobalTestEnvironment(new ProgramLog);

std::string InfoLogText() {
    Kabelwurm::IO::CKWLog::Instance()->CloseInfo();
    std::ifstream file(LogFolder() / "Info.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::string InfoLoggedBy(const std::function<void()>& work) {
    // Each reading takes the whole file, so what work added is the tail past the earlier length.
    const size_t before = InfoLogText().size();
    work();
    return InfoLogText().substr(before);
}
