/*
 * Provides the Winsock-named calls on top of the plat::net helpers. Each call checks its
 * arguments, turns the SOCKET handle into a descriptor, calls one helper and maps a negative
 * result to SOCKET_ERROR or INVALID_SOCKET. It stores a Winsock code in a per-thread slot that
 * WSAGetLastError reads. An atomic count of WSAStartup calls is consulted only by socket, and
 * WSACleanup lowers it and refuses at zero. Addresses enter and leave as sockaddr_in records whose
 * address and port stay in network byte order, and gethostbyname returns a hostent that points
 * into a per-thread record.
 */
#include "net/WinSock.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "net/PosixSocket.h"

namespace ws {
namespace {

// Each thread starts at 0 and sees only the codes recorded on its own thread.
thread_local int t_lastError = 0;

// Outstanding WSAStartup calls of the process.
std::atomic<int> g_starts{0};

// One row of kErrnoCodes. Several errno values may share a code: EPERM and EACCES both give
// WSAEACCES, and EBADF and ENOTSOCK both give WSAENOTSOCK.
struct ErrnoCode {
    int err;
    int code;
};

// errno values and the Winsock codes of the same meaning. A descriptor that
// is not open counts as "not a socket", as Winsock reports a stale handle.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, WSAEINTR},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EBADF, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {EPIPE, WSAESHUTDOWN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// Records the code and returns the value a failing call gives back.
template <class T>
T Fail(int code, T result) {
    t_lastError = code;
    return result;
}

// The code of the errno a failing system call left; errno values without a
// Winsock counterpart report a failed system call.
int CodeOfErrno() {
    // errno is copied once, before the scan, and the first matching row wins. ECONNREFUSED returns
    // WSAECONNREFUSED; an errno found in no row falls through to the line below.
    const int err = errno;
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.err == err) return row.code;
    return WSASYSCALLFAILURE;
}

// The result of a system call; a failure records the code of errno.
int Checked(long result) { return result < 0 ? Fail(CodeOfErrno(), SOCKET_ERROR) : static_cast<int>(result); }

// A handle that cannot be a descriptor becomes -1, which the system refuses
// as not open.
int Descriptor(SOCKET s) { return s <= static_cast<SOCKET>(INT_MAX) ? static_cast<int>(s) : -1; }

// The IPv4 address of a record the caller passes; false (with the code
// recorded) when the record is missing, short or of another family.
bool ReadAddress(const sockaddr* name, int namelen, plat::net::InetAddress* address) {
    // Only the first 16 bytes are read, so a longer record is accepted. A null name or a namelen
    // of 8 records WSAEFAULT before anything is copied.
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT, false);
    sockaddr_in record;
    // Copying into a local record avoids reading the caller's bytes through a sockaddr_in pointer
    // whose alignment may differ.
    std::memcpy(&record, name, sizeof record);
    if (record.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT, false);
    *address = {record.sin_addr.s_addr, record.sin_port};
    return true;
}

// Writes a full 16-byte record with sin_zero zeroed and sets *namelen to 16. The copy never looks
// at the old *namelen, so callers check HasRoomForAddress first.
void WriteAddress(plat::net::InetAddress address, sockaddr* name, int* namelen) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = address.port;
    record.sin_addr.s_addr = address.address;
    std::memcpy(name, &record, sizeof record);
    *namelen = sizeof record;
}

// Both pointers must be given and the stated size must cover a sockaddr_in; a larger size is fine.
bool HasRoomForAddress(const sockaddr* name, const int* namelen) {
    return name && namelen && *namelen >= static_cast<int>(sizeof(sockaddr_in));
}

template <class T>
T SwapToNetwork(T value) {
    // On little-endian hosts the loop reverses the bytes: for 0x1234 it builds 0x34 and then
    // 0x3412. The reversal is its own inverse, so ntohs uses the same function.
    if constexpr (std::endian::native == std::endian::big) return value;
    T swapped = 0;
    for (unsigned int i = 0; i < sizeof value; ++i) swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xFF));
    return swapped;
}

// The record gethostbyname hands out, one per thread.
struct HostRecord {
    std::string name;
    uint32_t address = 0;
    // addresses[1] and aliases[0] stay null. That ends the hostent's address list after one entry
    // and leaves its alias list empty.
    char* addresses[2] = {};
    char* aliases[1] = {};
    hostent entry{};
};

// entry points into this record's own members, so the pointer handed out is good only on this
// thread and only until its next gethostbyname.
thread_local HostRecord t_host;

}  // namespace

int WSAStartup(uint16_t, WSADATA* data) {
    // A missing record is reported by the return value alone; no last-error code is set. The
    // requested version is not examined.
    if (!data) return WSAEFAULT;
    *data = {};
    data->wVersion = 0x0202;
    data->wHighVersion = 0x0202;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++g_starts;
    return 0;
}

int WSACleanup() {
    // compare_exchange_weak reloads starts on failure, so the zero check runs again against the
    // fresh count and concurrent cleanups cannot push it below zero. With two starts, two calls
    // return 0 and a third records WSANOTINITIALISED.
    int starts = g_starts.load();
    do {
        if (starts == 0) return Fail(WSANOTINITIALISED, SOCKET_ERROR);
    } while (!g_starts.compare_exchange_weak(starts, starts - 1));
    return 0;
}

int WSAGetLastError() { return t_lastError; }

void WSASetLastError(int code) { t_lastError = code; }

