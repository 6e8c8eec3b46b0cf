#include <cstring>
#include <memory>
#include <string>

#include "CCommandChannel.h"
#include "CLoadingScreen.h"
#include "CGropfel.h"
#include "Data/CKWException.h"
#include "Data/CKWMessageParser.h"
#include "Data/KWFormat.h"
#include "Data/KWNumberText.h"
#include "Data/KWStreamOperators.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "IO/CKWFStream.h"
#include "IO/CKWIOServerSocketStream.h"
#include "IO/CKWIRARStream.h"
#include "IO/CKWLog.h"
#include "Net/CKWWinSock.h"
#include "os/Clock.h"
#include "os/Module.h"

using namespace Kabelwurm;
using Data::KWFormatString;
using DemoSys::CKWStreamDispatcher;

namespace {

// Collects the replies of one command for the reader thread to send.
class CReplyBuffer : public IO::CKWOStream<char> {
public:
    explicit CReplyBuffer(std::string& bytes) : m_rBytes(bytes) {}
    int Write(const char* data, int count) override {
        m_rBytes.append(data, static_cast<size_t>(count));
        return count;
    }
    void Close() override {}

private:
    std::string& m_rBytes;
};

constexpr int kReplyDeliveryMilliseconds = 2000;

void WriteDebugLine(const CKWString& text) {
    using Data::operator<<;
    *IO::CKWLog::Instance()->Debug() << text << "\r\n";
}

void WriteErrorLine(const CKWString& text) {
    using Data::operator<<;
    *IO::CKWLog::Instance()->Error() << text << "\r\n";
}

}  // namespace

void CGropfel::Register(const char* name, CommandHandler handler) {
    if (m_CCommandNames.Find(name) == m_CCommandNames.End())
        m_CCommandNames.Insert(Common::Pair<CKWString, int>(name, static_cast<int>(m_CCommandNames.Size())));
    m_CHandlers.PushBack(handler);
}

void CGropfel::RegisterCommands() {
    Register("quit", &CGropfel::OnQuit);
    Register("msg", &CGropfel::OnMsg);
    Register("push", &CGropfel::OnPush);
    Register("loadplugins", &CGropfel::OnLoadPlugins);
    Register("initengine", &CGropfel::OnInitEngine);
    Register("getplugins", &CGropfel::OnGetPlugins);
    Register("createmodifier", &CGropfel::OnCreateModifier);
    Register("conmods", &CGropfel::OnConnectModifiers);
    Register("slots", &CGropfel::OnSlots);
    Register("osi", &CGropfel::OnOutputSlotInfo);
    Register("nsi", &CGropfel::OnNewSequencerItem);
    Register("df", &CGropfel::OnDrawFrame);
    Register("createcontroller", &CGropfel::OnCreateController);
    Register("attachcontroller", &CGropfel::OnAttachController);
    Register("selectentity", &CGropfel::OnSelectEntity);
    Register("getparam", &CGropfel::OnGetParam);
    Register("setparam", &CGropfel::OnSetParam);
    Register("gcv", &CGropfel::OnGetControllerValues);
    Register("gckf", &CGropfel::OnGetControllerKeyFrames);
    Register("usi", &CGropfel::OnUpdateSequencerItem);
    Register("esi", &CGropfel::OnEraseSequencerItem);
    Register("ackf", &CGropfel::OnAddControllerKeyFrame);
    Register("uckf", &CGropfel::OnUpdateControllerKeyFrame);
    Register("play", &CGropfel::OnPlay);
    Register("pause", &CGropfel::OnPause);
    Register("st", &CGropfel::OnSetTime);
    Register("reset", &CGropfel::OnReset);
    Register("setcurdir", &CGropfel::OnSetCurrentDirectory);
    Register("dckf", &CGropfel::OnDeleteControllerKeyFrame);
    Register("delcon", &CGropfel::OnDeleteConnection);
    Register("renamecplx", &CGropfel::OnRenameComplex);
    Register("setdemolength", &CGropfel::OnSetDemoLength);
    Register("renameentity", &CGropfel::OnRenameEntity);
    Register("ssc", &CGropfel::OnSetSlotCount);
    Register("gvs", &CGropfel::OnGetValueSet);
    Register("delen", &CGropfel::OnDeleteEntity);
    Register("expsc", &CGropfel::OnExportScene);
}

void CGropfel::ReportFailure(const CKWString& text) {
    m_bAutoReply = false;
    WriteErrorLine(text);
    SendReply(text, 1);
}

void CGropfel::SendReply(const CKWString& text, int type) {
    if (m_pIReplyStream == nullptr) return;
    CKWMessage reply(text, type);
    reply.Write(m_pIReplyStream, m_CTextContext.Get());
}

