/*
 * Tests three output helpers. CKWIONullStream is never open, reads nothing, and reports writes as
 * done without counting them. CKWOMultiStream copies each write to every added target and returns
 * the count it was given, whatever the targets return, and Close closes each target.
 * CKWOByteDbgStream writes to stderr only when the GROPFEL_DEBUG_OUTPUT environment variable is
 * set, and stops at a NUL or at the count. The DebugStream fixture sets that variable and captures
 * stderr before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Data/CKWString.h"
#include "IO/CKWIONullStream.h"
#include "IO/CKWOByteDbgStream.h"
#include "IO/CKWOMultiStream.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::IO::CKWIONullStream;
using Kabelwurm::IO::CKWOByteDbgStream;
using Kabelwurm::IO::CKWOMultiStream;
using Kabelwurm::IO::CKWOStream;

namespace {

TEST(NullStream, IsNeverOpenReadsNothingAndSwallowsWrites) {
    CKWIONullStream<char> stream;
    stream.Open(CKWString("anything"));
    EXPECT_FALSE(stream.IsOpen());
    char buffer[8] = "unused";
    // Repeated reads still return 0 and never report the end of the stream.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
        EXPECT_FALSE(stream.IsEOS());
    }
    // The buffer still holds its old text, so Read wrote nothing into it.
    EXPECT_STREQ(buffer, "unused");
    EXPECT_EQ(stream.Write("swallowed", 9), 9);
    EXPECT_EQ(stream.GetBytesRead(), 0);
    EXPECT_EQ(stream.GetBytesWritten(), 0);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
}

// A target that records what reaches it and takes less than it is given.
class CRecordingStream : public CKWOStream<char> {
public:
    int Write(const char* data, int count) override {
        m_text.append(data, static_cast<size_t>(count));
        // Returning half the count lets the test see that the multi stream's result does not come
        // from its targets.
        return count / 2;
    }
    void Close() override { ++m_closes; }

    std::string m_text;
    int m_closes = 0;
};

TEST(MultiStream, CopiesEveryWriteToEachTargetAndReturnsTheCount) {
    CKWOMultiStream<char> empty;
    // With no targets, a write still reports the full count.
    EXPECT_EQ(empty.Write("nobody", 6), 6);
    empty.Close();

    CRecordingStream first, second;
    CKWOMultiStream<char> stream;
    stream.AddStream(&first);
    stream.AddStream(&second);
    EXPECT_EQ(stream.Write("line\r\n", 6), 6);
    EXPECT_EQ(stream.Write("more", 4), 4);
    EXPECT_EQ(first.m_text, "line\r\nmore");
    EXPECT_EQ(second.m_text, "line\r\nmore");

    stream.Close();
    EXPECT_EQ(first.m_closes, 1);
    EXPECT_EQ(second.m_closes, 1);
    EXPECT_FALSE(stream.IsOpen());
}

// Captures stderr with debug output switched on.
class DebugStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before each test body constructs its stream; the last argument overwrites any
        // existing value.
        setenv("GROPFEL_DEBUG_OUTPUT", "1", 1);
        testing::internal::CaptureStderr();
    }
    // The capture is ended by GetCapturedStderr in each test, not here.
    void TearDown() override { unsetenv("GROPFEL_DEBUG_OUTPUT"); }
};

TEST_F(DebugStream, WritesTextUpToItsTerminatorAndNeverBeyondTheCount) {
    CKWOByteDbgStream stream;
    // Output stops at the embedded NUL ("text"), yet the return value is the full count, 11.
    EXPECT_EQ(stream.Write("text\0hidden", 11), 11);
    // Only three of the eight characters are written, giving "cut".
    EXPECT_EQ(stream.Write("cut here", 3), 3);
    EXPECT_EQ(stream.Write("ignored", 0), 0);
    stream.Close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "textcut");
}

TEST_F(DebugStream, IsSilentWhenDebugOutputIsOff) {
    // Unset before construction, so this stream sees debug output switched off.
    unsetenv("GROPFEL_DEBUG_OUTPUT");
    CKWOByteDbgStream stream;
    EXPECT_EQ(stream.Write("silent", 7), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
