/*
 * Sets up the listening end of a server on the process's one Windows Sockets instance: it starts
 * that instance when needed, creates the socket, binds it to the host (or every interface) and the
 * port, and listens. Destruction closes both sockets and swallows any close failure.
 */
#include "Net/CKWServer.h"

#include "Net/CKWWinSock.h"
#include "Net/KWWinSockError.h"

namespace Kabelwurm::Net {
namespace {

// For destructors, which never throw: the exception has left its message in
// the error log by the time it is caught.
void CloseLogged(CKWSocket& socket) {
    try {
        socket.Close();
    } catch (...) {
    }
}

}  // namespace

CKWServer::CKWServer(int port, const Data::CKWString& host)
    : m_pWinSock(&GetWinSock()), m_CHostname(host), m_iPort(port) {}

CKWServer::~CKWServer() {
    // Each socket gets its own guarded close, so a failing client close still lets the listening
    // socket close.
    CloseLogged(m_CClientSocket);
    CloseLogged(m_CListenSocket);
}

void CKWServer::Listen() {
    if (!m_pWinSock->IsStarted()) m_pWinSock->Startup();
    if (!m_CListenSocket.IsValid()) m_CListenSocket.Create();
    if (m_CHostname.IsEmpty())
        m_CAddress.SetAddress(ws::INADDR_ANY);
    else
        m_CAddress.SetHostname(m_CHostname);
    // The port is stored in network byte order, and the cast keeps only its low 16 bits.
    m_CAddress.SetPort(ws::htons(static_cast<uint16_t>(m_iPort)));
    m_CAddress.SetFamily(static_cast<uint16_t>(m_CListenSocket.GetFamily()));
    m_pWinSock->Bind(m_CListenSocket, &m_CAddress);
    m_pWinSock->Listen(m_CListenSocket, ws::SOMAXCONN);
}

int CKWServer::GetBoundPort() const {
    ws::sockaddr_in bound{};
    int size = sizeof bound;
    if (ws::getsockname(m_CListenSocket.GetHandle(), reinterpret_cast<ws::sockaddr*>(&bound), &size) ==
        ws::SOCKET_ERROR)
        ThrowWinSockError("int __thiscall Kabelwurm::Net::CKWServer::GetBoundPort(void) const");
    // getsockname fills the record with the bound address. Its port is turned back to host order,
    // so asking for port 0 yields the port the system picked.
    return ws::ntohs(bound.sin_port);
}

}  // namespace Kabelwurm::Net
