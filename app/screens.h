#pragma once

#include <variant>

#include <QString>

class QScreen;

namespace platform {

// The monitor whose output name (QScreen::name(), as `xrandr
// --listmonitors` shows it) is `name`, or else a one-line complaint that
// lists the names there are.
std::variant<QScreen*, QString> ScreenNamed(const QString& name);

}  // namespace platform
