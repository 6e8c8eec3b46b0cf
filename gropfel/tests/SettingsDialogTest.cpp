/*
 * Tests the settings dialog's logic without a real window, over DialogControls that hold the
 * lists, buttons, check states and a queue of pending notifications. Each fixture test builds
 * adapter trees by hand, or through a recorded Direct3D platform in the last fixture test, fills
 * DisplaySettings, then opens a CSettingsDialog over them. Open declares the controls, constructs
 * the dialog, runs OnInitDialog and then delivers the notifications that init posted. Choose and
 * Click change the controls as a user would, deliver notifications again, and Result reads the
 * settings back through the dialog. The final test checks DialogControls on its own.
 */
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "CSettingsDialog.h"
#include "ThrownMessage.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "os/Resources.h"
#include "ui/DialogControls.h"
#include "ui/EmbeddedResources.h"
#include "ui/SettingsView.h"

// The settings dialog's logic over scripted adapter trees, driven through
// its controls as the view drives it: the lists it offers, what it
// preselects and what each choice does to the settings.

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using plat::ui::DialogControls;
using vorlak::D3DAdapterInfo;
using vorlak::D3DDeviceCombo;
using vorlak::D3DDeviceInfo;

// Aggregate order of D3DDISPLAYMODE is width, height, refresh rate, format; a rate of 0 is listed
// as "Default Rate" in the resolution test below.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT rate, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    return {width, height, rate, format};
}

// One device combination of an adapter; only windowed has no default, so {true} is a windowed
// combination with one D24S8 depth format, no multisampling at one quality level and the default
// present interval.
struct ComboShape {
    bool windowed;
    D3DFORMAT adapterFormat = D3DFMT_X8R8G8B8;
    D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8;
    std::vector<D3DFORMAT> depthStencil = {D3DFMT_D24S8};
    std::vector<std::pair<D3DMULTISAMPLE_TYPE, unsigned long>> multisample = {{D3DMULTISAMPLE_NONE, 1}};
    std::vector<vorlak::D3DDSMSConflict> conflicts = {};
    std::vector<unsigned int> intervals = {D3DPRESENT_INTERVAL_DEFAULT};
};

// Builds one adapter with a single device whose combinations follow the shapes in order, so
// combination i is shape i; the ordinal is copied into the adapter, the device and every
// combination.
std::unique_ptr<D3DAdapterInfo> MakeAdapter(UINT ordinal, const char* description,
                                            const std::vector<D3DDISPLAYMODE>& modes,
                                            const std::vector<ComboShape>& combos) {
    auto adapter = std::make_unique<D3DAdapterInfo>();
    adapter->AdapterOrdinal = ordinal;
    // The "%s" form copies the description into the fixed buffer, cut to fit and always
    // terminated.
    snprintf(adapter->AdapterIdentifier.Description, sizeof adapter->AdapterIdentifier.Description, "%s",
             description);
    for (const D3DDISPLAYMODE& mode : modes) adapter->DisplayModeList.PushBack(mode);
    auto device = std::make_unique<D3DDeviceInfo>();
    device->AdapterOrdinal = ordinal;
    for (const ComboShape& shape : combos) {
        auto combo = std::make_unique<D3DDeviceCombo>();
        combo->AdapterOrdinal = ordinal;
        combo->IsWindowed = shape.windowed;
        combo->AdapterFormat = shape.adapterFormat;
        combo->BackBufferFormat = shape.backBufferFormat;
        for (const D3DFORMAT format : shape.depthStencil) combo->DepthStencilFormatList.PushBack(format);
        // Types and quality-level counts are pushed in pairs, so index i of both lists describes
        // the same type; a count of 3 yields the highest quality 2 in the multisample test.
        for (const auto& [type, levels] : shape.multisample) {
            combo->MultiSampleTypeList.PushBack(type);
            combo->MultiSampleQualityList.PushBack(levels);
        }
        for (const auto& conflict : shape.conflicts) combo->DSMSConflictList.PushBack(conflict);
        for (const unsigned int interval : shape.intervals) combo->PresentIntervalList.PushBack(interval);
        // Only hardware vertex processing is offered, which the present-interval test expects in
        // the result.
        combo->VertexProcessingTypeList.PushBack(vorlak::HARDWARE_VP);
        device->DeviceComboList.PushBack(std::move(combo));
    }
    // The adapter takes ownership of the device, as the device did of each combination.
    adapter->DeviceInfoList.PushBack(std::move(device));
    return adapter;
}

