#pragma once

#include <QIcon>

namespace platform {

// The program's reverse-DNS id: the menu entry's file name (without
// ".desktop"), the AppStream id and the icon's theme name.
extern const char* const AppId;

// The icon compiled into the program, drawn at the usual icon sizes.
QIcon BuiltInIcon();

// The program's icon: the one the icon theme has under AppId, or else the
// picture compiled into the program.
QIcon ProgramIcon();

// Ties the running program to its menu entry: the desktop file name becomes
// the Wayland app id (and the hint X11 task bars look for), and every window
// gets the program's icon. Call once the QApplication exists.
void SetDesktopIdentity();

}  // namespace platform
