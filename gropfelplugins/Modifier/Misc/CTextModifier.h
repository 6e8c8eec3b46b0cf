#pragma once

#include <cstdint>

#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "text/Font.h"

class CTextModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CTextModifier, "Misc\\Text");
}

// Draws one line of text on the screen every frame with a font of its own,
// always of the face "Arial": its height, boldness, filtering, letter
// spacing, position, colour and the text itself are parameters. The text
// lands wherever the frame is being drawn, after whatever came before it in
// its complex.
class CTextModifier : public Kabelwurm::DemoSys::CKWModifier<CTextModifier>,
                      public Kabelwurm::DemoSys::CKWAnimatable {
public:
    // The largest "Font Height" drawn; a larger one is held to it.
    static constexpr int kMaxFontHeight = 1000;

    explicit CTextModifier(Kabelwurm::DemoSys::IEntityFactory* factory);

    // Draws the text at "X-Pos", "Y-Pos" in "Color"; always true.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;

    const vorlak::Font2D& GetFont() const { return m_CFont; }
    int GetDrawFlags() const { return m_iDrawFlags; }

private:
    // Change of "Font Height": the font anew at that height, plain (the draw
    // flags keep boldness and filtering).
    void OnFontHeightChanged();
    // Change of "Bold" or "Filtered": the draw flags from the two, and the
    // font anew with them as its style.
    void OnFontFlagsChanged();
    void OnSpacingChanged() { m_CFont.m_spacing = m_CSpacing.GetValue(); }
    // Builds the font at "Font Height" (held to 1 to kMaxFontHeight) with the
    // style. Without a device (a modifier made to describe its kind before
    // the display is set up) the font is built at the first draw instead.
    void BuildFont(uint8_t style);

    vorlak::Font2D m_CFont;
    Kabelwurm::Data::CKWObject<float, float> m_CX{0.1f};
    Kabelwurm::Data::CKWObject<float, float> m_CY{0.1f};
    Kabelwurm::Data::CKWString m_CText{"Text"};
    vorlak::Color m_CColor{1.0f, 1.0f, 1.0f, 1.0f};
    Kabelwurm::Data::CKWObject<int, int> m_CFontHeight{20};
    Kabelwurm::Data::CKWObject<bool, bool> m_CBold{false};
    Kabelwurm::Data::CKWObject<bool, bool> m_CFiltered{true};
    // Bit 0 bold, bit 3 linear filtering.
    int m_iDrawFlags = vorlak::Font::kLinearFiltering;
    Kabelwurm::Data::CKWObject<int, int> m_CSpacing{0};
    // The style of a font still to be built at the first draw.
    bool m_bFontPending = false;
    uint8_t m_uiPendingStyle = 0;
};

// Makes text modifiers.
class CTextModifierFactory : public Kabelwurm::DemoSys::IEntityFactory {
public:
    Kabelwurm::DemoSys::IEntity* Create() override { return new CTextModifier(this); }
};
