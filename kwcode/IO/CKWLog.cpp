/*
 * Routes the foundation's error and debug sinks and the platform's debug sink to the newest CKWLog
 * through g_pCActiveLog, and restores the previous ones on destruction. Each CChannel opens on
 * first use under its mutex with a time-stamped header, escapes unprintable bytes, and ends its
 * block with a footer on Close. A thread-local flag turns calls that come back into a channel from
 * its own failure handling into no-ops.
 */
#include "IO/CKWLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "IO/CKWIONullStream.h"
#include "IO/CKWFStream.h"
#include "common/CKWPath.h"
#include "os/PrintableText.h"

namespace Kabelwurm::IO {
namespace {

using Common::CKWSmartPtr;
using Data::CKWString;

// Set while this thread is inside the log: lines that the log's own failure
// handling raises (an exception's message) are dropped instead of re-entering.
thread_local bool t_bInLog = false;

class CReentryGuard {
public:
    // Only the outermost entry on a thread claims the flag; a nested guard leaves it set for the
    // outer one to clear.
    CReentryGuard() : m_bEntered(!t_bInLog) { t_bInLog = true; }
    ~CReentryGuard() {
        if (m_bEntered) t_bInLog = false;
    }
    bool Entered() const { return m_bEntered; }

private:
    bool m_bEntered;
};

// Opens or creates the file and appends to it.
CKWSmartPtr<IKWOStream<char>> OpenLogFile(const CKWString& path) {
    auto* file = new CKWOFStream<char>(path, 0x10);
    CKWSmartPtr<IKWOStream<char>> stream(file);
    file->Seek(0, 2);
    return stream;
}

CKWString CurrentTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return KWLogTimeStamp(local);
}

// The log that receives the foundation's error and debug lines.
std::atomic<CKWLog*> g_pCActiveLog{nullptr};

// Each sink reaches the log through g_pCActiveLog, which the constructor sets before it installs
// the sinks.
void WriteToError(const char* text, int length) { g_pCActiveLog.load()->Error()->Write(text, length); }
void WriteToDebug(const char* text, int length) { g_pCActiveLog.load()->Debug()->Write(text, length); }
void WriteLineToDebug(const char* line) {
    const CKWString text = CKWString(line) + CKWString("\r\n");
    WriteToDebug(text.GetText(), static_cast<int>(text.GetLength()));
}

}  // namespace

CKWString KWLogTimeStamp(const std::tm& time) {
    // tm_hour % 12 gives 0 for noon and midnight: 21:05:09 becomes "9:5:9 PM" and 12:30:00 becomes
    // "0:30:0 PM".
    return Data::KWFormatString("%d/%d/%d %d:%d:%d %s", time.tm_mon + 1, time.tm_mday, time.tm_year + 1900,
                                time.tm_hour % 12, time.tm_min, time.tm_sec, time.tm_hour < 12 ? "AM" : "PM");
}

// m_CFolder is declared before the channels, so it is built first and the folder reference each
// channel holds is valid. The active log is swapped before the sinks, following the declaration
// order.
CKWLog::CKWLog()
    : m_CFolder(Common::CKWPath::GetCurrentFolderPrefix()),
      m_CError(m_CFolder, "Error.log", true),
      m_CDebug(m_CFolder, "Debug.log", false),
      m_CInfo(m_CFolder, "Info.log", true),
      m_pCPreviousLog(g_pCActiveLog.exchange(this)),
      m_pPreviousErrorSink(Common::KWSetErrorSink(&WriteToError)),
      m_pPreviousDebugSink(Common::KWSetDebugSink(&WriteToDebug)),
      m_pPreviousPlatformDebugSink(plat::os::SetDebugSink(&WriteLineToDebug)) {}

CKWLog::~CKWLog() {
    // The sinks go back before the channels close, so lines raised while closing no longer reach
    // this log.
    Common::KWSetErrorSink(m_pPreviousErrorSink);
    Common::KWSetDebugSink(m_pPreviousDebugSink);
    plat::os::SetDebugSink(m_pPreviousPlatformDebugSink);
    g_pCActiveLog = m_pCPreviousLog;
    CloseAll();
}

void CKWLog::EnableDebugLog() {
    // Closing first ends the null stream's block, so the next Open creates the file and writes a
    // fresh header.
    m_CDebug.Close();
    m_CDebug.DirectToFile();
}

void CKWLog::CloseAll() {
    m_CInfo.Close();
    m_CDebug.Close();
    m_CError.Close();
}

CKWLog::CChannel::~CChannel() { Close(); }

CKWLog::CChannel* CKWLog::CChannel::Open() {
    CReentryGuard guard;
    if (guard.Entered()) {
        std::lock_guard<std::mutex> lock(m_CMutex);
        OpenLocked();
    }
    return this;
}

int CKWLog::CChannel::Write(const char* data, int count) {
    CReentryGuard guard;
    // A nested call still answers count, so its caller sees the write as done.
    if (guard.Entered()) {
        // Lines quote scripts and files: what does not print is escaped.
        const std::string text =
            plat::os::PrintableText(std::string_view(data, static_cast<size_t>(std::max(count, 0))));
        std::lock_guard<std::mutex> lock(m_CMutex);
        OpenLocked();
        WriteLocked(text.data(), static_cast<int>(text.size()));
    }
    return count;
}

void CKWLog::CChannel::Close() {
    CReentryGuard guard;
    if (!guard.Entered()) return;
    std::lock_guard<std::mutex> lock(m_CMutex);
    // After Close, a later write opens the channel again and starts a new block.
    if (!m_bOpened) return;
    const CKWString footer = CKWString("*** End of log at ") + CurrentTimeStamp() + CKWString("***\r\n\r\n");
    WriteLocked(footer.GetText(), static_cast<int>(footer.GetLength()));
    m_CStream = CKWSmartPtr<IKWOStream<char>>();
    m_bOpened = false;
}

void CKWLog::CChannel::OpenLocked() {
    if (m_bOpened) return;
    try {
        if (m_bToFile)
            m_CStream = OpenLogFile(m_rFolder + CKWString(m_szName));
        else
            m_CStream = CKWSmartPtr<IKWOStream<char>>(new CKWIONullStream<char>());
    } catch (const Data::CKWException& e) {
        Fail(e.GetMessage());
    }
    // This is set even when opening failed, so a failing file is not retried on every write;
    // WriteLocked then finds no stream and drops the lines.
    m_bOpened = true;
    const CKWString header = CKWString("*** Starting log at ") + CurrentTimeStamp() + CKWString("***\r\n");
    WriteLocked(header.GetText(), static_cast<int>(header.GetLength()));
}

void CKWLog::CChannel::WriteLocked(const char* data, int count) {
    if (m_CStream.Get() == nullptr) return;
    try {
        m_CStream->Write(data, count);
    } catch (const Data::CKWException& e) {
        Fail(e.GetMessage());
    }
}

// Drops the channel's stream; the first failure of a channel is reported on
// standard error, where it can still be seen.
void CKWLog::CChannel::Fail(const char* what) {
    m_CStream = CKWSmartPtr<IKWOStream<char>>();
    if (m_bFailed) return;
    m_bFailed = true;
    std::fprintf(stderr, "Cannot write the log file '%s'; its lines are dropped: %s\n", m_szName, what);
}

}  // namespace Kabelwurm::IO
