#pragma once

#include <mutex>

#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "Net/CKWServer.h"

namespace Kabelwurm::IO {

// The editor's connection as one input and output stream: it listens on a TCP
// port and reads from and writes to whichever peer is connected, one peer at a
// time. A read or write without a peer waits for the next one. When the peer
// closes the connection in an orderly way, the read goes on waiting for the
// next peer, so the stream never ends: IsEOS and IsOpen stay false.
//
// A receive or send error ends the connection: the client is closed (bytes it
// sent that were not read are dropped) and the call throws the error, which
// leaves its message in the error log; the next call waits for the next peer,
// so a reader can go on serving. A reader that finds the peer's messages out
// of step (an over-long field) drops the client itself (DropClient).
//
// The lock guards the connection. A call that waits for a peer holds it, as
// any other call needs that peer too; the transfers run outside it, so a read
// waiting for data never keeps a reply from being written. Shutdown, from any
// thread, releases every waiting call and makes later ones fail. Close and the
// destructor must come after the other threads are done with the stream.
class CKWIOServerSocketStream : public CKWIStream<char>, public CKWOStream<char>, public Net::CKWServer {
public:
    // Listens on the port of the host: a name or a dotted address, the
    // loopback address unless given, every interface when empty. Port 0 lets
    // the system pick one (GetBoundPort). Throws the errors of binding and
    // listening, and those of the host name.
    explicit CKWIOServerSocketStream(int port, const Data::CKWString& host = "127.0.0.1");

    // A socket has no name to open: throws CKWException.
    void Open(const Data::CKWString& name) override;
    // Delivers the bytes that have arrived, at least one.
    int Read(char* buffer, unsigned int count) override;
    // Reads as Read does and tells the number of the connection the bytes
    // came from. It grows with every peer accepted, so a reader sees where one
    // peer's bytes end and the next one's begin.
    int Receive(char* buffer, unsigned int count, unsigned int& connection);
    // Sends all bytes.
    int Write(const char* data, int count) override;
    // Closes the client, then the listening socket.
    void Close() override;

    // Ends the current peer's connection, dropping what it sent and was not
    // read; the next call waits for the next peer. Nothing without a peer.
    void DropClient();
    // Stops listening and ends the current connection, so that calls waiting
    // in other threads return; later calls throw. The sockets stay open until
    // Close or destruction.
    void Shutdown();

private:
    // A copy of the client socket and the number of its connection: the
    // client may have changed when a transfer on it returns.
    struct Peer {
        Net::CKWSocket socket;
        unsigned int connection;
    };

    Peer Connected();
    template <class Transfer>
    int OnConnection(const Peer& peer, Transfer transfer);
    void EndConnection(const Peer& peer);
    void CloseClient();

    std::mutex m_CLock;
    // Counts the peers accepted.
    unsigned int m_uConnection = 0;
};

}  // namespace Kabelwurm::IO
