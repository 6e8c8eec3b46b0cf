#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Data/CKWString.h"
#include "Data/Color.h"
#include "core/EngineLog.h"
#include "core/EngineMath.h"
#include "renderable/Renderable.h"

struct HDC__;

// Screen text: a font face painted once into a square texture atlas of the
// 95 printable ASCII characters (32 to 126), and texts drawn from it as
// screen-space quads, one draw call per text. Main thread only, inside a
// frame.
namespace vorlak {

class Material;

// The texture rectangle of one character's atlas cell, in texture
// coordinates 0 to 1: its advance width with the margin on both sides, and
// the full line height.
struct GlyphRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

class Font : public Renderable {
public:
    static constexpr int kFirstCharacter = 32;
    static constexpr int kLastCharacter = 126;
    static constexpr int kGlyphCount = kLastCharacter - kFirstCharacter + 1;
    // Position (three floats), packed colour, texture coordinate.
    static constexpr UINT kVertexSize = 24;
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Room for 2,048 quads of six vertices; a text that needs more than
    // kVertexLimit vertices is not drawn at all.
    static constexpr UINT kBufferVertices = 12288;
    static constexpr UINT kVertexLimit = kBufferVertices - 6;
    // Bits of the style byte.
    static constexpr uint8_t kBold = 1;
    static constexpr uint8_t kItalic = 2;
    static constexpr uint8_t kUnderline = 4;
    // The DrawText flag that samples the atlas linearly (else by point).
    static constexpr int kLinearFiltering = 8;

    // A material of its own and, once there is a device, the vertex
    // declaration; no atlas yet.
    Font();
    // Releases the buffer and declaration and removes the atlas texture.
    ~Font() override;

    // Builds (or builds anew) the atlas of the face at the height in points
    // at 96 dots per inch times the size factor, with the style bits, and
    // the vertex buffer (and the vertex declaration, when the font was made
    // before the device). Throws CKWException when the face cannot be made
    // or painted; the font keeps its material and previous buffer then.
    virtual void Create(const Kabelwurm::Data::CKWString& face, int height, uint8_t style, float sizeFactor);
    // Draws the text (NUL-terminated, 8-bit) with its first cell's top-left
    // corner at (x, y) pixels of the back buffer, in the colour. A newline
    // returns to x one line down; other characters outside 32 to 126 are
    // skipped. Draws nothing before a successful Create.
    void DrawText(float x, float y, const Color& colour, const char* text, int flags);

    Matrix* GetWorldMatrix(float) override { return &m_worldMatrix; }
    Material* GetMaterial() override { return m_material.get(); }
    // Takes the material; the previous one is deleted.
    void SetMaterial(Material* material) override;

    int GetInstance() const { return m_instance; }
    // The character height in points last asked for.
    int GetHeight() const { return m_height; }
    const Kabelwurm::Data::CKWString& GetTextureName() const { return m_textureName; }
    UINT GetAtlasSize() const { return m_atlasWidth; }
    int GetMargin() const { return m_margin; }
    float GetSizeFactor() const { return m_sizeFactor; }
    // The cell of a character 32 to 126.
    const GlyphRect& GetGlyph(int character) const { return m_glyphs.at(static_cast<size_t>(character - kFirstCharacter)); }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_vertexBuffer.get(); }

    // The colour Font2D draws with.
    Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    // Extra pixels between letters, on both sides of each.
    int m_spacing = 0;

protected:
    // Lays the characters out in rows in an atlas of the current size; when
    // drawing, paints them into the context's bitmap and notes their cells.
    // S_OK, D3DERR_MOREDATA when they do not fit, E_FAIL when the context
    // cannot measure or draw.
    HRESULT PaintAlphabet(::HDC__* dc, bool measureOnly, std::array<GlyphRect, kGlyphCount>* glyphs);

    int m_instance = 0;
    std::unique_ptr<Material> m_material;
    Matrix m_worldMatrix;
    IDirect3DVertexDeclaration9* m_vertexDecl = nullptr;
    VertexBufferHolder m_vertexBuffer;
    int m_height = 0;
    UINT m_atlasHeight = 0;
    UINT m_atlasWidth = 0;
    uint8_t m_style = 0;
    float m_sizeFactor = 1.0f;
    int m_margin = 0;
    std::array<GlyphRect, kGlyphCount> m_glyphs{};
    Kabelwurm::Data::CKWString m_faceName;
    Kabelwurm::Data::CKWString m_textureName;

private:
    void CreateVertexDeclaration();
};

// A font that keeps its own position, text and flags and draws them when it
// is rendered.
class Font2D : public Font {
public:
    // Draws m_text at (m_x, m_y) in m_color with m_flags; the time is not used.
    void Render(float time) override;

    float m_x = 0.0f;
    float m_y = 0.0f;
    Kabelwurm::Data::CKWString m_text;
    int m_flags = 0;
};

}  // namespace vorlak
