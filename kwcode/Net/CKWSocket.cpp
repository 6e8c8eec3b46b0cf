#include "Net/CKWSocket.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Net/KWWinSockError.h"

namespace Kabelwurm::Net {

void CKWSocket::Create() {
    const ws::SOCKET handle = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (handle == ws::INVALID_SOCKET)
        throw Data::CKWException(Data::KWFormatString("Socket creation failed: '%s'", WinSockErrorText()));
    m_hSocket = handle;
    m_iFamily = ws::AF_INET;
    m_iProtocol = 0;
    m_iType = ws::SOCK_STREAM;
}

// The handle is given up before a failure is reported: the system releases
// it even then, and closing the same number again could close another file.
int CKWSocket::Close() {
    if (!IsValid()) return 0;
    const int result = ws::closesocket(m_hSocket);
    m_hSocket = ws::INVALID_SOCKET;
    if (result == ws::SOCKET_ERROR) ThrowWinSockError("int __thiscall Kabelwurm::Net::CKWSocket::Close(void)");
    return result;
}

void CKWSocket::Shutdown() const {
    if (IsValid()) ws::shutdown(m_hSocket, ws::SD_BOTH);
}

}  // namespace Kabelwurm::Net
