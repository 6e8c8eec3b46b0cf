#pragma once

#include <cstdint>

#include "net/WinSock.h"

namespace Kabelwurm::Net {

class CKWSocket;
class CKWSocketAddress;

// The program's use of Windows Sockets (version 2.2). The socket operations
// throw CKWException "Error calling '<signature>': <code>: '<text>'" when the
// system call fails and return its result otherwise.
class CKWWinSock {
public:
    CKWWinSock() = default;
    CKWWinSock(const CKWWinSock&) = delete;
    CKWWinSock& operator=(const CKWWinSock&) = delete;
    // Cleans up when started; a failure is written to the error log.
    virtual ~CKWWinSock();

    // A failed start shows only in later calls (10093).
    void Startup();
    // Clears the started flag, then throws when the system refuses.
    int Cleanup();
    bool IsStarted() const { return m_bStarted; }

    int Bind(const CKWSocket& socket, const CKWSocketAddress* address);
    int Listen(const CKWSocket& socket, int backlog);
    // Waits for the next peer on the listening socket; the client socket
    // takes the new connection, the address's record the peer's address.
    void Accept(CKWSocket& client, const CKWSocket& listening, CKWSocketAddress* address);
    // 0 when the peer has closed the connection.
    int Receive(const CKWSocket& socket, char* buffer, int count, int flags);
    int Send(const CKWSocket& socket, const char* data, int count, int flags);

private:
    uint16_t m_wVersion = 0x0202;
    ws::WSADATA m_CData{};
    bool m_bStarted = false;
};

// The process's instance, made on first use, not started yet.
CKWWinSock& GetWinSock();

}  // namespace Kabelwurm::Net
