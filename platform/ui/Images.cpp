/*
 * Backs the Win32-style image handles (bitmaps, icons, cursors and brushes) with real objects.
 * Loaded bitmaps and icons are decoded from registered resources and owned by one mutex-guarded
 * store, and each handle is its object's address. Stock objects are static, shared loads are
 * cached, and the free functions never release either kind. DeleteObject frees its own bitmaps and
 * passes any other handle to the deleters that other code registered; GetObjectA and IconPicture
 * read the stored pictures.
 */
#include "ui/Images.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/LastError.h"
#include "os/Resources.h"
#include "ui/Picture.h"

// The objects behind the handles. Stock objects carry no picture: the
// window manager draws its own icon and pointer.
struct HBITMAP__ {
    plat::ui::Picture picture;
};
struct HICON__ {
    plat::ui::Picture picture;
};
struct HBRUSH__ {};

namespace plat::ui {
namespace {

// Images are loaded and freed from any thread (message boxes may appear off
// the user-interface thread), so the store is locked.
struct ImageStore {
    std::mutex mutex;
    // Owns each loaded bitmap; the key is the object's own address, which is also the handle given
    // out.
    std::map<HBITMAP, std::unique_ptr<HBITMAP__>> bitmaps;
    std::map<HICON, std::unique_ptr<HICON__>> icons;
    // Shared images by image type and resource data: data registered anew
    // under the same name is a new image.
    std::map<std::pair<UINT, const void*>, HANDLE> shared;
    // The other makers of GDI objects, asked by DeleteObject in turn.
    std::vector<ObjectDeleter> deleters;
};

ImageStore& Store() {
    static ImageStore s_store;
    return s_store;
}

HICON__ g_applicationIcon;
HICON__ g_arrowCursor;
HBRUSH__ g_whiteBrush;
HBRUSH__ g_blackBrush;

bool IsStock(HGDIOBJ object) {
    return object == &g_applicationIcon || object == &g_arrowCursor || object == &g_whiteBrush ||
           object == &g_blackBrush;
}

bool IsShared(const ImageStore& store, HGDIOBJ object) {
    for (const auto& entry : store.shared)
        if (entry.second == object) return true;
    return false;
}

std::string ResourceName(LPCSTR name) {
    // Integer resource names become decimal text, so MAKEINTRESOURCE(104) looks up the name "104".
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
}

template <class Object>
Object* Keep(std::map<Object*, std::unique_ptr<Object>>& objects, Picture picture) {
    auto object = std::make_unique<Object>(Object{std::move(picture)});
    Object* handle = object.get();
    objects.emplace(handle, std::move(object));
    return handle;
}

template <class Object>
BOOL Free(ImageStore& store, std::map<Object*, std::unique_ptr<Object>>& objects, HGDIOBJ object) {
    // Stock and shared handles report success but stay, since a later shared load hands the same
    // handle out again.
    if (IsStock(object) || IsShared(store, object)) return TRUE;
    if (objects.erase(static_cast<Object*>(object)) == 0) {
        os::SetLastError(os::kErrorInvalidHandle);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::optional<Picture> IconPicture(HICON icon) {
    ImageStore& store = Store();
    std::lock_guard lock(store.mutex);
    const auto found = store.icons.find(icon);
    if (found == store.icons.end()) return std::nullopt;
    // The picture is copied out while the lock is held, so a later DestroyIcon cannot free what
    // the caller keeps.
    return found->second->picture;
}

}  // namespace plat::ui

using namespace plat;

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags) {
    // Only bitmaps and icons can be loaded; other types set the invalid-parameter error.
    const char* typeText = type == IMAGE_BITMAP ? "BITMAP" : type == IMAGE_ICON ? "ICON" : nullptr;
    if (typeText == nullptr || name == nullptr) {
        os::SetLastError(os::kErrorInvalidParameter);
        return nullptr;
    }
    const std::optional<os::ResourceData> resource = os::FindResource(ui::ResourceName(name), typeText);
    if (!resource) return nullptr;

    ui::ImageStore& store = ui::Store();
    std::lock_guard lock(store.mutex);
    const bool shared = (flags & LR_SHARED) != 0;
    const std::pair<UINT, const void*> key{type, resource->data};
    if (shared) {
        const auto found = store.shared.find(key);
        // A repeated shared load returns the same handle without decoding again.
        if (found != store.shared.end()) return found->second;
    }
    // Icons and bitmaps alike must start with the 40-byte bitmap header; other data sets the
    // file-invalid error.
    std::optional<ui::Picture> picture = ui::ReadDib(resource->data, resource->size);
    if (!picture) {
        os::SetLastError(os::kErrorFileInvalid);
        return nullptr;
    }
    HANDLE handle = type == IMAGE_BITMAP ? static_cast<HANDLE>(ui::Keep(store.bitmaps, std::move(*picture)))
                                         : static_cast<HANDLE>(ui::Keep(store.icons, std::move(*picture)));
    // Only shared loads are remembered; a non-shared load makes a new handle each time, which the
    // caller frees.
    if (shared) store.shared.emplace(key, handle);
    return handle;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // With an instance, the icon is a shared load from the resources; without one, only
    // IDI_APPLICATION is known.
    if (instance != nullptr) return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_SHARED));
    if (name == IDI_APPLICATION) return &ui::g_applicationIcon;
    os::SetLastError(os::kErrorInvalidParameter);
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && name == IDC_ARROW) return &ui::g_arrowCursor;
    os::SetLastError(os::kErrorInvalidParameter);
    return nullptr;
}

