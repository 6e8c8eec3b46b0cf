#include "IO/CKWIOServerSocketStream.h"

#include <algorithm>
#include <climits>

#include "Data/CKWException.h"
#include "Net/CKWWinSock.h"

namespace Kabelwurm::IO {

CKWIOServerSocketStream::CKWIOServerSocketStream(int port, const Data::CKWString& host) : CKWServer(port, host) {
    Listen();
}

void CKWIOServerSocketStream::Open(const Data::CKWString&) {
    throw Data::CKWException("Open is not supported on CKWIOServerSocketStream");
}

// A transfer that fails ends its connection before the error leaves.
template <class Transfer>
int CKWIOServerSocketStream::OnConnection(const Peer& peer, Transfer transfer) {
    try {
        return transfer();
    } catch (const Data::CKWException&) {
        EndConnection(peer);
        throw;
    }
}

int CKWIOServerSocketStream::Read(char* buffer, unsigned int count) {
    unsigned int connection = 0;
    return Receive(buffer, count, connection);
}

int CKWIOServerSocketStream::Receive(char* buffer, unsigned int count, unsigned int& connection) {
    if (count == 0) return 0;
    const int wanted = static_cast<int>(std::min<unsigned int>(count, INT_MAX));
    for (;;) {
        const Peer peer = Connected();
        const int received =
            OnConnection(peer, [&] { return m_pWinSock->Receive(peer.socket, buffer, wanted, 0); });
        if (received > 0) {
            m_iBytesRead += received;
            connection = peer.connection;
            return received;
        }
        // The peer has closed the connection: wait for the next one.
        EndConnection(peer);
    }
}

int CKWIOServerSocketStream::Write(const char* data, int count) {
    if (count <= 0) return 0;
    const Peer peer = Connected();
    const int sent = OnConnection(peer, [&] { return m_pWinSock->Send(peer.socket, data, count, 0); });
    m_iBytesWritten += sent;
    return sent;
}

void CKWIOServerSocketStream::Close() {
    std::lock_guard<std::mutex> lock(m_CLock);
    m_CClientSocket.Close();
    m_CListenSocket.Close();
    m_bOpen = false;
}

void CKWIOServerSocketStream::DropClient() {
    std::lock_guard<std::mutex> lock(m_CLock);
    CloseClient();
}

// The listening socket first: that releases a call waiting for a peer, which
// holds the lock.
void CKWIOServerSocketStream::Shutdown() {
    m_CListenSocket.Shutdown();
    std::lock_guard<std::mutex> lock(m_CLock);
    m_CClientSocket.Shutdown();
}

CKWIOServerSocketStream::Peer CKWIOServerSocketStream::Connected() {
    std::lock_guard<std::mutex> lock(m_CLock);
    if (!m_CClientSocket.IsValid()) {
        m_pWinSock->Accept(m_CClientSocket, m_CListenSocket, &m_CAddress);
        ++m_uConnection;
    }
    return {m_CClientSocket, m_uConnection};
}

// Only the connection the transfer ran on: another thread may have ended it
// and accepted the next peer meanwhile.
void CKWIOServerSocketStream::EndConnection(const Peer& peer) {
    std::lock_guard<std::mutex> lock(m_CLock);
    if (peer.connection == m_uConnection) CloseClient();
}

// The shutdown releases a transfer of another thread that waits on the
// connection; closing alone would leave it waiting.
void CKWIOServerSocketStream::CloseClient() {
    m_CClientSocket.Shutdown();
    m_CClientSocket.Close();
}

}  // namespace Kabelwurm::IO
