/*
 * Decodes an image in any format that gdk-pixbuf reads into a Picture of RGBA bytes. DecodeImage
 * feeds the data to a GdkPixbufLoader piece by piece, while two signal handlers record in a shared
 * Progress the header's size and which rows the loader has written. That record decides whether to
 * stop early, and afterwards whether the result is complete. Only a complete RGB image with 8 bits
 * per sample is converted by FromPixbuf; every other outcome gives nullopt with a reason.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/Picture.h"

namespace plat::ui {
namespace {

// The data goes to the loader in pieces, so that an image found too large
// by its header is not read on.
constexpr size_t kPieceBytes = size_t{64} << 10;

// What the loader reports while it reads: the image's size from its header,
// and the rows it has filled. Some decoders take a file that ends early and
// leave the rows it lacks unwritten: such an image is refused.
struct Progress {
    // Set by the size handler; it stops further writes and selects the refusal reason.
    bool tooLarge = false;
    // One flag per row of the header's height; empty until the size is known.
    std::vector<bool> rowsFilled;
};

void OnSizePrepared(GdkPixbufLoader*, gint width, gint height, gpointer data) {
    auto& progress = *static_cast<Progress*>(data);
    if (width <= 0 || height <= 0 || width > kMaxImageEdge || height > kMaxImageEdge)
        progress.tooLarge = true;
    else
        progress.rowsFilled.assign(static_cast<size_t>(height), false);
}

void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
    auto& rows = static_cast<Progress*>(data)->rowsFilled;
    // Clamps the updated band to the known rows: a band starting above row 0 starts at 0, one
    // running past the end is cut, and with no size known nothing is marked.
    const auto last = std::min(static_cast<int64_t>(y) + std::max(height, 0), static_cast<int64_t>(rows.size()));
    for (int64_t row = std::max(y, 0); row < last; ++row) rows[static_cast<size_t>(row)] = true;
}

std::optional<Picture> Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

Picture FromPixbuf(GdkPixbuf* pixbuf) {
    Picture picture;
    picture.width = gdk_pixbuf_get_width(pixbuf);
    picture.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    picture.bitsPerPixel = alpha ? 32 : 24;
    // Rows are found by the stride, which may exceed the width times the channel count.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    picture.rgba.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    for (int y = 0; y < picture.height; ++y) {
        const guchar* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* out = picture.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 4;
        for (int x = 0; x < picture.width; ++x, in += channels, out += 4) {
            std::memcpy(out, in, 3);
            // With alpha the pixbuf has four channels and the fourth is copied; without it, every
            // pixel is opaque.
            out[3] = alpha ? in[3] : 0xFF;
        }
    }
    return picture;
}

}  // namespace

std::optional<Picture> DecodeImage(const void* data, size_t size, std::string* error) {
    if (data == nullptr || size == 0) return Fail(error, "no data");
    if (size > kMaxImageBytes) return Fail(error, "more than " + std::to_string(kMaxImageBytes) + " bytes");

    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    Progress progress;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &progress);
    g_signal_connect(loader, "area-updated", G_CALLBACK(OnAreaUpdated), &progress);
    GError* failure = nullptr;
    const auto* bytes = static_cast<const guchar*>(data);
    bool read = true;
    // Writing stops at the first failure, or as soon as the header is found too large, so the rest
    // of the data is never parsed.
    for (size_t at = 0; at < size && read && !progress.tooLarge; at += kPieceBytes)
        read = gdk_pixbuf_loader_write(loader, bytes + at, std::min(kPieceBytes, size - at), &failure) != FALSE;
    // The loader is closed in every case; after a failure its error is not
    // wanted again.
    if (read && !progress.tooLarge)
        read = gdk_pixbuf_loader_close(loader, &failure) != FALSE;
    else
        gdk_pixbuf_loader_close(loader, nullptr);

    std::optional<Picture> picture;
    std::string reason = "no image";
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The checks run in order of precedence: the size limit, the loader's own message, rows left
    // unwritten, then the pixel format; anything that falls through, such as a missing pixbuf,
    // keeps the reason "no image".
    if (progress.tooLarge)
        reason = "more than " + std::to_string(kMaxImageEdge) + " pixels across";
    else if (!read && failure != nullptr)
        reason = failure->message;
    else if (read && pixbuf != nullptr &&
             std::find(progress.rowsFilled.begin(), progress.rowsFilled.end(), false) != progress.rowsFilled.end())
        reason = "the image's data ends early";
    else if (read && pixbuf != nullptr && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
             gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
             static_cast<size_t>(gdk_pixbuf_get_height(pixbuf)) == progress.rowsFilled.size())
        picture = FromPixbuf(pixbuf);
    if (failure != nullptr) g_error_free(failure);
    g_object_unref(loader);
    return picture ? std::move(picture) : Fail(error, reason);
}

}  // namespace plat::ui
