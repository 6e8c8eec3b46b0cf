#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/TestSupport.h"
#include "net/WinSock.h"
#include "os/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using plat::net::testing::AsAddress;
using plat::net::testing::LoopbackAddress;
using plat::net::testing::Socket;

// EXPECT rather than ASSERT: a failed creation is reported with its Winsock code, and the test
// goes on with the returned socket.
Socket NewSocket() {
    Socket s = plat::net::testing::NewSocket();
    EXPECT_NE(s.Get(), ws::INVALID_SOCKET) << ws::WSAGetLastError();
    return s;
}

// Starts Windows Sockets for each test and ends them afterwards.
class WinSock : public testing::Test {
protected:
    // ASSERT here stops the test if no start was made.
    void SetUp() override {
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(0x0202, &data), 0);
    }
    // Fails if the test has already dropped the start count to zero, because WSACleanup then
    // records WSANOTINITIALISED.
    void TearDown() override { EXPECT_EQ(ws::WSACleanup(), 0); }
};

// A listening socket on 127.0.0.1 with a port the system picks.
class Loopback : public WinSock {
protected:
    // Binding port 0 lets the system choose; the real port is read back after listen and must not
    // be 0.
    void SetUp() override {
        WinSock::SetUp();
        m_listener = NewSocket();
        const ws::sockaddr_in any = LoopbackAddress(0);
        ASSERT_EQ(ws::bind(m_listener.Get(), AsAddress(any), sizeof any), 0);
        ASSERT_EQ(ws::listen(m_listener.Get(), ws::SOMAXCONN), 0);
        m_port = m_listener.LocalPort();
        ASSERT_NE(m_port, 0);
    }

    Socket Connect() {
        Socket client = plat::net::testing::ConnectToLoopback(m_port);
        EXPECT_NE(client.Get(), ws::INVALID_SOCKET) << ws::WSAGetLastError();
        return client;
    }

    // size goes in as 16 and must come back as 16, the bytes WriteAddress fills. The peer is kept
    // in m_peer for the test to inspect.
    Socket Accept() {
        ws::sockaddr_in peer{};
        int size = sizeof peer;
        Socket server(ws::accept(m_listener.Get(), reinterpret_cast<ws::sockaddr*>(&peer), &size));
        EXPECT_NE(server.Get(), ws::INVALID_SOCKET) << ws::WSAGetLastError();
        EXPECT_EQ(size, 16);
        m_peer = peer;
        return server;
    }

    Socket m_listener;
    uint16_t m_port = 0;
    // Filled by the most recent Accept.
    ws::sockaddr_in m_peer{};
    plat::net::testing::Watchdog m_watchdog;
};

// Uses no fixture, so the first checks run with no start outstanding. Counting: two starts, one
// cleanup leaves 1, a socket can still be made, the second cleanup leaves 0, and a third cleanup
// is refused.
TEST(WinSockStartup, SocketsNeedAStartAndEachStartItsCleanup) {
    EXPECT_EQ(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED);
    EXPECT_EQ(ws::WSACleanup(), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED);
    EXPECT_EQ(ws::WSAStartup(0x0202, nullptr), ws::WSAEFAULT);

    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    ASSERT_EQ(ws::WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(ws::WSACleanup(), 0);
    NewSocket();
    EXPECT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::WSACleanup(), ws::SOCKET_ERROR);
}

// thread_local gives the new thread its own slot, which starts at 0 whatever this thread set.
TEST(WinSockErrors, AreKeptPerThread) {
    ws::WSASetLastError(ws::WSAECONNRESET);
    int seen = -1;
    std::thread([&] { seen = ws::WSAGetLastError(); }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNRESET);
}

