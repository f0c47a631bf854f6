#include "identity.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace platform {

const char* const AppId = QUORVANE_APP_ID;

namespace {

// The sizes task bars, window lists and title bars ask for.
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

// Draws the compiled-in SVG at each size itself, so the fallback needs no
// image-format or icon-engine plugin at run time.
QIcon BuiltInIcon()
{
    QSvgRenderer renderer(QStringLiteral(":/quorvane/quorvane.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (const int size : IconSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ProgramIcon()
{
    return QIcon::fromTheme(QString::fromLatin1(AppId), BuiltInIcon());
}

void SetDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId));
    QApplication::setWindowIcon(ProgramIcon());
}

}  // namespace platform
