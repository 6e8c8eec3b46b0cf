#pragma once

#include <ctime>
#include <mutex>

#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"
#include "common/KWDiagnostics.h"
#include "os/LogSink.h"

namespace Kabelwurm::IO {

// The three streams every part of the system writes its lines to.
class ILog {
public:
    virtual IKWOStream<char>* Error() = 0;
    virtual IKWOStream<char>* Debug() = 0;
    virtual IKWOStream<char>* Info() = 0;

protected:
    ~ILog() = default;
};

// The system's log: errors to "Error.log", information to "Info.log", and a
// debug stream that drops everything until EnableDebugLog directs it to
// "Debug.log". The files lie in the folder that was current when the log was
// made (the player makes it at start-up): a later change of the current
// directory does not move them. Each file is opened on first use and gets one
// block per run,
// from a "*** Starting log at" line to a "*** End of log at" line. A byte
// written that does not print (a control character of a script quoted in a
// line) is written escaped as \xNN (plat::os::PrintableText). The log
// never throws: a file that cannot be opened or written is reported once on
// standard error and its lines are dropped. While it lives it is where the
// foundation's error and debug lines go (every exception's message among them).
class CKWLog : public Common::CKWSingleton<CKWLog, 0>, public ILog {
public:
    CKWLog();
    CKWLog(const CKWLog&) = delete;
    CKWLog& operator=(const CKWLog&) = delete;
    ~CKWLog() override;

    IKWOStream<char>* Error() override { return m_CError.Open(); }
    IKWOStream<char>* Debug() override { return m_CDebug.Open(); }
    IKWOStream<char>* Info() override { return m_CInfo.Open(); }

    // Closes the debug stream if it is open and makes it write "Debug.log".
    void EnableDebugLog();

    void CloseError() { m_CError.Close(); }
    void CloseDebug() { m_CDebug.Close(); }
    void CloseInfo() { m_CInfo.Close(); }
    void CloseAll();

private:
    // One of the three streams: opened on first use, every write serialised,
    // failures turned into dropped lines.
    class CChannel : public CKWOStream<char> {
    public:
        // A channel that writes the file of the name in the folder, or drops
        // every line until it is directed to its file.
        CChannel(const Data::CKWString& folder, const char* name, bool toFile)
            : m_rFolder(folder), m_szName(name), m_bToFile(toFile) {}
        ~CChannel() override;

        CChannel* Open();
        int Write(const char* data, int count) override;
        void Close() override;
        void DirectToFile() { m_bToFile = true; }

    private:
        void OpenLocked();
        void WriteLocked(const char* data, int count);
        void Fail(const char* what);

        const Data::CKWString& m_rFolder;
        const char* m_szName;
        bool m_bToFile;
        Common::CKWSmartPtr<IKWOStream<char>> m_CStream;
        bool m_bOpened = false;
        bool m_bFailed = false;
        std::mutex m_CMutex;
    };

    // The folder's absolute path with a separator at its end.
    const Data::CKWString m_CFolder;
    CChannel m_CError;
    CChannel m_CDebug;
    CChannel m_CInfo;
    CKWLog* m_pCPreviousLog;
    Common::KWTextSink m_pPreviousErrorSink;
    Common::KWTextSink m_pPreviousDebugSink;
    // The platform's debug lines (a system library's own messages) go to
    // the debug stream too.
    plat::os::LogSink m_pPreviousPlatformDebugSink;
};

// The log's time stamp: month/day/year hour(0-11):minute:second AM|PM, without
// leading zeros ("3/14/2008 9:5:9 PM").
Data::CKWString KWLogTimeStamp(const std::tm& time);

}  // namespace Kabelwurm::IO
