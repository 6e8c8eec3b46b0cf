#pragma once

#include "ui/Images.h"
#include "ui/WinTypes.h"

// The GDI text subset that font atlases are painted with: a memory drawing
// context, fonts found through fontconfig and rasterised by FreeType, 32-bit
// device-independent bitmaps to draw into, text extents and text output.
//
// Fonts: the face name is matched by fontconfig with the weight and slant
// asked for ("Arial" finds Liberation Sans through fontconfig's metric
// aliases; a name nothing carries falls back to fontconfig's best match).
// The height is the character (em) height in pixels, given negated as GDI
// callers do. When the matched face lacks the weight or slant asked for, the
// glyphs are emboldened or slanted. A text's cell is the sum of the hinted
// advances wide and ascent + descent high, from the face's OS/2 table (its
// ascender and descender when it has none), the same height for every
// character. Bytes of a text are the Latin-1 code points of their values.
//
// Output goes into the bitmap selected into the context, clipped to it: the
// cell is filled with the background colour, glyphs are drawn anti-aliased
// in the text colour into blue, green and red (the fourth byte is left
// alone) with the baseline at y + ascent, and underlined fonts get a line of
// at least one pixel. Glyphs may reach beyond the cell sideways (slanted
// letters, negative side bearings), never above or below it.
//
// Handles are checked: stale, foreign or null ones make a call fail. Objects
// selected into a context cannot be deleted (DeleteObject gives FALSE); a
// context's deletion leaves the objects selected into it to their owners.
// Main thread only. Failures write one line to the layer's log sink
// (os/LogSink.h); a value the subset does not implement is logged once.

struct HDC__;
struct HFONT__;
using HDC = HDC__*;
using HFONT = HFONT__*;
using COLORREF = DWORD;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}

constexpr int MM_TEXT = 1;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD CLEARTYPE_QUALITY = 5;
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD VARIABLE_PITCH = 2;

constexpr UINT DIB_RGB_COLORS = 0;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr UINT ETO_OPAQUE = 2;

// A memory context (the screen context it would be compatible with is not
// used). It starts with a stock one-pixel bitmap and a stock font that
// measures and draws nothing, white background, black text, TA_TOP|TA_LEFT.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// MM_TEXT only (a pixel is a unit); returns the previous mode, 0 on failure.
int SetMapMode(HDC dc, int mode);
// LOGPIXELSX and LOGPIXELSY: 96.
int GetDeviceCaps(HDC dc, int index);

// A font of character height -height pixels (height -1 to -4096; zero and
// positive cell heights give NULL), weight 0 to 1000 (600 and more is bold),
// italic, underline. Width, escapement, orientation, strike-out, character
// set, precisions, quality and pitch are not used (the non-default ones are
// logged once). NULL when no font matches or the face cannot be read.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// Selects a font or a bitmap (a DIB section, or the stock one-pixel bitmap
// SelectObject returned) and returns the previous one; NULL on failure.
// A bitmap can be selected into one context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// The cell of the first count bytes of text in the selected font.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);

// A 32-bit uncompressed bitmap of the header's size (edges 1 to 16384),
// top-down when the height is negative, its pixels zeroed and given in bits:
// blue, green, red, unused, rows of 4 × width bytes. The section and offset
// must be NULL and 0; usage DIB_RGB_COLORS. NULL (and bits NULL) on failure.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
// TA_LEFT | TA_TOP only; returns the previous alignment, GDI_ERROR on failure.
UINT SetTextAlign(HDC dc, UINT align);

// Draws the first count bytes of text with the cell's top-left corner at
// (x, y). The cell is filled with the background colour. Options other than
// ETO_OPAQUE, a rectangle and explicit spacing are not used (logged once).
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);
