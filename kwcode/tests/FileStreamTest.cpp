/*
 * Exercises the file streams: input streams that load a whole file and read from it with a
 * position and counters, the whole-file reader that also drains pipes, output streams whose open
 * mode decides whether a file is created, kept or emptied, and closing after the descriptor has
 * gone. Each test builds its files in a fresh TemporaryDirectory, and most hold a
 * DiagnosticsCapture so logged errors can be compared. A failed open is expected as
 * CKWFileNotFoundException whose message is the system's error sentence followed by " Filename:
 * '<name>'". For example, a missing file gives "No such file or directory Filename:
 * '.../missing.bin'".
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "IO/CKWFStream.h"
#include "ThrownMessage.h"
#include "os/Module.h"
#include "os/TestSupport.h"

using namespace Kabelwurm::Data;
using namespace Kabelwurm::Data::Exceptions;
using Kabelwurm::IO::CKWFStream;
using Kabelwurm::IO::CKWIFStream;
using Kabelwurm::IO::CKWIMStream;
using Kabelwurm::IO::KWReadWholeFile;
using Kabelwurm::IO::CKWOFStream;
using plat::os::testing::TemporaryDirectory;

namespace {

// The file is stored as "Tex/Wall.txt" but opened through backslashes and another case, so the
// open must find it whatever the separators and case; GetMode reports back the 0x21 given.
TEST(InputFileStream, ReadsTheMappedFileWithCountersAndEnd) {
    DiagnosticsCapture capture;
    TemporaryDirectory directory;
    directory.AddFile("Tex/Wall.txt", "0123456789");
    CKWIFStream<char> stream(CKWString((directory.Path() + "\\TEX\\wall.TXT").c_str()), 0x21);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetMode(), 0x21);
    EXPECT_EQ(stream.GetSize(), 10);
    // GetData points at the current read position, not the start: here it shows all ten bytes,
    // after reading seven it shows only "789".
    EXPECT_EQ(std::string(stream.GetData(), 10), "0123456789");

    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 7), 7);
    // After 7 of 10 bytes, three remain, so the stream is not yet at its end.
    EXPECT_FALSE(stream.IsEOS());
    EXPECT_EQ(std::string(stream.GetData(), 3), "789");
    // Asking for 10 bytes with 3 left returns the short count 3 and reaches the end; a further
    // read returns 0.
    EXPECT_EQ(stream.Read(buffer, 10), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_TRUE(stream.IsEOS());
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    // The read at the end added nothing, so both the counter and the position stay at the file
    // size.
    EXPECT_EQ(stream.GetBytesRead(), 10);
    EXPECT_EQ(stream.Tell(), 10);

    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    // Close drops the loaded data, so GetData goes back to nullptr; the capture proves nothing was
    // logged as an error on the way.
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(capture.Errors(), "");
}

// Open on an open stream replaces the file: size, end flag and position restart from the second
// file. Open without a mode reports 0x21.
TEST(InputFileStream, OpenReplacesTheFileAndStartsAfresh) {
    TemporaryDirectory directory;
    directory.AddFile("a.txt", "first");
    directory.AddFile("b.txt", "second file");
    CKWIFStream<char> stream;
    // A default-constructed stream is closed and has no data until Open.
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetData(), nullptr);
    stream.Open(CKWString((directory / "a.txt").c_str()));
    char buffer[16];
    // Asking for 16 bytes of a 5-byte file returns 5 and leaves the stream at its end.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
    EXPECT_TRUE(stream.IsEOS());

    stream.Open(CKWString((directory / "b.txt").c_str()));
    EXPECT_EQ(stream.GetMode(), 0x21);
    EXPECT_EQ(stream.GetSize(), 11);
    EXPECT_FALSE(stream.IsEOS());
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "second file");
}

// True only when constructing an output stream in mode 0x20 throws CKWFileNotFoundException; if it
// opens, the stream is destroyed and the result is false. Other exceptions pass through.
bool RefusesWriting(const CKWString& name) {
    try {
        CKWOFStream<char> stream(name, 0x20);
    } catch (const CKWFileNotFoundException&) {
        return true;
    }
    return false;
}

// Opening for writing fails for the running program's file, even for root
// (the kernel refuses to let a running program change), and for a read-only
// file unless root. Input streams must open such files.
TEST(InputFileStream, OpensFilesThatRefuseWriteAccess) {
    DiagnosticsCapture capture;
    TemporaryDirectory directory;
    // The file starts with the ELF magic, as the running executable does, so one check of the
    // first four bytes fits both names. Only read bits are kept, no write bits.
    const std::string readOnly = directory.AddFile("read-only.txt", "\x7f" "ELF text");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    const CKWString program(plat::os::ExecutablePath().c_str());
    // Unless the program file really refuses writing, the checks below would prove nothing, so the
    // test stops here.
    ASSERT_TRUE(RefusesWriting(program));

    // Each name is opened twice, once by the constructor and once by Open, so both ways of opening
    // are held to read-only access.
    for (const CKWString& name : {program, CKWString(readOnly.c_str())}) {
        CKWIFStream<char> constructed(name, 0x21);
        CKWIFStream<char> opened;
        opened.Open(name);
        for (CKWIFStream<char>* stream : {&constructed, &opened}) {
            char magic[4];
            ASSERT_EQ(stream->Read(magic, 4), 4) << name.GetText();
            EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF");
        }
    }

    // The access stays a setting of the caller's.
    CKWIFStream<char> writable;
    // A new input stream asks for read access only; once the caller adds write access, Open of the
    // program fails, so the stream uses the field as it finds it.
    EXPECT_EQ(writable.m_dwDesiredAccess, CKWFStream<char>::kGenericRead);
    writable.m_dwDesiredAccess = CKWFStream<char>::kGenericRead | CKWFStream<char>::kGenericWrite;
    EXPECT_THROW(writable.Open(program), CKWFileNotFoundException);
}

// An empty file opens, is at its end at once and has size 0, yet GetData is not nullptr, which
// keeps it apart from a closed stream. It can be closed and opened again.
TEST(InputFileStream, EmptyFileOpensAsAnEmptyStream) {
    TemporaryDirectory directory;
    const CKWString name(directory.AddFile("empty.txt").c_str());
    CKWIFStream<char> stream(name, 0x21);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.IsEOS());
    EXPECT_EQ(stream.GetSize(), 0);
    ASSERT_NE(stream.GetData(), nullptr);
    char byte;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    stream.Close();
    stream.Open(name);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0);
}

// A named pipe or a device is no file to load: it is not found, as a
// missing file is, at once (a pipe waited for a writer for ever).
TEST(InputFileStream, FilesThatCannotBeOpenedAreNotFound) {
    DiagnosticsCapture capture;
    TemporaryDirectory directory;
    // A folder fails with "Permission denied"; the pipe, a device and a missing file all fail with
    // "No such file or directory".
    directory.AddDirectory("folder");
    // If the named pipe cannot be made the test stops, as the pipe case would be meaningless.
    const plat::os::testing::NamedPipe pipe(directory / "pipe.bin");
    ASSERT_TRUE(pipe.IsMade());
    struct Case {
        std::string name;
        const char* text;
    } cases[] = {
        {directory / "missing.bin", "No such file or directory"},
        {directory / "folder", "Permission denied"},
        {directory / "pipe.bin", "No such file or directory"},
        {"/dev/zero", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const CKWString name(c.name.c_str());
        const std::string expected = std::string(c.text) + " Filename: '" + name.GetText() + "'";
        // The constructor and Open must both throw with exactly the same message for each name.
        EXPECT_EQ(ThrownMessage<CKWFileNotFoundException>([&] { CKWIFStream<char>(name, 0x21); }), expected);
        CKWIFStream<char> stream;
        EXPECT_EQ(ThrownMessage<CKWFileNotFoundException>([&] { stream.Open(name); }), expected);
    }
}

// A whole file read into memory, of any kind: a regular file, an empty
// one, and a pipe that a script is handed over in, read to its end. What
// cannot be opened is not found, as by an input stream.
TEST(WholeFile, IsReadToItsEndWhateverKindOfFileItIs) {
    DiagnosticsCapture capture;
    TemporaryDirectory directory;
    directory.AddFile("script.txt", "0123456789");
    directory.AddFile("empty.txt");
    // Reads as many bytes as GetSize reports and expects that count and the end; for a pipe the
    // size must therefore already count every byte received.
    const auto whole = [](const std::string& path) {
        std::unique_ptr<CKWIMStream<char>> stream = KWReadWholeFile(CKWString(path.c_str()));
        std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<unsigned int>(bytes.size())), stream->GetSize());
        EXPECT_TRUE(stream->IsEOS());
        return bytes;
    };
    EXPECT_EQ(whole(directory / "script.txt"), "0123456789");
    EXPECT_EQ(whole(directory / "empty.txt"), "");

    const plat::os::testing::NamedPipe pipe(directory / "pipe.txt");
    ASSERT_TRUE(pipe.IsMade());
    // Held open for writing while the reader opens it, then written and let go.
    const int writer = open((directory / "pipe.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The writer waits 100 ms so the reader is already waiting on an empty pipe; closing the
    // descriptor afterwards gives the reader its end of file. The jthread joins when the test
    // ends.
    std::jthread later([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(writer, "from a pipe", 11), 11);
        close(writer);
    });
    EXPECT_EQ(whole(directory / "pipe.txt"), "from a pipe");

    // "." is a folder. The expected message is taken from an input stream opening the same path,
    // so KWReadWholeFile must fail with identical text.
    for (const char* name : {"missing.txt", "."}) {
        const CKWString path((directory / name).c_str());
        std::string expected;
        try {
            CKWIFStream<char> stream(path, 0x21);
        } catch (const CKWFileNotFoundException& failure) {
            expected = failure.GetMessage();
        }
        // Guards that the input stream did throw; otherwise the comparison below would accept an
        // empty message.
        EXPECT_NE(expected, "");
        EXPECT_EQ(ThrownMessage<CKWFileNotFoundException>([&] { KWReadWholeFile(path); }), expected);
    }
}

// Each case states the mode, whether "old content" exists beforehand, the system's text when the
// open fails, and the file's content after writing "new".
TEST(OutputFileStream, OpenModesCreateKeepOrEmptyTheFile) {
    DiagnosticsCapture capture;
    struct Case {
        int mode;
        bool exists;
        const char* failure;  // the system's text when opening fails
        const char* content;  // after writing "new"
    } cases[] = {
        {0x10, true, nullptr, "new content"},
        {0x10, false, nullptr, "new"},
        {0x04, true, nullptr, "new"},
        {0x06, true, nullptr, "new"},
        {0x04, false, nullptr, "new"},
        {0x08, false, nullptr, "new"},
        {0x08, true, "File exists", "old content"},
        {0x20, true, nullptr, "new content"},
        {0x20, false, "No such file or directory", nullptr},
        {0x40, true, nullptr, "new"},
        {0x40, false, "No such file or directory", nullptr},
        {0x01, true, "Invalid argument", "old content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", exists " << c.exists);
        // A fresh directory for each case, so no file is left over from the previous one.
        TemporaryDirectory directory;
        // "new content" in the table means "new" was written over the first three bytes of "old
        // content" without emptying the file; "new" alone means the file was created or emptied
        // first.
        if (c.exists) directory.AddFile("log.txt", "old content");
        const CKWString name((directory / "log.txt").c_str());
        if (c.failure) {
            EXPECT_EQ(ThrownMessage<CKWFileNotFoundException>([&] { CKWOFStream<char>(name, c.mode); }),
                      std::string(c.failure) + " Filename: '" + name.GetText() + "'");
        } else {
            CKWOFStream<char> stream(name, c.mode);
            EXPECT_TRUE(stream.IsOpen());
            EXPECT_EQ(stream.GetMode(), c.mode);
            EXPECT_EQ(stream.Write("new", 3), 3);
        }
        // A null content means the failing open must not have created the file.
        if (c.content) EXPECT_EQ(directory.ReadFile("log.txt"), c.content);
        else EXPECT_FALSE(std::filesystem::exists(directory / "log.txt"));
    }
}

// Seek from the end (origin 2) with offset 0 lands at 10, the size. Writing two bytes there moves
// the position to 12 while GetSize stays 10 and GetBytesWritten stays 0.
TEST(OutputFileStream, WritesWhereTheStreamWasSeekedAndKeepsSizeAndCounter) {
    TemporaryDirectory directory;
    directory.AddFile("Error.log", "0123456789");
    CKWOFStream<char> stream(CKWString((directory / "Error.log").c_str()), 0x10);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(stream.Seek(0, 2), 10);
    EXPECT_TRUE(stream.IsEOS());
    EXPECT_EQ(stream.Write("AB", 2), 2);
    EXPECT_EQ(stream.Tell(), 12);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(stream.GetBytesWritten(), 0);

    // Seek from the start (origin 0) to 2; the write then replaces the '2' in the file.
    EXPECT_EQ(stream.Seek(2, 0), 2);
    EXPECT_FALSE(stream.IsEOS());
    EXPECT_EQ(stream.Write("x", 1), 1);
    // The size is the one at opening: positions beyond it are refused.
    EXPECT_EQ(stream.Seek(11, 0), -1);
    // After the refused seek the position reads -1 as well.
    EXPECT_EQ(stream.Tell(), -1);
    stream.Close();
    // Worked out: "0123456789" with 'x' at offset 2 and "AB" at offset 10 gives "01x3456789AB".
    EXPECT_EQ(directory.ReadFile("Error.log"), "01x3456789AB");
}

// /dev/full opens in mode 0x20 but every write fails with ENOSPC; the exception carries the path
// and the system's sentence.
TEST(OutputFileStream, AWriteFailureThrowsWithTheSystemsText) {
    DiagnosticsCapture capture;
    CKWOFStream<char> full(CKWString("/dev/full"), 0x20);
    EXPECT_EQ(ThrownMessage([&] { full.Write("x", 1); }), "Error writing to file '/dev/full' : 'No space left on device'");
    // The failed write leaves the position at 0.
    EXPECT_EQ(full.Tell(), 0);
}

// Closing fails when the descriptor was taken away behind the stream's back.
class FileStreamClose : public ::testing::Test {
protected:
    using Factory = std::function<std::unique_ptr<CKWFStream<char>>(const CKWString&)>;

    // Opens a stream and closes its descriptor.
    std::unique_ptr<CKWFStream<char>> OpenSabotaged(const Factory& open) {
        // Descriptors are listed before and after the open; the single new one belongs to the
        // stream, and closing it makes the stream's own close fail with EBADF.
        const std::vector<int> before = plat::os::testing::OpenDescriptors();
        std::unique_ptr<CKWFStream<char>> stream = open(m_name);
        const std::vector<int> after = plat::os::testing::OpenDescriptors();
        std::vector<int> added;
        // std::ranges::set_difference needs both lists sorted in ascending order.
        std::ranges::set_difference(after, before, std::back_inserter(added));
        // Exactly one new descriptor is expected; at(0) throws rather than reading past an empty
        // list.
        EXPECT_EQ(added.size(), 1u);
        EXPECT_TRUE(plat::os::testing::CloseDescriptor(added.at(0)));
        return stream;
    }

    std::string Failure() const {
        return std::string("An error occurred closing the file '") + m_name.GetText() + "' :'Bad file descriptor'";
    }

    TemporaryDirectory m_directory;
    // Members are initialised in declaration order, so m_directory exists before AddFile is called
    // on it here; declaring m_name first would use it before construction.
    CKWString m_name = CKWString(m_directory.AddFile("data.txt", "content").c_str());
    Factory m_openInput = [](const CKWString& name) { return std::make_unique<CKWIFStream<char>>(name, 0x21); };
    // Input streams open in mode 0x21, output streams in 0x10, which keeps the existing file.
    Factory m_openOutput = [](const CKWString& name) { return std::make_unique<CKWOFStream<char>>(name, 0x10); };
};

// A failed Close throws and leaves IsOpen true; each failure is also logged once, so two streams
// give two error lines ending in "\r\n".
TEST_F(FileStreamClose, AFailureThrowsAndLeavesTheStreamOpen) {
    DiagnosticsCapture capture;
    for (const Factory& open : {m_openInput, m_openOutput}) {
        std::unique_ptr<CKWFStream<char>> stream = OpenSabotaged(open);
        EXPECT_EQ(ThrownMessage([&] { stream->Close(); }), Failure());
        EXPECT_TRUE(stream->IsOpen());
    }
    EXPECT_EQ(capture.Errors(), Failure() + "\r\n" + Failure() + "\r\n");
}

// The destructor must log the failure and not throw; a capture per stream lets each pass expect
// exactly one line.
TEST_F(FileStreamClose, ADestructorLogsTheFailureAndGoesOn) {
    for (const Factory& open : {m_openInput, m_openOutput}) {
        DiagnosticsCapture capture;
        // reset destroys the stream at once, running its destructor inside the capture.
        OpenSabotaged(open).reset();
        EXPECT_EQ(capture.Errors(), Failure() + "\r\n");
    }
}

}  // namespace