void CGropfel::ExecuteMessage(CKWMessage& message) {
    m_bAutoReply = true;
    if (message.HasNulByte()) {
        // Its text stops at the NUL: acting on the part before it could run
        // a command the sender never meant ("quit\0junk").
        const CKWString failure("The message holds a NUL byte and was not executed.");
        WriteErrorLine(failure);
        message.SetText(KWFormatString("FAILED: %s", failure.GetText()));
    } else {
        ExecuteByType(message);
    }
    if (m_pIReplyStream != nullptr && m_bAutoReply) message.Write(m_pIReplyStream, m_CTextContext.Get());
    m_bAutoReply = true;
}

void CGropfel::ExecuteByType(CKWMessage& message) {
    switch (message.GetType()) {
        case 1: {
            const CKWString name(message.GetText());
            auto entry = m_CCommandNames.Find(name);
            if (entry == m_CCommandNames.End()) {
                message.SetText(KWFormatString("Unrecognized command '%o'", &name));
                break;
            }
            CKWString failure;
            try {
                (this->*m_CHandlers[static_cast<unsigned int>(entry->value)])(message);
                message.SetText("OK");
                break;
            } catch (const Data::CKWException& e) {
                failure = e.GetMessage();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            ShowMessage(failure);
            m_bAutoReply = true;
            message.SetText(KWFormatString("FAILED: %s", failure.GetText()));
            WriteErrorLine(name + CKWString(" failed: '") + failure + CKWString("'"));
            break;
        }
        case 2:
            m_CMessageBox.Show(CKWString("Message"), message.GetText());
            message.SetText("OK");
            break;
        case 3:
            m_CArguments.Push(CKWString(message.GetText()));
            message.SetText("OK");
            break;
        default:
            if (message.GetSize() != 0)
                WriteErrorLine(KWFormatString("Unknown message type '%d' msg: %s", message.GetType(),
                                              message.GetText().GetText()));
            break;
    }
}

bool CGropfel::ExecutePendingCommands() {
    if (!m_pCChannel) return false;
    return m_pCChannel->ExecutePending([this](CCommandChannel::CBatch& messages, std::string& replies) {
        CReplyBuffer buffer(replies);
        // The reply stream is the message's buffer only while it executes,
        // also when an exception leaves the command.
        struct CReplyScope {
            IO::IKWOStream<char>*& stream;
            ~CReplyScope() { stream = nullptr; }
        } scope{m_pIReplyStream};
        m_pIReplyStream = &buffer;
        // Nothing after quit runs, as if it had been read after the end.
        for (CKWMessage& message : messages) {
            if (!m_bRunning) break;
            ExecuteMessage(message);
        }
    });
}

// "port" and ":port" listen on the loopback address, so that only programs of
// this machine reach the player; "host:port" listens on the host given, and
// "0.0.0.0:port" on every interface.
bool CGropfel::ParseListenAddress(const CKWString& argument, CKWString& host, int& port) {
    host = "127.0.0.1";
    CKWString portText(argument);
    const int colon = argument.Find(":");
    if (colon >= 0) {
        if (colon > 0) host = argument.SubString(0, colon);
        portText = argument.SubString(colon + 1, static_cast<int>(argument.GetLength()) - colon);
    }
    const int64_t number = Data::KWReadInt64(portText.GetText());
    if (number < 1 || number > 65535) return false;
    port = static_cast<int>(number);
    return true;
}

int CGropfel::OpenCommandStream() {
    CKWStreamDispatcher* dispatcher = CKWStreamDispatcher::Instance();
    if (m_CInputMode == CKWString("FILE")) {
        CKWString lower(m_CInputArgument);
        if (lower.ToLower().Find(".rar") >= 0) {
            dispatcher->Init(m_CInputArgument.GetText(), CKWStreamDispatcher::kArchiveFile, 0);
            dispatcher->Open("script.txt");
            m_CScriptName = CKWString("script.txt of ") + m_CInputArgument;
            WriteDebugLine(CKWString("Input has been set to rar streams. Reading from ") + m_CInputArgument);
            m_CCommandStream = dispatcher->GetStream();
        } else {
            // Read whole, so that a script handed over through a pipe plays
            // as the same bytes in a file do.
            dispatcher->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
            m_CCommandStream.Reset(IO::KWReadWholeFile(m_CInputArgument).release());
            m_CScriptName = m_CInputArgument;
            WriteDebugLine(CKWString("Input has been set to file stream. Reading from ") + m_CInputArgument);
        }
    } else if (m_CInputMode == CKWString("NET")) {
        CKWString host;
        int number = 0;
        if (!ParseListenAddress(m_CInputArgument, host, number)) return 1;
        Net::GetWinSock().Startup();
        auto* socket = new IO::CKWIOServerSocketStream(number, host);
        m_CCommandStream.Reset(socket);
        m_pCSocket = socket;
        m_pIReplyStream = nullptr;
        dispatcher->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        WriteDebugLine(KWFormatString("Input has been set to socket streams. Listening on port %d\r\n",
                                      number));
    } else {
        m_CExecutable.Open(plat::os::ExecutablePath().c_str());
        const char* archive = nullptr;
        int size = 0;
        if (!IO::KWFindAppendedArchive(m_CExecutable.GetData(), m_CExecutable.GetSize(), archive, size))
            return 1;
        dispatcher->Init(archive, CKWStreamDispatcher::kArchiveInMemory, size);
        dispatcher->Open("script.txt");
        m_CScriptName = "script.txt of the program";
        m_CCommandStream = dispatcher->GetStream();
        WriteDebugLine("Input has been set to memory rar stream.\r\n");
    }
    m_pIInputStream = m_CCommandStream.Get();
    return m_pIInputStream != nullptr ? 0 : 1;
}

int CGropfel::CommandReader() {
    m_bLoading = true;
    // A script shows its progress while it runs, once there is a display.
    std::unique_ptr<CLoadingScreen> screen;
    try {
        const int expected = CountScriptMessages(m_pIInputStream);
        if (expected > 0 && m_CEngine.Get() != nullptr) screen = std::make_unique<CLoadingScreen>(expected);
    } catch (const Data::CKWException& e) {
        WriteErrorLine(CKWString("The loading screen cannot be shown: ") + CKWString(e.GetMessage()));
    }
    // Where the message being read starts: its number and byte.
    const auto* script = dynamic_cast<const IO::IKWSeekableStream*>(m_pIInputStream);
    int messages = 0;
    int start = 0;
    try {
        while (m_bRunning) {
            if (m_pIInputStream->IsEOS()) {
                WriteDebugLine("Listener thread going down due to EOS.");
                break;
            }
            CKWMessage message;
            ++messages;
            start = script != nullptr ? script->Tell() : -1;
            message.Read(m_pIInputStream, m_CTextContext.Get());
            // The viewer's window is looked at as often as the screen is
            // drawn: Escape or closing it ends a long load at once.
            if (screen && screen->OnMessage(plat::os::MillisecondTime()) && ViewerEnds()) {
                m_bRunning = false;
                break;
            }
            ExecuteMessage(message);
        }
    } catch (const Data::CKWException& e) {
        // What was read plays on (a production may rely on it); the run
        // then ends with a status of its own.
        m_bScriptBroken = true;
        const CKWString where = KWFormatString("Reading the script '%s' stopped at its message %d, at byte %d.",
                                               m_CScriptName.GetText(), messages, start);
        m_CMessageBox.Show(CKWString("Gropfel.W32"), CKWString(e.GetMessage()) + CKWString("\r\n") + where,
                           CKWString("Listening thread has been terminated due to an exception."), 2);
    }
    m_bLoading = false;
    return 0;
}

// The reader thread only reads messages and writes the replies; the main
// thread executes them, every message a received block completes as one
// batch. Every connection starts with a fresh parser: what an earlier editor
// left unfinished never reaches the next one. A connection out of step (an
// over-long field) or broken is dropped, after the messages before the fault
// have run, and the next editor is waited for.
void CGropfel::ReadSocket() {
    Data::CKWMessageParser parser;
    unsigned int connection = 0;
    char block[4096];
    while (m_bRunning) {
        unsigned int from = 0;
        size_t size = 0;
        try {
            size = static_cast<size_t>(m_pCSocket->Receive(block, sizeof block, from));
        } catch (const Data::CKWException&) {
        }
        if (size == 0 || from != connection) parser.Reset();
        connection = from;
        CCommandChannel::CBatch messages;
        bool overLong = false;
        for (size_t used = 0; used < size && !overLong;) {
            used += parser.Feed(block + used, size - used);
            if (!parser.IsComplete()) continue;
            messages.emplace_back();
            try {
                parser.Take(messages.back());
            } catch (const Data::CKWException&) {
                messages.pop_back();
                overLong = true;
            }
        }
        if (!messages.empty()) {
            std::string replies;
            if (!m_bRunning || !m_pCChannel->Submit(std::move(messages), replies)) break;
            try {
                if (!replies.empty()) m_pCSocket->Write(replies.data(), static_cast<int>(replies.size()));
            } catch (const Data::CKWException&) {
            }
            m_pCChannel->Delivered();
        }
        if (overLong && m_bRunning) {
            m_pCSocket->DropClient();
            parser.Reset();
        }
    }
}

void CGropfel::StartReaderThread() {
    m_pCChannel = std::make_unique<CCommandChannel>();
    m_CReader = std::thread([this] { ReadSocket(); });
}

// The replies of every command executed so far reach the editor before the
// connection is shut; an editor that does not take them holds the end up for
// two seconds at most.
void CGropfel::StopReaderThread() {
    m_bRunning = false;
    if (m_pCChannel) m_pCChannel->Close(kReplyDeliveryMilliseconds);
    if (m_pCSocket != nullptr) m_pCSocket->Shutdown();
    if (m_CReader.joinable()) m_CReader.join();
}
