#pragma once

#include <string>
#include <vector>

#include "ui/DialogControls.h"

// The settings dialog shown before the demo's window opens: a modal dialog
// "Demo settings" whose logic is a DialogHandler working on the dialog's
// controls, which this view shows and lets the user change.
namespace plat::ui {

// The dialog's controls.
enum SettingsControl : int {
    kSettingsStart = 1,
    kSettingsCancel = 2,
    kSettingsAdapter = 1002,
    kSettingsAdapterFormat = 1003,  // not in the dialog
    kSettingsResolution = 1004,
    kSettingsRefreshRate = 1006,
    kSettingsBackBufferFormat = 1007,    // not in the dialog
    kSettingsDepthStencilFormat = 1008,  // not in the dialog
    kSettingsPresentInterval = 1010,
    kSettingsMultisampleType = 1011,
    kSettingsLoop = 1013,
    kSettingsAspectRatio = 1014,
    kSettingsWindowed = 1016,
    kSettingsCredits = 1017,
    kSettingsFullscreen = 1018,
    kSettingsWebPage = 1019,
};

// The size the dialog shows its picture in, in pixels.
constexpr int kSettingsPictureWidth = 410;
constexpr int kSettingsPictureHeight = 148;

// Declares the controls the dialog has.
void DeclareSettingsControls(DialogControls& controls);

// What the dialog shows besides its controls.
struct SettingsViewContent {
    // The two links: a text and the address opened when it is clicked.
    std::string creditsText;
    std::string creditsAddress;
    std::string webPageText;
    std::string webPageAddress;
    // The picture at the top, an image file (DecodeImage) shown scaled to
    // kSettingsPictureWidth x kSettingsPictureHeight pixels at the dialog's
    // top left corner (10, 10); left out, with a log line, when it is empty
    // or cannot be decoded. Read once the handler's OnInitDialog has run, so
    // the handler may still fill it there.
    std::vector<unsigned char> picture;
};

// The result when the dialog cannot be shown: no display to show it on.
constexpr int kSettingsViewUnavailable = -1;

// Declares the controls, lets the handler fill them and shows the dialog
// until a button's handler ends it; that result, or
// kSettingsViewUnavailable at once without a display.
//
// For tests of the program that shows it, GROPFEL_SETTINGS_ACTIONS names
// what a user does once the dialog is on screen, in order, separated by
// ';': "ID" clicks the button of the identifier, "ID=TEXT" chooses the item
// of that text in the combo box of the identifier.
int RunSettingsView(DialogHandler& handler, const SettingsViewContent& content);

}  // namespace plat::ui