// Modes of one size offered at several rates and in two formats, and a
// mode of the default rate.
const std::vector<D3DDISPLAYMODE> kModes = {
    Mode(640, 480, 60),  Mode(640, 480, 75),  Mode(800, 600, 60),
    Mode(800, 600, 85),  Mode(800, 600, 60, D3DFMT_R5G6B5), Mode(1024, 768, 0),
    Mode(1280, 1024, 60, D3DFMT_R5G6B5),
};

// Owns the enumeration, settings, loop flag and picture pointer the dialog is built over, and the
// controls it fills.
class SettingsDialogTest : public ::testing::Test {
protected:
    D3DAdapterInfo& AddAdapter(const char* description, const std::vector<D3DDISPLAYMODE>& modes,
                               const std::vector<ComboShape>& combos) {
        // The ordinal is the list's size before the push, so adapters are numbered 0, 1, ... in
        // the order they are added, matching their index in the list.
        const UINT ordinal = m_enumeration.m_CAdapterInfoList.Size();
        m_enumeration.m_CAdapterInfoList.PushBack(MakeAdapter(ordinal, description, modes, combos));
        return *m_enumeration.m_CAdapterInfoList[ordinal];
    }
    D3DAdapterInfo& AddStandardAdapter(const char* description = "Standard") {
        // Combination 0 is windowed and combination 1 fullscreen; UseAdapter puts combination 0 in
        // both halves, and choosing this adapter in the dialog moves the fullscreen half to
        // combination 1.
        return AddAdapter(description, kModes, {{true}, {false}});
    }

    // Settings on the adapter's first combinations: a 60 Hz desktop and an
    // 800 x 600 window; 640 x 480 at 75 Hz fullscreen.
    void UseAdapter(D3DAdapterInfo& adapter, bool windowed) {
        m_settings.IsWindowed = windowed;
        // Both halves start on the same adapter, device and first combination; the tests then
        // check what the dialog makes of combinations that do not fit the half.
        m_settings.pWindowed_AdapterInfo = m_settings.pFullscreen_AdapterInfo = &adapter;
        m_settings.pWindowed_DeviceInfo = m_settings.pFullscreen_DeviceInfo = adapter.DeviceInfoList[0].get();
        m_settings.pWindowed_DeviceCombo = m_settings.pFullscreen_DeviceCombo =
            adapter.DeviceInfoList[0]->DeviceComboList[0].get();
        // The windowed display mode is the desktop's, whose 60 Hz is the only rate a window
        // offers; the window's own size, 800 x 600, is kept apart from it.
        m_settings.Windowed_DisplayMode = Mode(1024, 768, 60);
        m_settings.Windowed_Width = 800;
        m_settings.Windowed_Height = 600;
        m_settings.Fullscreen_DisplayMode = Mode(640, 480, 75);
        m_settings.Windowed_DepthStencilBufferFormat = m_settings.Fullscreen_DepthStencilBufferFormat = D3DFMT_D24S8;
    }

    void Open() {
        // Order matters: the enumeration is told its display need, the controls exist before
        // OnInitDialog fills them, and the notifications posted while filling are delivered last
        // so the dialog's follow-up handlers run as they would in the view.
        m_enumeration.RequirePlayerDisplay();
        plat::ui::DeclareSettingsControls(m_controls);
        // Each Open replaces the dialog, reading m_pPicture at this point; tests reset m_controls
        // first so no items of the last dialog remain.
        m_pDialog = std::make_unique<CSettingsDialog>(m_enumeration, m_settings, m_bLoop, m_pPicture);
        m_pDialog->OnInitDialog(m_controls);
        plat::ui::DeliverNotifications(m_controls, *m_pDialog);
    }

    std::vector<std::string> Texts(int id) const {
        std::vector<std::string> texts;
        // Item texts in list order, as the user sees them.
        for (const auto& item : m_controls.Items(id)) texts.push_back(item.text);
        return texts;
    }
    std::string Selected(int id) const {
        const int index = m_controls.SelectedIndex(id);
        return index < 0 ? "<none>" : m_controls.Items(id)[static_cast<size_t>(index)].text;
    }

