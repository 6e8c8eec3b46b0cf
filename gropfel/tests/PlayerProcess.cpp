#include "PlayerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "net/WinSock.h"

namespace {

// A command no player knows: its reply marks the end of the replies of the
// commands sent before it, since commands are answered in order.
const char kSync[] = "__sync__";
const std::string kSyncReply = std::string("Unrecognized command '") + kSync + "'";
// Long enough for the slowest command of the tests in a sanitizer build.
constexpr int kReplyMilliseconds = 30000;
// How long a player may take to end. A sanitizer build's player on a loaded
// machine takes over 20 s to play a short script and over 10 s to exit after
// its "OK" to quit; a minute still ends a run that hangs.
constexpr int kEndMilliseconds = 60000;

}  // namespace

std::ostream& operator<<(std::ostream& out, const PlayerReply& reply) {
    return out << "{" << reply.type << ", \"" << reply.text << "\"}";
}

std::string PlayerProgram() { return GROPFEL_PROGRAM; }

namespace {

// The music plays silently, on the real-time clock; the frames are drawn by
// llvmpipe in the drawing thread (many players run at once). A sanitizer
// build's player checks for leaks at exit with the suppressions the test
// passes on.
const std::vector<std::pair<std::string, std::string>> kHeadless{{"SDL_VIDEODRIVER", "offscreen"},
                                                                 {"GROPFEL_MSGBOX", "log"},
                                                                 {"GROPFEL_AUDIO", "null"},
                                                                 {"LP_NUM_THREADS", "0"}};

}  // namespace

std::unique_ptr<plat::os::testing::ChildProcess> StartProgram(
    const std::string& program, const std::vector<std::string>& arguments,
    const plat::os::testing::TemporaryDirectory& folder,
    const std::vector<std::pair<std::string, std::string>>& environment) {
    // A program reads the first of two variables of one name.
    std::vector<std::pair<std::string, std::string>> settings = environment;
    for (const auto& variable : kHeadless)
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const auto& given) { return given.first == variable.first; }))
            settings.push_back(variable);
    return std::make_unique<plat::os::testing::ChildProcess>(program, arguments, folder.Path(), settings,
                                                             folder / "stderr.txt");
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const plat::os::testing::TemporaryDirectory& folder,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
    const int status = StartProgram(program, arguments, folder, environment)->Wait(kEndMilliseconds);
    return {status, folder.ReadFile("stderr.txt")};
}

// On a virtual desktop the X and GTK client libraries' own allocations are
// among those the leak check's suppressions name.
std::vector<std::pair<std::string, std::string>> OnDesktop(const std::string& display) {
    return {{"SDL_VIDEODRIVER", "x11"},      {"DISPLAY", display},   {"GROPFEL_MSGBOX", "log"},
            {"GROPFEL_AUDIO", "null"},       {"LP_NUM_THREADS", "0"}, {"NO_AT_BRIDGE", "1"},
            {"GSETTINGS_BACKEND", "memory"}};
}

PlayerProcess::PlayerProcess(std::vector<std::string> extraArguments,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             bool showSettings) {
    static ws::WSADATA s_data;
    static const int s_started = ws::WSAStartup(0x0202, &s_data);
    (void)s_started;
    std::vector<std::string> arguments{"-i", "NET", "127.0.0.1:" + std::to_string(m_CPort.Port()), "-w"};
    if (!showSettings) arguments.push_back("-s");
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    m_pCProcess = std::make_unique<plat::os::testing::ChildProcess>(
        PlayerProgram(), arguments, m_CFolder.Path(), environment.empty() ? kHeadless : environment,
        m_CFolder / "stderr.txt");
    Reconnect(false);
}

bool PlayerProcess::Reconnect(bool reset) {
    if (reset)
        m_CSocket.Reset();
    else
        m_CSocket.Close();
    m_sPending.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        m_CSocket = plat::net::testing::ConnectToLoopback(static_cast<uint16_t>(m_CPort.Port()));
        if (IsConnected()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A player the test left running is ended without checking its replies.
PlayerProcess::~PlayerProcess() {
    if (!IsConnected()) return;
    m_CSocket.SendText(Frame(1, "quit"));
    m_pCProcess->Wait(kEndMilliseconds);
}

std::string PlayerProcess::Frame(int type, const std::string& text) {
    const int length = static_cast<int>(text.size()) + 1;
    int size = length + static_cast<int>(std::to_string(length).size());
    size += static_cast<int>(std::to_string(size).size() - std::to_string(length).size());
    return std::to_string(size) + ";" + std::to_string(type) + ";" + text + ";";
}

std::string PlayerProcess::Framed(const std::string& name, const std::vector<std::string>& arguments) {
    std::string bytes;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) bytes += Frame(3, *it);
    return bytes + Frame(1, name);
}

std::vector<PlayerReply> PlayerProcess::Command(const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<PlayerReply> replies = SendRaw(Framed(name, arguments));
    // Every argument is answered with its own "OK" first.
    replies.erase(replies.begin(), replies.begin() + std::min(replies.size(), arguments.size()));
    return replies;
}

std::vector<PlayerReply> PlayerProcess::Send(int type, const std::string& text) { return SendRaw(Frame(type, text)); }

std::vector<PlayerReply> PlayerProcess::SendRaw(const std::string& bytes) {
    m_CSocket.SendText(bytes + Frame(1, kSync));
    return ReadUntilSync();
}

void PlayerProcess::SendOnly(const std::string& bytes) { m_CSocket.SendText(bytes); }

std::vector<PlayerReply> PlayerProcess::ReadUntilSync() {
    std::vector<PlayerReply> replies;
    for (;;) {
        // Size and type, then the text: the size counts the text, the type's
        // digit and its own digits, so a text may hold semicolons.
        const size_t sizeEnd = m_sPending.find(';');
        const size_t typeEnd = sizeEnd == std::string::npos ? sizeEnd : m_sPending.find(';', sizeEnd + 1);
        if (typeEnd != std::string::npos) {
            const size_t length = std::stoul(m_sPending.substr(0, sizeEnd)) - 1 - sizeEnd;
            if (m_sPending.size() > typeEnd + 1 + length) {
                PlayerReply reply{std::stoi(m_sPending.substr(sizeEnd + 1, typeEnd - sizeEnd - 1)),
                                  m_sPending.substr(typeEnd + 1, length)};
                m_sPending.erase(0, typeEnd + length + 2);
                if (reply.text == kSyncReply) return replies;
                replies.push_back(reply);
                continue;
            }
        }
        // A player out of step never sends the synchronising reply.
        if (!m_CSocket.WaitReadable(kReplyMilliseconds)) {
            ADD_FAILURE() << "no reply within " << kReplyMilliseconds << " ms";
            return replies;
        }
        char buffer[4096];
        const int received = ws::recv(m_CSocket.Get(), buffer, sizeof buffer, 0);
        if (received <= 0) return replies;
        m_sPending.append(buffer, static_cast<size_t>(received));
    }
}

int PlayerProcess::Quit() {
    m_CSocket.SendText(Frame(1, "quit"));
    // No synchronising command follows: the replies end where the player
    // closes the connection.
    const std::vector<PlayerReply> replies = ReadUntilSync();
    EXPECT_EQ(replies, (std::vector<PlayerReply>{{1, "OK"}}))
        << "the reply to quit; the player's error output:\n"
        << m_CFolder.ReadFile("stderr.txt") << "\nits error log:\n"
        << m_CFolder.ReadFile("Error.log");
    const int status = m_pCProcess->Wait(kEndMilliseconds);
    m_CSocket.Close();
    return status;
}
