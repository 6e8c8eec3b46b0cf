/*
 * Tests a plasma modifier built by its entity factory without a device. Each test gets a fresh
 * modifier from SetUp and gives it back to the factory in TearDown. The first test walks the
 * parameter block's groups and compares every group, name and value text with a fixed list. The
 * second test sets parameters from text and checks the field that each one changes on the plasma
 * the modifier holds. It ends by writing three values straight onto their parameter objects and
 * showing that a destination-blend change carries them to the plasma.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DemoSys/CKWParam.h"
#include "DemoSys/IEntityFactory.h"
#include "Modifier/Effects/CPlasmaModifier.h"
#include "effects/Plasma.h"

// The plasma modifier without a device: its parameters in their groups with
// the plasma's own values, and each parameter reaching the plasma.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::DemoSys::CKWEntitityFactory;
using Kabelwurm::DemoSys::CKWGizmo;
using Kabelwurm::DemoSys::IEntity;
using vorlak::Plasma;

// One row per parameter: its group's name, its own name and its value as text. The defaulted ==
// lets EXPECT_EQ compare whole vectors of rows.
struct Listed {
    std::string gizmo, name, value;
    bool operator==(const Listed&) const = default;
};

// Lets gtest print a mismatched row as readable text rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const Listed& p) {
    return out << p.gizmo << " / " << p.name << " = " << p.value;
}

class PlasmaModifier : public ::testing::Test {
protected:
    void SetUp() override {
        m_pEntity = m_CFactory.Create();
        // The cast checks that the factory really builds a CPlasmaModifier. If it fails, the
        // ASSERT ends the test, and TearDown still destroys the entity pointer that Create
        // returned.
        m_pModifier = dynamic_cast<CPlasmaModifier*>(m_pEntity);
        ASSERT_NE(m_pModifier, nullptr);
    }
    void TearDown() override { m_CFactory.Destroy(m_pEntity); }
    // The name must match a parameter exactly as it is spelled, "Dimesion(costly!)" included,
    // because the lookup's result is used without a check.
    void Set(const char* name, const char* text) { m_pModifier->GetParamByName(name)->SetFromText(text); }

    CKWEntitityFactory<CPlasmaModifier> m_CFactory;
    IEntity* m_pEntity = nullptr;
    CPlasmaModifier* m_pModifier = nullptr;
};

// "Effects\Plasma", itself on output 0 with the plasma as its renderable, and
// the groups and parameters in order with the plasma's values (floats in
// the protocol's text form).
TEST_F(PlasmaModifier, ListsThePlasmasValuesInItsGroups) {
    EXPECT_EQ(m_pEntity->GetTypeName(), CKWString("Effects\\Plasma"));
    EXPECT_EQ(m_pModifier->GetOutput(0), static_cast<vorlak::IAbstractRenderableModifier*>(m_pModifier));
    EXPECT_EQ(m_pModifier->GetRenderable(), static_cast<vorlak::IAbstractRenderable*>(&m_pModifier->GetPlasma()));
    EXPECT_EQ(m_pModifier->GetEffect(), static_cast<vorlak::IEffect*>(&m_pModifier->GetPlasma()));
    std::vector<Listed> listed;
    Kabelwurm::DemoSys::CKWParamBlock* block = m_pModifier->GetParamBlock();
    // The block's top level holds only the groups, each checked as a gizmo. The parameters sit one
    // level below them, so they are listed group by group.
    for (unsigned int g = 0; g < block->GetCount(); ++g) {
        auto* gizmo = dynamic_cast<CKWGizmo*>(block->GetParam(g));
        ASSERT_NE(gizmo, nullptr);
        for (unsigned int p = 0; p < gizmo->GetCount(); ++p)
            listed.push_back({gizmo->GetObj()->GetName(), gizmo->GetParam(p)->GetObj()->GetName(),
                              gizmo->GetParam(p)->GetObj()->ToString()});
    }
    // Vector equality compares rows by position, so moving a parameter or a whole group breaks
    // this test even when every value is still right.
    const std::vector<Listed> expected = {{"Basic Effect Parameters", "Enabled", "true"},
                                          {"Blending", "Alpha Enable", "false"},
                                          {"Blending", "Blending Op", "Add"},
                                          {"Blending", "Source Blend", "Source Alpha"},
                                          {"Blending", "Dest Blend", "Inverse Source Alpha"},
                                          {"Texture Addressing", "U-Addressing", "Clamp"},
                                          {"Texture Addressing", "V-Addressing", "Clamp"},
                                          {"Parameters", "Amplitude", "5."},
                                          {"Parameters", "Frequency", "5.00000007451e-002"},
                                          {"Parameters", "Phase", "0."},
                                          {"Parameters", "Type", "Default"},
                                          {"Parameters", "Dimesion(costly!)", "11x11"},
                                          {"Fish Eye", "Radius", "0.5"}};
    EXPECT_EQ(listed, expected);
}

// Each parameter set from text reaches the plasma; a blend value applies the
// alpha switch and the other two with it, an address mode both modes.
TEST_F(PlasmaModifier, EachParameterReachesThePlasma) {
    Plasma& plasma = m_pModifier->GetPlasma();
    struct Case {
        const char* name;
        const char* text;
        std::function<bool()> applied;
    };
    // Rows for the same name, such as the two "Type" rows and the two dimension rows, run in order
    // on one modifier, so each later row overwrites the earlier one. The U-addressing row also
    // checks that V keeps Clamp, its listed default.
    const std::vector<Case> cases = {
        {"Amplitude", "2.5", [&] { return plasma.m_fAmplitude == 2.5f; }},
        {"Frequency", "0.25", [&] { return plasma.m_fFrequency == 0.25f; }},
        {"Phase", "1.5", [&] { return plasma.m_fPhase == 1.5f; }},
        {"Radius", "0.75", [&] { return plasma.m_fRadius == 0.75f; }},
        {"Type", "Lituus Spiral", [&] { return plasma.GetType() == Plasma::kLituusSpiral; }},
        {"Type", "Water", [&] { return plasma.GetType() == Plasma::kWater; }},
        {"Dimesion(costly!)", "3x3",
         [&] { return plasma.GetDimension() == 3 && plasma.GetVertices().size() == 9 && plasma.GetIndexCount() == 24; }},
        {"Dimesion(costly!)", "91x91", [&] { return plasma.GetVertices().size() == 91u * 91u; }},
        {"U-Addressing", "Mirror",
         [&] { return plasma.m_dwAddressU == D3DTADDRESS_MIRROR && plasma.m_dwAddressV == D3DTADDRESS_CLAMP; }},
        {"V-Addressing", "Border", [&] { return plasma.m_dwAddressV == D3DTADDRESS_BORDER; }},
        {"Blending Op", "Maximum", [&] { return plasma.m_dwBlendOp == D3DBLENDOP_MAX; }},
        {"Source Blend", "One", [&] { return plasma.m_dwSourceBlend == D3DBLEND_ONE; }},
        {"Alpha Enable", "true", [&] { return plasma.GetAlphaEnable(); }},
    };
    // Each predicate is checked straight after its own Set, so state built up by earlier rows does
    // not hide a parameter that fails to reach the plasma.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        Set(c.name, c.text);
        EXPECT_TRUE(c.applied());
    }

    // Written without their callbacks, the switch and the operation follow
    // a change of the destination blend.
    m_pModifier->GetParamByName("Alpha Enable")->GetObj()->FromString("false");
    // The values are stored on the parameter objects only, and the plasma sees them only through
    // the dest-blend change below.
    m_pModifier->GetParamByName("Blending Op")->GetObj()->FromString("Sub");
    m_pModifier->GetParamByName("Source Blend")->GetObj()->FromString("Destination Color");
    Set("Dest Blend", "Zero");
    // The last case set "Alpha Enable" to true, so reading false here shows the dest-blend change
    // re-read the switch.
    EXPECT_FALSE(plasma.GetAlphaEnable());
    EXPECT_EQ(plasma.m_dwBlendOp, DWORD{D3DBLENDOP_SUBTRACT});
    EXPECT_EQ(plasma.m_dwSourceBlend, DWORD{D3DBLEND_DESTCOLOR});
    EXPECT_EQ(plasma.m_dwDestinationBlend, DWORD{D3DBLEND_ZERO});
}

}  // namespace
