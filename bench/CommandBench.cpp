// Command throughput over loopback TCP: a stream of setparam commands (two
// arguments and the command, each answered) sent to the player, against a
// minimal echo server in this program that frames the same messages and
// answers each with "OK", in the same run. Prints the player's throughput as
// a share of the echo server's.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <memory>
#include <string>
#include <thread>

#include "Data/CKWMessage.h"
#include "IO/CKWIOServerSocketStream.h"
#include "Net/CKWWinSock.h"
#include "net/TestSupport.h"
#include "net/WinSock.h"
#include "os/TestSupport.h"

namespace {

using plat::net::testing::Socket;

std::string Frame(int type, const std::string& text) {
    Kabelwurm::Data::CKWMessage message(Kabelwurm::Data::CKWString(text.c_str()), type);
    return std::to_string(message.GetSize()) + ";" + std::to_string(type) + ";" + text + ";";
}

// One setparam of the global modifier's "curtl": three messages, three replies.
const std::string kCommand = Frame(3, "0") + Frame(3, "curtl") + Frame(1, "setparam");

// Reads until the count of replies (three fields each) has arrived.
bool ReadReplies(const Socket& socket, int replies, std::string& pending) {
    int semicolons = 0;
    for (char c : pending) semicolons += c == ';';
    while (semicolons < replies * 3) {
        char buffer[4096];
        const int received = ws::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (received <= 0) return false;
        for (int i = 0; i < received; ++i) semicolons += buffer[i] == ';';
        pending.append(buffer, static_cast<size_t>(received));
    }
    // Keep what belongs to later replies.
    size_t cut = 0;
    for (int fields = 0; fields < replies * 3; ++fields) cut = pending.find(';', cut) + 1;
    pending.erase(0, cut);
    return true;
}

void RunCommands(benchmark::State& state, const Socket& socket) {
    std::string pending;
    for (auto _ : state) {
        socket.SendText(kCommand);
        if (!ReadReplies(socket, 3, pending)) {
            state.SkipWithError("the connection ended");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
}

Socket Connect(int port) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        Socket socket = plat::net::testing::ConnectToLoopback(static_cast<uint16_t>(port));
        if (socket.Get() != ws::INVALID_SOCKET) return socket;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Socket();
}

void Player(benchmark::State& state) {
    const plat::os::testing::ReservedLoopbackPort reserved;
    const int port = reserved.Port();
    plat::os::testing::TemporaryDirectory folder;
    plat::os::testing::ChildProcess player(GROPFEL_PROGRAM,
                                           {"-i", "NET", "127.0.0.1:" + std::to_string(port), "-s", "-w"},
                                           folder.Path(), {{"SDL_VIDEODRIVER", "offscreen"}, {"GROPFEL_MSGBOX", "log"}});
    Socket socket = Connect(port);
    std::string pending;
    socket.SendText(Frame(3, "__global__") + Frame(3, "$global") + Frame(1, "selectentity"));
    ReadReplies(socket, 3, pending);
    RunCommands(state, socket);
    socket.SendText(Frame(1, "quit"));
    player.Wait(5000);
}

// Reads messages and answers each with "OK", as fast as the framing allows.
void EchoServer(benchmark::State& state) {
    Kabelwurm::Net::GetWinSock().Startup();
    Kabelwurm::IO::CKWIOServerSocketStream server(0);
    const int port = server.GetBoundPort();
    std::thread echo([&server] {
        try {
            for (;;) {
                Kabelwurm::Data::CKWMessage message;
                message.Read(&server, nullptr);
                message.SetText("OK");
                message.Write(&server, nullptr);
            }
        } catch (...) {
        }
    });
    Socket socket = Connect(port);
    RunCommands(state, socket);
    server.Shutdown();
    echo.join();
}

BENCHMARK(Player)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(EchoServer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    static ws::WSADATA s_data;
    ws::WSAStartup(0x0202, &s_data);
    return RunAndPrintRatio(argc, argv, "Player", "EchoServer",
                            "player throughput / echo server throughput (target: at least 0.5)", true);
}
