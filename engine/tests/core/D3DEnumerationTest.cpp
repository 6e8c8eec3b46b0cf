/*
 * Runs D3DEnumeration against a recording Direct3D platform that offers scripted adapters. It
 * checks four things: which modes and device combinations survive the requirements, the settings
 * that ChooseInitialSettings picks from them, and the D3DPRESENT_PARAMETERS that
 * FillPresentParameters builds. Each test first installs the platform and creates Direct3D through
 * Enumerate. Between tests, TearDown releases Direct3D, restores the requested display size and
 * removes the override. Formats are printed as their numbers: X8R8G8B8 as 22, R5G6B5 as 23 and
 * A8R8G8B8 as 21.
 */
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "core/D3DEnumeration.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"

// The adapter tree and the initial choice of settings from scripted
// adapters, and the present parameters made from the settings.

namespace {

using ::testing::ElementsAre;
using vorlak::D3DEnumeration;
using vorlak::DisplaySettings;

// Builds a mode in X8R8G8B8 unless another format is given.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT rate, D3DFORMAT format = D3DFMT_X8R8G8B8) {
    return {width, height, rate, format};
}

template <class T>
std::vector<T> List(const Kabelwurm::Data::CKWArray<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

// Formats a mode as width x height @ refresh / format number, for example 1024x768@85/22.
std::string Text(const D3DDISPLAYMODE& mode) {
    return std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "@" + std::to_string(mode.RefreshRate) +
           "/" + std::to_string(mode.Format);
}

// A 1024×768 desktop; modes out of order, some below the minimum size and
// some in a 16-bit format; A8R8G8B8 and X8R8G8B8 back buffers; D16, D24X8
// and D24S8 depth; no multisampling, 2 samples and 4 samples (3 levels).
plat::d3d9::AdapterDesc ScriptedAdapter() {
    plat::d3d9::AdapterDesc adapter = plat::d3d9::recording::DefaultAdapter();
    adapter.description = "Scripted";
    adapter.desktopMode = Mode(1024, 768, 60);
    adapter.modes = {Mode(1024, 768, 85), Mode(800, 600, 75),          Mode(1024, 768, 60),
                     Mode(320, 200, 60),  Mode(300, 200, 60),          Mode(320, 199, 60),
                     Mode(1024, 768, 60, D3DFMT_R5G6B5)};
    adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    adapter.multiSample = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_4_SAMPLES, 3}};
    return adapter;
}

class D3DEnumerationTest : public ::testing::Test {
protected:
    // ChooseInitialSettings reads the globals that one test changes, so they are put back to 1024
    // by 768 for the next test.
    void TearDown() override {
        vorlak::RequestedDisplayWidth = 1024;
        vorlak::RequestedDisplayHeight = 768;
        if (m_enumeration.m_pD3D != nullptr) m_enumeration.m_pD3D->Release();
        plat::d3d9::OverridePlatform(nullptr);
    }

    // Enumerates the adapters with the player's requirements unless the
    // test changed them before.
    HRESULT Enumerate(std::vector<plat::d3d9::AdapterDesc> adapters, bool playerRequirements = true) {
        // Installs the override before Direct3DCreate9, so the Direct3D object it returns
        // enumerates the given adapters.
        plat::d3d9::OverridePlatform(plat::d3d9::recording::MakePlatform(
            std::move(adapters), std::make_shared<plat::d3d9::recording::Recorder>()));
        m_enumeration.m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        // The player requirements go on top of any App* flags a test set before calling.
        if (playerRequirements) m_enumeration.RequirePlayerDisplay();
        return m_enumeration.Enumerate();
    }

    D3DEnumeration m_enumeration;
    DisplaySettings m_settings;
};

