/*
 * Builds a font's glyph atlas with GDI and draws text as textured quads through the core. Create
 * makes a GDI font for the requested points and measures the alphabet into square atlases that
 * double until it fits. Where the device's texture limit is smaller, it shrinks the font instead.
 * It then paints the characters into a DIB and converts that into an A4R4G4B4 texture registered
 * under a name taken from the font's number. DrawText reads the glyph rectangles, margin and atlas
 * side that Create leaves behind to write six vertices per visible character and issue one
 * triangle-list draw. Font numbers come from a process-wide set: taken at construction, given back
 * in the destructor.
 */
#include "text/Font.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "core/Core.h"
#include "core/EngineLog.h"
#include "gdi/Gdi.h"
#include "os/SystemInfo.h"
#include "resources/Material.h"
#include "resources/ShaderStage.h"
#include "resources/Texture.h"
#include "resources/TextureManager.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::KWFormatString;

namespace {

// The pass the font's stage lives in.
constexpr int kFontPass = 1;
// The atlas side tried first. Each failed fit doubles it: 128, 256, 512 and so on.
constexpr UINT kFirstAtlasSide = 128;
// Far beyond any device's texture limit: a font that does not fit in an
// atlas this large cannot be made.
constexpr UINT kLargestAtlasSide = 1u << 16;

// The numbers of the living fonts. A new font takes the lowest number none
// of them holds, so that no two living fonts share an atlas name.
std::set<int>& LivingFonts() {
    // A function-local static, created on first use, so it exists before any font constructor
    // runs.
    static std::set<int> numbers;
    return numbers;
}

// Takes the lowest free number. For example, with {1, 3} held the next font gets 2, and a font
// after that gets 4.
int TakeFontNumber() {
    std::set<int>& numbers = LivingFonts();
    int number = 1;
    while (numbers.count(number) != 0) ++number;
    numbers.insert(number);
    return number;
}

// The projection that maps pixels around the back buffer's centre to clip
// space, made again only when the back buffer's size changes.
const Matrix& TextProjection(UINT width, UINT height) {
    // The matrix is cached across calls and rebuilt only when the width or height differs from the
    // last call.
    static Matrix projection;
    static UINT madeWidth = 0;
    static UINT madeHeight = 0;
    if (width != madeWidth || height != madeHeight) {
        projection.SetIdentity();
        // Scales pixel offsets to clip space, with y flipped. On an 800×600 back buffer, an offset
        // of 400 px maps to x = 1 and an offset of 300 px maps to y = −1.
        projection._11 = 2.0f / static_cast<float>(width);
        projection._22 = -2.0f / static_cast<float>(height);
        madeWidth = width;
        madeHeight = height;
    }
    return projection;
}

// The drawing context, font and bitmap of one atlas build, given back on
// every way out.
class GdiCanvas {
public:
    GdiCanvas() : m_dc(CreateCompatibleDC(nullptr)) {}
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;
    // The font and bitmap are deselected before they are deleted, and the context goes last. This
    // holds whether Create returns or throws.
    ~GdiCanvas() {
        DropFont();
        if (m_bitmap != nullptr) {
            SelectObject(m_dc, m_previousBitmap);
            DeleteObject(m_bitmap);
        }
        if (m_dc != nullptr) DeleteDC(m_dc);
    }

    HDC Context() const { return m_dc; }

    // Makes and selects the font; false when none results.
    bool UseFont(HFONT font) {
        // Any earlier font is given back first, so the shrinking loop in Create can call this
        // repeatedly without leaking the fonts it discards.
        DropFont();
        if (font == nullptr) return false;
        m_font = font;
        m_previousFont = SelectObject(m_dc, font);
        return true;
    }

    // A top-down 32-bit bitmap of side × side pixels, selected; its pixels
    // or null.
    const uint8_t* UseBitmap(UINT side) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = static_cast<LONG>(side);
        // A negative height makes the DIB top-down, so row 0 is the top of the atlas. Its rows are
        // side × 4 bytes with no padding.
        info.bmiHeader.biHeight = -static_cast<LONG>(side);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (m_bitmap == nullptr) return nullptr;
        m_previousBitmap = SelectObject(m_dc, m_bitmap);
        return static_cast<const uint8_t*>(bits);
    }

private:
    void DropFont() {
        if (m_font == nullptr) return;
        SelectObject(m_dc, m_previousFont);
        DeleteObject(m_font);
        m_font = nullptr;
    }

