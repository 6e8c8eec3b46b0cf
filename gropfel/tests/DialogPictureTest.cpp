#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CDialogPicture.h"
#include "ThrownMessage.h"
#include "os/Resources.h"
#include "ui/EmbeddedResources.h"
#include "ui/Picture.h"

// The settings dialog's picture: the program's own picture or an image file
// from memory, refused with the program's message when the bytes are no
// image, leaving nothing loaded behind.

namespace {

std::vector<unsigned char> ProgramPicture() {
    plat::ui::RegisterEmbeddedResources();
    const auto resource = plat::os::FindResource("121", "IMAGE");
    if (!resource) return {};
    const auto* bytes = static_cast<const unsigned char*>(resource->data);
    return {bytes, bytes + resource->size};
}

std::vector<uint8_t> SmallFile() {
    return plat::ui::WriteBmpFile(7, 5, 24, {}, [](int x, int y) { return static_cast<uint32_t>(x * 0x2211 + y); });
}

TEST(DialogPicture, LoadsTheProgramsPictureOrAnImageFileAndReleasesIt) {
    const std::vector<unsigned char> program = ProgramPicture();
    ASSERT_FALSE(program.empty());
    CDialogPicture picture;
    EXPECT_FALSE(picture.IsLoaded());
    picture.LoadFromResource();
    ASSERT_TRUE(picture.IsLoaded());
    EXPECT_EQ(picture.Width(), 410);
    EXPECT_EQ(picture.Height(), 148);
    EXPECT_EQ(picture.Encoded(), program);

    // The bytes are copied: the caller's may go at once. The picture loaded
    // before is replaced.
    {
        std::vector<uint8_t> file = SmallFile();
        picture.LoadFromMemory(file.data(), file.size());
        file.assign(file.size(), 0);
    }
    EXPECT_EQ(picture.Width(), 7);
    EXPECT_EQ(picture.Height(), 5);
    EXPECT_EQ(picture.Encoded(), SmallFile());

    picture.Release();
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_TRUE(picture.Encoded().empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    // Releasing twice is harmless.
    picture.Release();
    EXPECT_FALSE(picture.IsLoaded());
}

TEST(DialogPicture, BytesThatAreNoImageThrowAndLeaveNothingLoaded) {
    const std::vector<uint8_t> valid = SmallFile();
    std::vector<uint8_t> huge = valid;
    huge[14 + 4] = 0x20, huge[14 + 5] = 0x4E;  // 20000 pixels wide
    const std::string text = "not a picture";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"text", {text.begin(), text.end()}},
        {"cut short", {valid.begin(), valid.begin() + static_cast<long>(valid.size() - 20)}},
        {"too wide", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDialogPicture picture;
        picture.LoadFromMemory(valid.data(), valid.size());
        ASSERT_TRUE(picture.IsLoaded());
        EXPECT_EQ(ThrownMessage([&] { picture.LoadFromMemory(c.bytes.data(), c.bytes.size()); }),
                  "Error trying to load 'memory': IID_IPicture interface not supported!");
        EXPECT_FALSE(picture.IsLoaded());
        EXPECT_TRUE(picture.Encoded().empty());
        EXPECT_EQ(picture.Width(), 0);
    }
}

// A program whose picture is broken names it in the message.
TEST(DialogPicture, ABrokenProgramPictureThrowsNamingIt) {
    static const char kBroken[] = "BM broken";
    for (const size_t size : {sizeof kBroken - 1, size_t{0}}) {
        SCOPED_TRACE(size);
        plat::os::RegisterResource("121", "IMAGE", kBroken, size);
        CDialogPicture picture;
        EXPECT_EQ(ThrownMessage([&] { picture.LoadFromResource(); }),
                  "Error trying to load 'resource 121': IID_IPicture interface not supported!");
        EXPECT_FALSE(picture.IsLoaded());
    }
    // The program's own picture back for the tests that follow.
    plat::ui::RegisterEmbeddedResources();
}

}  // namespace
