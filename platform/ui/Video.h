#pragma once

#include <string>

// SDL's video subsystem and the thread rule of the user-interface layer.
namespace plat::ui {

// Starts SDL's video on first use: without a display, and unless
// SDL_VIDEODRIVER names a driver, with the offscreen driver, so that windows
// open headless. The calling thread becomes the user-interface thread. False
// (logged, last error set) when SDL cannot start.
bool StartVideo();
bool VideoStarted();

// The driver in use, or the one StartVideo would choose ("" when SDL picks
// one for the display).
std::string VideoDriver();
bool HasDisplay();
// Nobody can see a window: there is no display, or SDL draws with its
// offscreen or dummy driver.
bool IsHeadless(bool display, const std::string& driver);
// For the present display and driver.
bool IsHeadless();
bool IsMainThread();

// True on the user-interface thread, and anywhere before the video started.
bool IsUiThread();

// IsUiThread, else: on another thread debug builds abort naming the method; release builds log
// once, set kErrorAccessDenied and return false.
bool CheckUiThread(const char* method);

// Writes "<call> failed: <SDL's reason>" to the layer's log.
void LogSdlFailure(const char* call);

}  // namespace plat::ui