    HDC m_dc;
    HFONT m_font = nullptr;
    HGDIOBJ m_previousFont = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
};

// The pixel height of a character height in points at 96 dots per inch
// scaled by the factor; below 1 when the factor has shrunk it away.
int PixelHeight(HDC dc, int points, float sizeFactor) {
    // The size factor scales the dots per inch, so a factor of 0.25 turns 96 into 24. The result
    // is truncated to an integer before the division by 72 points per inch.
    const float dotsPerInch = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY)) * sizeFactor;
    // At factor 1 and 96 dpi, 12 points give 12 × 96 / 72 = 16 pixels.
    return plat::os::MulDiv(points, static_cast<int32_t>(dotsPerInch), 72);
}

HFONT MakeGdiFont(int pixelHeight, uint8_t style, const CKWString& face) {
    // A height below 1 gives no font. Create reports this as a failure, which is also how the
    // shrinking loop ends.
    if (pixelHeight < 1) return nullptr;
    return CreateFontA(-pixelHeight, 0, 0, 0, (style & Font::kBold) != 0 ? FW_BOLD : FW_NORMAL,
                       (style & Font::kItalic) != 0 ? 1 : 0, (style & Font::kUnderline) != 0 ? 1 : 0, 0,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH,
                       face.GetText());
}

}  // namespace

Font::Font() {
    m_instance = TakeFontNumber();
    // The number is taken before anything else, so the material's name and the later atlas name
    // share it.
    m_material = std::make_unique<Material>(KWFormatString("<Vorlak_Font_Material_%d>", m_instance));
    // A font made before the device (to describe a modifier's kind, say)
    // makes its declaration with its first Create.
    if (Core::Instance()->m_pDevice != nullptr) CreateVertexDeclaration();
}

// The atlas is removed only if it is still registered under this font's name. The number is given
// back last, so a font made later can reuse both names.
Font::~Font() {
    if (m_vertexDecl != nullptr) m_vertexDecl->Release();
    if (!m_textureName.IsEmpty()) {
        TextureManager* textures = TextureManager::Instance();
        if (textures->Contains(m_textureName)) textures->Remove(m_textureName);
    }
    LivingFonts().erase(m_instance);
}

void Font::SetMaterial(Material* material) {
    // The font owns the material it is given. Passing the current material again is ignored so
    // that it is not deleted.
    if (material != m_material.get()) m_material.reset(material);
}

void Font::CreateVertexDeclaration() {
    // Position at offset 0, packed colour at 12 and texture coordinates at 16, which makes each
    // vertex 24 bytes.
    static constexpr D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DDevice9* device = Core::Instance()->m_pDevice;
    // With no device, or on failure, the declaration stays null and an error line is logged.
    // Create tries again later.
    if (device == nullptr || FAILED(device->CreateVertexDeclaration(kElements, &m_vertexDecl))) {
        m_vertexDecl = nullptr;
        ErrorLine("[vorlak][font]: Unable to create vertex declaration.");
    }
}

// Lays out the alphabet in rows from the top-left corner. Each character takes its advance plus a
// margin on both sides. A row wraps when the next character would cross the right edge. If a row
// would cross the bottom edge, the function returns D3DERR_MOREDATA so the caller can try a larger
// side. In measuring mode nothing is drawn and the glyph array is not touched.
HRESULT Font::PaintAlphabet(HDC dc, bool measureOnly, std::array<GlyphRect, kGlyphCount>* glyphs) {
    SIZE extent{};
    if (!GetTextExtentPoint32A(dc, "x", 1, &extent)) return E_FAIL;
    // The margin scales with the font, for example a 'x' 16 px high gives ceil(4.8) = 5. It is
    // recomputed each time the font changes.
    m_margin = static_cast<int>(std::ceil(0.3f * static_cast<float>(extent.cy)));
    const float side = static_cast<float>(m_atlasWidth);
    const long width = static_cast<long>(m_atlasWidth);
    const long height = static_cast<long>(m_atlasHeight);
    long x = m_margin;
    long y = 0;
    for (int c = kFirstCharacter; c <= kLastCharacter; ++c) {
        const char character = static_cast<char>(c);
        if (!GetTextExtentPoint32A(dc, &character, 1, &extent)) return E_FAIL;
        // The check includes the right margin, so a cell's padding never lies past the atlas edge.
        if (x + extent.cx + m_margin > width) {
            x = m_margin;
            // Rows are one character height plus one texel apart.
            y += extent.cy + 1;
        }
        if (y + extent.cy > height) return D3DERR_MOREDATA;
        // ETO_OPAQUE fills the cell with the black background. The stored rectangle includes the
        // horizontal margins but not any vertical padding, so cell height is the character height.
        if (!measureOnly) {
            if (!ExtTextOutA(dc, static_cast<int>(x), static_cast<int>(y), ETO_OPAQUE, nullptr, &character, 1,
                             nullptr))
                return E_FAIL;
            (*glyphs)[static_cast<size_t>(c - kFirstCharacter)] = {
                static_cast<float>(x - m_margin) / side, static_cast<float>(y) / side,
                static_cast<float>(x + extent.cx + m_margin) / side, static_cast<float>(y + extent.cy) / side};
        }
        // Advancing by the advance plus two margins makes neighbouring cells, margins included,
        // touch exactly.
        x += extent.cx + 2 * m_margin;
    }
    return S_OK;
}

