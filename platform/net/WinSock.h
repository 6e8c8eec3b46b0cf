#pragma once

#include <cstdint>

// The Windows Sockets 2.2 subset the system uses, over POSIX sockets: IPv4
// TCP, blocking calls. The names, values and records are Winsock's; names that
// collide with the BSD socket interface live, like all others here, in
// namespace ws. Every failing call records its Winsock error code for the
// calling thread (WSAGetLastError).
//
// Sockets are created close-on-exec with SO_REUSEADDR, so a restarted program
// binds its port again at once. Blocking calls retry when a signal interrupts
// them; send never raises SIGPIPE. shutdown from another thread releases a
// thread blocked in accept or recv on the same socket.
namespace ws {

using SOCKET = uintptr_t;

constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOMAXCONN = 0x7FFFFFFF;
constexpr int SD_BOTH = 2;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_LINGER = 0x0080;

// Addresses in host byte order.
constexpr uint32_t INADDR_ANY = 0;
constexpr uint32_t INADDR_LOOPBACK = 0x7F000001;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFF;

// Error codes (WSAGetLastError, and the result of WSAStartup).
enum : int {
    WSAEINTR = 10004,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSASYSCALLFAILURE = 10107,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

struct WSADATA {
    uint16_t wVersion;
    uint16_t wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

struct in_addr {
    uint32_t s_addr;  // network byte order
};

struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;
};

struct linger {
    uint16_t l_onoff;
    uint16_t l_linger;  // seconds
};

// Returns 0, or the error code (WSAEFAULT for a missing record). Each start
// must be matched by a WSACleanup; sockets can be created while at least one
// start is outstanding.
int WSAStartup(uint16_t version, WSADATA* data);
int WSACleanup();

int WSAGetLastError();
void WSASetLastError(int code);

// Only AF_INET stream sockets.
SOCKET socket(int af, int type, int protocol);
// Addresses are sockaddr_in records of at least 16 bytes.
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
// Fills the peer's address when addr is given.
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int connect(SOCKET s, const sockaddr* name, int namelen);
// flags must be 0. recv returns 0 when the peer has closed the connection in
// an orderly way; send returns once all bytes are handed to the system.
int recv(SOCKET s, char* buf, int len, int flags);
int send(SOCKET s, const char* buf, int len, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
// Only SO_LINGER of SOL_SOCKET.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);

// The address in network byte order, INADDR_NONE when the text is not a
// dotted IPv4 address.
uint32_t inet_addr(const char* cp);
// The first IPv4 address of the name; the record belongs to the calling
// thread and stays valid until its next call. Null when the name has none.
hostent* gethostbyname(const char* name);

uint16_t htons(uint16_t hostshort);
uint16_t ntohs(uint16_t netshort);
uint32_t htonl(uint32_t hostlong);

}  // namespace ws
