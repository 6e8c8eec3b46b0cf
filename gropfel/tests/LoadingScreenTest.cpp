#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CGropfel.h"
#include "CLoadingScreen.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "PlayerProcess.h"
#include "os/TestSupport.h"

// The loading screen's count of a script's messages, on every kind of
// stream a script comes from, and the stream given back at its start.

namespace {

using Kabelwurm::DemoSys::CKWStreamDispatcher;

TEST(LoadingScreen, CountsAScriptsMessagesFromItsSemicolonsAndRewindsIt) {
    struct Case {
        std::string script;
        int messages;
    };
    const std::vector<Case> cases = {
        {"", 1},
        {"5;1;ab;", 1},
        // Fewer than three semicolons still make a progress of one message.
        {"5;1;", 1},
        {std::string(300, ';'), 100},
        {std::string(302, ';'), 100},
        {"8;3;x;y;9;1;quit;", 2},
    };
    plat::os::testing::TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.script.substr(0, 20) + "\"");
        folder.AddFile("script.txt", c.script);
        std::vector<uint8_t> archive;
        for (const bool fromArchive : {false, true}) {
            if (fromArchive)
                ServeFromArchive<std::string>({{"script.txt", c.script}}, archive);
            else
                CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
            CKWStreamDispatcher* dispatcher = CKWStreamDispatcher::Instance();
            dispatcher->Open((fromArchive ? std::string("script.txt") : folder / "script.txt").c_str());
            auto stream = dispatcher->GetStream();
            ASSERT_NE(stream.Get(), nullptr);
            EXPECT_EQ(CountScriptMessages(stream.Get()), c.messages) << fromArchive;
            // The whole script can be read again from its start.
            std::string again(c.script.size() + 1, '\0');
            const int read = stream->Read(again.data(), static_cast<unsigned int>(again.size()));
            EXPECT_EQ(again.substr(0, static_cast<size_t>(std::max(read, 0))), c.script) << fromArchive;
            dispatcher->Close();
        }
    }
    CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
}

}  // namespace

namespace {

constexpr char kEndOfScript[] = "Listener thread going down due to EOS.";

std::string Message(int type, const std::string& text) { return PlayerProcess::Frame(type, text); }

// Scripts long and short run behind the loading screen: those that play
// to their end, and those without a whole message, which end once read
// without a demo to play.
TEST(LoadingScreenProcess, ScriptsOfAnyLengthRunBehindIt) {
    std::string pushes;
    for (int i = 0; i < 3000; ++i) pushes += Message(3, std::to_string(i));
    const std::string ending = Message(3, "100") + Message(1, "setdemolength") + Message(1, "play");
    struct Case {
        const char* what;
        std::string script;
        int status;
    };
    const std::vector<std::string> arguments{"-i", "FILE", "script.txt", "-s", "-w", "-dim", "160", "100", "-dbg"};
    for (const Case& c : {Case{"empty", "", kExitNeverStarted}, Case{"two semicolons", "5;1;", kExitNeverStarted},
                          Case{"short", ending, kExitEnded}, Case{"long", pushes + ending, kExitEnded}}) {
        SCOPED_TRACE(c.what);
        plat::os::testing::TemporaryDirectory folder;
        folder.AddFile("script.txt", c.script);
        const ProgramRun run = RunProgram(PlayerProgram(), arguments, folder);
        EXPECT_EQ(run.status, c.status) << run.errorOutput;
        EXPECT_EQ(folder.ReadFile("Error.log").find("loading screen"), std::string::npos)
            << folder.ReadFile("Error.log");
        EXPECT_NE(folder.ReadFile("Debug.log").find(kEndOfScript), std::string::npos) << "the whole script was read";
    }
}

}  // namespace