// Settings are stored before anything can fail. A throw before the vertex-buffer step leaves the
// previous atlas, glyphs and buffer in use.
void Font::Create(const CKWString& face, int height, uint8_t style, float sizeFactor) {
    Core* core = Core::Instance();
    m_faceName = face;
    m_height = height;
    m_style = style;
    m_sizeFactor = sizeFactor;

    GdiCanvas canvas;
    const HDC dc = canvas.Context();
    SetMapMode(dc, MM_TEXT);
    // A height that rounds below one pixel, or a font GDI cannot make, throws here before any
    // atlas work.
    if (!canvas.UseFont(MakeGdiFont(PixelHeight(dc, m_height, m_sizeFactor), m_style, m_faceName))) {
        ErrorText(KWFormatString("[vorlak]: Could not create font, return value: %d\r\n", static_cast<int>(E_FAIL)));
        throw CKWException("Initialization of vorlak::Font failed.");
    }

    // The smallest square atlas, from 128 texels up, that the alphabet fits.
    UINT side = kFirstAtlasSide;
    m_atlasWidth = m_atlasHeight = side;
    HRESULT measured = PaintAlphabet(dc, true, nullptr);
    // The doubling stops at kLargestAtlasSide. Any result other than success, including a
    // still-too-small atlas, is reported as a failure.
    while (measured == D3DERR_MOREDATA && side < kLargestAtlasSide) {
        side *= 2;
        m_atlasWidth = m_atlasHeight = side;
        measured = PaintAlphabet(dc, true, nullptr);
    }
    if (measured != S_OK) {
        ErrorLine("[vorlak]: Failed to render alphabet onto texture.");
        throw CKWException("Failed to initialize vorlak::Font.");
    }

    // Beyond the device's largest texture the font shrinks instead: first by
    // the ratio of the largest side to the side it needed, then by a tenth
    // per try, until it fits or would be less than a pixel high.
    const UINT largest = core->m_CDeviceCaps.MaxTextureWidth;
    // A MaxTextureWidth of 0 is treated as no limit.
    if (largest != 0 && side > largest) {
        // For example, a font needing 1024 texels on a 256-texel device starts at a factor of
        // 0.25. If that still does not fit, retries use 0.225, then 0.2025, and so on.
        m_sizeFactor = static_cast<float>(largest) / static_cast<float>(side);
        side = largest;
        m_atlasWidth = m_atlasHeight = side;
        for (bool first = true;; first = false) {
            if (!first) m_sizeFactor *= 0.9f;
            if (!canvas.UseFont(MakeGdiFont(PixelHeight(dc, m_height, m_sizeFactor), m_style, m_faceName))) {
                ErrorLine("[vorlak]<Font>: Creating GDI Font failed!");
                throw CKWException("Initialization of Font failed.");
            }
            measured = PaintAlphabet(dc, true, nullptr);
            if (measured == S_OK) break;
            if (measured != D3DERR_MOREDATA) {
                ErrorLine("[vorlak]: Failed to render alphabet onto texture.");
                throw CKWException("Failed to initialize vorlak::Font.");
            }
        }
    }

    // The characters in white on black; their coverage becomes the alpha
    // of white texels.
    const uint8_t* pixels = canvas.UseBitmap(side);
    std::array<GlyphRect, kGlyphCount> glyphs{};
    if (pixels == nullptr || SetTextColor(dc, RGB(255, 255, 255)) == CLR_INVALID ||
        SetBkColor(dc, RGB(0, 0, 0)) == CLR_INVALID || SetTextAlign(dc, TA_LEFT | TA_TOP) == GDI_ERROR ||
        PaintAlphabet(dc, false, &glyphs) != S_OK) {
        ErrorLine("[vorlak]: Failed to render alphabet onto texture.");
        throw CKWException("Failed to initialize vorlak::Font.");
    }

    // Only font number 1 gets the plain name. Every other number gets a bracketed name with the
    // number appended.
    const CKWString textureName = m_instance == 1 ? CKWString("Vorlak_Font_Texture")
                                                  : KWFormatString("<Vorlak_Font_Texture_%d>", m_instance);
    auto texture = std::make_unique<Texture>(textureName, D3DFMT_A4R4G4B4, side, side, 1, 1);
    IDirect3DTexture9* atlas = texture->GetD3DTexture();
    D3DLOCKED_RECT locked{};
    if (atlas == nullptr || FAILED(atlas->LockRect(0, &locked, nullptr, 0))) {
        ErrorLine("[vorlak]: Failed to render alphabet onto texture.");
        throw CKWException("Failed to initialize vorlak::Font.");
    }
    for (UINT row = 0; row < side; ++row) {
        // The blue byte of each BGRA pixel is read. Text is white on black, so every channel
        // carries the same coverage.
        const uint8_t* in = pixels + static_cast<size_t>(row) * side * 4;
        auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                static_cast<size_t>(row) * static_cast<size_t>(locked.Pitch));
        for (UINT column = 0; column < side; ++column, in += 4) {
            const uint16_t alpha = static_cast<uint16_t>(in[0] >> 4);
            // The top four bits of coverage become alpha, with white colour bits. For example,
            // 0xB7 gives 0xBFFF. Coverage below 16 becomes a fully clear zero texel.
            out[column] = alpha != 0 ? static_cast<uint16_t>(alpha << 12 | 0x0FFF) : uint16_t{0};
        }
    }
    atlas->UnlockRect(0);

    TextureManager* textures = TextureManager::Instance();
    // Removing an atlas already under this name before registering the new one lets a repeated
    // Create replace this font's own atlas.
    if (textures->Contains(textureName)) textures->Remove(textureName);
    textures->Register(texture.release(), true);
    m_textureName = textureName;
    m_glyphs = glyphs;

    // The stage is created only on the first Create. Later calls keep the same stage and re-point
    // its texture to the new atlas.
    ShaderStage* stage = m_material->GetPass(kFontPass);
    if (stage == nullptr) {
        stage = new ShaderStage();
        m_material->SetPass(kFontPass, stage);
        m_material->SetTransparent(true);
    }
    stage->SetTexture(0, m_textureName);
    stage->SetColorOperation(0, {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0});
    stage->SetLayerAlphaOperation(0, {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, 0});

    if (m_vertexDecl == nullptr) CreateVertexDeclaration();
    // The old buffer is dropped before the new one is made. If creation fails, the font has no
    // buffer and DrawText draws nothing.
    m_vertexBuffer.reset();
    IDirect3DVertexBuffer9* buffer = nullptr;
    core->m_hrLastResult = core->m_pDevice->CreateVertexBuffer(kBufferVertices * kVertexSize,
                                                               D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kVertexFormat,
                                                               D3DPOOL_DEFAULT, &buffer, nullptr);
    if (SUCCEEDED(core->m_hrLastResult)) m_vertexBuffer.reset(buffer);
}

