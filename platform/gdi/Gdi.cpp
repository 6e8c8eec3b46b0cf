/*
 * Implements a small GDI text subset on top of one process-wide store of contexts, fonts and
 * bitmaps. The store holds each object by unique_ptr in a map keyed by the handle, and the handle
 * is the object's own address. Public calls lock the store's mutex around any use of it, check
 * their handles against the maps, and fail with a logged line on anything unknown. Selection links
 * the objects: a font counts the contexts it is selected into, a bitmap records its one context,
 * and deletion is refused while either link is set. Drawing sums the text's advances, fills the
 * cell with the background colour, then blends each rendered glyph into the selected bitmap, all
 * clipped through 64-bit boxes.
 */
#include "gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gdi/FontFace.h"
#include "os/LogSink.h"

namespace plat::gdi {

// A 32-bit bitmap: blue, green, red, unused, rows of 4 × width bytes.
struct Bitmap {
    // Dimensions in pixels. CreateDIBSection keeps both within 1 to 16384; the stock bitmap is 1
    // by 1.
    int width = 0;
    int height = 0;
    // True when memory row 0 is the picture's top row, which is what a negative header height asks
    // for; Row maps rows through it.
    bool topDown = true;
    // Holds width × height × 4 bytes. They start zeroed, and CreateDIBSection hands their address
    // to its caller as bits.
    std::unique_ptr<uint8_t[]> pixels;
    // The context it is selected into (the stock bitmap may be in many).
    HDC selectedIn = nullptr;

    // Maps picture row y to its memory row: in a bottom-up bitmap of height 30, y = 0 is memory
    // row 29. The offset is computed in size_t, and callers pass only rows already clipped to [0,
    // height).
    uint8_t* Row(int y) { return pixels.get() + static_cast<size_t>(topDown ? y : height - 1 - y) * width * 4; }
};

}  // namespace plat::gdi

struct HFONT__ {
    // Null only for the stock font, which is why TextFont refuses to measure or draw with it.
    std::unique_ptr<plat::gdi::FontFace> face;
    bool underline = false;
    // Counts the contexts this font is selected into. SelectObject and DeleteDC keep the count,
    // and DeleteOwnObject refuses to free the font while it is above zero. The stock font is never
    // counted.
    int selections = 0;
};

struct HDC__ {
    // Null stands for the stock font; readers substitute &Store::stockFont, so the stock font
    // never needs a selection count.
    HFONT font = nullptr;
    // Null stands for the stock one-pixel bitmap, which is where drawing lands when no DIB section
    // is selected.
    plat::gdi::Bitmap* bitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
};

namespace plat::gdi {
namespace {

// Reported for LOGPIXELSX and LOGPIXELSY. At this resolution 12 points are MulDiv(12, 96, 72) = 16
// pixels.
constexpr int kDpi = 96;
// The largest em height CreateFontA accepts, passed in as -4096.
constexpr int kMaxPixelHeight = 4096;
// The largest edge of a DIB section. Even 16384 × 16384 × 4 bytes (2^30) fits both the int fields
// and the size_t allocation.
constexpr int64_t kMaxBitmapEdge = 16384;
// Longer texts are no single line of an atlas; the bound keeps hostile
// counts from walking far past a short text.
constexpr int64_t kMaxTextBytes = 8192;
// Windows keeps face names to 31 characters.
constexpr size_t kMaxFaceName = 31;

// The mutex guards the three maps, loggedOnce and every selection link. Each map owns its objects
// under the raw pointer that also serves as the handle, so a single lookup both validates a handle
// and finds its object.
struct Store {
    std::mutex mutex;
    std::map<HDC, std::unique_ptr<HDC__>> contexts;
    std::map<HFONT, std::unique_ptr<HFONT__>> fonts;
    std::map<Bitmap*, std::unique_ptr<Bitmap>> bitmaps;
    // Lines already written through LogOnce, so a repeated unsupported value is logged only the
    // first time.
    std::set<std::string> loggedOnce;
    // The objects a new context starts with: a font without a face (it
    // measures and draws nothing) and a one-pixel bitmap.
    HFONT__ stockFont;
    Bitmap stockBitmap;

