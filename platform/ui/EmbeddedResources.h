#pragma once

#include "ui/WinTypes.h"

// The pictures the program carries: its icon, the three pictures of its
// message-box dialog, the settings dialog's picture and the background of
// its loading screen, drawn by the program itself.
namespace plat::ui {

constexpr WORD kProgramIconId = 115;        // 64 x 64, 32 bits with alpha
constexpr WORD kInformationBitmapId = 104;  // 64 x 64, 8 bits
constexpr WORD kWarningBitmapId = 107;      // 120 x 70, 24 bits
constexpr WORD kErrorBitmapId = 108;        // 70 x 68, 24 bits
constexpr WORD kSettingsPictureId = 121;    // 410 x 148, 24 bits, a BMP file
constexpr WORD kLoaderPictureId = 133;      // 320 x 200, 24 bits, a BMP file

// Registers the pictures as resources (plat::os::RegisterResource: "ICON",
// "BITMAP" and, for image files, "IMAGE"), each drawn when it is first
// found. The program calls it at start-up; calling it again puts back
// pictures that were replaced.
void RegisterEmbeddedResources();

}  // namespace plat::ui
