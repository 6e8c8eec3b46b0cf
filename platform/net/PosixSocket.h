#pragma once

#include <cstddef>
#include <cstdint>

// The POSIX socket calls behind the Winsock layer. They live apart because the
// system's socket headers define macros (AF_INET, INADDR_ANY, htons ...) that
// would clash with the Winsock names. Every call that fails returns -1 and
// leaves errno set.
namespace plat::net {

// An IPv4 address and port, both in network byte order.
struct InetAddress {
    uint32_t address = 0;
    uint16_t port = 0;
};

// A TCP socket over IPv4, close-on-exec, with SO_REUSEADDR.
int OpenStreamSocket();
// The descriptor is released even when the system reports an interruption.
int CloseSocket(int descriptor);
int BindInet(int descriptor, InetAddress local);
int ListenSocket(int descriptor, int backlog);
// The accepted descriptor (close-on-exec) and the peer's address.
int AcceptInet(int descriptor, InetAddress* peer);
int ConnectInet(int descriptor, InetAddress remote);
// The bytes received, 0 when the peer has closed the connection.
long ReceiveSome(int descriptor, void* buffer, size_t count);
// Sends every byte, without SIGPIPE when the peer is gone; returns the count.
long SendAll(int descriptor, const void* data, size_t count);
// how: 0 ends receiving, 1 sending, 2 both.
int ShutdownSocket(int descriptor, int how);
int LocalInetAddress(int descriptor, InetAddress* local);
int SetLinger(int descriptor, bool on, int seconds);

// A dotted IPv4 address; false for any other text.
bool ParseDottedAddress(const char* text, uint32_t* address);

enum class Lookup { Found, NotFound, TryAgain, Failed, NoData };
// The first IPv4 address the resolver gives for the name.
Lookup ResolveInetAddress(const char* name, uint32_t* address);

}  // namespace plat::net
