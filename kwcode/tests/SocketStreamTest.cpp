/*
 * Drives CKWIOServerSocketStream from loopback clients. The stream listens on a port, accepts a
 * peer when a read or write needs one, and carries CKWMessage wire forms over that connection.
 * Tests send bytes built by the program's own CKWMessage::Write and read replies through raw
 * client sockets. They also check the error texts thrown and logged when a peer resets, disappears
 * or overflows a field. Blocking calls run under std::async and are checked with Waits, so a test
 * shows both that a call waits and what ends the wait.
 */
#include "IO/CKWIOServerSocketStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Data/CKWException.h"
#include "Data/CKWMessage.h"
#include "DiagnosticsCapture.h"
#include "SocketTexts.h"
#include "TestStreams.h"
#include "ThrownMessage.h"
#include "net/TestSupport.h"
#include "net/WinSock.h"
#include "os/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWMessage;
using Kabelwurm::IO::CKWIOServerSocketStream;
using plat::net::testing::Socket;
using SocketTexts::ErrorCalling;

// Returns the exact bytes CKWMessage::Write produces for a text and type, so clients send what the
// program itself would write.
std::string WireForm(const char* text, int type) {
    CKWMessage message(text, type);
    CTestOutputStream out;
    message.Write(&out, nullptr);
    return out.Bytes();
}

struct Received {
    std::string text;
    int type;
    // Defaulted equality and the operator<< below let EXPECT_EQ compare a message and print it as
    // type:'text'.
    bool operator==(const Received&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Received& message) {
    return out << message.type << ":'" << message.text << "'";
}

// Reads one whole message through CKWMessage::Read, which blocks on the stream until a peer
// supplies it.
Received ReadMessage(CKWIOServerSocketStream& stream) {
    CKWMessage message;
    message.Read(&stream, nullptr);
    return {message.GetText().GetText(), message.GetType()};
}

// Whether the call is still waiting 50 ms after it started on a thread of its
// own.
bool Waits(const std::future<void>& call) { return call.wait_for(50ms) == std::future_status::timeout; }

// A stream listening on 127.0.0.1 at a port the system picks, and what the
// error log receives meanwhile.
class SocketStream : public testing::Test {
protected:
    Socket Connect() const {
        Socket client = plat::net::testing::ConnectToLoopback(static_cast<uint16_t>(m_port));
        // An invalid handle fails the test and prints the thread's last Windows Sockets error.
        EXPECT_NE(client.Get(), ws::INVALID_SOCKET) << ws::WSAGetLastError();
        return client;
    }