    // make_unique value-initialises the array, so the stock bitmap gets one zeroed pixel. Drawing
    // with no DIB section selected therefore still has memory to clip into.
    Store() {
        stockBitmap.width = 1;
        stockBitmap.height = 1;
        stockBitmap.pixels = std::make_unique<uint8_t[]>(4);
    }
};

// A function-local static, constructed on first call and shared by every context, font and bitmap.
Store& Objects() {
    static Store s_store;
    return s_store;
}

void Log(const std::string& line) { os::WriteLogLine("[gdi] " + line); }

// set::insert reports whether the line was new, and only then is it written. Callers hold the
// store's mutex, because loggedOnce is shared state.
void LogOnce(Store& store, const std::string& line) {
    if (store.loggedOnce.insert(line).second) Log(line);
}

// An HDC is the address of its HDC__, so membership in the map is the whole check. Null, deleted
// and foreign handles all fail here with a logged line.
HDC__* FindContext(Store& store, HDC dc, const char* call) {
    if (store.contexts.count(dc) != 0) return dc;
    Log(std::string(call) + ": not a drawing context");
    return nullptr;
}

// The stock font lives inside Store rather than in the map, so it is compared first. Any other
// pointer, even one to a bitmap or to unrelated memory, is only compared as a map key and never
// dereferenced.
HFONT__* FindFont(Store& store, HGDIOBJ object) {
    if (object == &store.stockFont) return &store.stockFont;
    const auto found = store.fonts.find(static_cast<HFONT>(object));
    return found == store.fonts.end() ? nullptr : found->second.get();
}

// Works like FindFont, for the stock bitmap and the DIB sections.
Bitmap* FindBitmap(Store& store, HGDIOBJ object) {
    if (object == &store.stockBitmap) return &store.stockBitmap;
    const auto found = store.bitmaps.find(static_cast<Bitmap*>(object));
    return found == store.bitmaps.end() ? nullptr : found->second.get();
}

// The deleter handed to the layer's DeleteObject. Stock objects are reported as freed yet stay in
// place, so the stock handles SelectObject returns keep working. A font with selections above
// zero, or a bitmap with selectedIn set, is refused. Any pointer not found in the maps gets
// kNotOwned.
ui::ObjectDeletion DeleteOwnObject(HGDIOBJ object) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    if (object == &store.stockFont || object == &store.stockBitmap) return ui::ObjectDeletion::kOwnedAndFreed;
    if (HFONT__* font = FindFont(store, object)) {
        if (font->selections > 0) {
            Log("DeleteObject: the font is selected into a drawing context");
            return ui::ObjectDeletion::kOwnedButRefused;
        }
        // Erasing the map entry destroys the unique_ptr, and with it the font and its face. The
        // handle then fails every later lookup.
        store.fonts.erase(font);
        return ui::ObjectDeletion::kOwnedAndFreed;
    }
    if (Bitmap* bitmap = FindBitmap(store, object)) {
        if (bitmap->selectedIn != nullptr) {
            Log("DeleteObject: the bitmap is selected into a drawing context");
            return ui::ObjectDeletion::kOwnedButRefused;
        }
        store.bitmaps.erase(bitmap);
        return ui::ObjectDeletion::kOwnedAndFreed;
    }
    return ui::ObjectDeletion::kNotOwned;
}

// DeleteObject lives with the other GDI objects of the layer; it learns of
// ours when the first one is made.
void OfferObjectsToDeleteObject() {
    // The lambda runs once during static initialisation, so the deleter is added a single time
    // however many fonts and bitmaps are created.
    static const bool s_added = [] {
        ui::AddObjectDeleter(&DeleteOwnObject);
        return true;
    }();
    (void)s_added;
}

// Each channel moves from the pixel's value towards the colour by coverage.
uint8_t Blend(uint8_t under, uint8_t over, int coverage) {
    // A rounded integer blend. With under 0, over 255 and coverage 128 it gives (0 + 32640 + 127)
    // / 255 = 128. Coverage 255 yields over exactly, and coverage 0 yields under exactly.
    return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
}

// The bytes blue, green, red of a COLORREF (0x00bbggrr).
struct Colour {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};

// A COLORREF keeps red in its low byte: RGB(255, 0, 0) is 0x0000FF, which gives red 255 and blue
// and green 0.
Colour ToColour(COLORREF colour) {
    return {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
}

// A rectangle [left, right) × [top, bottom) in 64 bits, so that hostile
// positions never overflow.
struct Box {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;

    // The overlap of two boxes. The result may be empty (left >= right or top >= bottom), so
    // callers test Empty before using it.
    Box Intersect(const Box& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
    bool Empty() const { return left >= right || top >= bottom; }
};

void Fill(Bitmap& bitmap, const Box& area, Colour colour) {
    // Clipping to the bitmap first keeps the later int cast and pointer offsets inside the pixel
    // array. For example, an area starting at x = -8 begins at column 0.
    const Box box = area.Intersect({0, 0, bitmap.width, bitmap.height});
    if (box.Empty()) return;
    for (int64_t y = box.top; y < box.bottom; ++y) {
        uint8_t* pixel = bitmap.Row(static_cast<int>(y)) + box.left * 4;
        for (int64_t x = box.left; x < box.right; ++x, pixel += 4) {
            // Only the three colour bytes are written; the fourth byte of each pixel keeps
            // whatever it held.
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
        }
    }
}

// Draws the coverage with its top-left corner at (left, top), inside clip.
void Draw(Bitmap& bitmap, const GlyphImage& glyph, int64_t left, int64_t top, const Box& clip, Colour colour) {
    // The glyph's box in bitmap coordinates is clipped first by the caller's clip, then by the
    // bitmap's own edges.
    const Box box = Box{left, top, left + glyph.width, top + glyph.rows}.Intersect(clip).Intersect(
        {0, 0, bitmap.width, bitmap.height});
    if (box.Empty()) return;
    for (int64_t y = box.top; y < box.bottom; ++y) {
        // Skips the coverage rows and columns cut away by clipping: a glyph placed at top = -3
        // starts from its coverage row 3. pitch is the byte stride between coverage rows.
        const uint8_t* coverage = glyph.coverage + (y - top) * glyph.pitch + (box.left - left);
        uint8_t* pixel = bitmap.Row(static_cast<int>(y)) + box.left * 4;
        for (int64_t x = box.left; x < box.right; ++x, ++coverage, pixel += 4) {
            const int a = *coverage;
            // Blend with coverage 0 would give back the pixel unchanged, so these pixels skip the
            // three blends.
            if (a == 0) continue;
            pixel[0] = Blend(pixel[0], colour.blue, a);
            pixel[1] = Blend(pixel[1], colour.green, a);
            pixel[2] = Blend(pixel[2], colour.red, a);
        }
    }
}

// Converting through unsigned char maps bytes 128 to 255 to code points 128 to 255 rather than to
// negative values.
uint32_t CodePoint(char byte) { return static_cast<unsigned char>(byte); }

// The advances of the text's bytes; false when the font cannot measure one.
bool Measure(FontFace& face, LPCSTR text, int64_t count, std::vector<int>* advances) {
    // advances gets exactly count entries, indexed by text position. Callers have already limited
    // count to kMaxTextBytes.
    advances->resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        if (!face.Advance(CodePoint(text[i]), &(*advances)[static_cast<size_t>(i)])) return false;
    return true;
}

// The font and text checks shared by measuring and drawing.
HFONT__* TextFont(Store& store, HDC__* context, LPCSTR text, int64_t count, const char* call) {
    // The upper bound also catches ExtTextOutA's UINT count: UINT_MAX arrives here as 4294967295
    // and fails. A null text passes only with count 0, which is the empty text.
    if (count < 0 || count > kMaxTextBytes || (count > 0 && text == nullptr)) {
        Log(std::string(call) + ": no text of " + std::to_string(count) + " bytes");
        return nullptr;
    }
    // A context with no font selected uses the stock font, whose face is null. Measuring and
    // drawing therefore fail until a font from CreateFontA is selected.
    HFONT__* font = context->font == nullptr ? &store.stockFont : context->font;
    if (font->face == nullptr) {
        Log(std::string(call) + ": no font is selected");
        return nullptr;
    }
    return font;
}

}  // namespace
}  // namespace plat::gdi

using namespace plat;
using gdi::Objects;
using gdi::Store;

// The compatible-context argument is ignored. The new context's address becomes its handle, and
// its null font and bitmap mean the stock ones.
HDC CreateCompatibleDC(HDC) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    auto context = std::make_unique<HDC__>();
    HDC handle = context.get();
    store.contexts.emplace(handle, std::move(context));
    return handle;
}

