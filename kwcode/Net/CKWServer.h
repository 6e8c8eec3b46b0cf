#pragma once

#include "Data/CKWString.h"
#include "Net/CKWSocket.h"
#include "Net/CKWSocketAddress.h"

namespace Kabelwurm::Net {

class CKWWinSock;

// The listening side of a TCP connection: the listening socket, the client
// socket of the peer being served, the address both are bound and accepted
// with, and the host and port to listen on.
class CKWServer {
public:
    // Nothing is created yet; Listen starts listening. An empty host listens
    // on every interface.
    CKWServer(int port, const Data::CKWString& host);
    CKWServer(const CKWServer&) = delete;
    CKWServer& operator=(const CKWServer&) = delete;
    // Closes the client, then the listening socket; failures are written to
    // the error log.
    ~CKWServer();

    // The port the listening socket is bound to: the one the system picked
    // when the port asked for was 0.
    int GetBoundPort() const;

protected:
    // Starts Windows Sockets when they are not started yet, creates the
    // listening socket, binds it to the host and port and listens.
    void Listen();

    CKWSocket m_CListenSocket;
    CKWSocket m_CClientSocket;
    CKWSocketAddressIN m_CAddress;
    CKWWinSock* m_pWinSock;
    Data::CKWString m_CHostname;
    int m_iPort;
};

}  // namespace Kabelwurm::Net
