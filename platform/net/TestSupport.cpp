#include "net/TestSupport.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace plat::net::testing {

Socket::Socket(Socket&& other) noexcept : m_handle(std::exchange(other.m_handle, ws::INVALID_SOCKET)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // The handle this object held goes to other, which closes it when it is destroyed or closed.
    std::swap(m_handle, other.m_handle);
    return *this;
}

void Socket::Close() {
    // The handle is marked invalid before it is closed, so a second Close or the destructor does
    // nothing.
    if (m_handle != ws::INVALID_SOCKET) ws::closesocket(std::exchange(m_handle, ws::INVALID_SOCKET));
}

bool Socket::Reset() {
    // Linger on with a zero timeout makes the close send a reset.
    const ws::linger abort{1, 0};
    if (ws::setsockopt(m_handle, ws::SOL_SOCKET, ws::SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort) !=
        0)
        return false;
    Close();
    return true;
}

bool Socket::SendText(std::string_view text) const {
    // A single send call is made, so a partial send also counts as failure.
    return ws::send(m_handle, text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
}

std::string Socket::ReceiveText(size_t count) const {
    std::string text;
    char buffer[256];
    while (text.size() < count) {
        // With count 600, the reads ask for 256, then 256, then 88 bytes.
        const size_t wanted = std::min(sizeof buffer, count - text.size());
        const int received = ws::recv(m_handle, buffer, static_cast<int>(wanted), 0);
        // Both the peer's orderly end (0) and a failure stop the loop, so the text may be shorter
        // than count.
        if (received <= 0) break;
        text.append(buffer, static_cast<size_t>(received));
    }
    return text;
}

bool Socket::WaitReadable(int milliseconds) const {
    pollfd ready{static_cast<int>(m_handle), POLLIN, 0};
    return poll(&ready, 1, milliseconds) > 0;
}

uint16_t Socket::LocalPort() const {
    ws::sockaddr_in address{};
    int size = sizeof address;
    // sin_port is converted to host order for the caller.
    if (ws::getsockname(m_handle, reinterpret_cast<ws::sockaddr*>(&address), &size) != 0) return 0;
    return ws::ntohs(address.sin_port);
}

ws::sockaddr_in LoopbackAddress(uint16_t port) {
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(port);
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    return address;
}

const ws::sockaddr* AsAddress(const ws::sockaddr_in& address) {
    return reinterpret_cast<const ws::sockaddr*>(&address);
}

Socket NewSocket() { return Socket(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0)); }

Socket ConnectToLoopback(uint16_t port) {
    Socket client = NewSocket();
    const ws::sockaddr_in server = LoopbackAddress(port);
    // A failed connect closes the socket, so the caller gets an invalid handle.
    if (ws::connect(client.Get(), AsAddress(server), sizeof server) != 0) client.Close();
    return client;
}

// m_thread is declared last, so the mutex, condition and flag are built before the thread runs.
Watchdog::Watchdog(std::chrono::seconds limit)
    : m_thread([this, limit] {
          std::unique_lock<std::mutex> lock(m_lock);
          // The predicate covers spurious wake-ups and a flag set before the wait begins, so
          // wait_for returns false only when the limit passes with the flag still unset.
          if (!m_finished.wait_for(lock, limit, [this] { return m_bFinished; })) {
              std::fprintf(stderr, "A socket call has blocked for more than %lld s\n",
                           static_cast<long long>(limit.count()));
              std::abort();
          }
      }) {}

Watchdog::~Watchdog() {
    {
        // The flag is set under the lock, so the thread cannot miss it between checking it and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_lock);
        m_bFinished = true;
    }
    m_finished.notify_one();
    // The thread returns soon after it sees the flag, so this join does not wait out the limit.
    m_thread.join();
}

}  // namespace plat::net::testing
