/*
 * Drives the settings view. OnInitDialog fills the adapter and aspect-ratio lists; after that,
 * each selection or click runs a handler that writes the choice into m_CSettings and refills the
 * lists that depend on it. The chain goes adapter, windowed or fullscreen, adapter format,
 * resolution and refresh rate, back-buffer format and device combo, depth-stencil format, then
 * multisample type. Writes go through accessors that return references into the half of the
 * settings that IsWindowed selects, so flipping that flag redirects all later writes. List items
 * carry a uintptr_t beside their text (an adapter pointer, a packed size, a rate, a format or a
 * float's bits), and handlers read that value rather than the text.
 */
#include "CSettingsDialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

using plat::ui::DialogControls;
using vorlak::D3DAdapterInfo;
using vorlak::D3DDeviceCombo;
using vorlak::D3DDeviceInfo;

namespace {

// Landscape ratios come first, then their portrait inverses. Each is rounded to float once here,
// so a DisplayAspect taken from this table matches its entry bit for bit.
constexpr CSettingsDialog::AspectRatio kAspectRatios[] = {
    {"4:3", static_cast<float>(4.0 / 3.0)},    {"5:4", static_cast<float>(5.0 / 4.0)},
    {"16:9", static_cast<float>(16.0 / 9.0)},  {"16:10", static_cast<float>(16.0 / 10.0)},
    {"2:1", static_cast<float>(2.0 / 1.0)},    {"3:2", static_cast<float>(3.0 / 2.0)},
    {"3:4", static_cast<float>(3.0 / 4.0)},    {"4:5", static_cast<float>(4.0 / 5.0)},
    {"9:16", static_cast<float>(9.0 / 16.0)},  {"10:16", static_cast<float>(10.0 / 16.0)},
    {"1:2", static_cast<float>(1.0 / 2.0)},    {"2:3", static_cast<float>(2.0 / 3.0)},
};

// Stores a float's bit pattern as list data; DataFloat reverses it. Matching by bits finds an
// entry only when the stored aspect is exactly the table's float, not merely close to it.
uintptr_t FloatData(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float DataFloat(uintptr_t data) {
    const auto bits = static_cast<uint32_t>(data);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Packs the width into the low 16 bits and the height above them. For example, 1920 x 1080 gives
// 1080 * 65536 + 1920 = 70780800.
uintptr_t SizeData(UINT width, UINT height) { return (uintptr_t{height} << 16) + width; }

// The settings' value when it is among the offered ones, else the first
// offered; the settings' value when nothing is offered.
template <class T, class List>
T CurrentOrFirst(T current, const List& offered) {
    // Compares by equality only and returns on the first match, so duplicates in the offered list
    // do no harm.
    for (const T& value : offered)
        if (value == current) return current;
    return offered.empty() ? current : offered.front();
}

}  // namespace

CSettingsDialog::CSettingsDialog(vorlak::D3DEnumeration& enumeration, const vorlak::DisplaySettings& settings,
                                 bool& loop, CDialogPicture* picture)
    : m_CEnumeration(enumeration), m_CSettings(settings), m_bLoop(loop), m_pPicture(picture) {
    // The credit and web-page texts and addresses that the view shows beside the controls.
    m_CContent.creditsText = "Gropfel, the demo player: code, music and pictures by the Gropfel team";
    m_CContent.creditsAddress = "https://gropfel.invalid/credits";
    m_CContent.webPageText = "The production's web page";
    m_CContent.webPageAddress = "https://gropfel.invalid/";
}

int CSettingsDialog::Run() { return plat::ui::RunSettingsView(*this, m_CContent); }

std::string CSettingsDialog::PresentIntervalName(unsigned int interval) {
    switch (interval) {
        case D3DPRESENT_INTERVAL_DEFAULT: return "Default";
        case D3DPRESENT_INTERVAL_ONE: return "At Vertical Retrace";
        case D3DPRESENT_INTERVAL_TWO: return "Every 2 VRetraces";
        case D3DPRESENT_INTERVAL_THREE: return "Every 3 VRetraces";
        case D3DPRESENT_INTERVAL_FOUR: return "Every 4 VRetraces";
        case D3DPRESENT_INTERVAL_IMMEDIATE: return "Immediate";
        default: return "Unknown PresentInterval";
    }
}

std::string CSettingsDialog::MultisampleTypeName(unsigned int type) {
    if (type == D3DMULTISAMPLE_NONE) return "None";
    if (type == D3DMULTISAMPLE_NONMASKABLE) return "Nonmaskable";
    // Counts from 2 to 16 get a generated text, e.g. 4 gives "4 samples"; any other value outside
    // the two named types is reported as unknown.
    if (type >= 2 && type <= 16) return std::to_string(type) + " samples";
    return "Unknown Multisample Type";
}

std::string CSettingsDialog::RefreshRateName(unsigned int rate) {
    // Zero stands for the default rate: 0 shows "Default Rate", while 60 shows "60 Hz".
    return rate == 0 ? std::string("Default Rate") : std::to_string(rate) + " Hz";
}

const CSettingsDialog::AspectRatio* CSettingsDialog::AspectRatios(int& count) {
    // The count is computed from the table's size (12 entries), so it follows any change to the
    // table.
    count = static_cast<int>(sizeof kAspectRatios / sizeof kAspectRatios[0]);
    return kAspectRatios;
}

// Each accessor returns a reference, so an assignment through it writes into the half that
// IsWindowed selects at the moment of the call.
D3DAdapterInfo*& CSettingsDialog::Adapter() {
    return m_CSettings.IsWindowed ? m_CSettings.pWindowed_AdapterInfo : m_CSettings.pFullscreen_AdapterInfo;
}
D3DDeviceInfo*& CSettingsDialog::Device() {
    return m_CSettings.IsWindowed ? m_CSettings.pWindowed_DeviceInfo : m_CSettings.pFullscreen_DeviceInfo;
}
D3DDeviceCombo*& CSettingsDialog::Combo() {
    return m_CSettings.IsWindowed ? m_CSettings.pWindowed_DeviceCombo : m_CSettings.pFullscreen_DeviceCombo;
}
D3DDISPLAYMODE& CSettingsDialog::Mode() {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_DisplayMode : m_CSettings.Fullscreen_DisplayMode;
}
D3DFORMAT& CSettingsDialog::DepthStencilFormat() {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_DepthStencilBufferFormat
                                  : m_CSettings.Fullscreen_DepthStencilBufferFormat;
}
D3DMULTISAMPLE_TYPE& CSettingsDialog::MultisampleType() {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_MultisampleType : m_CSettings.Fullscreen_MultisampleType;
}
DWORD& CSettingsDialog::MultisampleQuality() {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_MultisampleQuality
                                  : m_CSettings.Fullscreen_MultisampleQuality;
}
vorlak::VertexProcessingType& CSettingsDialog::VertexProcessing() {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_VertexProcessingType
                                  : m_CSettings.Fullscreen_VertexProcessingType;
}
UINT& CSettingsDialog::PresentInterval() {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_PresentInterval : m_CSettings.Fullscreen_PresentInterval;
}
// In a window the back buffer has the render size; fullscreen it has the
// display mode's.
UINT CSettingsDialog::CurrentWidth() const {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_Width : m_CSettings.Fullscreen_DisplayMode.Width;
}
UINT CSettingsDialog::CurrentHeight() const {
    return m_CSettings.IsWindowed ? m_CSettings.Windowed_Height : m_CSettings.Fullscreen_DisplayMode.Height;
}

void CSettingsDialog::OnInitDialog(DialogControls& controls) {
    // Only the half in force at opening is set to hardware vertex processing; the other half keeps
    // its copied value.
    VertexProcessing() = vorlak::HARDWARE_VP;

    const UINT ordinal = m_CSettings.AdapterOrdinal();
    for (const auto& adapter : m_CEnumeration.m_CAdapterInfoList) {
        // The description is a fixed-size char array, so strnlen bounds the copy by the array's
        // size in case no terminator is present.
        const char* description = adapter->AdapterIdentifier.Description;
        // Each item's data is the adapter info's address, which the handlers cast back. The
        // enumeration behind m_CEnumeration must therefore outlive the dialog.
        controls.AddItem(plat::ui::kSettingsAdapter,
                         std::string(description, strnlen(description, sizeof adapter->AdapterIdentifier.Description)),
                         reinterpret_cast<uintptr_t>(adapter.get()));
    }
    // Selects the adapter whose ordinal the settings hold. If none matches, or selecting fails,
    // the first adapter is selected instead.
    for (const auto& adapter : m_CEnumeration.m_CAdapterInfoList)
        if (adapter->AdapterOrdinal == ordinal)
            if (controls.SelectByData(plat::ui::kSettingsAdapter, reinterpret_cast<uintptr_t>(adapter.get()))) break;
    if (!controls.HasSelection(plat::ui::kSettingsAdapter)) controls.SelectFirst(plat::ui::kSettingsAdapter);

    if (m_pPicture != nullptr) {
        m_pPicture->LoadFromResource();
        m_CContent.picture = m_pPicture->Encoded();
    }

    for (const AspectRatio& ratio : kAspectRatios)
        controls.AddItem(plat::ui::kSettingsAspectRatio, ratio.name, FloatData(ratio.ratio));
    // The stored aspect is matched bit-exactly. An aspect not in the table, such as a computed
    // value near 16:9 that differs from the table's float, falls back to the first entry, 4:3.
    if (!controls.SelectByData(plat::ui::kSettingsAspectRatio, FloatData(m_CSettings.DisplayAspect)))
        controls.SelectFirst(plat::ui::kSettingsAspectRatio);
}

int CSettingsDialog::OnClicked(DialogControls& controls, int id) {
    switch (id) {
        // Start and Cancel return the dialog's results; every other click returns kGoOn after it
        // is handled.
        case plat::ui::kSettingsStart: return kStart;
        case plat::ui::kSettingsCancel: return kCancel;
        case plat::ui::kSettingsWindowed:
        // Both radio buttons go to the same handler, which reads only the windowed button's check
        // state.
        case plat::ui::kSettingsFullscreen: WindowedFullscreenChanged(controls); break;
        // The loop flag is the caller's own bool and changes at once, even if the dialog is then
        // cancelled.
        case plat::ui::kSettingsLoop: m_bLoop = controls.IsChecked(plat::ui::kSettingsLoop); break;
        default: break;
    }
    return kGoOn;
}

void CSettingsDialog::OnSelectionChange(DialogControls& controls, int id) {
    switch (id) {
        case plat::ui::kSettingsAdapter: AdapterChanged(controls); break;
        case plat::ui::kSettingsAdapterFormat: AdapterFormatChanged(controls); break;
        case plat::ui::kSettingsResolution: ResolutionChanged(controls); break;
        case plat::ui::kSettingsRefreshRate:
            // Windowed, the refresh list shows only the windowed mode's rate, so only a fullscreen
            // selection is stored.
            if (!m_CSettings.IsWindowed && controls.HasSelection(id))
                m_CSettings.Fullscreen_DisplayMode.RefreshRate = static_cast<UINT>(controls.SelectedData(id));
            break;
        case plat::ui::kSettingsBackBufferFormat: BackBufferFormatChanged(controls); break;
        case plat::ui::kSettingsDepthStencilFormat: DepthStencilFormatChanged(controls); break;
        case plat::ui::kSettingsMultisampleType: MultisampleTypeChanged(controls); break;
        case plat::ui::kSettingsPresentInterval:
            if (controls.HasSelection(id)) PresentInterval() = static_cast<UINT>(controls.SelectedData(id));
            break;
        case plat::ui::kSettingsAspectRatio:
            if (controls.HasSelection(id)) m_CSettings.DisplayAspect = DataFloat(controls.SelectedData(id));
            break;
        default: break;
    }
}

void CSettingsDialog::AdapterChanged(DialogControls& controls) {
    // A null pointer leaves the settings and controls unchanged.
    auto* adapter = reinterpret_cast<D3DAdapterInfo*>(controls.SelectedData(plat::ui::kSettingsAdapter));
    if (adapter == nullptr) return;
    Adapter() = adapter;
    // A windowed back buffer uses the desktop's format, so that format is read from the adapter's
    // current display mode. If the query fails, the previous format stays.
    if (m_CSettings.IsWindowed && m_CEnumeration.m_pD3D != nullptr) {
        D3DDISPLAYMODE desktop{};
        if (SUCCEEDED(m_CEnumeration.m_pD3D->GetAdapterDisplayMode(adapter->AdapterOrdinal, &desktop)))
            m_CSettings.Windowed_DisplayMode.Format = desktop.Format;
    }
    bool windowed = false;
    bool fullscreen = false;
    // Scans every combo of every device on the adapter to learn whether windowed mode, fullscreen
    // mode or both are supported, and enables each button to match.
    for (const auto& device : adapter->DeviceInfoList) {
        for (const auto& combo : device->DeviceComboList) {
            windowed = windowed || combo->IsWindowed;
            fullscreen = fullscreen || !combo->IsWindowed;
        }
    }
    controls.Enable(plat::ui::kSettingsWindowed, windowed);
    controls.Enable(plat::ui::kSettingsFullscreen, fullscreen);
    // Windowed when asked for and possible, and whenever fullscreen is not.
    const bool checkWindowed = windowed && (m_CSettings.IsWindowed || !fullscreen);
    // Example: an adapter with fullscreen combos only gives windowed false, so Fullscreen is
    // checked even when the settings asked for a window.
    controls.SetChecked(plat::ui::kSettingsWindowed, checkWindowed);
    controls.SetChecked(plat::ui::kSettingsFullscreen, !checkWindowed);
    // Called directly, so the rest of the chain runs for the new adapter.
    WindowedFullscreenChanged(controls);
}

void CSettingsDialog::WindowedFullscreenChanged(DialogControls& controls) {
    // The flag is read first because it switches the half that every accessor below refers to.
    m_CSettings.IsWindowed = controls.IsChecked(plat::ui::kSettingsWindowed);
    // The half now in force takes the adapter shown.
    if (auto* adapter = reinterpret_cast<D3DAdapterInfo*>(controls.SelectedData(plat::ui::kSettingsAdapter)))
        Adapter() = adapter;
    // The adapter-format list is emptied and left without a selection, so ChosenAdapterFormat
    // supplies the format.
    controls.Clear(plat::ui::kSettingsAdapterFormat);
    controls.SelectFirst(plat::ui::kSettingsAdapterFormat);
    // Windowed, the refresh rate is fixed to the windowed mode's rate; fullscreen, the list is
    // re-enabled for the rates of the chosen mode.
    if (m_CSettings.IsWindowed)
        ShowWindowedRefreshRate(controls);
    else
        controls.Enable(plat::ui::kSettingsRefreshRate, true);
}

D3DFORMAT CSettingsDialog::ChosenAdapterFormat(const DialogControls& controls) const {
    if (controls.HasSelection(plat::ui::kSettingsAdapterFormat))
        return static_cast<D3DFORMAT>(controls.SelectedData(plat::ui::kSettingsAdapterFormat));
    // A window has the desktop's format.
    if (m_CSettings.IsWindowed) return m_CSettings.Windowed_DisplayMode.Format;
    // Collects each distinct adapter format of the fullscreen combos in the order first met. For
    // example, combos with formats A, B, A give [A, B], and a current format not in that list
    // yields A.
    std::vector<D3DFORMAT> formats;
    if (const D3DAdapterInfo* adapter = m_CSettings.pFullscreen_AdapterInfo) {
        for (const auto& device : adapter->DeviceInfoList)
            for (const auto& combo : device->DeviceComboList)
                if (!combo->IsWindowed && std::find(formats.begin(), formats.end(), combo->AdapterFormat) == formats.end())
                    formats.push_back(combo->AdapterFormat);
    }
    return CurrentOrFirst(m_CSettings.Fullscreen_DisplayMode.Format, formats);
}

D3DFORMAT CSettingsDialog::ChosenBackBufferFormat(const DialogControls& controls) const {
    if (controls.HasSelection(plat::ui::kSettingsBackBufferFormat))
        return static_cast<D3DFORMAT>(controls.SelectedData(plat::ui::kSettingsBackBufferFormat));
    // Offers the back-buffer formats of combos that share the half's windowed flag and adapter
    // format, keeping the current combo's format when it is among them.
    const bool windowed = m_CSettings.IsWindowed;
    const D3DAdapterInfo* adapter = windowed ? m_CSettings.pWindowed_AdapterInfo : m_CSettings.pFullscreen_AdapterInfo;
    const D3DDeviceCombo* current = windowed ? m_CSettings.pWindowed_DeviceCombo : m_CSettings.pFullscreen_DeviceCombo;
    const D3DFORMAT adapterFormat =
        windowed ? m_CSettings.Windowed_DisplayMode.Format : m_CSettings.Fullscreen_DisplayMode.Format;
    std::vector<D3DFORMAT> formats;
    if (adapter != nullptr) {
        for (const auto& device : adapter->DeviceInfoList)
            for (const auto& combo : device->DeviceComboList)
                if (combo->IsWindowed == windowed && combo->AdapterFormat == adapterFormat)
                    formats.push_back(combo->BackBufferFormat);
    }
    // Without a current combo, D3DFMT_UNKNOWN is the value sought, so unless it is listed itself,
    // the first offered format is taken.
    return CurrentOrFirst(current != nullptr ? current->BackBufferFormat : D3DFMT_UNKNOWN, formats);
}

D3DFORMAT CSettingsDialog::ChosenDepthStencilFormat(const DialogControls& controls) const {
    if (controls.HasSelection(plat::ui::kSettingsDepthStencilFormat))
        return static_cast<D3DFORMAT>(controls.SelectedData(plat::ui::kSettingsDepthStencilFormat));
    const bool windowed = m_CSettings.IsWindowed;
    const D3DDeviceCombo* combo = windowed ? m_CSettings.pWindowed_DeviceCombo : m_CSettings.pFullscreen_DeviceCombo;
    const D3DFORMAT current =
        windowed ? m_CSettings.Windowed_DepthStencilBufferFormat : m_CSettings.Fullscreen_DepthStencilBufferFormat;
    if (combo == nullptr) return current;
    // The combo's list is copied into a vector because CurrentOrFirst calls empty() and front().
    const std::vector<D3DFORMAT> formats(combo->DepthStencilFormatList.begin(), combo->DepthStencilFormatList.end());
    return CurrentOrFirst(current, formats);
}

void CSettingsDialog::AdapterFormatChanged(DialogControls& controls) {
    const D3DAdapterInfo* adapter = Adapter();
    if (adapter == nullptr) return;
    const D3DFORMAT format = ChosenAdapterFormat(controls);
    // The format is written into the mode first, so the resolutions listed here and the refresh
    // rates matched later both use it.
    Mode().Format = format;
    controls.Clear(plat::ui::kSettingsResolution);
    // Modes of one size at several refresh rates would add the same text repeatedly, so items are
    // deduplicated by text; 1024 x 768 at 60 and 75 Hz gives one item.
    for (const D3DDISPLAYMODE& mode : adapter->DisplayModeList) {
        if (mode.Format != format) continue;
        const std::string text = std::to_string(mode.Width) + " x " + std::to_string(mode.Height);
        if (!controls.ContainsText(plat::ui::kSettingsResolution, text))
            controls.AddItem(plat::ui::kSettingsResolution, text, SizeData(mode.Width, mode.Height));
    }
    // Preselects the size in force (the render size when windowed, the mode's size when
    // fullscreen), otherwise the first size listed.
    if (!controls.SelectByData(plat::ui::kSettingsResolution, SizeData(CurrentWidth(), CurrentHeight())))
        controls.SelectFirst(plat::ui::kSettingsResolution);
    // The back-buffer list is emptied, leaving ChosenBackBufferFormat to decide the format.
    controls.Clear(plat::ui::kSettingsBackBufferFormat);
    controls.SelectFirst(plat::ui::kSettingsBackBufferFormat);
}

void CSettingsDialog::ResolutionChanged(DialogControls& controls) {
    // Nothing to choose from (no mode of the format): the size stays.
    if (controls.HasSelection(plat::ui::kSettingsResolution)) {
        const uintptr_t size = controls.SelectedData(plat::ui::kSettingsResolution);
        // Reverses SizeData: 70780800 & 0xFFFF gives width 1920, and 70780800 >> 16 gives height
        // 1080.
        const auto width = static_cast<UINT>(size & 0xFFFF);
        const auto height = static_cast<UINT>((size >> 16) & 0xFFFF);
        // A windowed choice leaves the fullscreen mode untouched, while either choice sets the
        // render size.
        if (!m_CSettings.IsWindowed) {
            m_CSettings.Fullscreen_DisplayMode.Width = width;
            m_CSettings.Fullscreen_DisplayMode.Height = height;
        }
        // The render size follows the mode.
        m_CSettings.Windowed_Width = width;
        m_CSettings.Windowed_Height = height;
    }
    if (m_CSettings.IsWindowed) {
        ShowWindowedRefreshRate(controls);
        return;
    }
    // Fullscreen, the refresh list offers each rate of the modes that match the mode's format and
    // size, deduplicated by text.
    const D3DAdapterInfo* adapter = Adapter();
    if (adapter == nullptr) return;
    const D3DDISPLAYMODE& current = m_CSettings.Fullscreen_DisplayMode;
    controls.Clear(plat::ui::kSettingsRefreshRate);
    for (const D3DDISPLAYMODE& mode : adapter->DisplayModeList) {
        if (mode.Format != current.Format || mode.Width != current.Width || mode.Height != current.Height) continue;
        const std::string text = RefreshRateName(mode.RefreshRate);
        if (!controls.ContainsText(plat::ui::kSettingsRefreshRate, text))
            controls.AddItem(plat::ui::kSettingsRefreshRate, text, mode.RefreshRate);
    }
    // A rate the new size lacks falls back to the first rate listed.
    if (!controls.SelectByData(plat::ui::kSettingsRefreshRate, current.RefreshRate))
        controls.SelectFirst(plat::ui::kSettingsRefreshRate);
}

void CSettingsDialog::ShowWindowedRefreshRate(DialogControls& controls) {
    const UINT rate = m_CSettings.Windowed_DisplayMode.RefreshRate;
    controls.Clear(plat::ui::kSettingsRefreshRate);
    // Holds exactly one item, the windowed mode's rate (0 shows as "Default Rate"), and the list
    // is then disabled.
    controls.AddItem(plat::ui::kSettingsRefreshRate, RefreshRateName(rate), rate);
    controls.SelectFirst(plat::ui::kSettingsRefreshRate);
    controls.Enable(plat::ui::kSettingsRefreshRate, false);
}

void CSettingsDialog::BackBufferFormatChanged(DialogControls& controls) {
    D3DAdapterInfo* adapter = Adapter();
    if (adapter == nullptr) return;
    // The adapter format comes from the mode of the half in force, as AdapterFormatChanged stored
    // it.
    const D3DFORMAT adapterFormat = Mode().Format;
    const D3DFORMAT backBufferFormat = ChosenBackBufferFormat(controls);
    D3DDeviceCombo* chosen = nullptr;
    // The first combo matching the windowed flag, adapter format and back-buffer format wins. The
    // inner break leaves only the combo loop, so the check after it ends the device loop.
    for (const auto& device : adapter->DeviceInfoList) {
        for (const auto& combo : device->DeviceComboList) {
            if (combo->IsWindowed == m_CSettings.IsWindowed && combo->AdapterFormat == adapterFormat &&
                combo->BackBufferFormat == backBufferFormat) {
                // Device and combo are set from the same match, so they describe the same device.
                Device() = device.get();
                chosen = combo.get();
                break;
            }
        }
        if (chosen != nullptr) break;
    }
    // No combination of these formats: the device settings stay.
    if (chosen == nullptr) return;
    Combo() = chosen;
    // The depth-stencil list is emptied so ChosenDepthStencilFormat decides, and the present
    // intervals are then refilled from the new combo.
    controls.Clear(plat::ui::kSettingsDepthStencilFormat);
    controls.SelectFirst(plat::ui::kSettingsDepthStencilFormat);
    controls.Clear(plat::ui::kSettingsPresentInterval);
    for (const unsigned int interval : chosen->PresentIntervalList)
        controls.AddItem(plat::ui::kSettingsPresentInterval, PresentIntervalName(interval), interval);
    // Keeps the settings' present interval when the combo offers it, otherwise selects the first
    // one offered.
    if (!controls.SelectByData(plat::ui::kSettingsPresentInterval, PresentInterval()))
        controls.SelectFirst(plat::ui::kSettingsPresentInterval);
}

void CSettingsDialog::DepthStencilFormatChanged(DialogControls& controls) {
    const D3DDeviceCombo* combo = Combo();
    if (combo == nullptr) return;
    const D3DFORMAT depthStencil = ChosenDepthStencilFormat(controls);
    // The format is stored only when the program uses a depth buffer, but the multisample list is
    // filtered against it either way.
    if (m_CEnumeration.AppUsesDepthBuffer) DepthStencilFormat() = depthStencil;
    controls.Clear(plat::ui::kSettingsMultisampleType);
    for (const D3DMULTISAMPLE_TYPE type : combo->MultiSampleTypeList) {
        // Nonmaskable is never offered, and types paired with the chosen depth-stencil format in
        // the conflict list are skipped. With a conflict (that format, 4 samples), "4 samples" is
        // left out.
        if (type == D3DMULTISAMPLE_NONMASKABLE) continue;
        bool conflicts = false;
        for (const vorlak::D3DDSMSConflict& conflict : combo->DSMSConflictList)
            conflicts = conflicts || (conflict.DSFormat == depthStencil && conflict.MSType == type);
        if (!conflicts) controls.AddItem(plat::ui::kSettingsMultisampleType, MultisampleTypeName(type), type);
    }
    // Reselects the stored multisample type when it is still offered, otherwise the first type
    // remaining.
    if (!controls.SelectByData(plat::ui::kSettingsMultisampleType, MultisampleType()))
        controls.SelectFirst(plat::ui::kSettingsMultisampleType);
}

void CSettingsDialog::MultisampleTypeChanged(DialogControls& controls) {
    const D3DDeviceCombo* combo = Combo();
    if (combo == nullptr || !controls.HasSelection(plat::ui::kSettingsMultisampleType)) return;
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(controls.SelectedData(plat::ui::kSettingsMultisampleType));
    MultisampleType() = type;
    // Stays all bits set unless the type is found. The loop stops at the shorter list so the
    // indices of the two lists stay paired.
    DWORD quality = static_cast<DWORD>(-1);
    for (unsigned int i = 0; i < combo->MultiSampleTypeList.Size() && i < combo->MultiSampleQualityList.Size(); ++i)
        if (combo->MultiSampleTypeList[i] == type) {
            // The quality list holds a level count per type, and the highest valid level is one
            // less: a count of 3 stores quality 2.
            quality = static_cast<DWORD>(combo->MultiSampleQualityList[i] - 1);
            break;
        }
    MultisampleQuality() = quality;
}
