/*
 * Checks the in-memory input stream and the resource-backed byte stream: reads that return only
 * what remains, seeks that start reading again, giving the block back by release mode, refusal of
 * Open, and finding a registered resource by id and type. Memory streams are built over blocks
 * from MallocCopy, new or a local array, each paired with the release mode that Close or the
 * destructor applies. Resource tests first register their bytes through plat::os::RegisterResource
 * and then construct the stream from the id.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "IO/CKWIResByteStream.h"
#include "IO/CKWMStream.h"
#include "ThrownMessage.h"
#include "os/Resources.h"

using namespace Kabelwurm::Data;
using Kabelwurm::IO::CKWIMStream;
using Kabelwurm::IO::CKWIResByteStream;
using Kabelwurm::IO::IKWIStream;
using Kabelwurm::IO::IKWSeekableStream;

namespace {

// Copies the text without its terminating NUL into a block from malloc, the kind a kReleaseFree
// stream gives back with free, so the caller passes the length separately.
char* MallocCopy(const char* text) {
    char* block = static_cast<char*>(std::malloc(std::strlen(text)));
    std::memcpy(block, text, std::strlen(text));
    return block;
}

TEST(MemoryStream, ReadsDeliverWhatIsLeftAndSeeksStartAgain) {
    // Ten bytes with no release mode given; position and bytes read start at 0.
    CKWIMStream<char> stream(MallocCopy("0123456789"), 10);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_FALSE(stream.IsEOS());
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.GetSize(), 10);

    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 7), 7);
    EXPECT_FALSE(stream.IsEOS());
    // After 7 bytes only 3 remain, so asking for 10 returns 3 and sets end-of-stream; the next
    // read returns 0.
    EXPECT_EQ(stream.Read(buffer, 10), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_TRUE(stream.IsEOS());
    EXPECT_EQ(stream.Read(buffer, 10), 0);
    // The count of bytes read keeps growing across seeks: 7 + 3 = 10 here, and 12 after the two
    // bytes read after the seek.
    EXPECT_EQ(stream.GetBytesRead(), 10);

    // With origin 0 the new position, 8, is returned; being back inside the data clears
    // end-of-stream.
    EXPECT_EQ(stream.Seek(8, 0), 8);
    EXPECT_FALSE(stream.IsEOS());
    EXPECT_EQ(stream.Read(buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(stream.GetBytesRead(), 12);

    // Seekable, as scripts are.
    IKWIStream<char>* input = &stream;
    // The stream, reached through its input interface, must also be castable to the seekable
    // interface.
    EXPECT_NE(dynamic_cast<IKWSeekableStream*>(input), nullptr);
}

// Under the address sanitizer a block given back the wrong way, twice or not
// at all is reported.
TEST(MemoryStream, CloseGivesTheBlockBackByItsReleaseMode) {
    // A stack array, so it may only go with kReleaseNone; the check after the loop shows it was
    // left untouched.
    char kept[] = "kept";
    struct Case {
        int mode;
        char* block;
    } cases[] = {
        {CKWIMStream<char>::kReleaseFree, MallocCopy("malloc")},
        {CKWIMStream<char>::kReleaseDelete, new char('d')},
        {CKWIMStream<char>::kReleaseDeleteArray, new char[6]{'a', 'r', 'r', 'a', 'y', 0}},
        {CKWIMStream<char>::kReleaseNone, kept},
    };
    // Each case reads one byte and closes; Close keeps position and size but the stream is no
    // longer open.
    for (const Case& c : cases) {
        CKWIMStream<char> stream(c.block, 1, c.mode);
        char byte;
        EXPECT_EQ(stream.Read(&byte, 1), 1);
        stream.Close();
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(stream.Tell(), 1);
        EXPECT_EQ(stream.GetSize(), 1);
        // Without its block the stream delivers nothing, even after a seek.
        EXPECT_EQ(stream.Seek(0, 0), 0);
        EXPECT_EQ(stream.Read(&byte, 1), 0);
        // A second Close on a closed stream must not give the block back again, or the sanitizer
        // would report a double release.
        stream.Close();
    }
    EXPECT_STREQ(kept, "kept");

    // The destructor gives an open block back.
    CKWIMStream<char> open(new char[4], 4, CKWIMStream<char>::kReleaseDeleteArray);
}

TEST(MemoryStream, OpenIsRefusedWithAnExceptionTheHandlersCatch) {
    DiagnosticsCapture capture;
    CKWIMStream<char> stream(MallocCopy("x"), 1);
    IKWIStream<char>& input = stream;
    // Open called through the base interface throws this message.
    EXPECT_EQ(ThrownMessage([&] { input.Open(CKWString("name")); }), "Open is not supported on CKWIMStream");
    // The same text reaches the captured error log, ending in CR LF.
    EXPECT_EQ(capture.Errors(), "Open is not supported on CKWIMStream\r\n");
    // The refused Open leaves the stream open over its block.
    EXPECT_TRUE(stream.IsOpen());
}

TEST(ResourceStream, ReadsTheProgramsPictureInPlace) {
    static const char kPicture[] = "\x89PNG picture";
    // The size excludes the string's terminator, so the stream sees just the picture bytes.
    plat::os::RegisterResource("9133", "IMAGE", kPicture, sizeof kPicture - 1);
    {
        CKWIResByteStream stream("9133");
        EXPECT_TRUE(stream.IsOpen());
        EXPECT_EQ(stream.GetSize(), static_cast<int>(sizeof kPicture - 1));
        char buffer[32];
        // The buffer is larger than the resource, so one read returns the whole size and reaches
        // end-of-stream.
        EXPECT_EQ(stream.Read(buffer, sizeof buffer), static_cast<int>(sizeof kPicture - 1));
        EXPECT_EQ(std::string(buffer, sizeof kPicture - 1), kPicture);
        EXPECT_TRUE(stream.IsEOS());
    }
    // The stream never frees the program's own data.
    EXPECT_STREQ(kPicture, "\x89PNG picture");
}

TEST(ResourceStream, AMissingPictureThrows) {
    DiagnosticsCapture capture;
    static const char kBitmap[] = "bitmap";
    // Registered under type BITMAP rather than IMAGE, so looking up an IMAGE with this id fails
    // just like the unregistered "9999", with the same message.
    plat::os::RegisterResource("9104", "BITMAP", kBitmap, sizeof kBitmap);
    for (const char* id : {"9104", "9999"}) {
        EXPECT_EQ(ThrownMessage([&] { CKWIResByteStream stream(id); }),
                  "Finding resource of type 'IMAGE' failed: No such file or directory.");
    }
}

}  // namespace