    // What the user does: choose a list's item by its text, click a button.
    void Choose(int id, const std::string& text) {
        const std::vector<std::string> texts = Texts(id);
        const auto found = std::find(texts.begin(), texts.end(), text);
        // A failed ASSERT leaves only this helper, so the test goes on and reports later
        // mismatches too.
        ASSERT_NE(found, texts.end()) << text;
        // Selecting posts a notification for the list, delivered at once so dependent lists are
        // refilled before the next check.
        ASSERT_TRUE(m_controls.SelectIndex(id, static_cast<int>(found - texts.begin())));
        plat::ui::DeliverNotifications(m_controls, *m_pDialog);
    }
    int Click(int id) {
        // The radio buttons are set exclusively and the loop box toggled before OnClicked, since
        // the dialog reads the control states when it hears the click.
        if (id == plat::ui::kSettingsWindowed || id == plat::ui::kSettingsFullscreen) {
            m_controls.SetChecked(plat::ui::kSettingsWindowed, id == plat::ui::kSettingsWindowed);
            m_controls.SetChecked(plat::ui::kSettingsFullscreen, id == plat::ui::kSettingsFullscreen);
        } else if (id == plat::ui::kSettingsLoop) {
            m_controls.SetChecked(id, !m_controls.IsChecked(id));
        }
        // kGoOn keeps the dialog open; kStart and kCancel end it.
        const int result = m_pDialog->OnClicked(m_controls, id);
        plat::ui::DeliverNotifications(m_controls, *m_pDialog);
        return result;
    }
    const vorlak::DisplaySettings& Result() const { return m_pDialog->Settings(); }

    vorlak::D3DEnumeration m_enumeration;
    vorlak::DisplaySettings m_settings;
    // Passed to the dialog and changed by it when the loop box is clicked.
    bool m_bLoop = false;
    // Read only when Open constructs the dialog, so it must be set before Open.
    CDialogPicture* m_pPicture = nullptr;
    DialogControls m_controls;
    std::unique_ptr<CSettingsDialog> m_pDialog;
};