TEST_F(D3DEnumerationTest, PlayerRequirementsKeepTheModesAndFormatsTheyAllow) {
    ASSERT_EQ(Enumerate({ScriptedAdapter()}), S_OK);
    ASSERT_EQ(m_enumeration.m_CAdapterInfoList.Size(), 1u);
    const vorlak::D3DAdapterInfo& adapter = *m_enumeration.m_CAdapterInfoList[0];
    EXPECT_EQ(std::string(adapter.AdapterIdentifier.Description), "Scripted");
    std::vector<std::string> modes;
    for (const D3DDISPLAYMODE& mode : adapter.DisplayModeList) modes.push_back(Text(mode));
    // Four of the seven modes are left. 300x200 and 320x199 fall below the minimum size and the
    // R5G6B5 mode is dropped. The rest are sorted by size and then by refresh rate, whatever their
    // order on the adapter.
    EXPECT_THAT(modes, ElementsAre("320x200@60/22", "800x600@75/22", "1024x768@60/22", "1024x768@85/22"));

    // The recording adapter offers HAL only.
    ASSERT_EQ(adapter.DeviceInfoList.Size(), 1u);
    const vorlak::D3DDeviceInfo& device = *adapter.DeviceInfoList[0];
    EXPECT_EQ(device.DevType, D3DDEVTYPE_HAL);
    std::vector<std::string> combos;
    for (const auto& combo : device.DeviceComboList) {
        combos.push_back(std::to_string(combo->AdapterFormat) + "/" + std::to_string(combo->BackBufferFormat) +
                         (combo->IsWindowed ? " windowed" : " fullscreen"));
        // Of the three depth formats, only D24S8 satisfies the player requirements.
        EXPECT_THAT(List(combo->DepthStencilFormatList), ElementsAre(D3DFMT_D24S8));
        EXPECT_THAT(List(combo->MultiSampleTypeList),
                    ElementsAre(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES));
        // The quality list pairs with the type list: three quality levels for 4 samples, one for
        // each of the others.
        EXPECT_THAT(List(combo->MultiSampleQualityList), ElementsAre(1ul, 1ul, 3ul));
        EXPECT_EQ(combo->DSMSConflictList.Size(), 0u);
        EXPECT_THAT(List(combo->VertexProcessingTypeList),
                    ElementsAre(vorlak::PURE_HARDWARE_VP, vorlak::HARDWARE_VP, vorlak::SOFTWARE_VP));
        EXPECT_THAT(List(combo->PresentIntervalList),
                    ElementsAre(D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE));
    }
    // Display format X8R8G8B8 with an A8R8G8B8 or an X8R8G8B8 back buffer, each fullscreen and
    // windowed, in that order.
    EXPECT_THAT(combos, ElementsAre("22/21 fullscreen", "22/21 windowed", "22/22 fullscreen", "22/22 windowed"));
}

TEST_F(D3DEnumerationTest, LowerRequirementsKeepSixteenBitModesAndMoreDepthFormats) {
    m_enumeration.AppUsesDepthBuffer = true;
    m_enumeration.AppUsesMixedVP = true;
    m_enumeration.AppRequiresWindowed = true;
    // Without the player requirements the 16-bit mode stays, so five of seven modes are left; only
    // the two under-size ones are dropped.
    ASSERT_EQ(Enumerate({ScriptedAdapter()}, false), S_OK);
    const vorlak::D3DAdapterInfo& adapter = *m_enumeration.m_CAdapterInfoList[0];
    EXPECT_EQ(adapter.DisplayModeList.Size(), 5u);
    // Sorted by format before the refresh rate.
    EXPECT_EQ(Text(adapter.DisplayModeList[3]), "1024x768@85/22");
    EXPECT_EQ(Text(adapter.DisplayModeList[4]), "1024x768@60/23");
    const auto& combos = adapter.DeviceInfoList[0]->DeviceComboList;
    // Two display formats times two back buffer formats, windowed only.
    ASSERT_EQ(combos.Size(), 4u) << "windowed only, for both display formats";
    EXPECT_EQ(combos[2]->AdapterFormat, D3DFMT_R5G6B5);
    EXPECT_TRUE(combos[0]->IsWindowed);
    EXPECT_THAT(List(combos[0]->DepthStencilFormatList), ElementsAre(D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8));
    // Mixed vertex processing appears between hardware and software only because AppUsesMixedVP is
    // set.
    EXPECT_THAT(List(combos[0]->VertexProcessingTypeList),
                ElementsAre(vorlak::PURE_HARDWARE_VP, vorlak::HARDWARE_VP, vorlak::MIXED_VP, vorlak::SOFTWARE_VP));
}