BOOL DeleteDC(HDC dc) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    HDC__* context = gdi::FindContext(store, dc, "DeleteDC");
    if (context == nullptr) return FALSE;
    // The context stops holding the font, so the font's count drops and the font becomes deletable
    // once no other context selects it. The objects themselves stay with their owners.
    if (context->font != nullptr) --context->font->selections;
    // Releases the bitmap, so it can be selected into another context or deleted.
    if (context->bitmap != nullptr && context->bitmap != &store.stockBitmap) context->bitmap->selectedIn = nullptr;
    store.contexts.erase(dc);
    return TRUE;
}

int SetMapMode(HDC dc, int mode) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    if (gdi::FindContext(store, dc, "SetMapMode") == nullptr) return 0;
    // MM_TEXT is the only mode, so a successful call always reports MM_TEXT as the previous mode.
    if (mode != MM_TEXT) {
        gdi::LogOnce(store, "SetMapMode: mapping mode " + std::to_string(mode) + " is not supported");
        return 0;
    }
    return MM_TEXT;
}

int GetDeviceCaps(HDC dc, int index) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    if (gdi::FindContext(store, dc, "GetDeviceCaps") == nullptr) return 0;
    if (index == LOGPIXELSX || index == LOGPIXELSY) return gdi::kDpi;
    gdi::LogOnce(store, "GetDeviceCaps: index " + std::to_string(index) + " is not supported");
    return 0;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD, DWORD, DWORD, DWORD, DWORD, LPCSTR faceName) {
    Store& store = Objects();
    // The height must be a negated em height, so -1 to -4096 pass while 0, positive values and
    // INT_MIN fail. Comparing against -kMaxPixelHeight before negating keeps -height from
    // overflowing on INT_MIN.
    if (height >= 0 || height < -gdi::kMaxPixelHeight || weight < 0 || weight > 1000) {
        gdi::Log("CreateFontA: no font of height " + std::to_string(height) + " and weight " +
                 std::to_string(weight) + " (character heights 1 to " + std::to_string(gdi::kMaxPixelHeight) +
                 ", given negated; weights 0 to 1000)");
        return nullptr;
    }
    // Taken under the lock because LogOnce touches loggedOnce; the plain Log calls in this
    // function use no store state.
    if (width != 0 || escapement != 0 || orientation != 0 || strikeOut != 0) {
        std::lock_guard lock(store.mutex);
        gdi::LogOnce(store, "CreateFontA: width, escapement, orientation and strike-out are not supported");
    }
    gdi::FontRequest request;
    if (faceName != nullptr) {
        size_t length = 0;
        while (length < gdi::kMaxFaceName && faceName[length] != '\0') ++length;
        request.family.assign(faceName, length);
    }
    request.pixelHeight = -height;
    // FW_DONTCARE (0) asks for FW_NORMAL (400).
    request.weight = weight == FW_DONTCARE ? FW_NORMAL : weight;
    request.italic = italic != 0;
    std::string error;
    // The face is opened before the lock is taken, so the store is not held during matching and
    // file reading.
    std::unique_ptr<gdi::FontFace> face = gdi::FontFace::Open(request, &error);
    if (face == nullptr) {
        gdi::Log("CreateFontA: " + error);
        return nullptr;
    }
    // Registration happens on the first font or bitmap actually created, so DeleteObject learns of
    // this layer's objects at that point.
    gdi::OfferObjectsToDeleteObject();
    auto font = std::make_unique<HFONT__>();
    font->face = std::move(face);
    font->underline = underline != 0;
    std::lock_guard lock(store.mutex);
    HFONT handle = font.get();
    store.fonts.emplace(handle, std::move(font));
    return handle;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    HDC__* context = gdi::FindContext(store, dc, "SelectObject");
    if (context == nullptr) return nullptr;
    if (HFONT__* font = gdi::FindFont(store, object)) {
        // When no font was selected, the stock font is returned, so the caller can select it back
        // later to restore the context.
        HFONT__* previous = context->font == nullptr ? &store.stockFont : context->font;
        // The old font is decremented before the new one is incremented. Reselecting the same font
        // therefore leaves its count unchanged.
        if (previous != &store.stockFont) --previous->selections;
        if (font != &store.stockFont) ++font->selections;
        // The stock font is stored as null, which keeps the rule that only selected non-stock
        // fonts are counted.
        context->font = font == &store.stockFont ? nullptr : font;
        return previous;
    }
    if (gdi::Bitmap* bitmap = gdi::FindBitmap(store, object)) {
        gdi::Bitmap* previous = context->bitmap == nullptr ? &store.stockBitmap : context->bitmap;
        // Selecting the bitmap that is already in place returns at once. Going on would find its
        // selectedIn set to this very context and refuse it.
        if (bitmap == previous) return previous;
        // The stock bitmap may sit in any number of contexts, but a DIB section may be in only
        // one.
        if (bitmap != &store.stockBitmap && bitmap->selectedIn != nullptr) {
            gdi::Log("SelectObject: the bitmap is selected into another drawing context");
            return nullptr;
        }
        // The old bitmap is released before the new one is marked, so swapping bitmaps never
        // leaves a stale link behind.
        if (previous != &store.stockBitmap) previous->selectedIn = nullptr;
        if (bitmap != &store.stockBitmap) bitmap->selectedIn = dc;
        context->bitmap = bitmap == &store.stockBitmap ? nullptr : bitmap;
        return previous;
    }
    gdi::Log("SelectObject: not a font or bitmap of a drawing context");
    return nullptr;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    HDC__* context = gdi::FindContext(store, dc, "GetTextExtentPoint32A");
    if (context == nullptr || size == nullptr) return FALSE;
    HFONT__* font = gdi::TextFont(store, context, text, count, "GetTextExtentPoint32A");
    if (font == nullptr) return FALSE;
    std::vector<int> advances;
    if (!gdi::Measure(*font->face, text, count, &advances)) {
        gdi::Log("GetTextExtentPoint32A: the font cannot measure the text");
        return FALSE;
    }
    // The advances are summed in 64 bits; at most 8192 of them can arrive. The empty text gives cx
    // 0.
    int64_t width = 0;
    for (int advance : advances) width += advance;
    size->cx = static_cast<LONG>(width);
    // The cell height is ascent + descent whatever the text, so every character and the empty text
    // share it.
    size->cy = font->face->Ascent() + font->face->Descent();
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared first, so every failure below leaves bits null.
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr) {
        gdi::Log("CreateDIBSection: no bitmap header");
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int64_t width = header.biWidth;
    // The negation is done in 64 bits: biHeight INT_MIN becomes 2147483648 instead of overflowing,
    // and then fails the edge check.
    const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32 ||
        header.biCompression != BI_RGB || usage != DIB_RGB_COLORS || section != nullptr || offset != 0 ||
        width < 1 || width > gdi::kMaxBitmapEdge || height < 1 || height > gdi::kMaxBitmapEdge) {
        gdi::Log("CreateDIBSection: no 32-bit uncompressed bitmap of " + std::to_string(header.biWidth) + " x " +
                 std::to_string(header.biHeight) + " pixels (edges 1 to " + std::to_string(gdi::kMaxBitmapEdge) +
                 ", in memory of its own)");
        return nullptr;
    }
    auto bitmap = std::make_unique<gdi::Bitmap>();
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->topDown = header.biHeight < 0;
    // nothrow new returns null instead of throwing, and the trailing () zeroes the pixels. width ×
    // height × 4 is at most 2^30 here.
    bitmap->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width * height * 4)]());
    if (bitmap->pixels == nullptr) {
        gdi::Log("CreateDIBSection: out of memory for " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels");
        return nullptr;
    }
    gdi::OfferObjectsToDeleteObject();
    Store& store = Objects();
    // The lock is taken only now, because the checks and the allocation above touch no shared
    // state.
    std::lock_guard lock(store.mutex);
    gdi::Bitmap* handle = bitmap.get();
    // bits points into memory the store owns, and stays valid until DeleteObject frees the bitmap.
    if (bits != nullptr) *bits = handle->pixels.get();
    store.bitmaps.emplace(handle, std::move(bitmap));
    // The handle is the Bitmap's address; FindBitmap casts it back.
    return reinterpret_cast<HBITMAP>(handle);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    HDC__* context = gdi::FindContext(store, dc, "SetTextColor");
    if (context == nullptr) return CLR_INVALID;
    // The high byte is masked off and the previous colour returned; ToColour reads only the low
    // three bytes in any case.
    return std::exchange(context->textColor, color & 0xFFFFFF);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    HDC__* context = gdi::FindContext(store, dc, "SetBkColor");
    if (context == nullptr) return CLR_INVALID;
    return std::exchange(context->backgroundColor, color & 0xFFFFFF);
}

