/*
 * Draws one text line per frame with its own font. The constructor builds a plain font and
 * registers the parameters. Height and flag changes rebuild the font through BuildFont, which
 * clamps the height and, while no device exists yet, only records the style. Update then builds
 * that pending font once, logging any failure, before it draws the text.
 */
#include "Modifier/Misc/CTextModifier.h"

#include <algorithm>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "DemoSys/CKWParam.h"
#include "common/CKWMethodPtr.h"
#include "core/Core.h"
#include "core/EngineLog.h"

using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::CKWParam;

namespace {

constexpr const char* kFace = "Arial";

}  // namespace

CTextModifier::CTextModifier(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
    // Built plain: the default draw flags hold filtering, but the style starts at 0.
    BuildFont(0);

    using Callback = Kabelwurm::Common::CKWMethodPtr<CTextModifier>;
    // Wraps a member function as a change callback bound to this modifier.
    auto call = [this](void (CTextModifier::*method)()) { return new Callback(this, method); };

    auto* basic = new CKWGizmo("Basic");
    basic->Add(new CKWParam(&m_CX, "X-Pos"));
    basic->Add(new CKWParam(&m_CY, "Y-Pos"));
    basic->Add(new CKWParam(&m_CText, "Text"));
    basic->Add(new CKWParam(&m_CColor, "Color"));
    basic->Add(new CKWParam(&m_CFontHeight, "Font Height", call(&CTextModifier::OnFontHeightChanged)));
    basic->Add(new CKWParam(&m_CSpacing, "X Spacing", call(&CTextModifier::OnSpacingChanged)));
    GetParamBlock()->Add(basic);

    auto* flags = new CKWGizmo("Flags");
    flags->Add(new CKWParam(&m_CFiltered, "Filtered", call(&CTextModifier::OnFontFlagsChanged)));
    flags->Add(new CKWParam(&m_CBold, "Bold", call(&CTextModifier::OnFontFlagsChanged)));
    GetParamBlock()->Add(flags);
}

void CTextModifier::BuildFont(uint8_t style) {
    // For example, 0 becomes 1 and 1500 becomes 1000; either way one line is logged and the value
    // is written back.
    const int height = std::clamp(m_CFontHeight.GetValue(), 1, kMaxFontHeight);
    if (height != m_CFontHeight.GetValue()) {
        vorlak::ErrorLine(Kabelwurm::Data::KWFormatString("[Misc\\Text]: Font Height %d is outside 1 to %d; %d is used.",
                                                          m_CFontHeight.GetValue(), kMaxFontHeight, height));
        m_CFontHeight = height;
    }
    // No device means the font cannot be made yet; the style is kept for Update.
    m_bFontPending = vorlak::Core::Instance()->m_pDevice == nullptr;
    m_uiPendingStyle = style;
    if (!m_bFontPending) m_CFont.Create(kFace, height, style, 1.0f);
}

void CTextModifier::OnFontHeightChanged() { BuildFont(0); }

void CTextModifier::OnFontFlagsChanged() {
    // The flag word carries both the draw flags and, cast to a byte, the font style.
    m_iDrawFlags = m_CBold.GetValue() ? vorlak::Font::kBold : 0;
    if (m_CFiltered.GetValue()) m_iDrawFlags |= vorlak::Font::kLinearFiltering;
    BuildFont(static_cast<uint8_t>(m_iDrawFlags));
}

bool CTextModifier::Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) {
    // Runs only once a device exists; the pending flag is cleared before the attempt, so a failure
    // is not retried.
    if (m_bFontPending && vorlak::Core::Instance()->m_pDevice != nullptr) {
        // Built once: a font that cannot be made is reported here and the
        // text is left undrawn, instead of failing every frame.
        m_bFontPending = false;
        try {
            m_CFont.Create(kFace, m_CFontHeight.GetValue(), m_uiPendingStyle, 1.0f);
        } catch (const Kabelwurm::Data::CKWException& failure) {
            vorlak::ErrorLine(Kabelwurm::Data::CKWString("[Misc\\Text]: ") + failure.GetMessage());
        }
    }
    m_CFont.DrawText(m_CX.GetValue(), m_CY.GetValue(), m_CColor, m_CText.GetText(), m_iDrawFlags);
    return true;
}
