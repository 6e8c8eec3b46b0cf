#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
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
// to their end, and those without a whole message, which leave the player
// waiting for a clock that never starts.
TEST(LoadingScreenProcess, ScriptsOfAnyLengthRunBehindIt) {
    std::string pushes;
    for (int i = 0; i < 3000; ++i) pushes += Message(3, std::to_string(i));
    const std::string ending = Message(3, "100") + Message(1, "setdemolength") + Message(1, "play");
    struct Case {
        const char* what;
        std::string script;
        bool ends;
    };
    const std::vector<std::string> arguments{"-i", "FILE", "script.txt", "-s", "-w", "-dim", "160", "100", "-dbg"};
    for (const Case& c : {Case{"empty", "", false}, Case{"two semicolons", "5;1;", false},
                          Case{"short", ending, true}, Case{"long", pushes + ending, true}}) {
        SCOPED_TRACE(c.what);
        plat::os::testing::TemporaryDirectory folder;
        folder.AddFile("script.txt", c.script);
        if (c.ends) {
            const ProgramRun run = RunProgram(PlayerProgram(), arguments, folder);
            EXPECT_EQ(run.status, 0) << run.errorOutput;
        } else {
            plat::os::testing::ChildProcess player(PlayerProgram(), arguments, folder.Path(),
                                                   {{"SDL_VIDEODRIVER", "offscreen"},
                                                    {"GROPFEL_MSGBOX", "log"},
                                                    {"GROPFEL_AUDIO", "null"},
                                                    {"LP_NUM_THREADS", "0"}},
                                                   folder / "stderr.txt");
            // Once the whole script has been read, the player still runs,
            // not ended by a fault.
            for (int waited = 0; waited < 30000 && folder.ReadFile("Debug.log").find(kEndOfScript) == std::string::npos;
                 waited += 100)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(player.Wait(500), -1) << folder.ReadFile("stderr.txt");
        }
        EXPECT_EQ(folder.ReadFile("Error.log").find("loading screen"), std::string::npos)
            << folder.ReadFile("Error.log");
        EXPECT_NE(folder.ReadFile("Debug.log").find(kEndOfScript), std::string::npos) << "the whole script was read";
    }
}

}  // namespace
