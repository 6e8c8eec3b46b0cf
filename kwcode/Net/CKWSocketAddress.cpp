/*
 * Fills IPv4 socket addresses. ResolveHostname turns host text into a network-order address,
 * SetHostname stores that address with the text, and BuildAddress copies the members into the
 * sockaddr_in record handed to socket calls.
 */
#include "Net/CKWSocketAddress.h"

#include <cstring>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Net/KWWinSockError.h"

namespace Kabelwurm::Net {
namespace {

const Data::IObject* AsObject(const Data::CKWString& text) { return &text; }

}  // namespace

void CKWSocketAddress::SetHostname(const Data::CKWString& host) {
    m_dwAddress = ResolveHostname(host);
    // Only an empty host reaches this with INADDR_NONE, since a failed lookup throws inside
    // ResolveHostname. In both cases m_CHostname keeps its previous text.
    if (m_dwAddress == ws::INADDR_NONE)
        throw Data::CKWException(
            Data::KWFormatString("Error while setting hostname '%o': '%s'", AsObject(host), WinSockErrorText()));
    m_CHostname = host;
}

ws::sockaddr* CKWSocketAddressIN::BuildAddress() const {
    m_CAddressIn.sin_family = static_cast<int16_t>(m_wFamily);
    m_CAddressIn.sin_port = m_wPort;
    m_CAddressIn.sin_addr.s_addr = m_dwAddress;
    return reinterpret_cast<ws::sockaddr*>(&m_CAddressIn);
}

uint32_t ResolveHostname(const Data::CKWString& host) {
    if (host.IsEmpty()) return ws::INADDR_NONE;
    const uint32_t dotted = ws::inet_addr(host.GetText());
    // inet_addr gives INADDR_NONE for text that is not a dotted address, so a name falls through
    // to the resolver.
    if (dotted != ws::INADDR_NONE) return dotted;
    const ws::hostent* entry = ws::gethostbyname(host.GetText());
    if (!entry) throw Data::CKWException(Data::KWFormatString("Could not resolve hostname '%o'", AsObject(host)));
    uint32_t address;
    // Only the first listed address is taken, copied bytewise into a uint32_t.
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return address;
}

}  // namespace Kabelwurm::Net