// Each row pairs a call that must fail with the code it must record.
TEST_F(WinSock, RefusesWhatItDoesNotOffer) {
    const Socket s = NewSocket();
    const ws::sockaddr_in address = LoopbackAddress(0);
    ws::sockaddr_in otherFamily = address;
    // Any family other than AF_INET is refused.
    otherFamily.sin_family = 23;
    char buffer[4];
    const ws::linger linger{1, 0};
    struct Case {
        const char* call;
        std::function<bool()> fails;
        int code;
    } cases[] = {
        {"socket of another family", [] { return ws::socket(23, ws::SOCK_STREAM, 0) == ws::INVALID_SOCKET; },
         ws::WSAEAFNOSUPPORT},
        {"datagram socket", [] { return ws::socket(ws::AF_INET, 2, 0) == ws::INVALID_SOCKET; }, ws::WSAESOCKTNOSUPPORT},
        {"socket of another protocol", [] { return ws::socket(ws::AF_INET, ws::SOCK_STREAM, 17) == ws::INVALID_SOCKET; },
         ws::WSAEPROTONOSUPPORT},
        {"short address", [&] { return ws::bind(s.Get(), AsAddress(address), 8) == ws::SOCKET_ERROR; }, ws::WSAEFAULT},
        {"address of another family",
         [&] { return ws::bind(s.Get(), AsAddress(otherFamily), sizeof otherFamily) == ws::SOCKET_ERROR; },
         ws::WSAEAFNOSUPPORT},
        {"receive flags", [&] { return ws::recv(s.Get(), buffer, sizeof buffer, 2) == ws::SOCKET_ERROR; },
         ws::WSAEOPNOTSUPP},
        {"send without buffer", [&] { return ws::send(s.Get(), nullptr, 4, 0) == ws::SOCKET_ERROR; }, ws::WSAEFAULT},
        {"shutdown direction", [&] { return ws::shutdown(s.Get(), 3) == ws::SOCKET_ERROR; }, ws::WSAEINVAL},
        {"other option",
         [&] {
             // Option 4 is not SO_LINGER, so the option is refused before optval is read.
             return ws::setsockopt(s.Get(), ws::SOL_SOCKET, 4, reinterpret_cast<const char*>(&linger), sizeof linger) ==
                    ws::SOCKET_ERROR;
         },
         ws::WSAENOPROTOOPT},
        {"accept without room for the address",
         [&] {
             ws::sockaddr_in peer;
             // s does not listen, yet the call returns: the short record is refused before accept
             // is reached.
             int size = 8;
             return ws::accept(s.Get(), reinterpret_cast<ws::sockaddr*>(&peer), &size) == ws::INVALID_SOCKET;
         },
         ws::WSAEFAULT},
        {"receive on the invalid socket",
         [&] { return ws::recv(ws::INVALID_SOCKET, buffer, sizeof buffer, 0) == ws::SOCKET_ERROR; }, ws::WSAENOTSOCK},
        {"close of the invalid socket", [] { return ws::closesocket(ws::INVALID_SOCKET) == ws::SOCKET_ERROR; },
         ws::WSAENOTSOCK},
        {"receive before connecting", [&] { return ws::recv(s.Get(), buffer, sizeof buffer, 0) == ws::SOCKET_ERROR; },
         ws::WSAENOTCONN},
    };
    // The slot is cleared before each call, so a code left by an earlier row cannot make a later
    // row pass.
    for (const Case& c : cases) {
        ws::WSASetLastError(0);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(ws::WSAGetLastError(), c.code) << c.call;
    }
}