TEST_F(SettingsDialogTest, ResolutionsAreListedOnceAndRefreshRatesFollowTheSize) {
    const struct {
        const char* name;
        bool windowed;
        const char* choose;  // resolution chosen after opening, or null
        const char* resolution;
        std::vector<std::string> rates;
        const char* rate;
        bool rateEnabled;
        UINT width, height, refresh;  // the half in force afterwards
    } cases[] = {
        {"fullscreen as chosen", false, nullptr, "640 x 480", {"60 Hz", "75 Hz"}, "75 Hz", true, 640, 480, 75},
        // The current rate is not offered at the new size: the first is.
        {"fullscreen, another size", false, "800 x 600", "800 x 600", {"60 Hz", "85 Hz"}, "60 Hz", true, 800, 600, 60},
        {"fullscreen, default rate", false, "1024 x 768", "1024 x 768", {"Default Rate"}, "Default Rate", true, 1024,
         768, 0},
        // In a window only the desktop's rate, and it cannot be changed.
        {"windowed as chosen", true, nullptr, "800 x 600", {"60 Hz"}, "60 Hz", false, 800, 600, 60},
        {"windowed, another size", true, "1024 x 768", "1024 x 768", {"60 Hz"}, "60 Hz", false, 1024, 768, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over: the adapter list is emptied so the new adapter is ordinal 0
        // again, and the controls lose the last case's items.
        m_enumeration.m_CAdapterInfoList.Clear();
        m_controls = DialogControls();
        UseAdapter(AddStandardAdapter(), c.windowed);
        Open();
        // The R5G6B5 modes are of another format; 800 x 600 twice is one entry.
        EXPECT_THAT(Texts(plat::ui::kSettingsResolution), ElementsAre("640 x 480", "800 x 600", "1024 x 768"));
        // For "fullscreen, another size" the current 75 Hz is not among 800 x 600's 60 and 85 Hz,
        // so the first, 60 Hz, is selected and put in force.
        if (c.choose != nullptr) Choose(plat::ui::kSettingsResolution, c.choose);
        EXPECT_EQ(Selected(plat::ui::kSettingsResolution), c.resolution);
        EXPECT_THAT(Texts(plat::ui::kSettingsRefreshRate), ElementsAreArray(c.rates));
        EXPECT_EQ(Selected(plat::ui::kSettingsRefreshRate), c.rate);
        // The rate list is enabled only in fullscreen; a window keeps the desktop's rate.
        EXPECT_EQ(m_controls.IsEnabled(plat::ui::kSettingsRefreshRate), c.rateEnabled);
        EXPECT_EQ(Result().IsWindowed, c.windowed);
        // A window's half is its size plus the desktop's rate; the fullscreen half is the display
        // mode itself, always in the desktop format X8R8G8B8.
        if (c.windowed) {
            EXPECT_EQ(Result().Windowed_Width, c.width);
            EXPECT_EQ(Result().Windowed_Height, c.height);
            EXPECT_EQ(Result().Windowed_DisplayMode.RefreshRate, c.refresh);
        } else {
            EXPECT_EQ(Result().Fullscreen_DisplayMode.Width, c.width);
            EXPECT_EQ(Result().Fullscreen_DisplayMode.Height, c.height);
            EXPECT_EQ(Result().Fullscreen_DisplayMode.RefreshRate, c.refresh);
            EXPECT_EQ(Result().Fullscreen_DisplayMode.Format, D3DFMT_X8R8G8B8);
        }
    }
}

TEST_F(SettingsDialogTest, RefreshRateChoiceSetsTheFullscreenModeOnly) {
    // Starts fullscreen at 640 x 480, 75 Hz.
    UseAdapter(AddStandardAdapter(), false);
    Open();
    Choose(plat::ui::kSettingsRefreshRate, "60 Hz");
    EXPECT_EQ(Result().Fullscreen_DisplayMode.RefreshRate, 60u);
    // Switching to a window shows the desktop's rate, and the fullscreen
    // choice stays for later.
    Click(plat::ui::kSettingsWindowed);
    EXPECT_TRUE(Result().IsWindowed);
    EXPECT_THAT(Texts(plat::ui::kSettingsRefreshRate), ElementsAre("60 Hz"));
    EXPECT_FALSE(m_controls.IsEnabled(plat::ui::kSettingsRefreshRate));
    EXPECT_EQ(Result().Fullscreen_DisplayMode.RefreshRate, 60u);
    Click(plat::ui::kSettingsFullscreen);
    EXPECT_FALSE(Result().IsWindowed);
    EXPECT_TRUE(m_controls.IsEnabled(plat::ui::kSettingsRefreshRate));
    // Back in fullscreen the rates of 640 x 480 are offered again.
    EXPECT_THAT(Texts(plat::ui::kSettingsRefreshRate), ElementsAre("60 Hz", "75 Hz"));
}

TEST_F(SettingsDialogTest, WindowedAndFullscreenFollowWhatTheAdapterOffers) {
    const struct {
        const char* name;
        std::vector<ComboShape> combos;
        bool startWindowed;
        bool windowedEnabled, fullscreenEnabled, windowedChecked;
    } cases[] = {
        {"both, windowed", {{true}, {false}}, true, true, true, true},
        {"both, fullscreen", {{true}, {false}}, false, true, true, false},
        {"fullscreen only", {{false}}, true, false, true, false},
        // Fullscreen is asked for but impossible: a window it is.
        {"windowed only, fullscreen asked", {{true}}, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_enumeration.m_CAdapterInfoList.Clear();
        m_controls = DialogControls();
        // The scripted combinations decide which of the two radio buttons can be chosen, whatever
        // the settings asked for.
        UseAdapter(AddAdapter("Scripted", kModes, c.combos), c.startWindowed);
        Open();
        EXPECT_EQ(m_controls.IsEnabled(plat::ui::kSettingsWindowed), c.windowedEnabled);
        EXPECT_EQ(m_controls.IsEnabled(plat::ui::kSettingsFullscreen), c.fullscreenEnabled);
        EXPECT_EQ(m_controls.IsChecked(plat::ui::kSettingsWindowed), c.windowedChecked);
        EXPECT_EQ(m_controls.IsChecked(plat::ui::kSettingsFullscreen), !c.windowedChecked);
        // In "fullscreen only" the settings asked for a window, yet Windowed is unchecked and the
        // result is fullscreen.
        EXPECT_EQ(Result().IsWindowed, c.windowedChecked);
    }
}

TEST_F(SettingsDialogTest, TheCurrentAdapterIsPreselectedAndAnotherOneTakesItsCombination) {
    AddStandardAdapter("First");
    // The second adapter has only one fullscreen combination, with an A8R8G8B8 back buffer, and
    // modes of one size at two rates.
    D3DAdapterInfo& second = AddAdapter("Second", {Mode(1920, 1080, 60), Mode(1920, 1080, 144)},
                                        {{false, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}});
    UseAdapter(second, false);
    Open();
    EXPECT_THAT(Texts(plat::ui::kSettingsAdapter), ElementsAre("First", "Second"));
    // The adapter of the settings is selected, not the first in the list.
    EXPECT_EQ(Selected(plat::ui::kSettingsAdapter), "Second");
    // The settings' mode is not offered by this adapter: its first is.
    EXPECT_EQ(Selected(plat::ui::kSettingsResolution), "1920 x 1080");
    // The settings' 75 Hz is not offered at 1920 x 1080, so the first rate, 60 Hz, is taken.
    EXPECT_EQ(Selected(plat::ui::kSettingsRefreshRate), "60 Hz");
    EXPECT_FALSE(m_controls.IsEnabled(plat::ui::kSettingsWindowed));
    EXPECT_EQ(Result().pFullscreen_DeviceCombo, second.DeviceInfoList[0]->DeviceComboList[0].get());
    EXPECT_EQ(Result().pFullscreen_DeviceCombo->BackBufferFormat, D3DFMT_A8R8G8B8);

    // The dialog stays fullscreen, so the first adapter's fullscreen combination, index 1, is
    // taken.
    Choose(plat::ui::kSettingsAdapter, "First");
    D3DAdapterInfo& first = *m_enumeration.m_CAdapterInfoList[0];
    EXPECT_EQ(Result().pFullscreen_AdapterInfo, &first);
    EXPECT_EQ(Result().pFullscreen_DeviceCombo, first.DeviceInfoList[0]->DeviceComboList[1].get());
    EXPECT_EQ(Result().AdapterOrdinal(), 0u);
    EXPECT_TRUE(m_controls.IsEnabled(plat::ui::kSettingsWindowed));
    EXPECT_THAT(Texts(plat::ui::kSettingsResolution), ElementsAre("640 x 480", "800 x 600", "1024 x 768"));
    // The window's half takes the adapter shown, not the one it had.
    Click(plat::ui::kSettingsWindowed);
    EXPECT_EQ(Result().pWindowed_AdapterInfo, &first);
    EXPECT_EQ(Result().pWindowed_DeviceCombo, first.DeviceInfoList[0]->DeviceComboList[0].get());
}

TEST_F(SettingsDialogTest, AspectRatioIsPreselectedByValueElseFourToThree) {
    const struct {
        float settings;
        const char* selected;
        float result;
    } cases[] = {
        {1.6f, "16:10", 1.6f},
        {static_cast<float>(16.0 / 9.0), "16:9", static_cast<float>(16.0 / 9.0)},
        {0.5625f, "9:16", 0.5625f},
        {static_cast<float>(2.0 / 3.0), "2:3", static_cast<float>(2.0 / 3.0)},
        {1.7f, "4:3", static_cast<float>(4.0 / 3.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        m_enumeration.m_CAdapterInfoList.Clear();
        m_controls = DialogControls();
        UseAdapter(AddStandardAdapter(), true);
        // Set before Open, since the dialog reads it when it opens.
        m_settings.DisplayAspect = c.settings;
        Open();
        // Twelve ratios, each landscape one followed later by its portrait reciprocal.
        EXPECT_THAT(Texts(plat::ui::kSettingsAspectRatio),
                    ElementsAre("4:3", "5:4", "16:9", "16:10", "2:1", "3:2", "3:4", "4:5", "9:16", "10:16", "1:2",
                                "2:3"));
        // 1.7 matches no entry, so 4:3 is selected and 4/3 written back.
        EXPECT_EQ(Selected(plat::ui::kSettingsAspectRatio), c.selected);
        EXPECT_EQ(Result().DisplayAspect, c.result);
    }
    // The dialog of the last case is still open; 5:4 gives 5 / 4 = 1.25.
    Choose(plat::ui::kSettingsAspectRatio, "5:4");
    EXPECT_EQ(Result().DisplayAspect, 1.25f);
}

TEST_F(SettingsDialogTest, MultisamplingLeavesOutNonmaskableAndConflictsWithTheDepthFormat) {
    // One windowed combination with two depth formats, a nonmaskable type, and 4 samples that
    // conflict with D24S8.
    const ComboShape combo{true,
                          D3DFMT_X8R8G8B8,
                          D3DFMT_X8R8G8B8,
                          {D3DFMT_D24X8, D3DFMT_D24S8},
                          {{D3DMULTISAMPLE_NONE, 1},
                           {D3DMULTISAMPLE_NONMASKABLE, 4},
                           {D3DMULTISAMPLE_2_SAMPLES, 1},
                           {D3DMULTISAMPLE_4_SAMPLES, 3}},
                          {{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}}};
    const struct {
        D3DFORMAT depthStencil;  // the settings'
        D3DMULTISAMPLE_TYPE type;
        std::vector<std::string> offered;
        const char* selected;
        D3DFORMAT resultDepthStencil;
    } cases[] = {
        {D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES, {"None", "2 samples"}, "None", D3DFMT_D24S8},
        {D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES, {"None", "2 samples"}, "2 samples", D3DFMT_D24S8},
        {D3DFMT_D24X8, D3DMULTISAMPLE_4_SAMPLES, {"None", "2 samples", "4 samples"}, "4 samples", D3DFMT_D24X8},
        // Not offered by the combination: its first depth format.
        {D3DFMT_D16, D3DMULTISAMPLE_4_SAMPLES, {"None", "2 samples", "4 samples"}, "4 samples", D3DFMT_D24X8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        m_enumeration.m_CAdapterInfoList.Clear();
        m_controls = DialogControls();
        UseAdapter(AddAdapter("Scripted", kModes, {combo}), true);
        // Both depth format and sample type are set before Open, as the dialog resolves them
        // together.
        m_settings.Windowed_DepthStencilBufferFormat = c.depthStencil;
        m_settings.Windowed_MultisampleType = c.type;
        Open();
        // "Nonmaskable" is never offered, though the combination lists it.
        EXPECT_THAT(Texts(plat::ui::kSettingsMultisampleType), ElementsAreArray(c.offered));
        EXPECT_EQ(Selected(plat::ui::kSettingsMultisampleType), c.selected);
        EXPECT_EQ(Result().Windowed_DepthStencilBufferFormat, c.resultDepthStencil);
    }
    // The quality is the highest level of the type.
    Choose(plat::ui::kSettingsMultisampleType, "4 samples");
    EXPECT_EQ(Result().Windowed_MultisampleType, D3DMULTISAMPLE_4_SAMPLES);
    // The type's quality count is 3, so the highest level is 3 - 1 = 2.
    EXPECT_EQ(Result().Windowed_MultisampleQuality, 2u);
    Choose(plat::ui::kSettingsMultisampleType, "None");
    EXPECT_EQ(Result().Windowed_MultisampleType, D3DMULTISAMPLE_NONE);
    // Going back to none resets the quality to 0.
    EXPECT_EQ(Result().Windowed_MultisampleQuality, 0u);
}

TEST_F(SettingsDialogTest, PresentIntervalsOfTheCombinationAreOfferedByName) {
    ComboShape combo{false};
    // Offered in the combination's order, not sorted by value.
    combo.intervals = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
                       D3DPRESENT_INTERVAL_FOUR};
    UseAdapter(AddAdapter("Scripted", kModes, {combo}), false);
    // Only the fullscreen half's interval is set, as the settings start fullscreen.
    m_settings.Fullscreen_PresentInterval = D3DPRESENT_INTERVAL_ONE;
    Open();
    EXPECT_THAT(Texts(plat::ui::kSettingsPresentInterval),
                ElementsAre("Immediate", "Default", "At Vertical Retrace", "Every 4 VRetraces"));
    EXPECT_EQ(Selected(plat::ui::kSettingsPresentInterval), "At Vertical Retrace");
    Choose(plat::ui::kSettingsPresentInterval, "Immediate");
    EXPECT_EQ(Result().Fullscreen_PresentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    Choose(plat::ui::kSettingsPresentInterval, "Default");
    EXPECT_EQ(Result().Fullscreen_PresentInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // Opening asks for hardware vertex processing.
    EXPECT_EQ(Result().Fullscreen_VertexProcessingType, vorlak::HARDWARE_VP);
}

TEST_F(SettingsDialogTest, NamesOfIntervalsAndSampleCounts) {
    // Intervals are flag values: 4 and 8 are three and four retraces, 0x80000000 immediate; 3 is
    // no such value, so it is unknown.
    const std::pair<unsigned int, const char*> intervals[] = {
        {0, "Default"},           {1, "At Vertical Retrace"}, {2, "Every 2 VRetraces"},      {4, "Every 3 VRetraces"},
        {8, "Every 4 VRetraces"}, {0x80000000u, "Immediate"}, {3, "Unknown PresentInterval"},
    };
    for (const auto& [value, name] : intervals) EXPECT_EQ(CSettingsDialog::PresentIntervalName(value), name);
    // Sample types are named by count from 2 up to 16; 17 is beyond them.
    const std::pair<unsigned int, const char*> types[] = {
        {0, "None"}, {1, "Nonmaskable"}, {2, "2 samples"}, {16, "16 samples"}, {17, "Unknown Multisample Type"},
    };
    for (const auto& [value, name] : types) EXPECT_EQ(CSettingsDialog::MultisampleTypeName(value), name);
}

TEST_F(SettingsDialogTest, ButtonsEndTheDialogAndTheCheckBoxSetsTheLoopFlag) {
    UseAdapter(AddStandardAdapter(), true);
    Open();
    // The check box only flips the loop flag and keeps the dialog open; clicking it twice returns
    // the flag to false.
    EXPECT_EQ(Click(plat::ui::kSettingsLoop), plat::ui::DialogHandler::kGoOn);
    EXPECT_TRUE(m_bLoop);
    EXPECT_EQ(Click(plat::ui::kSettingsLoop), plat::ui::DialogHandler::kGoOn);
    EXPECT_FALSE(m_bLoop);
    // Start and Cancel each return their own result; the same dialog answers both.
    EXPECT_EQ(Click(plat::ui::kSettingsStart), CSettingsDialog::kStart);
    EXPECT_EQ(Click(plat::ui::kSettingsCancel), CSettingsDialog::kCancel);
}

// An adapter that offers no mode in the desktop's format leaves the window's
// size as it was.
// Opening, the dialog loads the program's picture into the player's picture
// object and shows it; without such an object it shows none, and a picture
// that cannot be loaded ends the dialog with its exception.
TEST_F(SettingsDialogTest, OpeningLoadsAndShowsTheProgramsPicture) {
    // Registers the built-in resources so the program's picture can be found.
    plat::ui::RegisterEmbeddedResources();
    UseAdapter(AddStandardAdapter(), true);
    Open();
    // Without a picture object the dialog's content has no picture.
    EXPECT_TRUE(m_pDialog->Content().picture.empty());

    // The picture object is read at construction, so Open runs again after pointing m_pPicture at
    // it.
    CDialogPicture picture;
    m_pPicture = &picture;
    m_controls = DialogControls();
    Open();
    ASSERT_TRUE(picture.IsLoaded());
    EXPECT_EQ(picture.Width(), plat::ui::kSettingsPictureWidth);
    EXPECT_EQ(picture.Height(), plat::ui::kSettingsPictureHeight);
    // The content carries the loaded picture's encoded form.
    EXPECT_EQ(m_pDialog->Content().picture, picture.Encoded());
    // The rest of the opening is done as without a picture.
    EXPECT_EQ(Selected(plat::ui::kSettingsAdapter), "Standard");
    EXPECT_EQ(Selected(plat::ui::kSettingsAspectRatio), "4:3");

    static const char kBroken[] = "broken";
    // Replaces the image resource with bytes that are no image, so loading fails and Open throws.
    plat::os::RegisterResource("121", "IMAGE", kBroken, sizeof kBroken);
    m_controls = DialogControls();
    // ThrownMessage runs Open, catches what it throws and returns the message.
    EXPECT_EQ(ThrownMessage([&] { Open(); }),
              "Error trying to load 'resource 121': IID_IPicture interface not supported!");
    EXPECT_TRUE(m_pDialog->Content().picture.empty());
    // The failed load leaves the object unloaded and the new dialog without a picture.
    EXPECT_FALSE(picture.IsLoaded());
    // Restores the real picture so later tests find it again.
    plat::ui::RegisterEmbeddedResources();
}

TEST_F(SettingsDialogTest, NoModeOfTheFormatKeepsTheSize) {
    // The only mode is R5G6B5, not the desktop format X8R8G8B8, so the resolution list stays empty
    // and the window keeps UseAdapter's 800 x 600.
    UseAdapter(AddAdapter("Scripted", {Mode(640, 480, 60, D3DFMT_R5G6B5)}, {{true}}), true);
    Open();
    EXPECT_EQ(m_controls.Count(plat::ui::kSettingsResolution), 0);
    EXPECT_EQ(Result().Windowed_Width, 800u);
    EXPECT_EQ(Result().Windowed_Height, 600u);
}

// Over the enumeration of scripted adapters and the player's first choice:
// a window takes its adapter's desktop format, and Start without a change
// gives that choice back.
TEST_F(SettingsDialogTest, OverAnEnumeratedAdapterTheFirstChoiceStands) {
    plat::d3d9::AdapterDesc desc = plat::d3d9::recording::DefaultAdapter();
    desc.description = "Scripted";
    desc.desktopMode = Mode(1280, 1024, 75);
    desc.modes = {Mode(640, 480, 60), Mode(1024, 768, 60), Mode(1024, 768, 85), Mode(1280, 1024, 75)};
    // Direct3DCreate9 now builds its object over one recorded adapter whose desktop runs 1280 x
    // 1024 at 75 Hz; the override is removed at the end.
    plat::d3d9::OverridePlatform(
        plat::d3d9::recording::MakePlatform({desc}, std::make_shared<plat::d3d9::recording::Recorder>()));
    m_enumeration.m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    m_enumeration.RequirePlayerDisplay();
    ASSERT_EQ(m_enumeration.Enumerate(), S_OK);
    // The enumeration picks the player's first choice, which is then forced to a window and kept
    // for comparison.
    ASSERT_TRUE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
    m_settings.IsWindowed = true;
    const vorlak::DisplaySettings chosen = m_settings;
    // An unknown format makes the dialog take the adapter's desktop format, checked below.
    m_settings.Windowed_DisplayMode.Format = D3DFMT_UNKNOWN;
    Open();
    EXPECT_EQ(Result().Windowed_DisplayMode.Format, D3DFMT_X8R8G8B8);
    EXPECT_THAT(Texts(plat::ui::kSettingsResolution), ElementsAre("640 x 480", "1024 x 768", "1280 x 1024"));
    EXPECT_EQ(Selected(plat::ui::kSettingsResolution), "1024 x 768");
    // A window offers only the desktop's 75 Hz.
    EXPECT_THAT(Texts(plat::ui::kSettingsRefreshRate), ElementsAre("75 Hz"));
    // Start without a change must give the first choice back in every field compared below.
    EXPECT_EQ(Click(plat::ui::kSettingsStart), CSettingsDialog::kStart);
    const vorlak::DisplaySettings& result = Result();
    EXPECT_EQ(result.pWindowed_DeviceCombo, chosen.pWindowed_DeviceCombo);
    EXPECT_EQ(result.pFullscreen_DeviceCombo, chosen.pFullscreen_DeviceCombo);
    EXPECT_EQ(result.Windowed_Width, chosen.Windowed_Width);
    EXPECT_EQ(result.Windowed_Height, chosen.Windowed_Height);
    EXPECT_EQ(result.Windowed_DepthStencilBufferFormat, chosen.Windowed_DepthStencilBufferFormat);
    EXPECT_EQ(result.Windowed_MultisampleType, chosen.Windowed_MultisampleType);
    EXPECT_EQ(result.Windowed_MultisampleQuality, chosen.Windowed_MultisampleQuality);
    EXPECT_EQ(result.Windowed_PresentInterval, chosen.Windowed_PresentInterval);
    EXPECT_EQ(result.DisplayAspect, chosen.DisplayAspect);
    // The Direct3D object is released before the override is removed.
    m_enumeration.m_pD3D->Release();
    m_enumeration.m_pD3D = nullptr;
    plat::d3d9::OverridePlatform(nullptr);
}

TEST(DialogControls, SelectionsPostNotificationsAsAComboBoxOwnerDoes) {
    DialogControls controls;
    controls.AddComboBox(10);
    controls.AddItem(10, "a", 5);
    // A 250-character item, for the text comparison below.
    controls.AddItem(10, std::string(250, 'x'), 7);
    auto taken = [&] {
        std::vector<int> ids;
        int id = 0;
        while (controls.TakeNotification(id)) ids.push_back(id);
        return ids;
    };
    // No item has data 6: nothing is selected and no notification is posted.
    EXPECT_FALSE(controls.SelectByData(10, 6));
    EXPECT_TRUE(taken().empty());
    EXPECT_TRUE(controls.SelectByData(10, 7));
    EXPECT_EQ(controls.SelectedIndex(10), 1);
    // A control the dialog does not have: nothing to select, but the
    // notification still comes.
    controls.SelectFirst(99);
    EXPECT_FALSE(controls.HasSelection(99));
    EXPECT_EQ(controls.SelectedData(99), 0u);
    // taken drains the queue, so notifications arrive once, in the order they were posted.
    EXPECT_THAT(taken(), ElementsAre(10, 99));
    // Texts compare by their first 199 characters.
    EXPECT_TRUE(controls.ContainsText(10, std::string(199, 'x') + "y"));
    // 198 characters end before the compared prefix does, so this text differs.
    EXPECT_FALSE(controls.ContainsText(10, std::string(198, 'x')));
    // Index 2 is beyond the two items: false, and no notification is posted.
    EXPECT_FALSE(controls.SelectIndex(10, 2));
    controls.Clear(10);
    EXPECT_FALSE(controls.HasSelection(10));
    controls.SelectFirst(10);
    // Clear emptied the list, so SelectFirst selects nothing, yet it still posts one notification.
    EXPECT_EQ(controls.SelectedIndex(10), -1);
    EXPECT_THAT(taken(), ElementsAre(10));
}

}  // namespace
