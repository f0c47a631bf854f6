#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "identity.h"
#include "window.h"

namespace {

// The id the program reports is the name of the menu entry and of the
// AppStream data that are installed with it: a task bar matches the window
// to its entry by that name.
TEST(DesktopIdentity, NamesTheInstalledMenuEntry)
{
    platform::SetDesktopIdentity();
    const QString id = QGuiApplication::desktopFileName();
    EXPECT_EQ(id, QString::fromLatin1(platform::AppId));
    EXPECT_FALSE(id.endsWith(QStringLiteral(".desktop")));
    const QString dir = QStringLiteral(QUORVANE_PACKAGING_DIR);
    EXPECT_TRUE(QFileInfo::exists(dir + u'/' + id + QStringLiteral(".desktop")));
    EXPECT_TRUE(QFileInfo::exists(dir + u'/' + id + QStringLiteral(".metainfo.xml")));
}

// The compiled-in icon is there at every size a task bar asks for and shows
// the maze's blue edge around its black walls.
TEST(DesktopIdentity, BuiltInIconIsTheMazePicture)
{
    const QIcon icon = platform::BuiltInIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(image.pixelColor(size - 1, size - 1), QColor(0, 0, 255));
        EXPECT_EQ(image.pixelColor(size * 3 / 18, size / 2), QColor(0, 0, 0));
    }
}

TEST(DesktopIdentity, TheWindowCarriesTheProgramIcon)
{
    platform::SetDesktopIdentity();
    FormWindow window;
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.windowIcon().pixmap(48, 48).isNull());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Form1"));
}

}  // namespace
