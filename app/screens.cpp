#include "screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace platform {

std::variant<QScreen*, QString> ScreenNamed(const QString& name)
{
    QStringList names;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
        names << screen->name();
    }
    if (names.isEmpty())
        return QStringLiteral("no screen called \"%1\": the display has no screens").arg(name);
    return QStringLiteral("no screen called \"%1\"; the screens are %2").arg(name, names.join(QStringLiteral(", ")));
}

}  // namespace platform
