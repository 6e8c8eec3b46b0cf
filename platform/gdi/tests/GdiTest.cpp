/*
 * Tests the GDI subset against the Liberation fonts, with fontconfig pointed at a known folder so
 * results do not depend on the fonts installed. GdiTest writes that configuration before each test
 * and deletes every font made through its Font helper. Canvas wraps a memory context with a
 * selected DIB section and reads its bytes by memory row. Expected sizes come from Liberation Sans
 * metrics: 2048 units per em, ascent 1854, descent 434, capital height 1409. Separate suites cover
 * bold and italic synthesised from a regular-only folder, and an empty font folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/FontFace.h"
#include "gdi/Gdi.h"
#include "gdi/TestSupport.h"
#include "os/SystemInfo.h"
#include "os/TestSupport.h"

namespace {

using plat::gdi::testing::kLiberationFolder;

// The 95 printable characters a font atlas holds.
std::string Alphabet() {
    std::string text;
    // Covers codes 32 to 126 inclusive, space through tilde.
    for (int c = 32; c <= 126; ++c) text += static_cast<char>(c);
    return text;
}

HFONT MakeFont(int pixels, int weight = FW_NORMAL, bool italic = false, bool underline = false,
               const char* face = "Arial") {
    // The pixel count is negated to ask for an em height. The other arguments are values the
    // subset ignores or does not log.
    return CreateFontA(-pixels, 0, 0, 0, weight, italic, underline, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH, face);
}

// A negative height gives a top-down bitmap. bits defaults to 32; the other bit counts exist to
// test refusal.
BITMAPINFO Header(LONG width, LONG height, WORD bits = 32) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A memory context with a top-down DIB section selected, set up as a font
// atlas is painted: white text on black, left-top alignment.
class Canvas {
public:
    // A headerHeight of 0 asks for a top-down bitmap of the given height; any other value goes
    // into the header unchanged, so tests pick the row direction.
    Canvas(int width, int height, LONG headerHeight = 0) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        const BITMAPINFO info = Header(width, headerHeight == 0 ? -height : headerHeight);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_previousBitmap = SelectObject(m_dc, m_bitmap);
        SetTextColor(m_dc, RGB(255, 255, 255));
        SetBkColor(m_dc, RGB(0, 0, 0));
        SetTextAlign(m_dc, TA_LEFT | TA_TOP);
    }
    // Reselecting the stock objects first unselects the bitmap, so DeleteObject can free it. The
    // fonts themselves are left for the fixture's TearDown.
    ~Canvas() {
        if (m_previousFont != nullptr) SelectObject(m_dc, m_previousFont);
        SelectObject(m_dc, m_previousBitmap);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // A non-null m_previousBitmap shows that selecting the DIB section succeeded.
    bool Ready() const { return m_dc != nullptr && m_bitmap != nullptr && m_bits != nullptr && m_previousBitmap; }
    HDC Dc() const { return m_dc; }
    void Use(HFONT font) {
        HGDIOBJ previous = SelectObject(m_dc, font);
        // Only the first previous font is kept, which is the stock font, so the destructor
        // restores it however many fonts were used.
        if (m_previousFont == nullptr) m_previousFont = previous;
    }
    // Byte channel (0 blue, 1 green, 2 red, 3 unused) of the pixel at (x, y)
    // counted from the top.
    uint8_t& At(int x, int y, int channel) { return m_bits[(static_cast<size_t>(y) * m_width + x) * 4 + channel]; }
    // Sets every byte, the unused fourth one included.
    void FillBytes(uint8_t value) { std::memset(m_bits, value, static_cast<size_t>(m_width) * m_height * 4); }
    SIZE Extent(const std::string& text) {
        // Starting at {-1, -1} makes a failed call visible in the returned size.
        SIZE size{-1, -1};
        EXPECT_TRUE(GetTextExtentPoint32A(m_dc, text.c_str(), static_cast<int>(text.size()), &size)) << text;
        return size;
    }
    bool Draw(int x, int y, const std::string& text) {
        return ExtTextOutA(m_dc, x, y, ETO_OPAQUE, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    }
    // The bounding box of the pixels whose blue byte differs from value;
    // right and bottom exclusive, empty (right <= left) when there is none.
    RECT InkBox(uint8_t background = 0) {
        // The box starts inverted, so the first ink pixel sets every side. With no ink at all,
        // right stays INT_MIN, which is below left.
        RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y, 0) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    uint8_t* m_bits = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    HGDIOBJ m_previousFont = nullptr;
};

class GdiTest : public ::testing::Test {
protected:
    // One scratch folder serves the whole suite; SetUp rewrites the configuration file in it
    // before each test.
    static void SetUpTestSuite() { s_scratch = new plat::os::testing::TemporaryDirectory(); }
    // Other suites of the program offer other fonts.
    void SetUp() override { plat::gdi::testing::UseFontFolders(s_scratch->Path(), {kLiberationFolder}); }
    static void TearDownTestSuite() {
        delete s_scratch;
        s_scratch = nullptr;
    }

    // Every test leaves the fonts it made behind.
    HFONT Font(int pixels, int weight = FW_NORMAL, bool italic = false, bool underline = false,
               const char* face = "Arial") {
        // Only fonts that were created are recorded, so TearDown deletes real handles only.
        HFONT font = MakeFont(pixels, weight, italic, underline, face);
        if (font != nullptr) m_fonts.push_back(font);
        return font;
    }
    void TearDown() override {
        // Each deletion succeeds only if no context still selects the font; the Canvas destructors
        // have already restored the stock font.
        for (HFONT font : m_fonts) EXPECT_TRUE(DeleteObject(font));
    }

    static plat::os::testing::TemporaryDirectory* s_scratch;
    std::vector<HFONT> m_fonts;
};

plat::os::testing::TemporaryDirectory* GdiTest::s_scratch = nullptr;

TEST_F(GdiTest, TwelvePointsAtTheScreensResolutionAreSixteenPixelsOfEm) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    // MulDiv(12, 96, 72) = 16.
    const int pixels = plat::os::MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    EXPECT_EQ(pixels, 16);
    EXPECT_TRUE(DeleteDC(dc));

    // The height is the em: a capital H of Liberation Sans stands 1409/2048
    // of it (11 of 16 pixels, 12 where hinting rounds it up), and its cell of Windows ascent and descent
    // (1854 + 434 units) is 14 + 3 pixels.
    Canvas canvas(64, 32);
    ASSERT_TRUE(canvas.Ready());
    HFONT font = Font(pixels);
    ASSERT_NE(font, nullptr);
    canvas.Use(font);
    EXPECT_EQ(canvas.Extent("H").cy, 17);
    ASSERT_TRUE(canvas.Draw(0, 0, "H"));
    const RECT ink = canvas.InkBox();
    EXPECT_NEAR(ink.bottom - ink.top, 11, 1);
    // Ink bottom of an H is its foot on the baseline, so it equals the rounded ascent.
    EXPECT_EQ(ink.bottom, 14) << "the baseline lies at the ascent";
}

TEST_F(GdiTest, CellAndCapitalsGrowWithTheEmHeight) {
    for (int pixels : {6, 9, 16, 25, 48, 85}) {
        SCOPED_TRACE(pixels);
        Canvas canvas(2 * pixels, 2 * pixels);
        ASSERT_TRUE(canvas.Ready());
        HFONT font = Font(pixels);
        ASSERT_NE(font, nullptr);
        canvas.Use(font);
        const SIZE cell = canvas.Extent("H");
        // At 48 pixels, for example, the cell should be 48 × 2288 / 2048 ≈ 53.6 rows high, within
        // one row.
        EXPECT_NEAR(cell.cy, pixels * 2288.0 / 2048.0, 1.0);
        ASSERT_TRUE(canvas.Draw(0, 0, "H"));
        const RECT ink = canvas.InkBox();
        // At 48 pixels the H should be 48 × 1409 / 2048 ≈ 33.0 rows high, within one row.
        EXPECT_NEAR(ink.bottom - ink.top, pixels * 1409.0 / 2048.0, 1.0);
        // The H's ink may end at most one column past its advance.
        EXPECT_LE(ink.right, cell.cx + 1);
    }
}

TEST_F(GdiTest, EveryCharacterHasTheSameCellHeightInEveryStyle) {
    struct Style {
        const char* name;
        int weight;
        bool italic;
        bool underline;
    };
    const Style styles[] = {
        {"regular", FW_NORMAL, false, false},
        {"bold", FW_BOLD, false, false},
        {"italic", FW_NORMAL, true, false},
        {"bold italic underlined", FW_BOLD, true, true},
    };
    Canvas canvas(16, 16);
    ASSERT_TRUE(canvas.Ready());
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        HFONT font = Font(21, style.weight, style.italic, style.underline);
        ASSERT_NE(font, nullptr);
        canvas.Use(font);
        const LONG height = canvas.Extent("x").cy;
        // The cell is taller than the em because ascent plus descent (2288 units) exceeds 2048
        // units.
        EXPECT_GT(height, 21);
        for (char c : Alphabet()) {
            const SIZE size = canvas.Extent(std::string(1, c));
            EXPECT_EQ(size.cy, height) << c;
            EXPECT_GT(size.cx, 0) << c;
        }
        // A text's cell is as wide as its characters' cells together.
        LONG sum = 0;
        for (char c : Alphabet()) sum += canvas.Extent(std::string(1, c)).cx;
        // The widths add up because GetTextExtentPoint32A only sums the advances of single bytes.
        EXPECT_EQ(canvas.Extent(Alphabet()).cx, sum);
        EXPECT_EQ(canvas.Extent("").cx, 0);
        // The empty text keeps the full cell height but has no width.
        EXPECT_EQ(canvas.Extent("").cy, height);
    }
}

TEST_F(GdiTest, BoldIsWiderAndItalicDrawsDifferently) {
    Canvas canvas(1200, 40);
    ASSERT_TRUE(canvas.Ready());
    HFONT regular = Font(20);
    HFONT bold = Font(20, FW_BOLD);
    HFONT italic = Font(20, FW_NORMAL, true);
    ASSERT_TRUE(regular && bold && italic);

    // Clears the canvas, draws the alphabet in the given font, and returns the blue byte of every
    // pixel, so two styles can be compared whole.
    auto picture = [&](HFONT font) {
        canvas.Use(font);
        canvas.FillBytes(0);
        EXPECT_TRUE(canvas.Draw(0, 0, Alphabet()));
        std::vector<uint8_t> blue;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x) blue.push_back(canvas.At(x, y, 0));
        return blue;
    };
    canvas.Use(regular);
    const LONG regularWidth = canvas.Extent(Alphabet()).cx;
    canvas.Use(bold);
    // Bold advances are wider than regular ones for the same text.
    EXPECT_GT(canvas.Extent(Alphabet()).cx, regularWidth);
    EXPECT_NE(picture(italic), picture(regular));
    EXPECT_NE(picture(bold), picture(regular));
}

TEST_F(GdiTest, TheFacesComeFromTheirFamiliesAndStyles) {
    struct Case {
        const char* face;
        int weight;
        bool italic;
        const char* file;
    };
    // A weight of 500 still picks the regular file, while 600 already picks the bold one.
    const Case cases[] = {
        {"Arial", FW_NORMAL, false, "LiberationSans-Regular.ttf"},
        {"Arial", FW_BOLD, false, "LiberationSans-Bold.ttf"},
        {"Arial", FW_NORMAL, true, "LiberationSans-Italic.ttf"},
        {"Arial", 800, true, "LiberationSans-BoldItalic.ttf"},
        {"Arial", 500, false, "LiberationSans-Regular.ttf"},
        {"Arial", 600, false, "LiberationSans-Bold.ttf"},
        {"Times New Roman", FW_NORMAL, false, "LiberationSerif-Regular.ttf"},
        {"Courier New", FW_BOLD, false, "LiberationMono-Bold.ttf"},
        {"Liberation Serif", FW_NORMAL, true, "LiberationSerif-Italic.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight) + (c.italic ? " italic" : ""));
        std::string error;
        auto face = plat::gdi::FontFace::Open({c.face, 16, c.weight, c.italic}, &error);
        ASSERT_NE(face, nullptr) << error;
        EXPECT_EQ(std::filesystem::path(face->File()).filename(), c.file);
        // Each style here has a real file, so nothing is synthesised.
        EXPECT_FALSE(face->Emboldened());
        EXPECT_FALSE(face->Slanted());
    }
}

TEST_F(GdiTest, AFaceNobodyHasFallsBackToFontconfigsMatch) {
    // An unknown name, the empty name, and a 47-character name that CreateFontA cuts to its first
    // 31 characters.
    for (const char* name : {"No Such Face At All", "", "Arial Arial Arial Arial Arial Arial Arial Arial"}) {
        SCOPED_TRACE(name);
        HFONT font = Font(16, FW_NORMAL, false, false, name);
        ASSERT_NE(font, nullptr);
        Canvas canvas(32, 32);
        ASSERT_TRUE(canvas.Ready());
        canvas.Use(font);
        EXPECT_TRUE(canvas.Draw(0, 0, "W"));
        EXPECT_GT(canvas.InkBox().right, 0);
    }
    std::string error;
    auto face = plat::gdi::FontFace::Open({"No Such Face At All", 16, FW_NORMAL, false}, &error);
    ASSERT_NE(face, nullptr) << error;
    // Only the Liberation folder is offered, so the fallback match must come from it.
    EXPECT_EQ(std::filesystem::path(face->File()).parent_path(), kLiberationFolder);
    // A null face name is accepted as well.
    EXPECT_NE(Font(16, FW_NORMAL, false, false, nullptr), nullptr);
}

TEST_F(GdiTest, GlyphsLandInsideTheirCellAndOnlyTheCellIsFilled) {
    constexpr int kX = 30;
    constexpr int kY = 10;
    // Every byte is filled with this value first, so bytes the drawing wrote can be told apart
    // from bytes it left alone.
    constexpr uint8_t kUntouched = 0x11;
    Canvas canvas(100, 60);
    ASSERT_TRUE(canvas.Ready());
    // At 5 pixels descenders reach below the rounded descent and are cut.
    struct Style {
        int pixels;
        bool italic;
    };
    for (const auto [pixels, italic] : {Style{5, false}, Style{5, true}, Style{24, false}, Style{24, true}}) {
        HFONT font = Font(pixels, FW_BOLD, italic);
        ASSERT_NE(font, nullptr);
        canvas.Use(font);
        // RGB(0x20, 0x30, 0x40) stores blue 0x40, green 0x30 and red 0x20 in the pixel bytes.
        SetBkColor(canvas.Dc(), RGB(0x20, 0x30, 0x40));
        for (char c : Alphabet()) {
            SCOPED_TRACE(std::to_string(pixels) + (italic ? " italic " : " upright ") + c);
            canvas.FillBytes(kUntouched);
            const SIZE cell = canvas.Extent(std::string(1, c));
            ASSERT_TRUE(canvas.Draw(kX, kY, std::string(1, c)));
            // Upright glyphs may reach a pixel beyond their advance, slanted
            // ones a quarter of the height: the margins of an atlas.
            const int overhang = italic ? cell.cy / 4 : 2;
            int inked = 0;
            for (int y = 0; y < canvas.Height(); ++y)
                for (int x = 0; x < canvas.Width(); ++x) {
                    // The fourth byte of each pixel is never written.
                    ASSERT_EQ(canvas.At(x, y, 3), kUntouched) << x << "," << y;
                    const bool inCell = x >= kX && x < kX + cell.cx && y >= kY && y < kY + cell.cy;
                    const bool inRows = y >= kY && y < kY + cell.cy;
                    const bool inReach = inRows && x >= kX - overhang && x < kX + cell.cx + overhang;
                    const uint8_t blue = canvas.At(x, y, 0);
                    if (!inReach) {
                        // Outside the cell's rows and the allowed overhang, nothing may change.
                        ASSERT_EQ(blue, kUntouched) << x << "," << y;
                    }
                    if (inCell) {
                        // The background fill writes every pixel of the cell.
                        ASSERT_NE(blue, kUntouched) << x << "," << y;
                    }
                    // A blue byte other than 0x40 means ink; white text then raises green and red
                    // above their background values too.
                    if (inCell && blue != 0x40) {
                        // Ink blends the background towards white evenly.
                        ++inked;
                        ASSERT_GT(canvas.At(x, y, 1), 0x30);
                        ASSERT_GT(canvas.At(x, y, 2), 0x20);
                    } else if (inCell) {
                        ASSERT_EQ(canvas.At(x, y, 1), 0x30);
                        ASSERT_EQ(canvas.At(x, y, 2), 0x20);
                    }
                }
            // A space must leave no ink, while every other printable character must leave some.
            if (c == ' ')
                EXPECT_EQ(inked, 0);
            else
                EXPECT_GT(inked, 0);
        }
    }
}

TEST_F(GdiTest, TextColourFillsFullyCoveredPixels) {
    Canvas canvas(60, 60);
    ASSERT_TRUE(canvas.Ready());
    HFONT font = Font(40);
    ASSERT_NE(font, nullptr);
    canvas.Use(font);
    SetTextColor(canvas.Dc(), RGB(255, 0, 0));
    ASSERT_TRUE(canvas.Draw(0, 0, "l"));
    int fullRed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // Red text blended over black leaves blue and green at 0 everywhere.
            EXPECT_EQ(canvas.At(x, y, 0), 0);
            EXPECT_EQ(canvas.At(x, y, 1), 0);
            if (canvas.At(x, y, 2) == 255) ++fullRed;
        }
    // Coverage 255 blends to exactly 255, so the solid stem gives many pixels at full red.
    EXPECT_GT(fullRed, 40) << "the stem of an l is solid";
}

TEST_F(GdiTest, TextIsClippedToTheBitmapAtEveryEdge) {
    struct Case {
        const char* name;
        int x;
        int y;
        bool someInk;
    };
    // The far-out positions near the int limits rely on the 64-bit cell and box arithmetic.
    const Case cases[] = {
        {"inside", 4, 4, true},
        {"over the top left corner", -8, -9, true},
        {"over the bottom right corner", 40, 30, true},
        {"left of the bitmap", -400, 5, false},
        {"below the bitmap", 5, 400, false},
        {"far out", INT_MAX - 5, INT_MIN + 5, false},
        {"far out the other way", INT_MIN, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(48, 40);
        ASSERT_TRUE(canvas.Ready());
        HFONT font = Font(30, FW_BOLD, false, true);
        ASSERT_NE(font, nullptr);
        canvas.Use(font);
        EXPECT_TRUE(canvas.Draw(c.x, c.y, "WM@"));
        // Ink is present exactly when part of the text overlaps the 48 × 40 bitmap.
        EXPECT_EQ(canvas.InkBox().right > 0, c.someInk);
    }
}

TEST_F(GdiTest, UnderlinedTextHasALineBelowTheBaselineInsideTheCell) {
    for (int pixels : {5, 8, 16, 40}) {
        SCOPED_TRACE(pixels);
        Canvas canvas(200, 80);
        ASSERT_TRUE(canvas.Ready());
        HFONT plain = Font(pixels);
        HFONT underlined = Font(pixels, FW_NORMAL, false, true);
        ASSERT_TRUE(plain && underlined);
        canvas.Use(plain);
        // Three spaces have a cell but no ink, so after drawing them with the underlined font the
        // only ink is the line.
        const SIZE cell = canvas.Extent("   ");
        ASSERT_TRUE(canvas.Draw(3, 2, "   "));
        EXPECT_LE(canvas.InkBox().right, 0) << "spaces leave no ink";
        canvas.Use(underlined);
        ASSERT_TRUE(canvas.Draw(3, 2, "   "));
        const RECT line = canvas.InkBox();
        EXPECT_EQ(line.left, 3);
        // The line spans exactly the cell's width, from x = 3 to 3 + cell.cx.
        EXPECT_EQ(line.right, 3 + cell.cx);
        EXPECT_GE(line.bottom - line.top, 1);
        // The line is at least one row thick and at most max(1, pixels / 8) rows.
        EXPECT_LE(line.bottom - line.top, std::max(1, pixels / 8));
        EXPECT_LE(line.bottom, 2 + cell.cy);
        // Below the baseline: under the capitals' foot.
        canvas.Use(plain);
        canvas.FillBytes(0);
        ASSERT_TRUE(canvas.Draw(3, 2, "H"));
        // At fewer than 8 pixels, the line may share one row with the H's foot.
        EXPECT_GE(line.top, canvas.InkBox().bottom - (pixels < 8 ? 1 : 0));
    }
}

TEST_F(GdiTest, BitmapsAreZeroedAndRowsRunAsTheHeaderSays) {
    for (LONG direction : {-1, 1}) {
        SCOPED_TRACE(direction < 0 ? "top-down" : "bottom-up");
        // A header height of -30 or +30 picks the row direction.
        Canvas canvas(40, 30, direction * 30);
        ASSERT_TRUE(canvas.Ready());
        // Every byte, the fourth included, starts at zero.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int channel = 0; channel < 4; ++channel) ASSERT_EQ(canvas.At(x, y, channel), 0);
        HFONT font = Font(12);
        ASSERT_NE(font, nullptr);
        canvas.Use(font);
        ASSERT_TRUE(canvas.Draw(0, 0, "Hi"));
        // Memory row 0 is the picture's top row only for a top-down bitmap.
        const RECT ink = canvas.InkBox();
        ASSERT_GT(ink.right, 0);
        // Text drawn at the picture's top lies in memory rows above 15 when top-down, and below 15
        // when bottom-up.
        if (direction < 0)
            EXPECT_LT(ink.bottom, 15);
        else
            EXPECT_GT(ink.top, 15);
    }
}

TEST_F(GdiTest, ObjectsComeBackFromSelectionAndAreFreedWhenDeselected) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc && other);
    const BITMAPINFO info = Header(8, -8);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HFONT font = MakeFont(10);
    ASSERT_TRUE(bitmap && font);

    // The first selections return the stock bitmap and stock font.
    HGDIOBJ stockBitmap = SelectObject(dc, bitmap);
    HGDIOBJ stockFont = SelectObject(dc, font);
    ASSERT_TRUE(stockBitmap && stockFont);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "one context at a time";
    // other had no font selected, so SelectObject reports the stock font as its previous one.
    EXPECT_EQ(SelectObject(other, font), stockFont) << "fonts go into many";
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(dc, stockFont), font);
    EXPECT_EQ(SelectObject(dc, stockBitmap), bitmap);
    // dc has let the font go, but other still holds it, so its count is 1.
    EXPECT_FALSE(DeleteObject(font)) << "still in the other context";
    EXPECT_TRUE(DeleteDC(other));
    // DeleteDC(other) dropped the font's count to 0, so deletion now succeeds.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(font)) << "gone";
    EXPECT_FALSE(DeleteObject(bitmap));
    // A freed font is no longer in the map, so selecting it fails.
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    // Stock objects are reported as freed but remain usable.
    EXPECT_TRUE(DeleteObject(stockFont)) << "stock objects stay and may be deleted";
    EXPECT_TRUE(DeleteDC(dc));
    // The context is gone, so a second DeleteDC fails.
    EXPECT_FALSE(DeleteDC(dc));

    // A context's deletion leaves what was selected into it to its owner.
    HDC last = CreateCompatibleDC(nullptr);
    HBITMAP kept = CreateDIBSection(last, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_TRUE(last && kept);
    SelectObject(last, kept);
    // DeleteDC cleared the bitmap's selectedIn, so the bitmap can be deleted afterwards.
    EXPECT_TRUE(DeleteDC(last));
    EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(GdiTest, FontsOfNoHeightOrOutOfRangeAreRefused) {
    struct Case {
        int height;
        int weight;
    };
    // Covers zero and positive heights, heights below -4096 including INT_MIN, and weights outside
    // 0 to 1000.
    const Case cases[] = {{0, FW_NORMAL},     {1, FW_NORMAL},        {16, FW_NORMAL}, {INT_MAX, FW_NORMAL},
                          {INT_MIN, FW_NORMAL}, {-4097, FW_NORMAL}, {-16, -1},       {-16, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.weight));
        EXPECT_EQ(CreateFontA(c.height, 0, 0, 0, c.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY,
                              VARIABLE_PITCH, "Arial"),
                  nullptr);
    }
    // Font(1) passes height -1, the smallest em allowed.
    EXPECT_NE(Font(1), nullptr) << "one pixel is the smallest font";

    // The largest font draws, clipped, into a small bitmap: the stem of its
    // l covers it all.
    HFONT huge = Font(4096);
    ASSERT_NE(huge, nullptr);
    Canvas canvas(16, 16);
    ASSERT_TRUE(canvas.Ready());
    canvas.Use(huge);
    EXPECT_GT(canvas.Extent("l").cx, 400);
    EXPECT_TRUE(canvas.Draw(-300, -1000, "l"));
    // The offset places the stem over pixel (8, 8); white text at full coverage gives blue 255
    // there.
    EXPECT_EQ(canvas.At(8, 8, 0), 255);
}

TEST_F(GdiTest, HostileArgumentsFailWithoutHarm) {
    Canvas canvas(16, 16);
    ASSERT_TRUE(canvas.Ready());
    SIZE size{};
    const char text[] = "abc";
    // No font selected yet: nothing to measure or draw with.
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.Dc(), text, 3, &size));
    EXPECT_FALSE(ExtTextOutA(canvas.Dc(), 0, 0, ETO_OPAQUE, nullptr, text, 3, nullptr));
    HFONT font = Font(12);
    ASSERT_NE(font, nullptr);
    canvas.Use(font);

    HDC deleted = CreateCompatibleDC(nullptr);
    DeleteDC(deleted);
    // The font's address is not in the context map, so it fails like a null or deleted handle.
    for (HDC dc : {static_cast<HDC>(nullptr), deleted, reinterpret_cast<HDC>(font)}) {
        EXPECT_FALSE(GetTextExtentPoint32A(dc, text, 3, &size));
        EXPECT_FALSE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, text, 3, nullptr));
        EXPECT_EQ(SelectObject(dc, font), nullptr);
        EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
        EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
        EXPECT_EQ(SetTextAlign(dc, 0), GDI_ERROR);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 0);
        EXPECT_FALSE(DeleteDC(dc));
    }
    for (int count : {3, -1, INT_MAX}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(GetTextExtentPoint32A(canvas.Dc(), nullptr, count, &size));
        // -1 cast to UINT is 4294967295, above the 8192-byte limit; a null text with any nonzero
        // count fails.
        EXPECT_FALSE(ExtTextOutA(canvas.Dc(), 0, 0, ETO_OPAQUE, nullptr, nullptr, static_cast<UINT>(count), nullptr));
    }
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.Dc(), text, -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.Dc(), text, INT_MAX, &size));
    EXPECT_FALSE(ExtTextOutA(canvas.Dc(), 0, 0, ETO_OPAQUE, nullptr, text, UINT_MAX, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.Dc(), text, 3, nullptr));
    EXPECT_EQ(SelectObject(canvas.Dc(), nullptr), nullptr);
    // Pointers that are in neither map are refused without being read.
    EXPECT_EQ(SelectObject(canvas.Dc(), const_cast<char*>(text)), nullptr);
    EXPECT_FALSE(DeleteObject(const_cast<char*>(text)));
    // 8 is not MM_TEXT, and 24 is not TA_LEFT | TA_TOP, which is 0.
    EXPECT_EQ(SetMapMode(canvas.Dc(), 8), 0);
    EXPECT_EQ(SetTextAlign(canvas.Dc(), 24), GDI_ERROR);
    // Empty texts and bytes beyond ASCII measure and draw.
    EXPECT_TRUE(ExtTextOutA(canvas.Dc(), 0, 0, ETO_OPAQUE, nullptr, nullptr, 0, nullptr));
    // Bytes above 127 are measured and drawn through their unsigned values.
    EXPECT_TRUE(GetTextExtentPoint32A(canvas.Dc(), "\x01\x7f\xe9\xff", 4, &size));
    EXPECT_TRUE(ExtTextOutA(canvas.Dc(), 0, 0, ETO_OPAQUE, nullptr, "\x01\x7f\xe9\xff", 4, nullptr));
}

TEST_F(GdiTest, BitmapsOfUnsupportedOrHostileShapesAreRefused) {
    struct Case {
        const char* name;
        BITMAPINFO info;
        UINT usage;
        HANDLE section;
    };
    BITMAPINFO small = Header(4, 4);
    // 12 is smaller than sizeof(BITMAPINFOHEADER).
    small.bmiHeader.biSize = 12;
    BITMAPINFO planes = Header(4, 4);
    planes.bmiHeader.biPlanes = 2;
    BITMAPINFO compressed = Header(4, 4);
    // 3 is not BI_RGB.
    compressed.bmiHeader.biCompression = 3;
    int anything = 0;
    const Case cases[] = {
        {"24 bits", Header(4, -4, 24), DIB_RGB_COLORS, nullptr},
        {"8 bits", Header(4, -4, 8), DIB_RGB_COLORS, nullptr},
        {"no width", Header(0, -4), DIB_RGB_COLORS, nullptr},
        {"negative width", Header(-4, -4), DIB_RGB_COLORS, nullptr},
        {"no height", Header(4, 0), DIB_RGB_COLORS, nullptr},
        {"too wide", Header(16385, -1), DIB_RGB_COLORS, nullptr},
        {"too high", Header(1, -16385), DIB_RGB_COLORS, nullptr},
        {"lowest height", Header(4, INT_MIN), DIB_RGB_COLORS, nullptr},
        {"widest", Header(INT_MAX, INT_MAX), DIB_RGB_COLORS, nullptr},
        {"short header", small, DIB_RGB_COLORS, nullptr},
        {"two planes", planes, DIB_RGB_COLORS, nullptr},
        {"compressed", compressed, DIB_RGB_COLORS, nullptr},
        {"palette colours", Header(4, -4), 1, nullptr},
        {"file mapping", Header(4, -4), DIB_RGB_COLORS, &anything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // bits is preset to a non-null value, to check that every failure resets it.
        void* bits = &anything;
        EXPECT_EQ(CreateDIBSection(nullptr, &c.info, c.usage, &bits, c.section, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    void* bits = &anything;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // The largest edges are fine.
    const BITMAPINFO wide = Header(16384, -1);
    HBITMAP bitmap = CreateDIBSection(nullptr, &wide, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    // This reads the last of the 16384 × 4 bytes, which must be zeroed.
    EXPECT_EQ(static_cast<uint8_t*>(bits)[16384 * 4 - 1], 0);
    EXPECT_TRUE(DeleteObject(bitmap));
}

// Faces that lack a style get it made: a folder with the regular Liberation
// Sans only.
class SynthesisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder gets only the regular face, so bold and italic have to be synthesised.
        const std::string folder = m_scratch.AddDirectory("fonts");
        std::filesystem::copy_file(kLiberationFolder + "/LiberationSans-Regular.ttf",
                                   folder + "/LiberationSans-Regular.ttf");
        plat::gdi::testing::UseFontFolders(m_scratch.Path(), {folder});
    }
    // Reloads the configuration so later fonts do not reuse the one built for the copied folder.
    void TearDown() override { plat::gdi::ReloadFontConfiguration(); }

    plat::os::testing::TemporaryDirectory m_scratch;
};

TEST_F(SynthesisTest, BoldIsEmboldenedAndItalicIsSlanted) {
    std::string error;
    auto regular = plat::gdi::FontFace::Open({"Arial", 32, FW_NORMAL, false}, &error);
    auto bold = plat::gdi::FontFace::Open({"Arial", 32, FW_BOLD, false}, &error);
    auto italic = plat::gdi::FontFace::Open({"Arial", 32, FW_NORMAL, true}, &error);
    ASSERT_TRUE(regular && bold && italic) << error;
    EXPECT_TRUE(bold->Emboldened());
    EXPECT_FALSE(bold->Slanted());
    EXPECT_TRUE(italic->Slanted());
    EXPECT_FALSE(italic->Emboldened());
    EXPECT_FALSE(regular->Emboldened() || regular->Slanted());
    // Emboldening leaves the cell height unchanged.
    EXPECT_EQ(bold->Ascent() + bold->Descent(), regular->Ascent() + regular->Descent());

    HFONT regularFont = MakeFont(32);
    HFONT boldFont = MakeFont(32, FW_BOLD);
    HFONT italicFont = MakeFont(32, FW_NORMAL, true);
    ASSERT_TRUE(regularFont && boldFont && italicFont);
    {
        Canvas canvas(80, 40);
        ASSERT_TRUE(canvas.Ready());
        canvas.Use(regularFont);
        const SIZE plain = canvas.Extent(Alphabet());
        ASSERT_TRUE(canvas.Draw(10, 0, "l"));
        const RECT upright = canvas.InkBox();
        canvas.Use(boldFont);
        EXPECT_GT(canvas.Extent(Alphabet()).cx, plain.cx);
        // Bold advances are wider but the cell height is the same.
        EXPECT_EQ(canvas.Extent(Alphabet()).cy, plain.cy);

        // A slanted l leans right: its ink in the top rows lies right of
        // its ink in the bottom rows.
        canvas.Use(italicFont);
        EXPECT_EQ(canvas.Extent(Alphabet()).cx, plain.cx) << "slanting keeps the advances";
        canvas.FillBytes(0);
        ASSERT_TRUE(canvas.Draw(10, 0, "l"));
        auto firstInk = [&](int y) {
            for (int x = 0; x < canvas.Width(); ++x)
                if (canvas.At(x, y, 0) > 128) return x;
            return -1;
        };
        // Rows just inside the top and the bottom of the upright l's ink.
        const int top = firstInk(upright.top + 1);
        const int bottom = firstInk(upright.bottom - 2);
        ASSERT_GE(top, 0);
        ASSERT_GE(bottom, 0);
        // At 32 pixels the slant should move the top ink at least 3 columns right of the bottom
        // ink.
        EXPECT_GE(top - bottom, 3);
        // The slanted l's ink reaches further right than the upright one's.
        EXPECT_GT(canvas.InkBox().right, upright.right);
    }
    EXPECT_TRUE(DeleteObject(regularFont));
    EXPECT_TRUE(DeleteObject(boldFont));
    EXPECT_TRUE(DeleteObject(italicFont));
}

TEST(FontConfigurationTest, WithoutAnyFontNothingMatches) {
    plat::os::testing::TemporaryDirectory scratch;
    // An empty folder offers no font at all, so CreateFontA and FontFace::Open both fail, and Open
    // reports an error.
    plat::gdi::testing::UseFontFolders(scratch.Path(), {scratch.AddDirectory("empty")});
    EXPECT_EQ(MakeFont(16), nullptr);
    std::string error;
    EXPECT_EQ(plat::gdi::FontFace::Open({"Arial", 16, FW_NORMAL, false}, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Reloads the configuration so later suites do not start with the empty configuration.
    plat::gdi::ReloadFontConfiguration();
}

}  // namespace