TEST(WinSockAddresses, ConvertByteOrderAndDottedTexts) {
    const uint16_t port = ws::htons(0x1234);
    // Comparing memory with the expected bytes checks network order on any host, not just the
    // value.
    EXPECT_EQ(std::memcmp(&port, "\x12\x34", 2), 0);
    EXPECT_EQ(ws::ntohs(port), 0x1234);
    const uint32_t loopback = ws::htonl(ws::INADDR_LOOPBACK);
    EXPECT_EQ(std::memcmp(&loopback, "\x7F\x00\x00\x01", 4), 0);

    struct Case {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", loopback},    {"10.1.2.3", ws::htonl(0x0A010203)}, {"0.0.0.0", 0},
        {"127.1", ws::INADDR_NONE}, {"localhost", ws::INADDR_NONE},     {"", ws::INADDR_NONE},
        {"1.2.3.256", ws::INADDR_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(ws::inet_addr(c.text), c.address) << c.text;
    EXPECT_EQ(ws::inet_addr(nullptr), ws::INADDR_NONE);
}

// A name and a dotted text both resolve. h_name echoes the text passed, and the list holds one
// 4-byte address followed by null.
TEST(WinSockAddresses, ResolveNamesToTheirFirstIPv4Address) {
    for (const char* name : {"localhost", "127.0.0.1"}) {
        const ws::hostent* host = ws::gethostbyname(name);
        ASSERT_NE(host, nullptr) << name << ": " << ws::WSAGetLastError();
        EXPECT_STREQ(host->h_name, name);
        EXPECT_EQ(host->h_addrtype, ws::AF_INET);
        EXPECT_EQ(host->h_length, 4);
        ASSERT_NE(host->h_addr_list[0], nullptr);
        EXPECT_EQ(std::memcmp(host->h_addr_list[0], "\x7F\x00\x00\x01", 4), 0) << name;
        EXPECT_EQ(host->h_addr_list[1], nullptr);
    }
    EXPECT_EQ(ws::gethostbyname(nullptr), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEFAULT);
}

// The peer's port must equal the client's own local port. The messages are treated only as 7-byte
// payloads.
TEST_F(Loopback, CarriesBytesBothWaysUntilTheOrderlyClose) {
    Socket client = Connect();
    const Socket server = Accept();
    EXPECT_EQ(m_peer.sin_family, ws::AF_INET);
    EXPECT_EQ(m_peer.sin_addr.s_addr, ws::htonl(ws::INADDR_LOOPBACK));
    EXPECT_EQ(ws::ntohs(m_peer.sin_port), client.LocalPort());

    ASSERT_TRUE(client.SendText("4;1;df;"));
    EXPECT_EQ(server.ReceiveText(7), "4;1;df;");
    ASSERT_TRUE(server.SendText("4;1;OK;"));
    EXPECT_EQ(client.ReceiveText(7), "4;1;OK;");

    client.Close();
    char byte;
    // After the client closes, recv returns 0 rather than an error.
    EXPECT_EQ(ws::recv(server.Get(), &byte, 1, 0), 0);
}

// After the client's Reset, the server's recv must fail with WSAECONNRESET.
TEST_F(Loopback, ReportsAResetAs10054) {
    Socket client = Connect();
    const Socket server = Accept();
    ASSERT_TRUE(client.Reset());
    char byte;
    EXPECT_EQ(ws::recv(server.Get(), &byte, 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNRESET);
}

TEST_F(Loopback, SendingToAPeerThatIsGoneFailsWithoutSigpipe) {
    // With the default action, a raised SIGPIPE would end the test process, so surviving the loop
    // shows send did not raise it.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    struct sigaction previous;
    ASSERT_EQ(sigaction(SIGPIPE, &byDefault, &previous), 0);

    Socket client = Connect();
    const Socket server = Accept();
    client.Close();
    // The first bytes may still be taken; the peer's reset makes a later send
    // fail.
    int result = 0;
    // Up to 200 tries 5 ms apart, about one second, stopping at the first failure.
    for (int attempt = 0; attempt < 200 && result != ws::SOCKET_ERROR; ++attempt) {
        result = ws::send(server.Get(), "4;1;OK;", 7, 0);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(result, ws::SOCKET_ERROR);
    const int code = ws::WSAGetLastError();
    // EPIPE maps to WSAESHUTDOWN and ECONNRESET to WSAECONNRESET, so either code is accepted.
    EXPECT_TRUE(code == ws::WSAECONNRESET || code == ws::WSAESHUTDOWN) << code;
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(Loopback, ConnectingToAPortWithoutListenerIsRefused) {
    // Bound but never listening, so its port takes no connections.
    const Socket bound = NewSocket();
    const ws::sockaddr_in any = LoopbackAddress(0);
    ASSERT_EQ(ws::bind(bound.Get(), AsAddress(any), sizeof any), 0);
    const Socket client = NewSocket();
    const ws::sockaddr_in idle = LoopbackAddress(bound.LocalPort());
    EXPECT_EQ(ws::connect(client.Get(), AsAddress(idle), sizeof idle), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNREFUSED);
}

TEST_F(Loopback, ASecondBindOnThePortInUseFails) {
    const Socket second = NewSocket();
    const ws::sockaddr_in taken = LoopbackAddress(m_port);
    // The listener's port is taken even though sockets reuse addresses, so the second bind records
    // WSAEADDRINUSE.
    EXPECT_EQ(ws::bind(second.Get(), AsAddress(taken), sizeof taken), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEADDRINUSE);
}

// The server ends the connection first, which leaves it waiting out its time
// on the port; a restarted server must still bind that port at once.
TEST_F(Loopback, APortIsBoundAgainWhileItsLastConnectionWaitsOutItsTime) {
    Socket client = Connect();
    Socket server = Accept();
    server.Close();
    char byte;
    // recv returning 0 shows the client saw the server's close before closing itself, so the
    // server side ended first.
    EXPECT_EQ(ws::recv(client.Get(), &byte, 1, 0), 0);
    client.Close();
    m_listener.Close();

    const Socket restarted = NewSocket();
    const ws::sockaddr_in same = LoopbackAddress(m_port);
    EXPECT_EQ(ws::bind(restarted.Get(), AsAddress(same), sizeof same), 0) << ws::WSAGetLastError();
}

TEST_F(Loopback, SocketsAreClosedOnExec) {
    const Socket client = Connect();
    const Socket server = Accept();
    // SOCKET values are descriptors here, so they are cast and queried with fcntl directly.
    for (const ws::SOCKET s : {m_listener.Get(), client.Get(), server.Get()})
        EXPECT_TRUE(fcntl(static_cast<int>(s), F_GETFD) & FD_CLOEXEC) << s;
}

// Runs the call on a thread of its own; once it waits, release() runs on this
// thread. Returns whether the call came back within 100 ms of that, and its
// result.
std::pair<bool, int> ReturnsSoonAfter(const std::function<int()>& call, const std::function<void()>& release) {
    // The lambdas capture by reference; waiting is joined before returning, so call and release
    // outlive the thread.
    std::promise<int> finished;
    std::future<int> done = finished.get_future();
    std::thread waiting([&] { finished.set_value(call()); });
    std::this_thread::sleep_for(50ms);
    // After 50 ms the call must still be blocked, or the release would prove nothing.
    EXPECT_EQ(done.wait_for(0s), std::future_status::timeout) << "the call did not wait";
    release();
    const bool soon = done.wait_for(100ms) == std::future_status::ready;
    // join waits for the call even when it missed the 100 ms window.
    waiting.join();
    return {soon, done.get()};
}

TEST_F(Loopback, ShutdownFromAnotherThreadReleasesABlockedAccept) {
    // INVALID_SOCKET narrowed to int is compared with the same narrowing of the result.
    const auto [soon, result] = ReturnsSoonAfter(
        [&] { return static_cast<int>(ws::accept(m_listener.Get(), nullptr, nullptr)); },
        [&] { EXPECT_EQ(ws::shutdown(m_listener.Get(), ws::SD_BOTH), 0); });
    EXPECT_TRUE(soon);
    EXPECT_EQ(result, static_cast<int>(ws::INVALID_SOCKET));
}

TEST_F(Loopback, ShutdownFromAnotherThreadReleasesABlockedReceive) {
    const Socket client = Connect();
    const Socket server = Accept();
    char byte;
    const auto [soon, result] = ReturnsSoonAfter([&] { return ws::recv(server.Get(), &byte, 1, 0); },
                                                 [&] { EXPECT_EQ(ws::shutdown(server.Get(), ws::SD_BOTH), 0); });
    EXPECT_TRUE(soon);
    // The released receive ends like an orderly close, returning 0.
    EXPECT_EQ(result, 0);
}

// Does nothing; installing it makes SIGUSR1 interrupt a blocked call instead of ending the
// process.
void IgnoreSignal(int) {}

// A signal that interrupts a receive without SA_RESTART must not end it: the
// call goes on waiting and then delivers the bytes.
TEST_F(Loopback, SignalsDoNotEndABlockedReceive) {
    // Zeroed flags leave SA_RESTART unset, so the system call itself returns EINTR.
    struct sigaction interrupting {};
    interrupting.sa_handler = &IgnoreSignal;
    struct sigaction previous;
    ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &previous), 0);

    const Socket client = Connect();
    const Socket server = Accept();
    std::promise<std::string> finished;
    std::future<std::string> done = finished.get_future();
    std::thread waiting([&] { finished.set_value(server.ReceiveText(3)); });
    std::this_thread::sleep_for(50ms);
    // Three signals, 10 ms apart, reach the waiting thread; the receive must still be pending 20
    // ms later.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pthread_kill(waiting.native_handle(), SIGUSR1), 0);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(done.wait_for(20ms), std::future_status::timeout);
    // Only these bytes let the receive finish, and it must return all three.
    EXPECT_TRUE(client.SendText("abc"));
    waiting.join();
    EXPECT_EQ(done.get(), "abc");
    sigaction(SIGUSR1, &previous, nullptr);
}

// Tests that start servers hold their ports: while held, no other test's
// port or connection is given one, and the server still listens on it.
TEST_F(WinSock, AReservedPortGoesToNoOneElseButTheServerStillListensOnIt) {
    // 200 reservations held at once; the set catches any port given twice.
    std::vector<std::unique_ptr<plat::os::testing::ReservedLoopbackPort>> held;
    std::set<int> ports;
    for (int i = 0; i < 200; ++i) {
        held.push_back(std::make_unique<plat::os::testing::ReservedLoopbackPort>());
        ASSERT_NE(held.back()->Port(), 0);
        EXPECT_TRUE(ports.insert(held.back()->Port()).second) << held.back()->Port() << " was given twice";
    }
    // The first held port is then bound and listened on by an ordinary ws socket, and a connection
    // to it must succeed.
    const uint16_t port = static_cast<uint16_t>(held.front()->Port());
    Socket listener = NewSocket();
    const ws::sockaddr_in address = LoopbackAddress(port);
    ASSERT_EQ(ws::bind(listener.Get(), AsAddress(address), sizeof address), 0) << ws::WSAGetLastError();
    ASSERT_EQ(ws::listen(listener.Get(), ws::SOMAXCONN), 0);
    EXPECT_NE(plat::net::testing::ConnectToLoopback(port).Get(), ws::INVALID_SOCKET);
}

}  // namespace