SOCKET socket(int af, int type, int protocol) {
    // Only socket checks for a start; the other calls accept any descriptor. The checks run in
    // this order, so a datagram socket of another family reports WSAEAFNOSUPPORT.
    if (g_starts.load() == 0) return Fail(WSANOTINITIALISED, INVALID_SOCKET);
    if (af != AF_INET) return Fail(WSAEAFNOSUPPORT, INVALID_SOCKET);
    if (type != SOCK_STREAM) return Fail(WSAESOCKTNOSUPPORT, INVALID_SOCKET);
    if (protocol != 0) return Fail(WSAEPROTONOSUPPORT, INVALID_SOCKET);
    const int descriptor = plat::net::OpenStreamSocket();
    // A negative descriptor leaves the system call's errno, which CodeOfErrno maps.
    return descriptor < 0 ? Fail(CodeOfErrno(), INVALID_SOCKET) : static_cast<SOCKET>(descriptor);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    plat::net::InetAddress local;
    // ReadAddress has already recorded the code.
    if (!ReadAddress(name, namelen, &local)) return SOCKET_ERROR;
    return Checked(plat::net::BindInet(Descriptor(s), local));
}

// The system clamps the backlog to its own limit.
int listen(SOCKET s, int backlog) { return Checked(plat::net::ListenSocket(Descriptor(s), backlog)); }

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    // The record is checked before accepting, so a short one fails at once without taking a
    // connection off the queue. A null addr skips the peer address entirely.
    if (addr && !HasRoomForAddress(addr, addrlen)) return Fail(WSAEFAULT, INVALID_SOCKET);
    plat::net::InetAddress peer;
    const int descriptor = plat::net::AcceptInet(Descriptor(s), &peer);
    if (descriptor < 0) return Fail(CodeOfErrno(), INVALID_SOCKET);
    if (addr) WriteAddress(peer, addr, addrlen);
    return static_cast<SOCKET>(descriptor);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    plat::net::InetAddress remote;
    if (!ReadAddress(name, namelen, &remote)) return SOCKET_ERROR;
    return Checked(plat::net::ConnectInet(Descriptor(s), remote));
}

int recv(SOCKET s, char* buf, int len, int flags) {
    if (flags != 0) return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    // A null buffer is allowed only with len 0. The length is cast to size_t only after it is
    // known to be non-negative.
    if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT, SOCKET_ERROR);
    return Checked(plat::net::ReceiveSome(Descriptor(s), buf, static_cast<size_t>(len)));
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (flags != 0) return Fail(WSAEOPNOTSUPP, SOCKET_ERROR);
    if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT, SOCKET_ERROR);
    // Checked narrows a non-negative result to int and maps a negative one through errno.
    return Checked(plat::net::SendAll(Descriptor(s), buf, static_cast<size_t>(len)));
}

int shutdown(SOCKET s, int how) {
    // how passes through unchanged, so only 0, 1 and SD_BOTH reach ShutdownSocket; 3 records
    // WSAEINVAL.
    if (how < 0 || how > SD_BOTH) return Fail(WSAEINVAL, SOCKET_ERROR);
    return Checked(plat::net::ShutdownSocket(Descriptor(s), how));
}

// For INVALID_SOCKET, Descriptor yields -1, the close fails with EBADF, and the table turns that
// into WSAENOTSOCK.
int closesocket(SOCKET s) { return Checked(plat::net::CloseSocket(Descriptor(s))); }

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    // Checked before asking the system, so nothing is written into a short record.
    if (!HasRoomForAddress(name, namelen)) return Fail(WSAEFAULT, SOCKET_ERROR);
    plat::net::InetAddress local;
    // Checked gives SOCKET_ERROR for any negative result and has already recorded the code.
    if (Checked(plat::net::LocalInetAddress(Descriptor(s), &local)) == SOCKET_ERROR) return SOCKET_ERROR;
    WriteAddress(local, name, namelen);
    return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (level != SOL_SOCKET || optname != SO_LINGER) return Fail(WSAENOPROTOOPT, SOCKET_ERROR);
    // A short optlen records WSAEFAULT. Any nonzero l_onoff turns lingering on, and l_linger is
    // passed on as seconds.
    if (!optval || optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT, SOCKET_ERROR);
    linger value;
    std::memcpy(&value, optval, sizeof value);
    return Checked(plat::net::SetLinger(Descriptor(s), value.l_onoff != 0, value.l_linger));
}

uint32_t inet_addr(const char* cp) {
    uint32_t address = INADDR_NONE;
    // A null text, or one that ParseDottedAddress refuses, yields INADDR_NONE.
    return cp && plat::net::ParseDottedAddress(cp, &address) ? address : INADDR_NONE;
}

hostent* gethostbyname(const char* name) {
    if (!name) return Fail(WSAEFAULT, nullptr);
    HostRecord& host = t_host;
    // Each result other than Found maps to its own Winsock code and returns null.
    switch (plat::net::ResolveInetAddress(name, &host.address)) {
        case plat::net::Lookup::Found: break;
        case plat::net::Lookup::TryAgain: return Fail(WSATRY_AGAIN, nullptr);
        case plat::net::Lookup::Failed: return Fail(WSANO_RECOVERY, nullptr);
        case plat::net::Lookup::NoData: return Fail(WSANO_DATA, nullptr);
        case plat::net::Lookup::NotFound: return Fail(WSAHOST_NOT_FOUND, nullptr);
    }
    // The name is copied so h_name stays valid after the caller's string is gone.
    host.name = name;
    host.addresses[0] = reinterpret_cast<char*>(&host.address);
    host.entry = {host.name.data(), host.aliases, AF_INET, sizeof host.address, host.addresses};
    return &host.entry;
}

uint16_t htons(uint16_t hostshort) { return SwapToNetwork(hostshort); }
uint16_t ntohs(uint16_t netshort) { return SwapToNetwork(netshort); }
uint32_t htonl(uint32_t hostlong) { return SwapToNetwork(hostlong); }

}  // namespace ws
