/*
 * Both loaders feed Load, which first releases what was loaded and then decodes the bytes. It
 * keeps the encoded copy and the decoded picture only when decoding succeeds, so a failed load
 * leaves the object empty with just the name recorded for the message.
 */
#include "CDialogPicture.h"

#include <algorithm>
#include <string>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "IO/CKWIResByteStream.h"
#include "ui/EmbeddedResources.h"

void CDialogPicture::LoadFromResource() {
    const std::string id = std::to_string(plat::ui::kSettingsPictureId);
    Kabelwurm::IO::CKWIResByteStream stream(id.c_str());
    // A negative size from the stream counts as 0, and an empty buffer skips the read; a short
    // read passes only the bytes actually read.
    std::vector<char> bytes(static_cast<size_t>(std::max(stream.GetSize(), 0)));
    const int read = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<unsigned int>(bytes.size()));
    Load(bytes.data(), static_cast<size_t>(std::max(read, 0)), "resource " + id);
}

void CDialogPicture::LoadFromMemory(const void* bytes, size_t size) { Load(bytes, size, "memory"); }

void CDialogPicture::Load(const void* bytes, size_t size, const std::string& name) {
    Release();
    m_sName = name;
    std::optional<plat::ui::Picture> picture = plat::ui::DecodeImage(bytes, size);
    if (!picture)
        throw Kabelwurm::Data::CKWException(Kabelwurm::Data::KWFormatString(
            "Error trying to load '%s': IID_IPicture interface not supported!", m_sName.c_str()));
    const auto* first = static_cast<const unsigned char*>(bytes);
    m_CStream.assign(first, first + size);
    m_CPicture = std::move(picture);
}

void CDialogPicture::Release() {
    m_CStream.clear();
    m_CStream.shrink_to_fit();
    m_CPicture.reset();
}
