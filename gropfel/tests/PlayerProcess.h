#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/TestSupport.h"
#include "os/TestSupport.h"

// Whether the text holds the part.
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One protocol message as the player sent it.
struct PlayerReply {
    int type;
    std::string text;
    bool operator==(const PlayerReply& other) const { return type == other.type && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const PlayerReply& reply);

// The player program, started by a test in a scratch folder with its
// commands coming from a TCP port on 127.0.0.1, as the editor drives it. Its
// message boxes are written to standard error instead of being shown.
class PlayerProcess {
public:
    // Starts the player and connects to it as its editor. Its standard error
    // goes to "stderr.txt" in its folder. It runs headless unless the
    // environment given names a display. It skips its settings dialog unless
    // asked to show it.
    explicit PlayerProcess(std::vector<std::string> extraArguments = {},
                           const std::vector<std::pair<std::string, std::string>>& environment = {},
                           bool showSettings = false);
    ~PlayerProcess();

    bool IsConnected() const { return m_CSocket.Get() != ws::INVALID_SOCKET; }
    const plat::os::testing::TemporaryDirectory& Folder() const { return m_CFolder; }

    // Pushes the arguments (the first one ends on top, as commands pop
    // theirs) and sends the command; returns every reply of the command.
    std::vector<PlayerReply> Command(const std::string& name, const std::vector<std::string>& arguments = {});
    // Sends one message of any type and returns its replies.
    std::vector<PlayerReply> Send(int type, const std::string& text);
    // Sends bytes as they are (no framing) and returns the replies up to the
    // synchronising one.
    std::vector<PlayerReply> SendRaw(const std::string& bytes);
    // Sends bytes as they are and reads nothing.
    void SendOnly(const std::string& bytes);

    // Closes the connection (with a reset when asked) and connects again, as
    // the next editor would.
    bool Reconnect(bool reset);
    // Closes the connection, as an editor that goes away.
    void Disconnect() { m_CSocket.Close(); }

    // Sends "quit" and waits for the program to end; its exit status. The
    // reply must be "OK", before the player closes the connection.
    int Quit();
    // Waits for the program to end by itself: its exit status, or -1 when it
    // has not ended within the time (it is then killed).
    int WaitForEnd(int milliseconds) { return m_pCProcess->Wait(milliseconds); }

    // A protocol message in its wire form.
    static std::string Frame(int type, const std::string& text);
    // A command with its arguments (the first one ends on top) in their wire
    // form, as a script holds them.
    static std::string Framed(const std::string& name, const std::vector<std::string>& arguments = {});

private:
    std::vector<PlayerReply> ReadUntilSync();

    plat::os::testing::TemporaryDirectory m_CFolder;
    plat::os::testing::ReservedLoopbackPort m_CPort;
    std::unique_ptr<plat::os::testing::ChildProcess> m_pCProcess;
    plat::net::testing::Socket m_CSocket;
    std::string m_sPending;
};

// Where the built player is.
std::string PlayerProgram();

// What a run of a program without a command connection left behind.
struct ProgramRun {
    int status;
    std::string errorOutput;
};

// Starts a program (the player, or a packed copy of it) in the folder,
// headless, its message boxes and the rest of its standard error written to
// "stderr.txt" there. The environment given is set after the headless one,
// over it.
std::unique_ptr<plat::os::testing::ChildProcess> StartProgram(
    const std::string& program, const std::vector<std::string>& arguments,
    const plat::os::testing::TemporaryDirectory& folder,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

// Runs a program started as StartProgram does to its end.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const plat::os::testing::TemporaryDirectory& folder,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// The environment of a player on the X display of the name, as a user's
// desktop has one: its windows and settings dialog shown there, its message
// boxes still written to standard error.
std::vector<std::pair<std::string, std::string>> OnDesktop(const std::string& display);

// Waits up to the time until the condition holds; whether it did.
template <typename Condition>
bool Within(int milliseconds, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
