#include <gtest/gtest.h>

#include <string>

#include "IO/CKWFStream.h"
#include "IO/CKWMStream.h"
#include "os/TestSupport.h"

using Kabelwurm::Data::CKWString;
using Kabelwurm::IO::CKWIFStream;
using Kabelwurm::IO::CKWIMStream;

namespace {

const std::string kContent = "0123456789";

// File streams seek from the end relative to the size, memory streams
// relative to the last byte; a file accepts its size as position, a memory
// block does not.
TEST(StreamSeek, FilesCountFromTheSizeAndMemoryBlocksFromTheLastByte) {
    struct Case {
        int start;  // position before the seek
        int offset;
        int whence;
        int file;  // result on the file stream, -1 refused
        int memory;
    } cases[] = {
        {3, 0, 2, 10, 9},  {3, -4, 2, 6, 5},  {3, 1, 2, -1, -1}, {0, 10, 0, 10, -1}, {0, 9, 0, 9, 9},
        {0, 11, 0, -1, -1}, {0, -1, 0, -1, -1}, {4, 3, 1, 7, 7},  {4, -5, 1, -1, -1}, {4, 0, 3, -1, -1},
    };
    plat::os::testing::TemporaryDirectory directory;
    const CKWString name(directory.AddFile("ten.bin", kContent).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " seek " << c.offset << " whence " << c.whence);
        CKWIFStream<char> file(name, 0x21);
        std::string block = kContent;
        CKWIMStream<char> memory(block.data(), static_cast<int>(block.size()), CKWIMStream<char>::kReleaseNone);
        char buffer[16];
        // Reading to the end first shows which seeks clear the end-of-stream flag.
        file.Read(buffer, sizeof buffer);
        memory.Read(buffer, sizeof buffer);
        ASSERT_EQ(file.Seek(c.start, 0), c.start);
        ASSERT_EQ(memory.Seek(c.start, 0), c.start);

        EXPECT_EQ(file.Seek(c.offset, c.whence), c.file);
        EXPECT_EQ(memory.Seek(c.offset, c.whence), c.memory);
        EXPECT_EQ(file.Tell(), c.file);
        EXPECT_EQ(memory.Tell(), c.memory);
        if (c.file >= 0) {
            EXPECT_EQ(file.IsEOS(), c.file == 10);
        }
        if (c.memory >= 0) {
            EXPECT_FALSE(memory.IsEOS());
        }

        // Reads go on from the new position; after a refused seek they deliver nothing.
        const std::string fileRest = c.file < 0 ? "" : kContent.substr(c.file);
        const std::string memoryRest = c.memory < 0 ? "" : kContent.substr(c.memory);
        EXPECT_EQ(file.GetData() ? std::string(file.GetData(), fileRest.size()) : "", fileRest);
        EXPECT_EQ(std::string(buffer, file.Read(buffer, sizeof buffer)), fileRest);
        EXPECT_EQ(std::string(buffer, memory.Read(buffer, sizeof buffer)), memoryRest);
    }
}

TEST(StreamSeek, AnEmptyMemoryBlockIsAtItsEndAndRefusesEverySeek) {
    char none = 0;
    CKWIMStream<char> memory(&none, 0, CKWIMStream<char>::kReleaseNone);
    EXPECT_TRUE(memory.IsEOS());  // before any read, as an empty file is
    for (int whence : {0, 1, 2}) EXPECT_EQ(memory.Seek(0, whence), -1) << whence;
    char buffer[4];
    EXPECT_EQ(memory.Read(buffer, sizeof buffer), 0);
}

}  // namespace