    // Declared first, so the capture exists before the stream is built and is destroyed after it,
    // catching errors the stream logs while it closes.
    DiagnosticsCapture m_log;
    // Port 0 lets the system pick a free port.
    CKWIOServerSocketStream m_stream{0};
    // Initialised from m_stream, so it must stay declared after m_stream: members initialise in
    // declaration order.
    const int m_port = m_stream.GetBoundPort();
    plat::net::testing::Watchdog m_watchdog;
};

TEST_F(SocketStream, CarriesProtocolMessagesBothWays) {
    ASSERT_NE(m_port, 0);
    // IsOpen is false here and still false after the exchange below, so a connected peer does not
    // make it true.
    EXPECT_FALSE(m_stream.IsOpen());
    const Socket client = Connect();
    const std::string commands = WireForm("127.0.0.1", 3) + WireForm("df", 1);
    // The messages arrive in pieces that do not follow their fields.
    ASSERT_TRUE(client.SendText(commands.substr(0, 5)));
    ASSERT_TRUE(client.SendText(commands.substr(5)));

    EXPECT_EQ(ReadMessage(m_stream), (Received{"127.0.0.1", 3}));
    CKWMessage command;
    command.Read(&m_stream, nullptr);
    EXPECT_EQ(std::string(command.GetText().GetText()), "df");
    command.SetText("OK");
    command.Write(&m_stream, nullptr);

    // Seven bytes: the reply's wire form as the client receives it, and the count GetBytesWritten
    // reports.
    EXPECT_EQ(client.ReceiveText(7), "4;1;OK;");
    // The read count covers every byte of both commands.
    EXPECT_EQ(m_stream.GetBytesRead(), static_cast<int>(commands.size()));
    EXPECT_EQ(m_stream.GetBytesWritten(), 7);
    EXPECT_FALSE(m_stream.IsOpen());
    EXPECT_FALSE(m_stream.IsEOS());
}

TEST_F(SocketStream, AfterAnOrderlyCloseTheNextReadWaitsForTheNextPeer) {
    Socket first = Connect();
    ASSERT_TRUE(first.SendText(WireForm("first", 1)));
    first.Close();
    // The message sent before the close is still read in full; only the next read meets the end of
    // that connection.
    EXPECT_EQ(ReadMessage(m_stream), (Received{"first", 1}));

    Received next;
    // This read finds the first connection closed, so it waits for a second peer instead of
    // failing.
    std::future<void> read = std::async(std::launch::async, [&] { next = ReadMessage(m_stream); });
    EXPECT_TRUE(Waits(read));
    const Socket second = Connect();
    ASSERT_TRUE(second.SendText(WireForm("second", 3)));
    read.get();
    EXPECT_EQ(next, (Received{"second", 3}));
    // The end of one peer does not make the stream report end of stream.
    EXPECT_FALSE(m_stream.IsEOS());
}

TEST_F(SocketStream, AResetDropsTheClientAndTheNextPeerIsServed) {
    Socket first = Connect();
    ASSERT_TRUE(first.SendText(WireForm("first", 1)));
    EXPECT_EQ(ReadMessage(m_stream), (Received{"first", 1}));
    // An unfinished message, so the next read is still inside a message when the reset arrives.
    ASSERT_TRUE(first.SendText("9;1;par"));
    ASSERT_TRUE(first.Reset());

    // The same text is thrown by the read and written to the error log followed by a line break.
    const std::string reset = ErrorCalling(SocketTexts::kReceive, 10054, "Connection reset by peer.");
    EXPECT_EQ(ThrownMessage([&] { ReadMessage(m_stream); }), reset);
    EXPECT_NE(m_log.Errors().find(reset + "\r\n"), std::string::npos);

    // After the failed read the stream serves a new peer without being reopened.
    const Socket second = Connect();
    ASSERT_TRUE(second.SendText(WireForm("second", 1)));
    CKWMessage message;
    message.Read(&m_stream, nullptr);
    EXPECT_EQ(std::string(message.GetText().GetText()), "second");
    message.SetText("OK");
    message.Write(&m_stream, nullptr);
    EXPECT_EQ(second.ReceiveText(7), "4;1;OK;");
}

// A field beyond 255 characters puts the reader out of step with the peer: it
// drops the client, and what that peer sent afterwards is lost with it.
TEST_F(SocketStream, DropClientLeavesTheRestOfThePeersBytesBehind) {
    const Socket first = Connect();
    // The oversized field is followed by a well-formed message that is never read.
    ASSERT_TRUE(first.SendText("300;1;" + std::string(300, 'x') + ";" + WireForm("after", 1)));
    EXPECT_NE(ThrownMessage([&] { ReadMessage(m_stream); }).find("Buffer overflow at GetValue"), std::string::npos);
    // DropClient closes the first connection, so that client reads end of stream and
    // ReceiveText(1) gives an empty string.
    m_stream.DropClient();
    EXPECT_EQ(first.ReceiveText(1), "");

    const Socket second = Connect();
    ASSERT_TRUE(second.SendText(WireForm("second", 1)));
    EXPECT_EQ(ReadMessage(m_stream), (Received{"second", 1}));
    // A second call with no client connected does not throw.
    m_stream.DropClient();
    m_stream.DropClient();
}

// The reader waits for the dropped peer's next message when another thread
// drops it: the wait ends, and the read serves the next peer.
TEST_F(SocketStream, DropClientReleasesAReadWaitingOnThatPeer) {
    Socket first = Connect();
    ASSERT_TRUE(first.SendText(WireForm("df", 1)));
    EXPECT_EQ(ReadMessage(m_stream), (Received{"df", 1}));

    Received next;
    std::future<void> read = std::async(std::launch::async, [&] { next = ReadMessage(m_stream); });
    EXPECT_TRUE(Waits(read));
    // Dropped from this thread while the read waits on the first peer.
    m_stream.DropClient();
    const Socket second = Connect();
    ASSERT_TRUE(second.SendText(WireForm("second", 1)));
    // Ready within 1 s shows the read left the first peer, which has sent nothing more, and took
    // the second peer's message.
    EXPECT_EQ(read.wait_for(1s), std::future_status::ready);
    // Frees a read still waiting on the dropped connection, so that a fault
    // fails the test instead of holding it up.
    first.Close();
    read.get();
    EXPECT_EQ(next, (Received{"second", 1}));
}

TEST_F(SocketStream, AWriteWithoutPeerWaitsForOneAndSendsToIt) {
    // No client is connected yet, so the write waits for one, then reports all 7 bytes sent.
    std::future<void> write = std::async(std::launch::async, [&] { EXPECT_EQ(m_stream.Write("4;2;hi;", 7), 7); });
    EXPECT_TRUE(Waits(write));
    const Socket client = Connect();
    write.get();
    EXPECT_EQ(client.ReceiveText(7), "4;2;hi;");
}

// The reader thread waits for the next command while a reply is written.
TEST_F(SocketStream, AReadWaitingForDataDoesNotHoldUpAWrite) {
    const Socket client = Connect();
    ASSERT_TRUE(client.SendText(WireForm("df", 1)));
    EXPECT_EQ(ReadMessage(m_stream), (Received{"df", 1}));

    Received next;
    std::future<void> read = std::async(std::launch::async, [&] { next = ReadMessage(m_stream); });
    EXPECT_TRUE(Waits(read));
    // The write runs while the read is blocked; finishing within 100 ms shows the waiting read
    // holds nothing the write needs.
    std::future<void> write = std::async(std::launch::async, [&] { m_stream.Write("4;1;OK;", 7); });
    EXPECT_EQ(write.wait_for(100ms), std::future_status::ready);

    // Sending quit ends the waiting read so both futures can be collected.
    ASSERT_TRUE(client.SendText(WireForm("quit", 1)));
    read.get();
    EXPECT_EQ(next, (Received{"quit", 1}));
    write.get();
    EXPECT_EQ(client.ReceiveText(7), "4;1;OK;");
}

TEST_F(SocketStream, WritingToAPeerThatIsGoneFailsAndTheNextPeerGetsTheWrite) {
    Socket first = Connect();
    ASSERT_TRUE(first.SendText(WireForm("df", 1)));
    EXPECT_EQ(ReadMessage(m_stream), (Received{"df", 1}));
    first.Close();
    // The first bytes may still be taken; the peer's reset makes a later write
    // fail.
    std::string failure;
    // Up to 200 attempts 5 ms apart, about one second, since the first writes after the close can
    // still be taken.
    for (int attempt = 0; attempt < 200 && failure.empty(); ++attempt) {
        try {
            m_stream.Write("4;1;OK;", 7);
        } catch (const CKWException& exception) {
            failure = exception.GetMessage();
        }
        std::this_thread::sleep_for(5ms);
    }
    // Either error is accepted; both come from the send on the gone peer.
    EXPECT_TRUE(failure == ErrorCalling(SocketTexts::kSend, 10054, "Connection reset by peer.") ||
                failure == ErrorCalling(SocketTexts::kSend, 10058, "Cannot send after socket shutdown."))
        << failure;

    const Socket second = Connect();
    // The failed write leaves the stream ready for the next peer, which receives the full reply.
    EXPECT_EQ(m_stream.Write("4;1;OK;", 7), 7);
    EXPECT_EQ(second.ReceiveText(7), "4;1;OK;");
}

// The main thread ends the reader thread's wait, whatever it waits for.
TEST(SocketStreamShutdown, ReleasesAWaitingCallWithin100Ms) {
    const plat::net::testing::Watchdog watchdog;
    // The cases cover each kind of wait: a read waiting for a peer, a write waiting for a peer,
    // and a read waiting for data from a connected peer.
    struct Case {
        const char* waitingFor;
        bool peerConnected;
        std::function<void(CKWIOServerSocketStream&)> call;
    } cases[] = {
        {"a peer to read from", false, [](CKWIOServerSocketStream& stream) { ReadMessage(stream); }},
        {"a peer to write to", false, [](CKWIOServerSocketStream& stream) { stream.Write("4;1;OK;", 7); }},
        {"data", true, [](CKWIOServerSocketStream& stream) { ReadMessage(stream); }},
    };
    for (const Case& c : cases) {
        // A fresh stream per case, so one case's Shutdown cannot affect the next.
        CKWIOServerSocketStream stream(0);
        Socket client;
        if (c.peerConnected) client = plat::net::testing::ConnectToLoopback(static_cast<uint16_t>(stream.GetBoundPort()));
        std::string failure;
        // ThrownMessage turns the exception into text inside the thread, so the main thread reads
        // it after get.
        std::future<void> call = std::async(std::launch::async, [&] { failure = ThrownMessage([&] { c.call(stream); }); });
        EXPECT_TRUE(Waits(call)) << c.waitingFor;
        stream.Shutdown();
        EXPECT_EQ(call.wait_for(100ms), std::future_status::ready) << c.waitingFor;
        call.get();
        // All three cases, even the one waiting for data from a connected peer, end with accept
        // failing with 10022.
        EXPECT_EQ(failure, ErrorCalling(SocketTexts::kAccept, 10022, "Invalid argument.")) << c.waitingFor;
    }
}

TEST(SocketStreamListening, ASecondServerOnAPortInUseFailsToBind) {
    const CKWIOServerSocketStream first(0);
    // The descriptors are listed before the failed construction; an equal list afterwards means
    // the failed bind left no socket open.
    const std::vector<int> before = plat::os::testing::OpenDescriptors();
    EXPECT_EQ(ThrownMessage([&] { CKWIOServerSocketStream second(first.GetBoundPort()); }),
              ErrorCalling(SocketTexts::kBind, 10048, "Address already in use."));
    EXPECT_EQ(plat::os::testing::OpenDescriptors(), before);
}

TEST(SocketStreamListening, TheHostNamesTheAddressToListenOn) {
    const plat::net::testing::Watchdog watchdog;
    // The literal address and a name that resolves to it both accept the loopback client.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        CKWIOServerSocketStream stream(0, host);
        const Socket client = plat::net::testing::ConnectToLoopback(static_cast<uint16_t>(stream.GetBoundPort()));
        ASSERT_TRUE(client.SendText(WireForm(host, 3))) << host;
        EXPECT_EQ(ReadMessage(stream), (Received{host, 3}));
    }
    // Clearing the last error makes the expected text the one for code 0, "Unknown error code."
    ws::WSASetLastError(0);
    EXPECT_EQ(ThrownMessage([] { CKWIOServerSocketStream stream(0, "255.255.255.255"); }),
              "Error while setting hostname '255.255.255.255': 'Unknown error code.'");
}

