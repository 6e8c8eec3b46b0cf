/*
 * Wraps the POSIX IPv4 TCP calls in plain functions that take descriptors and InetAddress values,
 * copying them in and out of sockaddr_in records without changing byte order. Signal interruptions
 * are absorbed: accept, recv and send start again, and an interrupted connect is finished by
 * waiting on poll. A server runs OpenStreamSocket, BindInet, ListenSocket and then AcceptInet,
 * while a client runs OpenStreamSocket and then ConnectInet. ResolveInetAddress turns
 * getaddrinfo's codes into Lookup values.
 */
#include "net/PosixSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace plat::net {
namespace {

// InetAddress already holds network byte order, so its fields are copied without conversion, and
// zero-initialising the record clears its padding.
sockaddr_in ToSystem(InetAddress address) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = address.port;
    record.sin_addr.s_addr = address.address;
    return record;
}

InetAddress FromSystem(const sockaddr_in& record) { return {record.sin_addr.s_addr, record.sin_port}; }

// A connect that a signal interrupted goes on in the background: wait until
// it has ended and take its result.
int FinishConnect(int descriptor) {
    // The socket becomes writable once the background connect has ended, whether it succeeded or
    // failed.
    pollfd watched{descriptor, POLLOUT, 0};
    // A timeout of -1 waits without limit, and an interrupted wait starts again.
    while (::poll(&watched, 1, -1) < 0)
        if (errno != EINTR) return -1;
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the pending connect, and 0 means it succeeded.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return -1;
    if (error == 0) return 0;
    // Puts connect's own error in errno, so the caller sees it as if connect had failed directly.
    errno = error;
    return -1;
}

}  // namespace

int OpenStreamSocket() {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    const int on = 1;
    if (::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        // Saved because close may overwrite errno; the caller must see the error from setsockopt.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

// Linux releases the descriptor even when close reports EINTR; trying again
// could close a descriptor another thread has opened meanwhile.
int CloseSocket(int descriptor) { return ::close(descriptor) == 0 || errno == EINTR ? 0 : -1; }

int BindInet(int descriptor, InetAddress local) {
    const sockaddr_in record = ToSystem(local);
    return ::bind(descriptor, reinterpret_cast<const sockaddr*>(&record), sizeof record);
}

int ListenSocket(int descriptor, int backlog) { return ::listen(descriptor, backlog); }

int AcceptInet(int descriptor, InetAddress* peer) {
    sockaddr_in record{};
    for (;;) {
        // Reset on each turn because accept4 writes the actual address length back into size.
        socklen_t size = sizeof record;
        const int accepted = ::accept4(descriptor, reinterpret_cast<sockaddr*>(&record), &size, SOCK_CLOEXEC);
        if (accepted >= 0) {
            // Replies go out as several small writes; waiting to gather them
            // would hold each one until the peer acknowledges the last.
            const int noDelay = 1;
            ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            *peer = FromSystem(record);
            return accepted;
        }
        if (errno != EINTR) return -1;
    }
}

int ConnectInet(int descriptor, InetAddress remote) {
    const sockaddr_in record = ToSystem(remote);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&record), sizeof record) == 0) return 0;
    // Any error other than EINTR returns -1 with connect's errno left as it is.
    return errno == EINTR ? FinishConnect(descriptor) : -1;
}

long ReceiveSome(int descriptor, void* buffer, size_t count) {
    for (;;) {
        const ssize_t received = ::recv(descriptor, buffer, count, 0);
        // Only EINTR repeats the call; 0 (end of stream) and other errors go straight back to the
        // caller.
        if (received >= 0 || errno != EINTR) return received;
    }
}

// A blocking send hands over every byte unless a signal interrupts it; the
// rest then goes in the next turn.
long SendAll(int descriptor, const void* data, size_t count) {
    const char* bytes = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < count) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t result = ::send(descriptor, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (result < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // With count 100, an interrupted send that returns 60 leaves the next turn sending the
        // last 40 bytes from bytes + 60.
        sent += static_cast<size_t>(result);
    }
    return static_cast<long>(sent);
}

int ShutdownSocket(int descriptor, int how) {
    // Makes sure the header's values 0, 1 and 2 for how equal the system constants, so how can
    // pass through unchanged.
    static_assert(SHUT_RD == 0 && SHUT_WR == 1 && SHUT_RDWR == 2);
    return ::shutdown(descriptor, how);
}

int LocalInetAddress(int descriptor, InetAddress* local) {
    sockaddr_in record{};
    socklen_t size = sizeof record;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&record), &size) < 0) return -1;
    *local = FromSystem(record);
    return 0;
}

int SetLinger(int descriptor, bool on, int seconds) {
    // With on set and seconds at 0, a later close sends a reset and drops unsent data.
    const ::linger value{on ? 1 : 0, seconds};
    return ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

bool ParseDottedAddress(const char* text, uint32_t* address) {
    in_addr parsed{};
    // inet_pton returns 1 only for a valid dotted address and writes it in network order.
    if (::inet_pton(AF_INET, text, &parsed) != 1) return false;
    *address = parsed.s_addr;
    return true;
}

Lookup ResolveInetAddress(const char* name, uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The hints limit the answers to IPv4 stream addresses, and no service is given, so the port
    // is left out.
    switch (::getaddrinfo(name, nullptr, &hints, &found)) {
        case 0: break;
        case EAI_AGAIN: return Lookup::TryAgain;
        case EAI_FAIL: return Lookup::Failed;
        case EAI_NODATA:
        // Both cases mean the name exists but has no IPv4 address to give.
        case EAI_ADDRFAMILY: return Lookup::NoData;
        default: return Lookup::NotFound;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return Lookup::Found;
}

}  // namespace plat::net
