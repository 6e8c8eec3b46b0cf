#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "os/TestSupport.h"

// A program a test starts dies with the test: a test killed part way (a
// timeout, a crash) leaves nothing running behind it.

namespace {

using plat::os::testing::ChildProcess;
using plat::os::testing::TemporaryDirectory;

// Whether the process is gone or only a zombie waiting to be reaped.
bool Ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string number, name, state;
    return !(stat >> number >> name >> state) || state == "Z";
}

TEST(ChildProcess, DiesWithTheTestThatStartedIt) {
    const TemporaryDirectory folder;
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ChildProcess program("/bin/sh", {"-c", "echo $$ > pid.txt; exec sleep 60"}, folder.Path(), {});
        pause();
        _exit(0);
    }
    std::string pid;
    for (int i = 0; i < 500 && pid.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(folder / "pid.txt") >> pid;
    }
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(Ended(pid));
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = Ended(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the program " << pid << " outlived its test";
}

}  // namespace
