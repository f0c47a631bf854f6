#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "geometry.h"

namespace win {

// How Windows starts a screen saver: /s to run full screen, /p HWND to
// draw into the preview of the Control Panel's dialog, /c (or nothing) to
// show its settings, with an owner window as /c:HWND. The letter comes
// after / or -, in any case; the window as the next argument or after a
// colon.
struct SaverCall {
    enum class Mode { Settings, FullScreen, Preview } mode = Mode::Settings;
    HWND window = nullptr;   // Preview: the window to draw into; Settings: the owner, if any
};

// Nothing when the arguments are not a screen saver's call.
std::optional<SaverCall> ReadSaverCall(const std::vector<std::string>& arguments);

// The settings the dialog stores under HKEY_CURRENT_USER\Software\Quorvane.
struct SaverSettings {
    int interval = 10;   // ms between mouse steps
    int pause = 10;      // s the finished picture stays before the next maze
    view::SquareChoice square;   // the squares' size in pixels, or following the monitor's text size
};

SaverSettings LoadSaverSettings();
bool StoreSaverSettings(const SaverSettings& settings);

// Runs the screen saver as called; returns the exit status.
int RunSaver(const SaverCall& call);

}  // namespace win