UINT SetTextAlign(HDC dc, UINT align) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    if (gdi::FindContext(store, dc, "SetTextAlign") == nullptr) return GDI_ERROR;
    // TA_LEFT | TA_TOP is 0, and it is the only alignment accepted.
    if (align != (TA_LEFT | TA_TOP)) {
        gdi::LogOnce(store, "SetTextAlign: alignment " + std::to_string(align) + " is not supported");
        return GDI_ERROR;
    }
    return TA_LEFT | TA_TOP;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
    Store& store = Objects();
    std::lock_guard lock(store.mutex);
    HDC__* context = gdi::FindContext(store, dc, "ExtTextOutA");
    if (context == nullptr) return FALSE;
    HFONT__* font = gdi::TextFont(store, context, text, count, "ExtTextOutA");
    if (font == nullptr) return FALSE;
    // Unsupported inputs are logged once and ignored; the cell below is filled whatever the
    // options say.
    if ((options & ~ETO_OPAQUE) != 0 || rect != nullptr || dx != nullptr)
        gdi::LogOnce(store, "ExtTextOutA: options other than ETO_OPAQUE, rectangles and spacing are not supported");
    gdi::FontFace& face = *font->face;
    std::vector<int> advances;
    if (!gdi::Measure(face, text, count, &advances)) {
        gdi::Log("ExtTextOutA: the font cannot measure the text");
        return FALSE;
    }
    int64_t width = 0;
    for (int advance : advances) width += advance;
    // The cell is built in 64 bits, so x = INT_MAX - 5 plus the text's width stays representable.
    // Its size matches what GetTextExtentPoint32A reports.
    const gdi::Box cell{x, y, x + width, static_cast<int64_t>(y) + face.Ascent() + face.Descent()};
    // With no DIB section selected, output goes into the stock pixel.
    gdi::Bitmap& bitmap = context->bitmap == nullptr ? store.stockBitmap : *context->bitmap;

    gdi::Fill(bitmap, cell, gdi::ToColour(context->backgroundColor));
    // Glyphs stay within the cell's rows, where the next line of an atlas
    // starts; sideways they may overhang into the neighbours' margins.
    const gdi::Box glyphClip{INT64_MIN, cell.top, INT64_MAX, cell.bottom};
    const gdi::Colour colour = gdi::ToColour(context->textColor);
    // The baseline sits ascent rows below the cell's top; with y = 0 and an ascent of 14 it is row
    // 14.
    const int64_t baseline = cell.top + face.Ascent();
    int64_t penX = x;
    for (UINT i = 0; i < count; ++i) {
        gdi::GlyphImage glyph;
        if (!face.Render(gdi::CodePoint(text[i]), &glyph)) {
            gdi::Log("ExtTextOutA: the font cannot draw the text");
            return FALSE;
        }
        // glyph.top is subtracted from the baseline, so a positive value lifts the image: with
        // baseline 14 and top 11, its first row lands on row 3.
        gdi::Draw(bitmap, glyph, penX + glyph.left, baseline - glyph.top, glyphClip, colour);
        // The pen moves by the measured advance rather than by the image's width, so drawn
        // positions agree with the extent.
        penX += advances[i];
    }
    // The empty text, with width 0, gets no underline.
    if (font->underline && width > 0) {
        // Kept inside the cell when the face puts it lower.
        const int64_t thickness = std::min<int64_t>(face.UnderlineThickness(), cell.bottom - cell.top);
        const int64_t top = std::clamp<int64_t>(baseline + face.UnderlineOffset(), cell.top, cell.bottom - thickness);
        gdi::Fill(bitmap, {cell.left, top, cell.right, top + thickness}, colour);
    }
    return TRUE;
}