TEST_F(SocketStream, OpenIsNotSupported) {
    EXPECT_EQ(ThrownMessage([&] { m_stream.Open("script.txt"); }), "Open is not supported on CKWIOServerSocketStream");
}

TEST_F(SocketStream, CloseEndsTheConnectionAndTheListening) {
    const Socket client = Connect();
    ASSERT_TRUE(client.SendText(WireForm("df", 1)));
    EXPECT_EQ(ReadMessage(m_stream), (Received{"df", 1}));
    // Close ends the accepted connection and the listening socket: the client reads end of stream
    // and new connections are refused.
    m_stream.Close();
    EXPECT_EQ(client.ReceiveText(1), "");
    EXPECT_EQ(plat::net::testing::ConnectToLoopback(static_cast<uint16_t>(m_port)).Get(), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNREFUSED);
    // With the listening socket closed, the read's attempt to accept a peer fails with 10038.
    EXPECT_EQ(ThrownMessage([&] { ReadMessage(m_stream); }),
              ErrorCalling(SocketTexts::kAccept, 10038, "Socket operation on nonsocket."));
    EXPECT_FALSE(m_stream.IsOpen());
}

TEST(SocketStreamDestruction, WritesCloseFailuresToTheErrorLogInsteadOfThrowing) {
    DiagnosticsCapture log;
    const std::vector<int> before = plat::os::testing::OpenDescriptors();
    // The constructor is the only thing opening a descriptor here, so the difference below is the
    // stream's listening socket.
    auto stream = std::make_unique<CKWIOServerSocketStream>(0);
    const std::vector<int> after = plat::os::testing::OpenDescriptors();
    std::vector<int> added;
    // std::set_difference needs both lists in ascending order.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    // Closing the descriptor behind the stream's back makes the destructor's own close fail.
    ASSERT_TRUE(plat::os::testing::CloseDescriptor(added[0]));

    // The destructor reports the failed close to the error log, checked next, instead of throwing.
    EXPECT_NO_THROW(stream.reset());
    EXPECT_NE(log.Errors().find(ErrorCalling(SocketTexts::kClose, 10038, "Socket operation on nonsocket.")),
              std::string::npos);
}

}  // namespace
