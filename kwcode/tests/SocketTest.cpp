/*
 * Tests the Windows Sockets wrappers. It covers the error-text lookup and the thrown message built
 * from an operation's signature, error code and text. It also covers CKWWinSock startup and
 * cleanup, CKWSocket creation and closing, and CKWSocketAddressIN name resolution and address
 * record. The Sockets fixture starts Windows Sockets once for its suite through the shared
 * GetWinSock object. Error cases set or provoke a last error and compare the full message text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Data/CKWString.h"
#include "Net/CKWSocket.h"
#include "Net/CKWSocketAddress.h"
#include "Net/CKWWinSock.h"
#include "Net/KWWinSockError.h"
#include "SocketTexts.h"
#include "ThrownMessage.h"
#include "net/WinSock.h"

namespace {

using namespace Kabelwurm::Net;
using Kabelwurm::Data::CKWString;
using SocketTexts::ErrorCalling;

// The loopback address in network byte order, as an address record holds it.
const uint32_t kLoopback = ws::htonl(ws::INADDR_LOOPBACK);

// Sockets need Windows Sockets started, as the player starts them first.
class Sockets : public testing::Test {
protected:
    // Runs once before the suite's first test; no Cleanup follows in this fixture.
    static void SetUpTestSuite() { GetWinSock().Startup(); }
};

TEST(WinSockErrorText, GivesTheTextOfTheThreadsLastError) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {6, "Specified event object handle is invalid."},
        {997, "Overlapped operations will complete later."},
        {10004, "Interrupted function call."},
        {10048, "Address already in use."},
        {10054, "Connection reset by peer."},
        {10093, "Successful WSAStartup not yet performed."},
        {11004, "Valid name, no data record of requested type."},
        {0, "Unknown error code."},
        {10059, "Unknown error code."},
        {11005, "Unknown error code."},
    };
    // WinSockErrorText reads the calling thread's last error, so each case sets it first.
    // ThrowWinSockError builds its message from the signature and that same text. Codes without a
    // known text, 0 among them, give "Unknown error code."
    for (const Case& c : cases) {
        ws::WSASetLastError(c.code);
        EXPECT_STREQ(WinSockErrorText(), c.text) << c.code;
        EXPECT_EQ(ThrownMessage([] { ThrowWinSockError("int f(void)"); }), ErrorCalling("int f(void)", c.code, c.text));
    }
}

TEST(WinSock, StartsAndCleansUp) {
    CKWWinSock winSock;
    EXPECT_FALSE(winSock.IsStarted());
    winSock.Startup();
    EXPECT_TRUE(winSock.IsStarted());
    EXPECT_EQ(winSock.Cleanup(), 0);
    EXPECT_FALSE(winSock.IsStarted());
}

TEST_F(Sockets, CreateMakesAnIPv4StreamSocketAndCloseReleasesIt) {
    CKWSocket socket;
    EXPECT_FALSE(socket.IsValid());
    // Closing a socket that was never created returns 0 instead of failing.
    EXPECT_EQ(socket.Close(), 0);
    socket.Create();
    ASSERT_TRUE(socket.IsValid());
    // 2, 1 and 0 are AF_INET, SOCK_STREAM and the default protocol.
    EXPECT_EQ(socket.GetFamily(), 2);
    EXPECT_EQ(socket.GetProtocol(), 0);
    EXPECT_EQ(socket.GetType(), 1);
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_FALSE(socket.IsValid());
}

// Every failing operation names itself: an invalid socket makes each one fail.
TEST_F(Sockets, FailingOperationsThrowTheirSignatureCodeAndText) {
    CKWWinSock& winSock = GetWinSock();
    const CKWSocket invalid;
    CKWSocket client;
    CKWSocketAddressIN address;
    address.SetFamily(ws::AF_INET);
    char buffer[4] = {};
    struct Case {
        const char* signature;
        std::function<void()> call;
    } cases[] = {
        {SocketTexts::kBind, [&] { winSock.Bind(invalid, &address); }},
        {SocketTexts::kListen, [&] { winSock.Listen(invalid, 1); }},
        {SocketTexts::kAccept, [&] { winSock.Accept(client, invalid, &address); }},
        {SocketTexts::kReceive, [&] { winSock.Receive(invalid, buffer, sizeof buffer, 0); }},
        {SocketTexts::kSend, [&] { winSock.Send(invalid, buffer, sizeof buffer, 0); }},
    };
    // Each call fails with 10038 on the invalid handle, and its message starts with the
    // operation's own signature.
    for (const Case& c : cases)
        EXPECT_EQ(ThrownMessage(c.call), ErrorCalling(c.signature, 10038, "Socket operation on nonsocket."));
    // A failed Accept leaves the target socket without a handle.
    EXPECT_FALSE(client.IsValid());

    // A socket closed behind its owner's back: the handle is given up all the same.
    CKWSocket closed;
    closed.Create();
    ASSERT_EQ(ws::closesocket(closed.GetHandle()), 0);
    // Close still throws the close error, but IsValid then shows the handle was dropped.
    EXPECT_EQ(ThrownMessage([&] { closed.Close(); }),
              ErrorCalling(SocketTexts::kClose, 10038, "Socket operation on nonsocket."));
    EXPECT_FALSE(closed.IsValid());
}

TEST(SocketAddress, HostsResolveToTheirIPv4Address) {
    struct Case {
        const char* host;
        uint32_t address;
    } cases[] = {
        {"", ws::INADDR_NONE},
        {"127.0.0.1", kLoopback},
        {"127.0.0.9", ws::htonl(0x7F000009)},
        {"localhost", kLoopback},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveHostname(c.host), c.address) << c.host;
}

TEST(SocketAddress, SetHostnameKeepsTheHostOrRefusesAHostWithoutAddress) {
    CKWSocketAddressIN address;
    address.SetHostname("localhost");
    EXPECT_EQ(address.GetAddress(), kLoopback);
    EXPECT_EQ(std::string(address.GetHostname().GetText()), "localhost");

    // Cleared so each refusal names code 0's text, "Unknown error code."
    ws::WSASetLastError(0);
    for (const char* host : {"", "255.255.255.255"})
        EXPECT_EQ(ThrownMessage([&] { address.SetHostname(host); }),
                  std::string("Error while setting hostname '") + host + "': 'Unknown error code.'");
    // A refused host leaves the earlier hostname in place.
    EXPECT_EQ(std::string(address.GetHostname().GetText()), "localhost");
}

TEST(SocketAddress, TheRecordCarriesFamilyPortAndAddress) {
    CKWSocketAddressIN address;
    // Sixteen bytes, the size of the sockaddr_in that BuildAddress's bytes are copied into.
    EXPECT_EQ(address.GetAddressSize(), 16);
    address.SetFamily(ws::AF_INET);
    // SetPort stores the value as given, already in network order, so ntohs reads 4711 back.
    address.SetPort(ws::htons(4711));
    address.SetAddress(kLoopback);
    ws::sockaddr_in record;
    std::memcpy(&record, address.BuildAddress(), sizeof record);
    EXPECT_EQ(record.sin_family, ws::AF_INET);
    EXPECT_EQ(ws::ntohs(record.sin_port), 4711);
    EXPECT_EQ(record.sin_addr.s_addr, kLoopback);
}

}  // namespace