// Sets identity view and world transforms and the pixel projection, sets the blend, depth and
// sampler states, and fills the locked buffer with six vertices per visible glyph. It then draws
// everything in one triangle-list call and switches blending off afterwards.
void Font::DrawText(float x, float y, const Color& colour, const char* text, int flags) {
    if (m_vertexBuffer == nullptr) return;
    Core* core = Core::Instance();
    const float width = static_cast<float>(core->m_uiBackBufferWidth);
    const float height = static_cast<float>(core->m_uiBackBufferHeight);
    const Matrix identity;
    core->SetViewTransform(identity);
    core->SetWorldTransform(identity);
    core->SetProjectionTransform(TextProjection(core->m_uiBackBufferWidth, core->m_uiBackBufferHeight));

    // Each character's advance removes two margins and adds twice the spacing. With margin 5,
    // spacing 2 and a 19-texel cell, the pen moves 19 − 2 × 3 = 13.
    const float correction = static_cast<float>(m_margin - m_spacing);
    const DWORD packed = colour.Pack();

    core->SetRenderState(D3DRS_LIGHTING, FALSE);
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    core->SetRenderState(D3DRS_ALPHAREF, 1);
    core->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    core->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    core->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    core->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    core->SetRenderState(D3DRS_ZENABLE, FALSE);
    core->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    core->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    core->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    ShaderStage* stage = m_material->GetPass(kFontPass);
    stage->SetColorOperation(0, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0});

    m_material->SetDiffuse(colour);
    m_material->Apply();
    stage->ApplyTextures();
    stage->ApplyShaders();
    stage->ApplyStageStates();

    // Only the linear-filtering bit of the flags is read here.
    const DWORD filter = (flags & kLinearFiltering) != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    core->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    core->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);

    core->SetVertexDeclaration(m_vertexDecl);
    core->m_hrLastResult = core->m_pDevice->SetFVF(kVertexFormat);
    if (FAILED(core->m_hrLastResult)) ErrorLine("[vorlak][core]: Could not set fvf.");

    struct TextVertex {
        float x, y, z;
        DWORD colour;
        float u, v;
    };
    static_assert(sizeof(TextVertex) == kVertexSize);
    void* locked = nullptr;
    // D3DLOCK_DISCARD hands back a fresh buffer each call, so earlier text in flight is not
    // overwritten.
    if (FAILED(m_vertexBuffer->Lock(0, 0, &locked, D3DLOCK_DISCARD)) || locked == nullptr) return;
    auto* vertices = static_cast<TextVertex*>(locked);
    UINT written = 0;
    const float atlasWidth = static_cast<float>(m_atlasWidth);
    const float atlasHeight = static_cast<float>(m_atlasHeight);
    const GlyphRect& space = m_glyphs[0];
    float penX = x;
    float penY = y;
    // A null text is treated as empty and draws nothing.
    for (const char* at = text != nullptr ? text : ""; *at != '\0'; ++at) {
        // Reading through unsigned char makes characters above 127 compare as 128 to 255 rather
        // than as negatives, so the range check below skips them.
        const int c = static_cast<unsigned char>(*at);
        if (c == '\n') {
            penX = x;
            // The line height is the height of the first glyph's cell in texels.
            penY += (space.bottom - space.top) * atlasHeight;
            continue;
        }
        if (c < kFirstCharacter || c > kLastCharacter) continue;
        const GlyphRect& glyph = m_glyphs[static_cast<size_t>(c - kFirstCharacter)];
        // The cell in texels times the size factor. At factor 1 a 19-texel cell gives a 19-pixel
        // quad, margins included.
        const float w = (glyph.right - glyph.left) * atlasWidth * m_sizeFactor;
        const float h = (glyph.bottom - glyph.top) * atlasHeight * m_sizeFactor;
        if (c != ' ') {
            // Positions are made relative to the back buffer's centre to match the projection, and
            // shifted half a pixel so texels line up with pixels.
            const float left = penX - width / 2 - 0.5f;
            const float right = penX + w - width / 2 - 0.5f;
            const float top = penY - height / 2 - 0.5f;
            const float bottom = penY + h - height / 2 - 0.5f;
            // Two triangles per glyph: left-bottom, left-top, right-bottom, then right-top,
            // right-bottom, left-top.
            vertices[written++] = {left, bottom, 0.0f, packed, glyph.left, glyph.bottom};
            vertices[written++] = {left, top, 0.0f, packed, glyph.left, glyph.top};
            vertices[written++] = {right, bottom, 0.0f, packed, glyph.right, glyph.bottom};
            vertices[written++] = {right, top, 0.0f, packed, glyph.right, glyph.top};
            vertices[written++] = {right, bottom, 0.0f, packed, glyph.right, glyph.bottom};
            vertices[written++] = {left, top, 0.0f, packed, glyph.left, glyph.top};
            // Once the vertex limit is passed, the text is abandoned without a draw rather than
            // cut short.
            if (written > kVertexLimit) {
                m_vertexBuffer->Unlock();
                return;
            }
        }
        penX += w - 2 * correction;
    }
    m_vertexBuffer->Unlock();
    // A text of only spaces, newlines or out-of-range characters writes no vertices and makes no
    // draw call.
    if (written > 0) {
        core->SetStreamSource(0, m_vertexBuffer.get(), kVertexSize);
        core->CommitStates();
        core->m_hrLastResult = core->m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, written / 3);
    }
    core->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Draws the object's stored text, position, colour and flags. The time argument is not used.
void Font2D::Render(float) { DrawText(m_x, m_y, m_color, m_text.GetText(), m_flags); }

}  // namespace vorlak