TEST_F(D3DEnumerationTest, AConfirmCallbackRefusingEveryTypeLeavesNoAdapter) {
    m_enumeration.ConfirmDeviceCallback = [](const D3DCAPS9&, vorlak::VertexProcessingType type, D3DFORMAT,
                                             D3DFORMAT backBuffer) {
        // Accepts only software vertex processing with an X8R8G8B8 back buffer. That leaves one
        // combination each for fullscreen and windowed, with SOFTWARE_VP its only type.
        return type == vorlak::SOFTWARE_VP && backBuffer == D3DFMT_X8R8G8B8;
    };
    ASSERT_EQ(Enumerate({ScriptedAdapter()}), S_OK);
    const auto& combos = m_enumeration.m_CAdapterInfoList[0]->DeviceInfoList[0]->DeviceComboList;
    ASSERT_EQ(combos.Size(), 2u);
    EXPECT_THAT(List(combos[0]->VertexProcessingTypeList), ElementsAre(vorlak::SOFTWARE_VP));

    D3DEnumeration none;
    none.ConfirmDeviceCallback = [](const D3DCAPS9&, vorlak::VertexProcessingType, D3DFORMAT, D3DFORMAT) {
        return false;
    };
    // Reuses the Direct3D object so the same adapter is enumerated under a callback that refuses
    // everything.
    none.m_pD3D = m_enumeration.m_pD3D;
    // Enumerate still returns S_OK with no adapter left; the empty list is what makes
    // ChooseInitialSettings fail.
    EXPECT_EQ(none.Enumerate(), S_OK);
    EXPECT_EQ(none.m_CAdapterInfoList.Size(), 0u);
    EXPECT_FALSE(none.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
}

TEST_F(D3DEnumerationTest, AnAdapterWithoutUsableModesIsLeftOut) {
    plat::d3d9::AdapterDesc small = ScriptedAdapter();
    small.description = "Small";
    // 320x199 is too short, 319x240 too narrow and the 640x480 mode is in a 16-bit format, so this
    // adapter keeps no mode.
    small.modes = {Mode(320, 199, 60), Mode(319, 240, 60), Mode(640, 480, 60, D3DFMT_R5G6B5)};
    ASSERT_EQ(Enumerate({small, ScriptedAdapter()}), S_OK);
    ASSERT_EQ(m_enumeration.m_CAdapterInfoList.Size(), 1u);
    // The adapter that is kept keeps its ordinal 1, even though it is now first in the list.
    EXPECT_EQ(m_enumeration.m_CAdapterInfoList[0]->AdapterOrdinal, 1u);
    EXPECT_EQ(std::string(m_enumeration.m_CAdapterInfoList[0]->AdapterIdentifier.Description), "Scripted");

    D3DEnumeration withoutDirect3D;
    // With no Direct3D object, Enumerate returns E_FAIL.
    EXPECT_EQ(withoutDirect3D.Enumerate(), E_FAIL);
    EXPECT_FALSE(withoutDirect3D.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
}

TEST_F(D3DEnumerationTest, ChoosesWindowedAndFullscreenSettings) {
    ASSERT_EQ(Enumerate({ScriptedAdapter()}), S_OK);
    ASSERT_TRUE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
    const vorlak::D3DAdapterInfo* adapter = m_enumeration.m_CAdapterInfoList[0].get();
    const vorlak::D3DDeviceInfo* device = adapter->DeviceInfoList[0].get();

    // Fullscreen is the default choice, and both halves are filled in.
    EXPECT_FALSE(m_settings.IsWindowed);
    EXPECT_EQ(m_settings.pWindowed_AdapterInfo, adapter);
    EXPECT_EQ(m_settings.pWindowed_DeviceInfo, device);
    // The windowed combination whose back buffer has the display format.
    EXPECT_EQ(m_settings.pWindowed_DeviceCombo, device->DeviceComboList[3].get());
    EXPECT_EQ(Text(m_settings.Windowed_DisplayMode), "1024x768@60/22");
    // The window size is the requested size, 1024 by 768 as restored in TearDown.
    EXPECT_EQ(m_settings.Windowed_Width, 1024u);
    EXPECT_EQ(m_settings.Windowed_Height, 768u);
    EXPECT_EQ(m_settings.Windowed_DepthStencilBufferFormat, D3DFMT_D24S8);
    EXPECT_EQ(m_settings.Windowed_MultisampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(m_settings.Windowed_MultisampleQuality, 0u);
    EXPECT_EQ(m_settings.Windowed_VertexProcessingType, vorlak::PURE_HARDWARE_VP);
    // The windowed half takes IMMEDIATE while the fullscreen half takes DEFAULT, each the interval
    // these tests expect from the same combination's list.
    EXPECT_EQ(m_settings.Windowed_PresentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);

    EXPECT_EQ(m_settings.pFullscreen_AdapterInfo, adapter);
    // Index 2 is the fullscreen combination with an X8R8G8B8 back buffer.
    EXPECT_EQ(m_settings.pFullscreen_DeviceCombo, device->DeviceComboList[2].get());
    // The last of the modes of the requested size.
    EXPECT_EQ(Text(m_settings.Fullscreen_DisplayMode), "1024x768@85/22");
    EXPECT_EQ(m_settings.Fullscreen_DepthStencilBufferFormat, D3DFMT_D24S8);
    EXPECT_EQ(m_settings.Fullscreen_MultisampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(m_settings.Fullscreen_VertexProcessingType, vorlak::PURE_HARDWARE_VP);
    EXPECT_EQ(m_settings.Fullscreen_PresentInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(m_settings.AdapterOrdinal(), 0u);
}

TEST_F(D3DEnumerationTest, MultisamplingIsChosenForTheWindowOnly) {
    ASSERT_EQ(Enumerate({ScriptedAdapter()}), S_OK);
    ASSERT_TRUE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_4_SAMPLES, m_settings));
    EXPECT_EQ(m_settings.Windowed_MultisampleType, D3DMULTISAMPLE_4_SAMPLES);
    // The adapter reports 3 quality levels for 4 samples, and the highest usable quality is one
    // less, 2.
    EXPECT_EQ(m_settings.Windowed_MultisampleQuality, 2u) << "the highest of three levels";
    // The requested type is not applied to fullscreen, which stays without multisampling.
    EXPECT_EQ(m_settings.Fullscreen_MultisampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(m_settings.Fullscreen_MultisampleQuality, 0u);

    // A type no windowed HAL combination offers fails the whole choice.
    DisplaySettings untouched;
    EXPECT_FALSE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_8_SAMPLES, untouched));
    // The failed choice leaves the settings object as it was constructed.
    EXPECT_EQ(untouched.pFullscreen_DeviceCombo, nullptr);
}

TEST_F(D3DEnumerationTest, ARequestedSizeNoModeHasGivesTheSmallestMode) {
    struct Case {
        const char* name;
        std::vector<D3DDISPLAYMODE> modes;
        unsigned short width, height;
        const char* chosen;
    };
    const Case cases[] = {
        {"size not offered", {Mode(1024, 768, 60), Mode(800, 600, 75), Mode(640, 480, 60)}, 1000, 700,
         "640x480@60/22"},
        {"desktop size missing", {Mode(800, 600, 60), Mode(640, 480, 60), Mode(800, 600, 75)}, 1024, 768,
         "640x480@60/22"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        plat::d3d9::AdapterDesc adapter = ScriptedAdapter();
        adapter.modes = test.modes;
        // Each case enumerates from scratch, so the Direct3D object and both lists are dropped
        // first.
        if (m_enumeration.m_pD3D != nullptr) m_enumeration.m_pD3D->Release();
        m_enumeration.m_pD3D = nullptr;
        m_enumeration.m_CAdapterInfoList.Clear();
        m_enumeration.m_CAllowedAdapterFormatList.Clear();
        ASSERT_EQ(Enumerate({adapter}), S_OK);
        // The requested size is set after Enumerate and read by ChooseInitialSettings.
        vorlak::RequestedDisplayWidth = test.width;
        vorlak::RequestedDisplayHeight = test.height;
        ASSERT_TRUE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
        // In both cases no mode has the requested size, and 640x480 is the smallest mode offered.
        EXPECT_EQ(Text(m_settings.Fullscreen_DisplayMode), test.chosen);
        // The window keeps the requested size even when no display mode has it.
        EXPECT_EQ(m_settings.Windowed_Width, test.width);
        EXPECT_EQ(m_settings.Windowed_Height, test.height);
    }
}

TEST_F(D3DEnumerationTest, ATargetSizeOnlyInAnotherFormatGivesTheLastModeOfItsWidth) {
    plat::d3d9::AdapterDesc adapter = ScriptedAdapter();
    // Without the player requirements the R5G6B5 1024x768 mode is kept, but the chosen combination
    // uses X8R8G8B8. The 1024-wide mode in that format is then picked, not the 70 Hz one.
    adapter.modes = {Mode(1024, 768, 70, D3DFMT_R5G6B5), Mode(1024, 768, 60), Mode(1024, 600, 60), Mode(800, 600, 60)};
    ASSERT_EQ(Enumerate({adapter}, false), S_OK);
    ASSERT_TRUE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
    EXPECT_EQ(m_settings.pFullscreen_DeviceCombo->AdapterFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(Text(m_settings.Fullscreen_DisplayMode), "1024x768@60/22");
    // Neither AppUsesDepthBuffer nor the player requirements are set, so no depth format is
    // chosen.
    EXPECT_EQ(m_settings.Fullscreen_DepthStencilBufferFormat, D3DFMT_UNKNOWN) << "no depth buffer asked for";
}

TEST_F(D3DEnumerationTest, PresentParametersFollowTheHalfInForce) {
    ASSERT_EQ(Enumerate({ScriptedAdapter()}), S_OK);
    ASSERT_TRUE(m_enumeration.ChooseInitialSettings(D3DMULTISAMPLE_NONE, m_settings));
    // The handle is only compared with hDeviceWindow.
    const HWND window = reinterpret_cast<HWND>(0x20);
    struct Case {
        const char* name;
        bool windowed;
        D3DMULTISAMPLE_TYPE type;
        DWORD quality;
        D3DSWAPEFFECT swap;
    };
    const Case cases[] = {
        {"window", true, D3DMULTISAMPLE_NONE, 0, D3DSWAPEFFECT_COPY},
        {"multisampled window", true, D3DMULTISAMPLE_4_SAMPLES, 2, D3DSWAPEFFECT_DISCARD},
        {"window with a quality level only", true, D3DMULTISAMPLE_NONE, 1, D3DSWAPEFFECT_DISCARD},
        {"fullscreen", false, D3DMULTISAMPLE_NONE, 0, D3DSWAPEFFECT_FLIP},
        {"multisampled fullscreen", false, D3DMULTISAMPLE_2_SAMPLES, 0, D3DSWAPEFFECT_DISCARD},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DisplaySettings settings = m_settings;
        settings.IsWindowed = test.windowed;
        (test.windowed ? settings.Windowed_MultisampleType : settings.Fullscreen_MultisampleType) = test.type;
        (test.windowed ? settings.Windowed_MultisampleQuality : settings.Fullscreen_MultisampleQuality) = test.quality;
        // The window size and interval are changed only on the copy, to show which half the
        // parameters come from.
        settings.Windowed_Width = 640;
        settings.Windowed_Height = 400;
        settings.Windowed_PresentInterval = D3DPRESENT_INTERVAL_ONE;
        const D3DPRESENT_PARAMETERS parameters = vorlak::FillPresentParameters(settings, window);
        // Fullscreen takes its size from the chosen display mode, 1024x768@85, not from the window
        // fields.
        EXPECT_EQ(parameters.BackBufferWidth, test.windowed ? 640u : 1024u);
        EXPECT_EQ(parameters.BackBufferHeight, test.windowed ? 400u : 768u);
        EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
        // A count of 0 is passed as is, not raised to 1.
        EXPECT_EQ(parameters.BackBufferCount, 0u);
        EXPECT_EQ(parameters.MultiSampleType, test.type);
        EXPECT_EQ(parameters.MultiSampleQuality, test.quality);
        EXPECT_EQ(parameters.SwapEffect, test.swap);
        EXPECT_EQ(parameters.hDeviceWindow, window);
        EXPECT_EQ(parameters.Windowed, test.windowed ? TRUE : FALSE);
        EXPECT_EQ(parameters.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(parameters.Flags, 0u);
        // The refresh rate comes from the fullscreen mode (85) and is 0 for a window.
        EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, test.windowed ? 0u : 85u);
        EXPECT_EQ(parameters.PresentationInterval,
                  test.windowed ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT);
    }
}

}  // namespace
