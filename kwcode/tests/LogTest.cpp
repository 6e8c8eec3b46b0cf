/*
 * Tests CKWLog, which writes Error.log, Info.log and Debug.log in the working folder. Each log
 * object that uses a file adds one block framed by a timestamped header and footer, a file appears
 * only once written to, and the debug stream writes only after EnableDebugLog. Bytes that do not
 * print are escaped, every CKWException leaves its message in Error.log even from two threads at
 * once, and a file that cannot be opened is reported once on stderr while the program goes on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Data/CKWException.h"
#include "Data/KWStreamOperators.h"
#include "IO/CKWLog.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"

using namespace Kabelwurm::IO;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::operator<<;

namespace {

// Runs each test in a scratch folder, where the log writes its files.
class LogTest : public ::testing::Test {
protected:
    // The destructor body restores the working folder before m_CFolder is destroyed, so the
    // scratch folder is no longer current when it goes.
    LogTest() : m_sPrevious(plat::os::CurrentDirectory()) { plat::os::SetCurrentDirectory(m_CFolder.Path()); }
    ~LogTest() override { plat::os::SetCurrentDirectory(m_sPrevious); }

    std::string Read(const char* name) const { return m_CFolder.ReadFile(name); }
    bool Exists(const char* name) const { return std::ifstream(m_CFolder / name).good(); }

    plat::os::testing::TemporaryDirectory m_CFolder;
    std::string m_sPrevious;
};

// A month/day/year hour:minute:second AM|PM stamp without leading zeros.
const std::string kStamp = R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2}:\d{1,2} (AM|PM))";
const std::string kHeader = R"(\*\*\* Starting log at )" + kStamp + R"(\*\*\*\r\n)";
const std::string kFooter = R"(\*\*\* End of log at )" + kStamp + R"(\*\*\*\r\n\r\n)";

// The debug line is dropped because debug logging was never enabled, and neither Error.log nor
// Debug.log is created.
TEST_F(LogTest, EachUsedFileGetsOneBlockPerRun) {
    {
        CKWLog log;
        *log.Info() << "first run\r\n";
        *log.Debug() << "dropped\r\n";
    }
    {
        CKWLog log;
        *log.Info() << "second run " << 2 << "\r\n";
    }
    EXPECT_TRUE(std::regex_match(Read("Info.log"), std::regex(kHeader + "first run\r\n" + kFooter + kHeader +
                                                               "second run 2\r\n" + kFooter)))
        << Read("Info.log");
    EXPECT_FALSE(Exists("Error.log"));
    EXPECT_FALSE(Exists("Debug.log"));
}

TEST_F(LogTest, DebugStreamWritesOnlyOnceEnabled) {
    CKWLog log;
    *log.Debug() << "before\r\n";
    log.EnableDebugLog();
    // Enabling alone creates no file; the first debug write does.
    EXPECT_FALSE(Exists("Debug.log"));
    *log.Debug() << "after\r\n";
    // CloseDebug writes the footer, so the file is complete before the log object is destroyed.
    log.CloseDebug();
    EXPECT_TRUE(std::regex_match(Read("Debug.log"), std::regex(kHeader + "after\r\n" + kFooter))) << Read("Debug.log");
}

// A line that quotes a script's bytes reaches each file printable: its
// control characters escaped, its line end kept.
TEST_F(LogTest, BytesThatDoNotPrintAreWrittenEscaped) {
    {
        CKWLog log;
        log.EnableDebugLog();
        // The same line goes to all three streams. ESC becomes \x1B, BEL \x07 and the \x01 inside
        // the CKWString \x01, while the tab and the closing "\r\n" are kept.
        for (IKWOStream<char>* stream : {log.Error(), log.Info(), log.Debug()})
            *stream << "Unknown message type '9' msg: \x1B[2J\x07" << Kabelwurm::Data::CKWString("\x01\tx") << "\r\n";
    }
    for (const char* name : {"Error.log", "Info.log", "Debug.log"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(
            Read(name), std::regex(kHeader + R"(Unknown message type '9' msg: \\x1B\[2J\\x07\\x01\tx\r\n)" + kFooter)))
            << Read(name);
    }
}

// Each CKWException constructed writes its message to Error.log; 200 per thread are raised
// concurrently and every one must appear exactly once.
TEST_F(LogTest, EveryExceptionLeavesItsMessageOnceAlsoFromTwoThreads) {
    constexpr int kPerThread = 200;
    {
        CKWLog log;
        auto raise = [](const char* who) {
            for (int i = 0; i < kPerThread; ++i) {
                try {
                    throw CKWException(Kabelwurm::Data::KWFormatString("%s %d", who, i));
                } catch (const CKWException&) {
                }
            }
        };
        std::thread main(raise, "main");
        std::thread reader(raise, "reader");
        main.join();
        reader.join();
    }
    const std::string text = Read("Error.log");
    ASSERT_TRUE(std::regex_search(text, std::regex("^" + kHeader))) << text.substr(0, 200);
    ASSERT_TRUE(std::regex_search(text, std::regex(kFooter + "$")));
    for (const char* who : {"main", "reader"}) {
        for (int i = 0; i < kPerThread; ++i) {
            // The leading "\n" ties the match to the start of a line, so a line split by the other
            // thread does not count.
            const std::string line = "\n" + std::string(who) + " " + std::to_string(i) + "\r\n";
            const size_t first = text.find(line);
            ASSERT_NE(first, std::string::npos) << line;
            EXPECT_EQ(text.find(line, first + 1), std::string::npos) << line;
        }
    }
}

TEST_F(LogTest, UnwritableLogFileNeverStopsTheProgram) {
    // A folder named Error.log makes the file impossible to open.
    m_CFolder.AddDirectory("Error.log");  // a folder where the file should be
    ::testing::internal::CaptureStderr();
    {
        CKWLog log;
        // Constructing the exceptions must not throw even though their messages cannot be logged.
        for (int i = 0; i < 3; ++i) EXPECT_NO_THROW({ CKWException e("lost"); });
        *log.Info() << "still logging\r\n";
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    // One line naming the file, whatever the number of failed writes.
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
    EXPECT_NE(stderrText.find("Error.log"), std::string::npos);
    EXPECT_NE(Read("Info.log").find("still logging\r\n"), std::string::npos);
}

// std::tm counts months from 0 and years from 1900: {2, 14, 108, 21, 5, 9} is 14 March 2008,
// 21:05:09, written "3/14/2008 9:5:9 PM". Hour 12 becomes "0 PM" and hour 0 "0 AM".
TEST(LogTimeStamp, HoursCountFromZeroWithAmAndPm) {
    struct Case {
        int month, day, year, hour, minute, second;
        const char* text;
    } cases[] = {
        {2, 14, 108, 21, 5, 9, "3/14/2008 9:5:9 PM"},
        {0, 1, 126, 0, 30, 0, "1/1/2026 0:30:0 AM"},
        {11, 31, 126, 12, 30, 59, "12/31/2026 0:30:59 PM"},
        {5, 7, 100, 11, 59, 59, "6/7/2000 11:59:59 AM"},
    };
    for (const Case& c : cases) {
        std::tm time{};
        time.tm_mon = c.month;
        time.tm_mday = c.day;
        time.tm_year = c.year;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_STREQ(KWLogTimeStamp(time).GetText(), c.text);
    }
}

}  // namespace
