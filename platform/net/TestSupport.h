#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "net/WinSock.h"

// Help for tests of the layer and of the code above it: loopback peers and a
// limit on how long a test may wait for the network.
namespace plat::net::testing {

// A socket that is closed when the object goes away.
class Socket {
public:
    explicit Socket(ws::SOCKET handle = ws::INVALID_SOCKET) : m_handle(handle) {}
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    ~Socket() { Close(); }

    ws::SOCKET Get() const { return m_handle; }
    void Close();
    // Closes with a reset instead of the orderly end; false when the system
    // refuses the linger option.
    bool Reset();
    // Sends every byte; false on failure.
    bool SendText(std::string_view text) const;
    // Receives until the count has arrived or the connection ends or fails.
    std::string ReceiveText(size_t count) const;
    // Waits up to the time for bytes (or the end of the connection) to read;
    // false when none came.
    bool WaitReadable(int milliseconds) const;
    // The port the socket is bound to, 0 on failure.
    uint16_t LocalPort() const;

private:
    ws::SOCKET m_handle;
};

ws::sockaddr_in LoopbackAddress(uint16_t port);
const ws::sockaddr* AsAddress(const ws::sockaddr_in& address);

// A new stream socket (invalid when it cannot be created), and one connected
// to the port on 127.0.0.1 (invalid when the connection fails).
Socket NewSocket();
Socket ConnectToLoopback(uint16_t port);

// Ends the test program when it is still alive after the limit: a socket call
// that never returns is a fault, and it must fail the run instead of hanging
// it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(10));
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

private:
    std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_bFinished = false;
    std::thread m_thread;
};

}  // namespace plat::net::testing
