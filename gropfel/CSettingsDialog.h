#pragma once

#include <string>

#include "CDialogPicture.h"
#include "core/D3DEnumeration.h"
#include "ui/SettingsView.h"

// The settings dialog's logic: it edits a copy of the display settings,
// offering only what the adapter enumeration found (adapters, windowed or
// fullscreen, resolutions, refresh rates, multisampling, present intervals),
// the monitor's aspect ratio and whether the demo loops. The dialog works on
// the windowed or the fullscreen half of the settings, as their windowed
// flag selects.
//
// The adapter-format, back-buffer-format and depth-stencil-format lists are
// not in the dialog: where a step would read them it takes the settings'
// value when the adapter offers it, else the first one offered, as the list
// would have selected.
class CSettingsDialog : public plat::ui::DialogHandler {
public:
    // Results of the dialog.
    static constexpr int kStart = 0;
    static constexpr int kCancel = 1;

    // The dialog edits a copy of the settings; the loop flag is the player's
    // own and changes with the "Loop Demo" check box. With a picture object
    // the dialog loads the program's picture into it when it opens and shows
    // it; a picture that cannot be loaded throws CKWException out of Run.
    CSettingsDialog(vorlak::D3DEnumeration& enumeration, const vorlak::DisplaySettings& settings, bool& loop,
                    CDialogPicture* picture = nullptr);

    // Shows the dialog: kStart, kCancel or plat::ui::kSettingsViewUnavailable.
    int Run();

    const vorlak::DisplaySettings& Settings() const { return m_CSettings; }
    // What the view shows besides the controls: the links and the picture.
    const plat::ui::SettingsViewContent& Content() const { return m_CContent; }

    void OnInitDialog(plat::ui::DialogControls& controls) override;
    void OnSelectionChange(plat::ui::DialogControls& controls, int id) override;
    int OnClicked(plat::ui::DialogControls& controls, int id) override;

    // The texts the lists show.
    static std::string PresentIntervalName(unsigned int interval);
    static std::string MultisampleTypeName(unsigned int type);
    static std::string RefreshRateName(unsigned int rate);
    // The aspect ratios offered, in their order: name and w / h.
    struct AspectRatio {
        const char* name;
        float ratio;
    };
    static const AspectRatio* AspectRatios(int& count);

private:
    // The half of the settings the windowed flag selects.
    vorlak::D3DAdapterInfo*& Adapter();
    vorlak::D3DDeviceInfo*& Device();
    vorlak::D3DDeviceCombo*& Combo();
    D3DDISPLAYMODE& Mode();
    D3DFORMAT& DepthStencilFormat();
    D3DMULTISAMPLE_TYPE& MultisampleType();
    DWORD& MultisampleQuality();
    vorlak::VertexProcessingType& VertexProcessing();
    UINT& PresentInterval();
    // The size the resolution list preselects.
    UINT CurrentWidth() const;
    UINT CurrentHeight() const;

    void AdapterChanged(plat::ui::DialogControls& controls);
    void WindowedFullscreenChanged(plat::ui::DialogControls& controls);
    void AdapterFormatChanged(plat::ui::DialogControls& controls);
    void ResolutionChanged(plat::ui::DialogControls& controls);
    void BackBufferFormatChanged(plat::ui::DialogControls& controls);
    void DepthStencilFormatChanged(plat::ui::DialogControls& controls);
    void MultisampleTypeChanged(plat::ui::DialogControls& controls);
    // Windowed, the refresh list holds the desktop's rate only, disabled.
    void ShowWindowedRefreshRate(plat::ui::DialogControls& controls);

    // The choices of the lists the dialog does not have.
    D3DFORMAT ChosenAdapterFormat(const plat::ui::DialogControls& controls) const;
    D3DFORMAT ChosenBackBufferFormat(const plat::ui::DialogControls& controls) const;
    D3DFORMAT ChosenDepthStencilFormat(const plat::ui::DialogControls& controls) const;

    vorlak::D3DEnumeration& m_CEnumeration;
    vorlak::DisplaySettings m_CSettings;
    bool& m_bLoop;
    CDialogPicture* m_pPicture;
    plat::ui::SettingsViewContent m_CContent;
};
