#pragma once

#include <variant>

#include <QString>

class QScreen;
class QWidget;

namespace platform {

// The monitor whose output name (QScreen::name(), as `xrandr
// --listmonitors` shows it) is `name`, or else a one-line complaint that
// lists the names there are.
std::variant<QScreen*, QString> ScreenNamed(const QString& name);

// A request to terminate (SIGTERM, SIGINT, SIGHUP) closes `window` as the
// user would, so the program ends as after any close. The signal handler
// only writes to a pipe; the window is closed on the UI thread.
void CloseOnTermination(QWidget& window);

}  // namespace platform
