#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/Picture.h"

// The settings dialog's picture: the image file as it was loaded, which the
// dialog shows, and the picture decoded from it. The player keeps one for
// its dialog and releases it at shut-down.
class CDialogPicture {
public:
    // Loads the program's own picture, resource 121 of type "IMAGE". Throws
    // CKWException when the program has no such resource or it is no image.
    void LoadFromResource();
    // Loads an image file from memory (the bytes are copied), releasing the
    // picture loaded before. Throws CKWException "Error trying to load '...':
    // IID_IPicture interface not supported!" when the bytes are no image the
    // dialog can show; nothing stays loaded then.
    void LoadFromMemory(const void* bytes, size_t size);
    void Release();

    bool IsLoaded() const { return m_CPicture.has_value(); }
    // The loaded image file; empty when none is loaded.
    const std::vector<unsigned char>& Encoded() const { return m_CStream; }
    // The decoded picture's size; 0 when none is loaded.
    int Width() const { return m_CPicture ? m_CPicture->width : 0; }
    int Height() const { return m_CPicture ? m_CPicture->height : 0; }

private:
    void Load(const void* bytes, size_t size, const std::string& name);

    std::vector<unsigned char> m_CStream;
    std::optional<plat::ui::Picture> m_CPicture;
    // Where the picture came from, for messages.
    std::string m_sName;
};