HGDIOBJ GetStockObject(int object) {
    switch (object) {
        case WHITE_BRUSH: return &ui::g_whiteBrush;
        case BLACK_BRUSH: return &ui::g_blackBrush;
        default: return nullptr;
    }
}

BOOL DestroyIcon(HICON icon) {
    ui::ImageStore& store = ui::Store();
    std::lock_guard lock(store.mutex);
    return ui::Free(store, store.icons, icon);
}

BOOL DeleteObject(HGDIOBJ object) {
    std::vector<ui::ObjectDeleter> deleters;
    {
        ui::ImageStore& store = ui::Store();
        std::lock_guard lock(store.mutex);
        // Stock handles, shared handles and this store's own bitmaps are settled here under the
        // lock, and Free returns TRUE for the first two without freeing them.
        if (ui::IsStock(object) || ui::IsShared(store, object) || store.bitmaps.count(static_cast<HBITMAP>(object)) != 0)
            return ui::Free(store, store.bitmaps, object);
        // Working on a copy lets deleters be added meanwhile without disturbing the loop below.
        deleters = store.deleters;
    }
    // Outside the lock: a deleter may take locks of its own.
    for (ui::ObjectDeleter deleter : deleters) {
        // The first deleter that claims the handle decides the result; if none claims it, the
        // handle is invalid.
        switch (deleter(object)) {
            case ui::ObjectDeletion::kOwnedAndFreed: return TRUE;
            case ui::ObjectDeletion::kOwnedButRefused: return FALSE;
            case ui::ObjectDeletion::kNotOwned: break;
        }
    }
    os::SetLastError(os::kErrorInvalidHandle);
    return FALSE;
}

void plat::ui::AddObjectDeleter(ObjectDeleter deleter) {
    ImageStore& store = Store();
    std::lock_guard lock(store.mutex);
    // A deleter added twice is kept once, so it is never asked twice about the same handle.
    if (std::find(store.deleters.begin(), store.deleters.end(), deleter) == store.deleters.end())
        store.deleters.push_back(deleter);
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    ui::ImageStore& store = ui::Store();
    std::lock_guard lock(store.mutex);
    // Only bitmaps are described; icons and other handles set the invalid-handle error.
    const auto found = store.bitmaps.find(static_cast<HBITMAP>(object));
    if (found == store.bitmaps.end()) {
        os::SetLastError(os::kErrorInvalidHandle);
        return 0;
    }
    // A null buffer asks only for the size that is needed.
    if (buffer == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) {
        os::SetLastError(os::kErrorInsufficientBuffer);
        return 0;
    }
    const ui::Picture& picture = found->second->picture;
    BITMAP* info = static_cast<BITMAP*>(buffer);
    *info = BITMAP{};
    info->bmWidth = picture.width;
    info->bmHeight = picture.height;
    // Rows of a device bitmap are padded to two bytes.
    info->bmWidthBytes = (picture.width * picture.bitsPerPixel + 15) / 16 * 2;
    info->bmPlanes = 1;
    info->bmBitsPixel = static_cast<WORD>(picture.bitsPerPixel);
    return sizeof(BITMAP);
}
