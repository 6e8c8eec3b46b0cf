#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "net/WinSock.h"

namespace Kabelwurm::Net {

// The address of a socket: port and IPv4 address in network byte order, the
// host text it was set from and the address family. Socket calls take the
// system's record of it (BuildAddress), which accept also fills with the
// peer's address.
class CKWSocketAddress {
public:
    virtual ~CKWSocketAddress() = default;

    // The record filled from the members; it stays valid while the address
    // lives.
    virtual ws::sockaddr* BuildAddress() const = 0;
    virtual int GetAddressSize() const = 0;

    // The address becomes the one the host resolves to. Throws CKWException
    // "Error while setting hostname '<host>': '<text>'" when there is none.
    void SetHostname(const Data::CKWString& host);

    const Data::CKWString& GetHostname() const { return m_CHostname; }
    uint16_t GetPort() const { return m_wPort; }
    void SetPort(uint16_t port) { m_wPort = port; }
    uint32_t GetAddress() const { return m_dwAddress; }
    void SetAddress(uint32_t address) { m_dwAddress = address; }
    uint16_t GetFamily() const { return m_wFamily; }
    void SetFamily(uint16_t family) { m_wFamily = family; }

protected:
    uint16_t m_wPort = 0;
    Data::CKWString m_CHostname;
    uint32_t m_dwAddress = 0;
    uint16_t m_wFamily = 0;
};

// An IPv4 address, passed to socket calls as a sockaddr_in record.
class CKWSocketAddressIN : public CKWSocketAddress {
public:
    ws::sockaddr* BuildAddress() const override;
    int GetAddressSize() const override { return sizeof(ws::sockaddr_in); }

private:
    // Rebuilt from the members on each use; accept writes the peer into it.
    mutable ws::sockaddr_in m_CAddressIn{};
};

// The IPv4 address of a host in network byte order: INADDR_NONE for an empty
// text, the address itself for a dotted address, else the first address the
// resolver gives. Throws CKWException "Could not resolve hostname '<host>'"
// when the lookup fails.
uint32_t ResolveHostname(const Data::CKWString& host);

}  // namespace Kabelwurm::Net
