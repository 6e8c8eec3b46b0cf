#pragma once

#include "net/WinSock.h"

namespace Kabelwurm::Net {

// One socket: its handle and what it was created as. A CKWSocket is a record,
// not an owner: copies name the same socket, and whoever keeps the socket
// closes it (the server closes its two when it is destroyed).
class CKWSocket {
public:
    // An IPv4 stream socket. Throws CKWException "Socket creation failed:
    // '<text>'" with the Windows Sockets error text.
    void Create();
    // Closes a valid socket and makes the handle invalid; nothing for an
    // invalid one. Throws the close error when the system reports a failure;
    // the handle is invalid then too.
    int Close();
    // Ends both directions of a valid socket; the handle stays open. Used from
    // another thread, it releases a call that waits on the socket. The result
    // is not reported: the connection may already be gone.
    void Shutdown() const;

    bool IsValid() const { return m_hSocket != ws::INVALID_SOCKET; }
    ws::SOCKET GetHandle() const { return m_hSocket; }
    int GetFamily() const { return m_iFamily; }
    int GetProtocol() const { return m_iProtocol; }
    int GetType() const { return m_iType; }

private:
    // Accept hands the accepted connection's handle over.
    friend class CKWWinSock;

    ws::SOCKET m_hSocket = ws::INVALID_SOCKET;
    int m_iFamily = 0;
    int m_iProtocol = 0;
    int m_iType = 0;
};

}  // namespace Kabelwurm::Net
