/*
 * Checks how the program's pictures are carried, loaded and decoded. Embedded resources are read
 * as packed DIBs, and LoadImageA, LoadIconA and GetStockObject are held to their handle lifetimes:
 * shared images and stock objects survive a delete, while own copies are freed once. WriteDib and
 * ReadDib must round-trip at 8, 24 and 32 bits in both row orders, and a BMP file through
 * DecodeImage must give the same pixels as its DIB through ReadDib. Broken data is refused, with
 * an error code from the loader or a reason string from the decoder. Tests that look resources up
 * call RegisterEmbeddedResources first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "os/LastError.h"
#include "os/Resources.h"
#include "ui/EmbeddedResources.h"
#include "ui/Images.h"
#include "ui/Picture.h"
#include "ui/User32.h"

namespace {

using plat::ui::Picture;

// Loads from the running program's own module by numeric id; 0 x 0 asks for the resource's own
// size, and flags choose between a shared handle and an own copy.
HANDLE Load(WORD id, UINT type, UINT flags = LR_DEFAULTCOLOR) {
    return LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), type, 0, 0, flags);
}

// The picture as the program carries it.
Picture Embedded(WORD id, const char* type) {
    // FindResource takes the id as decimal text, so id 115 is looked up as "115".
    plat::ui::RegisterEmbeddedResources();
    const auto resource = plat::os::FindResource(std::to_string(id), type);
    EXPECT_TRUE(resource);
    if (!resource) return {};
    // A missing or unreadable resource gives an empty Picture, so the size checks after it fail
    // instead of reading past its pixels.
    return plat::ui::ReadDib(resource->data, resource->size).value_or(Picture{});
}

// Pixels lie 4 bytes each, row after row; memcpy reads one without the vector's bytes having to be
// aligned for uint32_t. Example: (2, 1) in a 64-wide picture starts at byte (64 + 2) * 4 = 264.
uint32_t PixelAt(const Picture& picture, int x, int y) {
    uint32_t rgba;
    std::memcpy(&rgba, &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4], 4);
    return rgba;
}

TEST(EmbeddedPictures, HaveTheirSizesAndDepthsAndShowSomething) {
    struct Case {
        WORD id;
        const char* type;
        int width, height, bitsPerPixel;
    };
    const Case cases[] = {
        {115, "ICON", 64, 64, 32},
        {104, "BITMAP", 64, 64, 8},
        {107, "BITMAP", 120, 70, 24},
        {108, "BITMAP", 70, 68, 24},
    };
    for (const Case& c : cases) {
        const Picture picture = Embedded(c.id, c.type);
        EXPECT_EQ(picture.width, c.width) << c.id;
        EXPECT_EQ(picture.height, c.height) << c.id;
        EXPECT_EQ(picture.bitsPerPixel, c.bitsPerPixel) << c.id;
        std::set<uint32_t> colours;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) colours.insert(PixelAt(picture, x, y));
        // Gradients and smoothed edges, not a flat square.
        EXPECT_GT(colours.size(), 50u) << c.id;
    }
    // The icon's tile has rounded corners: transparent there, opaque inside.
    const Picture icon = Embedded(115, "ICON");
    ASSERT_EQ(icon.rgba.size(), 64u * 64 * 4);
    // rgba[3] is the alpha byte of pixel (0, 0), a corner; (32 * 64 + 4) * 4 + 3 is the alpha of
    // pixel (4, 32), on the left edge halfway down, clear of the rounding.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(32 * 64 + 4) * 4 + 3], 255);
}

TEST(LoadImage, GivesBitmapsAndIconsOfTheResources) {
    plat::ui::RegisterEmbeddedResources();
    struct Case {
        WORD id;
        LONG width, height;
        WORD bitsPerPixel;
        LONG widthBytes;  // width * bits / 8, rounded up to whole 16-bit words
    };
    // Worked widths: 64 pixels of 8 bits take 64 bytes, 120 of 24 bits take 360 and 70 take 210,
    // all already whole 16-bit words.
    for (const Case& c : {Case{104, 64, 64, 8, 64}, Case{107, 120, 70, 24, 360}, Case{108, 70, 68, 24, 210}}) {
        const HANDLE bitmap = Load(c.id, IMAGE_BITMAP);
        ASSERT_NE(bitmap, nullptr) << c.id;
        BITMAP info{};
        EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        EXPECT_EQ(info.bmBitsPixel, c.bitsPerPixel);
        EXPECT_EQ(info.bmWidthBytes, c.widthBytes);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    const HANDLE icon = Load(115, IMAGE_ICON);
    ASSERT_NE(icon, nullptr);
    const auto picture = plat::ui::IconPicture(static_cast<HICON>(icon));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64);
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
    // Once destroyed, an own icon no longer yields a picture, unlike the shared icon in the next
    // test.
    EXPECT_FALSE(plat::ui::IconPicture(static_cast<HICON>(icon)));
}

TEST(LoadImage, SharedImagesAreOneAndStayOthersAreFreedOnce) {
    plat::ui::RegisterEmbeddedResources();
    // Two LR_SHARED loads must give one handle; deleting it reports success, yet GetObjectA still
    // answers, so the shared bitmap outlives the delete.
    const HANDLE shared = Load(104, IMAGE_BITMAP, LR_SHARED);
    EXPECT_EQ(Load(104, IMAGE_BITMAP, LR_SHARED), shared);
    EXPECT_TRUE(DeleteObject(shared));
    BITMAP info{};
    EXPECT_NE(GetObjectA(shared, sizeof info, &info), 0);

    const HANDLE own = Load(104, IMAGE_BITMAP);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_TRUE(DeleteObject(own));
    // Clearing the error first shows that the second delete itself set kErrorInvalidHandle.
    plat::os::SetLastError(0);
    EXPECT_FALSE(DeleteObject(own));
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidHandle);
    EXPECT_EQ(GetObjectA(own, sizeof info, &info), 0);

    // LoadIconA gives the same handle as an LR_SHARED LoadImageA; destroying it reports success
    // but it still yields a picture.
    const HICON sharedIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(115));
    ASSERT_NE(sharedIcon, nullptr);
    EXPECT_EQ(Load(115, IMAGE_ICON, LR_SHARED), sharedIcon);
    EXPECT_TRUE(DestroyIcon(sharedIcon));
    EXPECT_TRUE(plat::ui::IconPicture(sharedIcon));
}

TEST(StockObjects, ExistAndCannotBeFreed) {
    const HICON application = LoadIconA(nullptr, IDI_APPLICATION);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(application, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), application);
    EXPECT_TRUE(DestroyIcon(application));
    // The id 32513 gives null from both loaders rather than some fallback image.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
    const HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    ASSERT_NE(black, nullptr);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), black);
    // GetStockObject(5) gives null; deleting the black brush reports success, yet the same handle
    // comes back afterwards.
    EXPECT_EQ(GetStockObject(5), nullptr);
    EXPECT_TRUE(DeleteObject(black));
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
}

// A valid 3 x 2 picture of 24 bits, to be spoiled.
std::vector<uint8_t> SmallDib(int bitsPerPixel = 24) {
    // The colour function gives 0 or 1 in a checkerboard: palette indices at 8 bits, and at 24
    // bits the colours 0x000000 and 0x000001 themselves.
    return plat::ui::WriteDib(3, 2, bitsPerPixel, {0xFF0000, 0x00FF00},
                              [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); });
}

TEST(LoadImage, FailsForMissingAndBrokenResources) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // Overwrites bytes of a fresh SmallDib at an offset into its 40-byte info header: 0 is the
    // header's own size, 4 the width, 8 the height, 14 the bits per pixel, 16 the compression, 32
    // the colours used.
    const auto spoiled = [](size_t offset, std::vector<uint8_t> bytes, int bitsPerPixel = 24) {
        std::vector<uint8_t> data = SmallDib(bitsPerPixel);
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(offset));
        return data;
    };
    std::vector<uint8_t> truncated = SmallDib();
    truncated.pop_back();
    // Worked values: the huge height is 0x10000000 rows, the colour count {0, 2} is 512, and 40 +
    // 8 skips the header and two 4-byte palette entries, landing on the first pixel's index, which
    // is set to 7.
    const Case cases[] = {
        {"empty", {}},
        {"truncated rows", truncated},
        {"header of another size", spoiled(0, {12})},
        {"zero width", spoiled(4, {0, 0, 0, 0})},
        {"huge height", spoiled(8, {0, 0, 0, 0x10})},
        {"run-length packed", spoiled(16, {1})},
        {"4 bits per pixel", spoiled(14, {4})},
        {"palette index beyond the colours", spoiled(40 + 8, {7}, 8)},
        {"more than 256 colours", spoiled(32, {0, 2}, 8)},
    };
    for (const Case& c : cases) {
        // Static, so the storage the registration points at still lives after each pass; each case
        // overwrites it and registers it again under the same name.
        static std::vector<uint8_t> s_data;
        s_data = c.data;
        plat::os::RegisterResource("9501", "BITMAP", s_data.data(), s_data.size());
        plat::os::SetLastError(0);
        // A null module and a name given as text reach the same resource lookup as the numeric
        // ids.
        EXPECT_EQ(LoadImageA(nullptr, "9501", IMAGE_BITMAP, 0, 0, 0), nullptr) << c.what;
        EXPECT_EQ(plat::os::LastError(), plat::os::kErrorFileInvalid) << c.what;
    }
    plat::os::SetLastError(0);
    EXPECT_EQ(Load(9502, IMAGE_BITMAP), nullptr);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorResourceNameNotFound);
    // An image type the loader refuses fails before any resource is read, with its own error code.
    EXPECT_EQ(Load(104, 2), nullptr);
    EXPECT_EQ(plat::os::LastError(), plat::os::kErrorInvalidParameter);
}

TEST(Dib, ReadsWhatItWritesAtEveryDepthAndBothRowOrders) {
    const std::vector<uint32_t> palette = {0x102030, 0xA0B0C0, 0xFFFFFF};
    for (const int bitsPerPixel : {8, 24, 32}) {
        // Odd widths make the rows padded.
        const auto colour = [&](int x, int y) -> uint32_t {
            // Worked 32-bit colour: at (2, 1) it is 0x80000000 | 80 << 16 | 90 = 0x8050005A, with
            // an alpha of 0x80 that 32 bits must keep.
            return bitsPerPixel == 8 ? static_cast<uint32_t>((x + 2 * y) % 3) : 0x80000000u | (x * 40) << 16 | y * 90;
        };
        std::vector<uint8_t> data = plat::ui::WriteDib(5, 3, bitsPerPixel, palette, colour);
        const auto expected = [&](int x, int y) {
            // 24-bit pixels read back opaque and palette entries gain full alpha. For (2, 1) at 32
            // bits, 0x8050005A becomes 0x805A0050: red in the low byte, blue in the third.
            const uint32_t argb = bitsPerPixel == 8    ? palette[colour(x, y)] | 0xFF000000u
                                  : bitsPerPixel == 24 ? colour(x, y) | 0xFF000000u
                                                       : colour(x, y);
            // R, G, B, A in memory.
            return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 | (argb & 0xFF000000u);
        };
        const auto picture = plat::ui::ReadDib(data.data(), data.size());
        ASSERT_TRUE(picture) << bitsPerPixel;
        EXPECT_EQ(picture->width, 5);
        EXPECT_EQ(picture->height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*picture, x, y), expected(x, y)) << bitsPerPixel;

        // A negative height stores the rows top-down: the same bytes then
        // read upside down.
        data[11] = 0xFF, data[10] = 0xFF, data[9] = 0xFF, data[8] = static_cast<uint8_t>(-3);
        // Bytes 8 to 11, the height field, now hold -3 in little-endian order; the reader takes
        // the rows as top-down, so row y is the first pass's row 2 - y.
        const auto flipped = plat::ui::ReadDib(data.data(), data.size());
        ASSERT_TRUE(flipped) << bitsPerPixel;
        EXPECT_EQ(flipped->height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*flipped, x, y), expected(x, 2 - y)) << bitsPerPixel;
    }
}

// The image files the program writes read back through the desktop's image
// decoder as their packed DIBs read through our own reader.
TEST(ImageFiles, DecodeAsTheirBitmapsRead) {
    const std::vector<uint32_t> palette = {0x102030, 0xA0B0C0, 0xFFFFFF};
    for (const int bitsPerPixel : {8, 24}) {
        SCOPED_TRACE(bitsPerPixel);
        const auto colour = [&](int x, int y) -> uint32_t {
            return bitsPerPixel == 8 ? static_cast<uint32_t>((x + 2 * y) % 3) : (x * 40) << 16 | (y * 90) << 8 | 7;
        };
        const std::vector<uint8_t> file = plat::ui::WriteBmpFile(5, 3, bitsPerPixel, palette, colour);
        const std::vector<uint8_t> dib = plat::ui::WriteDib(5, 3, bitsPerPixel, palette, colour);
        // The file is its header and the DIB.
        ASSERT_EQ(file.size(), dib.size() + 14);
        // 14 is the size of the file header in front of the DIB.
        EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
        std::string error;
        const auto decoded = plat::ui::DecodeImage(file.data(), file.size(), &error);
        ASSERT_TRUE(decoded) << error;
        const auto read = plat::ui::ReadDib(dib.data(), dib.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(decoded->width, 5);
        EXPECT_EQ(decoded->height, 3);
        // The decoder gives 24 bits per pixel even for the 8-bit file, so only the RGBA bytes are
        // compared with ReadDib's.
        EXPECT_EQ(decoded->bitsPerPixel, 24);
        EXPECT_EQ(decoded->rgba, read->rgba);
    }
}

TEST(ImageFiles, BrokenAndOversizedImagesAreRefusedWithAReason) {
    const std::vector<uint8_t> valid =
        plat::ui::WriteBmpFile(40, 30, 24, {}, [](int x, int y) { return static_cast<uint32_t>(x * y); });
    // 14 + 4 skips the file header to the width in the info header; {0x20, 0x4E, 0, 0} is 20000 in
    // little-endian order.
    const auto spoiled = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> data = valid;
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(offset));
        return data;
    };
    const std::string text = "no picture at all, just words";
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        const char* reason;  // a part of the reason given, or null for any
    };
    // The huge width alone, with a height of 30, is only 600000 pixels yet is refused for the same
    // reason, so the width is limited on its own.
    const Case cases[] = {
        {"empty", {}, "no data"},
        {"only the file's mark", {'B', 'M'}, nullptr},
        {"half of the file", std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2)),
         nullptr},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), nullptr},
        // 20000 x 20000 pixels would take 1.6 GB once decoded.
        {"huge width and height", spoiled(14 + 4, {0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0}), "pixels across"},
        {"huge width", spoiled(14 + 4, {0x20, 0x4E, 0, 0}), "pixels across"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(plat::ui::DecodeImage(c.data.data(), c.data.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A case without a reason checks only that some reason was given.
        if (c.reason != nullptr) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
    // Null data with a nonzero size is refused; the error argument is left out here.
    EXPECT_FALSE(plat::ui::DecodeImage(nullptr, 10));
}

// The settings dialog's picture and the loading screen's background are
// image files of their places' sizes.
TEST(EmbeddedPictures, TheSettingsAndLoaderPicturesAreImageFilesOfTheirPlaces) {
    plat::ui::RegisterEmbeddedResources();
    struct Case {
        const char* id;
        int width, height;
    };
    // The settings picture is 410 x 148 and the loader background 320 x 200, each checked for more
    // than 50 colours like the embedded bitmaps.
    for (const Case& c : {Case{"121", 410, 148}, Case{"133", 320, 200}}) {
        const auto resource = plat::os::FindResource(c.id, "IMAGE");
        ASSERT_TRUE(resource) << c.id;
        std::string error;
        const auto picture = plat::ui::DecodeImage(resource->data, resource->size, &error);
        ASSERT_TRUE(picture) << c.id << ": " << error;
        EXPECT_EQ(picture->width, c.width) << c.id;
        EXPECT_EQ(picture->height, c.height) << c.id;
        std::set<uint32_t> colours;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) colours.insert(PixelAt(*picture, x, y));
        EXPECT_GT(colours.size(), 50u) << c.id;
    }
    // The loader's trough, where the progress bar grows, is dark inside a
    // bright frame.
    const auto loader = plat::os::FindResource("133", "IMAGE");
    ASSERT_TRUE(loader);
    const auto picture = plat::ui::DecodeImage(loader->data, loader->size);
    ASSERT_TRUE(picture);
    // The brightest channel counts, so a bright red or blue pixel is bright too.
    const auto brightness = [&](int x, int y) {
        const uint32_t rgba = PixelAt(*picture, x, y);
        return std::max({rgba & 0xFF, rgba >> 8 & 0xFF, rgba >> 16 & 0xFF});
    };
    // At the trough's left, middle and right, row 184 must be dark and row 178, six rows earlier,
    // bright.
    for (int x : {30, 160, 290}) {
        EXPECT_LT(brightness(x, 184), 40u) << x;
        EXPECT_GT(brightness(x, 178), 200u) << x;
    }
}

}  // namespace
