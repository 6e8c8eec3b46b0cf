/*
 * Wraps the program's Windows Sockets calls on one process-wide instance obtained from GetWinSock.
 * Startup comes before the socket calls. A call reporting SOCKET_ERROR or INVALID_SOCKET becomes a
 * thrown error labelled with the calling method's signature. Sockets and addresses come from
 * CKWSocket and CKWSocketAddress, and addresses reach the system through their BuildAddress
 * record.
 */
#include "Net/CKWWinSock.h"

#include "Net/CKWSocket.h"
#include "Net/CKWSocketAddress.h"
#include "Net/KWWinSockError.h"

namespace Kabelwurm::Net {
namespace {

// The result of a call that reports failure as SOCKET_ERROR.
int Checked(int result, const char* signature) {
    // Every other result passes through unchanged, including 0 from Receive on a closed
    // connection.
    if (result == ws::SOCKET_ERROR) ThrowWinSockError(signature);
    return result;
}

}  // namespace

// Destructors never throw: a failing cleanup leaves its message in the error
// log, as every CKWException does when it is destroyed.
CKWWinSock::~CKWWinSock() {
    // An instance that never started successfully calls no WSACleanup.
    if (!m_bStarted) return;
    try {
        Cleanup();
    } catch (...) {
    }
}

void CKWWinSock::Startup() { m_bStarted = ws::WSAStartup(m_wVersion, &m_CData) == 0; }

int CKWWinSock::Cleanup() {
    // Cleared before the call, so a throwing cleanup is not repeated by the destructor.
    m_bStarted = false;
    return Checked(ws::WSACleanup(), "int __thiscall Kabelwurm::Net::CKWWinSock::Cleanup(void)");
}

int CKWWinSock::Bind(const CKWSocket& socket, const CKWSocketAddress* address) {
    return Checked(ws::bind(socket.GetHandle(), address->BuildAddress(), address->GetAddressSize()),
                   "int __thiscall Kabelwurm::Net::CKWWinSock::Bind(const class Kabelwurm::Net::CKWSocket &,const "
                   "class Kabelwurm::Net::CKWSocketAddress *)");
}

int CKWWinSock::Listen(const CKWSocket& socket, int backlog) {
    return Checked(ws::listen(socket.GetHandle(), backlog),
                   "int __thiscall Kabelwurm::Net::CKWWinSock::Listen(const class Kabelwurm::Net::CKWSocket &,int)");
}

void CKWWinSock::Accept(CKWSocket& client, const CKWSocket& listening, CKWSocketAddress* address) {
    // size goes in as the record's capacity, and accept overwrites it with the peer address's
    // length. The peer is written into the address's sockaddr_in record only, so its port and
    // address members keep their old values.
    int size = address->GetAddressSize();
    const ws::SOCKET accepted = ws::accept(listening.GetHandle(), address->BuildAddress(), &size);
    if (accepted == ws::INVALID_SOCKET)
        ThrowWinSockError(
            "void __thiscall Kabelwurm::Net::CKWWinSock::Accept(class Kabelwurm::Net::CKWSocket &,const class "
            "Kabelwurm::Net::CKWSocket &,class Kabelwurm::Net::CKWSocketAddress *)");
    // Only the handle is set; the client's family, protocol and type stay as they were. Friend
    // access allows this direct write.
    client.m_hSocket = accepted;
}

int CKWWinSock::Receive(const CKWSocket& socket, char* buffer, int count, int flags) {
    return Checked(ws::recv(socket.GetHandle(), buffer, count, flags),
                   "int __thiscall Kabelwurm::Net::CKWWinSock::Receive(const class Kabelwurm::Net::CKWSocket "
                   "&,char *,int,int)");
}

int CKWWinSock::Send(const CKWSocket& socket, const char* data, int count, int flags) {
    return Checked(ws::send(socket.GetHandle(), data, count, flags),
                   "int __thiscall Kabelwurm::Net::CKWWinSock::Send(const class Kabelwurm::Net::CKWSocket &,const "
                   "char *,int,int)");
}

CKWWinSock& GetWinSock() {
    // A function-local static, made on the first call and destroyed at process exit. Its
    // destructor then cleans up if it was started.
    static CKWWinSock s_CWinSock;
    return s_CWinSock;
}

}  // namespace Kabelwurm::Net
