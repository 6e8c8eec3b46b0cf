#include "gdi/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

namespace plat::gdi {
namespace {

// FreeType's library object and the fontconfig configuration, made on first
// use. The library outlives every face; the configuration can be replaced.
struct Library {
    std::mutex mutex;
    FT_Library freetype = nullptr;
    FcConfig* config = nullptr;
};

Library& Shared() {
    static Library s_library;
    return s_library;
}

// value × pixels / units rounded to the nearest pixel, halves away from zero.
int Scale(int64_t value, int pixels, int64_t units) {
    const int64_t product = value * pixels;
    const int64_t rounded = product >= 0 ? (product + units / 2) / units : -((-product + units / 2) / units);
    return static_cast<int>(rounded);
}

}  // namespace

struct FontFace::Impl {
    FT_Face face = nullptr;
    std::string file;
    bool embolden = false;
    bool slant = false;
    int ascent = 0;
    int descent = 0;
    int underlineOffset = 0;
    int underlineThickness = 1;

    // The caller holds the library's lock: faces join and leave the
    // library's list of faces.
    ~Impl() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FontFace::~FontFace() {
    std::lock_guard lock(Shared().mutex);
    m_impl.reset();
}

std::unique_ptr<FontFace> FontFace::Open(const FontRequest& request, std::string* error) {
    if (request.pixelHeight < 1) {
        *error = "the character height is below one pixel";
        return nullptr;
    }
    Library& library = Shared();
    std::lock_guard lock(library.mutex);
    if (library.freetype == nullptr && FT_Init_FreeType(&library.freetype) != 0) {
        library.freetype = nullptr;
        *error = "FreeType cannot start";
        return nullptr;
    }
    if (library.config == nullptr) library.config = FcInitLoadConfigAndFonts();
    if (library.config == nullptr) {
        *error = "the font configuration cannot be read";
        return nullptr;
    }

    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    if (!request.family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    const int weight = FcWeightFromOpenType(std::clamp(request.weight, 1, 1000));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(library.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(library.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        *error = "no font matches '" + request.family + "'";
        return nullptr;
    }

    auto impl = std::make_unique<Impl>();
    FcChar8* file = nullptr;
    int index = 0;
    int matchedWeight = FC_WEIGHT_REGULAR;
    int matchedSlant = FC_SLANT_ROMAN;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        impl->file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
    FcPatternDestroy(match);
    if (impl->file.empty()) {
        *error = "the matched font has no file";
        return nullptr;
    }
    impl->embolden = weight >= FC_WEIGHT_DEMIBOLD && matchedWeight < FC_WEIGHT_DEMIBOLD;
    impl->slant = request.italic && matchedSlant == FC_SLANT_ROMAN;

    if (FT_New_Face(library.freetype, impl->file.c_str(), index, &impl->face) != 0) {
        impl->face = nullptr;
        *error = "the font file '" + impl->file + "' cannot be read";
        return nullptr;
    }
    FT_Face face = impl->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(request.pixelHeight)) != 0) {
        *error = "the font file '" + impl->file + "' has no scalable outlines at that size";
        return nullptr;
    }

    // The cell: the Windows ascent and descent of the OS/2 table, which cover
    // every glyph of the face; the face's own ascender and descender without
    // one.
    const int64_t units = face->units_per_EM;
    const int pixels = request.pixelHeight;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int64_t ascentUnits = face->ascender;
    int64_t descentUnits = -static_cast<int64_t>(face->descender);
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
    }
    impl->ascent = std::max(0, Scale(ascentUnits, pixels, units));
    impl->descent = std::max(0, Scale(descentUnits, pixels, units));
    if (impl->ascent + impl->descent < 1) impl->ascent = 1;

    // The post table gives the underline's centre (negative below the
    // baseline) and thickness; a twelfth of the em below the baseline when
    // it gives none.
    int64_t thicknessUnits = face->underline_thickness;
    int64_t positionUnits = face->underline_position;
    if (thicknessUnits <= 0) {
        thicknessUnits = units / 14;
        positionUnits = -units / 12;
    }
    impl->underlineThickness = std::max(1, Scale(thicknessUnits, pixels, units));
    impl->underlineOffset = Scale(-positionUnits, pixels, units) - impl->underlineThickness / 2;
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

int FontFace::Ascent() const { return m_impl->ascent; }
int FontFace::Descent() const { return m_impl->descent; }
int FontFace::UnderlineOffset() const { return m_impl->underlineOffset; }
int FontFace::UnderlineThickness() const { return m_impl->underlineThickness; }
const std::string& FontFace::File() const { return m_impl->file; }
bool FontFace::Emboldened() const { return m_impl->embolden; }
bool FontFace::Slanted() const { return m_impl->slant; }

bool FontFace::Load(uint32_t codePoint) {
    FT_Face face = m_impl->face;
    if (FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (m_impl->slant) FT_GlyphSlot_Oblique(face->glyph);
    if (m_impl->embolden) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

bool FontFace::Advance(uint32_t codePoint, int* advance) {
    if (!Load(codePoint)) return false;
    *advance = static_cast<int>((m_impl->face->glyph->advance.x + 32) >> 6);
    return true;
}

bool FontFace::Render(uint32_t codePoint, GlyphImage* image) {
    if (!Load(codePoint)) return false;
    FT_GlyphSlot slot = m_impl->face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.pitch < 0) return false;
    image->left = slot->bitmap_left;
    image->top = slot->bitmap_top;
    image->width = static_cast<int>(bitmap.width);
    image->rows = static_cast<int>(bitmap.rows);
    image->pitch = bitmap.pitch;
    image->coverage = bitmap.buffer;
    return true;
}

void ReloadFontConfiguration() {
    Library& library = Shared();
    std::lock_guard lock(library.mutex);
    if (library.config != nullptr) FcConfigDestroy(library.config);
    library.config = nullptr;
}

}  // namespace plat::gdi

#if defined(__SANITIZE_ADDRESS__)
// Loading the font configuration leaves a few blocks inside fontconfig that it
// never frees, whatever its caller does; the leak check of a sanitizer build
// leaves fontconfig's own blocks out, so that a program that drew text still
// ends with a clean report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
