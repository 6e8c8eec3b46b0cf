/*
 * Checks File's open dispositions, reading, writing and seeking, and the last error set by refused
 * calls. It also checks that a read-only open accepts only regular files, unless OpenAnyKind is
 * used. It then checks MappedFile's view of a whole file. Each test works in its own
 * TemporaryDirectory. Failures are checked through plat::os::LastError right after the call that
 * failed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "os/File.h"
#include "os/LastError.h"
#include "os/Module.h"
#include "os/TestSupport.h"

namespace {

using plat::os::Disposition;
using plat::os::File;
using plat::os::FileAccess;
using plat::os::MappedFile;
using plat::os::SeekOrigin;

TEST(File, DispositionsCreateOpenOrEmptyAsTheySay) {
    constexpr uint32_t kOk = 0;
    struct Case {
        Disposition disposition;
        bool exists;
        uint32_t error;
        const char* content;  // after writing "new"
    } cases[] = {
        {Disposition::CreateNew, false, kOk, "new"},
        {Disposition::CreateNew, true, plat::os::kErrorFileExists, "old content"},
        {Disposition::CreateAlways, false, kOk, "new"},
        {Disposition::CreateAlways, true, kOk, "new"},
        {Disposition::OpenExisting, false, plat::os::kErrorFileNotFound, nullptr},
        {Disposition::OpenExisting, true, kOk, "new content"},
        {Disposition::OpenAlways, false, kOk, "new"},
        {Disposition::OpenAlways, true, kOk, "new content"},
        {Disposition::TruncateExisting, false, plat::os::kErrorFileNotFound, nullptr},
        {Disposition::TruncateExisting, true, kOk, "new"},
        {static_cast<Disposition>(0), true, plat::os::kErrorInvalidParameter, "old content"},
        {static_cast<Disposition>(6), false, plat::os::kErrorInvalidParameter, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << static_cast<int>(c.disposition) << ", exists " << c.exists);
        plat::os::testing::TemporaryDirectory directory;
        if (c.exists) directory.AddFile("f.txt", "old content");
        File file;
        const bool opened = file.Open(directory / "f.txt", FileAccess::ReadWrite, c.disposition);
        // Open must succeed exactly in the cases that expect no error.
        EXPECT_EQ(opened, c.error == kOk);
        EXPECT_EQ(file.IsOpen(), opened);
        if (opened) EXPECT_TRUE(file.Write("new", 3));
        else EXPECT_EQ(plat::os::LastError(), c.error);
        file.Close();
        // Where content is null, the file must not have been created.
        if (c.content) EXPECT_EQ(directory.ReadFile("f.txt"), c.content);
        else EXPECT_FALSE(std::filesystem::exists(directory / "f.txt"));
    }
}

TEST(File, ReadsWritesAndSeeks) {
    plat::os::testing::TemporaryDirectory directory;
    File file;
    ASSERT_TRUE(file.Open(directory / "data.bin", FileAccess::ReadWrite, Disposition::CreateAlways));
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.Size(), 10);

    char buffer[16] = {};
    // Seek returns the new offset: 10 - 4 = 6.
    EXPECT_EQ(file.Seek(-4, SeekOrigin::End), 6);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);  // stops at the end
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // A read at the end gives 0, not -1.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);

    EXPECT_EQ(file.Seek(2, SeekOrigin::Begin), 2);
    // From Current: 2 + 3 = 5.
    EXPECT_EQ(file.Seek(3, SeekOrigin::Current), 5);
    ASSERT_TRUE(file.Write("ab", 2));
    EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), 0);
    EXPECT_EQ(file.Read(buffer, 10), 10);
    // "ab" overwrote offsets 5 and 6.
    EXPECT_EQ(std::string(buffer, 10), "01234ab789");

    // A seek before the start fails with InvalidParameter.
    EXPECT_EQ(file.Seek(-1, SeekOrigin::Begin), -1);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidParameter);
}

TEST(File, RefusedCallsSetTheLastError) {
    plat::os::testing::TemporaryDirectory directory;
    directory.AddFile("read-only.txt", "x");
    File file;
    // A directory opened to be read is refused with AccessDenied.
    EXPECT_FALSE(file.Open(directory.Path(), FileAccess::Read, Disposition::OpenExisting));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorAccessDenied);

    ASSERT_TRUE(file.Open(directory / "read-only.txt", FileAccess::Read, Disposition::OpenExisting));
    EXPECT_FALSE(file.Write("y", 1));
    // Writing through a file opened only to read gives InvalidHandle.
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);

    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());  // nothing left to close
    char byte;
    // After Close, Read, Size and Seek all return -1 and set InvalidHandle.
    EXPECT_EQ(file.Read(&byte, 1), -1);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), -1);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
}

// What is opened only to be read must be a regular file: a named pipe and a
// device are refused at once, as a missing file is (a pipe's
// open waited for a writer for ever). Writing to them stays as it was, and
// a file of any kind opened to be read through gives what was written to it.
TEST(File, ReadingOpensRegularFilesOnlyUnlessAnyKindIsAsked) {
    plat::os::testing::TemporaryDirectory directory;
    const plat::os::testing::NamedPipe pipe(directory / "pipe");
    ASSERT_TRUE(pipe.IsMade());
    // Both the FIFO and the character device /dev/null must be refused at once. Were the pipe's
    // open to block, the NamedPipe guard would end it only after its timeout.
    for (const std::string& path : {directory / "pipe", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        File file;
        EXPECT_FALSE(file.Open(path, FileAccess::Read, Disposition::OpenExisting));
        EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound);
        EXPECT_FALSE(file.IsOpen());
    }
    File device;
    ASSERT_TRUE(device.Open("/dev/null", FileAccess::Write, Disposition::OpenExisting));
    EXPECT_TRUE(device.Write("x", 1));

    // A writer that holds the pipe open while the reader opens it, then
    // writes what the pipe holds without a reader and goes.
    const int writer = open((directory / "pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    File whole;
    ASSERT_TRUE(whole.OpenAnyKind(directory / "pipe"));
    const std::string written(40000, 'p');
    // 40000 bytes is under Linux's default pipe capacity of 64 KiB, so the non-blocking write goes
    // through whole.
    EXPECT_EQ(write(writer, written.data(), written.size()), static_cast<ssize_t>(written.size()));
    close(writer);
    std::string read(50000, '\0');
    // The writer is closed, so the read gives the 40000 bytes, and the next read gives 0 at the
    // end.
    EXPECT_EQ(whole.Read(read.data(), read.size()), static_cast<int64_t>(written.size()));
    EXPECT_EQ(read.substr(0, written.size()), written);
    EXPECT_EQ(whole.Read(read.data(), read.size()), 0);

    directory.AddFile("plain.txt", "plain");
    ASSERT_TRUE(whole.OpenAnyKind(directory / "plain.txt"));
    EXPECT_EQ(whole.Read(read.data(), read.size()), 5);
    // OpenAnyKind still refuses a directory with AccessDenied, and a missing path with
    // FileNotFound.
    EXPECT_FALSE(whole.OpenAnyKind(directory.Path()));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorAccessDenied);
    EXPECT_FALSE(whole.OpenAnyKind(directory / "none"));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileNotFound);
}

TEST(File, TheRunningProgramOpensForReadingButNotForWriting) {
    const std::string program = plat::os::ExecutablePath();
    File file;
    // The kernel refuses writers to a running program ("Text file busy"), even
    // root.
    EXPECT_FALSE(file.Open(program, FileAccess::ReadWrite, Disposition::OpenExisting));

    ASSERT_TRUE(file.Open(program, FileAccess::Read, Disposition::OpenExisting));
    char magic[4];
    ASSERT_EQ(file.Read(magic, 4), 4);
    // An ELF program starts with the bytes 0x7f 'E' 'L' 'F'.
    EXPECT_EQ(std::string(magic, 4), "\x7f" "ELF");
}

TEST(File, CloseReportsAFailureAndForgetsTheDescriptor) {
    plat::os::testing::TemporaryDirectory directory;
    File file;
    // OpenDescriptors is sorted, as set_difference needs. The one descriptor added is the file's.
    const std::vector<int> before = plat::os::testing::OpenDescriptors();
    ASSERT_TRUE(file.Open(directory / "f", FileAccess::Write, Disposition::CreateNew));
    const std::vector<int> after = plat::os::testing::OpenDescriptors();
    ASSERT_EQ(after.size(), before.size() + 1);
    std::vector<int> added;
    std::ranges::set_difference(after, before, std::back_inserter(added));
    // The test closes the file's descriptor behind its back, so File's own close then fails.
    ASSERT_TRUE(plat::os::testing::CloseDescriptor(added.at(0)));

    EXPECT_FALSE(file.Close());
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
    // Even a failed close leaves the object closed.
    EXPECT_FALSE(file.IsOpen());
}

TEST(MappedFile, ViewsTheWholeFileEvenAfterTheFileIsClosed) {
    plat::os::testing::TemporaryDirectory directory;
    directory.AddFile("data.bin", std::string("abc\0def", 7));
    MappedFile view;
    EXPECT_FALSE(view.IsMapped());
    EXPECT_EQ(view.Data(), nullptr);
    {
        File file;
        ASSERT_TRUE(file.Open(directory / "data.bin", FileAccess::Read, Disposition::OpenExisting));
        // The view stays valid after the file closes at the end of the block.
        ASSERT_TRUE(view.Map(file));
    }
    ASSERT_TRUE(view.IsMapped());
    EXPECT_EQ(std::string(view.Data(), view.Size()), std::string("abc\0def", 7));
    EXPECT_TRUE(view.Unmap());
    EXPECT_FALSE(view.IsMapped());
    // After Unmap, Size goes back to 0.
    EXPECT_EQ(view.Size(), 0u);
}

TEST(MappedFile, AnEmptyFileCannotBeMapped) {
    plat::os::testing::TemporaryDirectory directory;
    directory.AddFile("empty.bin");
    File file;
    ASSERT_TRUE(file.Open(directory / "empty.bin", FileAccess::Read, Disposition::OpenExisting));
    MappedFile view;
    EXPECT_FALSE(view.Map(file));
    // The test shows that code 1006's message is ENODATA's text followed by CRLF.
    EXPECT_EQ(plat::os::LastError(), 1006u);  // the code Windows gives
    char text[256];
    ASSERT_TRUE(plat::os::SystemMessage(1006, text, sizeof text));
    EXPECT_EQ(std::string(text), std::string(strerror(ENODATA)) + "\r\n");
    EXPECT_FALSE(view.IsMapped());

    File closed;
    // A file that was never opened cannot be mapped, and gives InvalidHandle.
    EXPECT_FALSE(view.Map(closed));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
}

}  // namespace
