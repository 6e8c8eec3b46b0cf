#pragma once

#include "ui/WinTypes.h"

// Icons, bitmaps and the stock objects a window class names. Images come
// from the program's embedded resources (plat::os::FindResource): a bitmap
// resource (type text "BITMAP") and an icon resource ("ICON") hold a packed
// device-independent bitmap (BITMAPINFOHEADER, palette, rows), icons in
// 32 bits with alpha.

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0;
constexpr UINT LR_SHARED = 0x8000;

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;

inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);

// The image of the resource (a number or a text name) as an HBITMAP or an
// HICON, in the resource's own size (cx and cy are not used). LR_SHARED
// gives the same handle for the same resource each time; shared images
// belong to the layer and live as long as the program. Null with
// kErrorResourceNameNotFound when the resource is missing, with
// kErrorFileInvalid when its data is no image of that kind, with
// kErrorInvalidParameter for other image types.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// With a null instance the system's application icon and arrow cursor (the
// window manager's own); otherwise the shared icon resource.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);

// Free an image that was not loaded shared; shared and stock objects stay.
// FALSE with kErrorInvalidHandle for a handle that is not (or no longer) one.
// DeleteObject also frees the objects of the other parts of the layer that
// make GDI objects (fonts and bitmaps of platform/gdi) through their deleters.
BOOL DestroyIcon(HICON icon);
BOOL DeleteObject(HGDIOBJ object);

namespace plat::ui {

// A deleter answers whether the object is one of its own, and frees it when
// it may: kOwnedAndFreed, kOwnedButRefused (it stays; DeleteObject gives
// FALSE), or kNotOwned. Adding the same deleter twice adds it once.
enum class ObjectDeletion { kNotOwned, kOwnedAndFreed, kOwnedButRefused };
using ObjectDeleter = ObjectDeletion (*)(HGDIOBJ object);
void AddObjectDeleter(ObjectDeleter deleter);

}  // namespace plat::ui

// Fills a BITMAP for a bitmap: its size and the bits per pixel of its
// resource (no bits are exposed). Returns the bytes written, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, void* buffer);
