/*
 * Finds a screen by name among the toolkit's screens, or else builds a one-line complaint. The
 * loop returns at the first match while collecting the names and counting the unnamed screens. The
 * complaint then tells apart no screens, only unnamed ones, and named ones with any unnamed ones
 * counted after them. For example, asking for "X" with screens "DP-1", an unnamed one and "HDMI-1"
 * gives: no screen called "X"; the screens are DP-1, HDMI-1 and one without a name.
 */
#include "screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace platform {

std::variant<QScreen*, QString> ScreenNamed(const QString& name)
{
    QStringList names;
    int unnamed = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The match comes before the empty-name test, so asking for an empty name returns the
        // first unnamed screen.
        if (screen->name() == name)
            return screen;
        if (screen->name().isEmpty())
            ++unnamed;
        else
            names << screen->name();
    }
    const QString missing = QStringLiteral("no screen called \"%1\"").arg(name);
    if (names.isEmpty() && unnamed == 0)
        return missing + QStringLiteral(": the display has no screens");
    // Some platforms (the offscreen one, some virtual displays) give their
    // screens no names, and such a screen cannot be asked for.
    if (names.isEmpty())
        return missing + (unnamed == 1 ? QStringLiteral(": the display's one screen has no name")
                                       : QStringLiteral(": none of the display's %1 screens has a name").arg(unnamed));
    QString there = names.join(QStringLiteral(", "));
    if (unnamed == 1)
        there += QStringLiteral(" and one without a name");
    else if (unnamed > 1)
        there += QStringLiteral(" and %1 without a name").arg(unnamed);
    return missing + QStringLiteral("; the screens are ") + there;
}

}  // namespace platform
