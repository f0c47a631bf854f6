#pragma once

#include <optional>

#include <QString>

namespace platform {

// Finds out, before any application object exists, whether a window can
// open: the platform QT_QPA_PLATFORM names, or else the X display and
// then a Wayland compositor. Returns why none can, as one line naming what
// is missing; nothing when a window can open. Where only a Wayland
// compositor answers and no platform is named, it names Wayland in
// QT_QPA_PLATFORM for the application object to come.
std::optional<QString> WhyNoWindow();

// The same for drawing into an X11 window the program did not create
// (`option` is what asked for it): that needs the X display in DISPLAY and
// the toolkit on X11, which it names in QT_QPA_PLATFORM.
std::optional<QString> WhyNoX11(const QString& option);

}  // namespace platform
