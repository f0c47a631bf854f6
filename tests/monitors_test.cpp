// Several monitors: the window opens on the monitor under the pointer, or
// the one named, covers exactly that monitor and takes its text size. The
// test screens: DP-1, 1920 x 1080 at 96 dpi and primary; to its right
// HDMI-2, 1280 x 1024 at 144 dpi; below it eDP-1, as large in logical
// units but with two device pixels to each.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "screens.h"
#include "shown_window.h"
#include "window.h"

namespace {

QScreen* Screen(const char* name)
{
    const auto found = platform::ScreenNamed(QString::fromLatin1(name));
    const auto* screen = std::get_if<QScreen*>(&found);
    return screen ? *screen : nullptr;
}

struct Case {
    QPoint pointer;
    const char* expected;
};

TEST(Monitors, WindowOpensOnTheMonitorUnderThePointer)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    ASSERT_EQ(QGuiApplication::primaryScreen()->name(), "DP-1");
    const Case cases[] = {{{2500, 500}, "HDMI-2"}, {{100, 100}, "DP-1"}, {{3199, 1023}, "HDMI-2"},
                          {{1919, 1079}, "DP-1"},
                          // Below the smaller monitor lies no monitor at all.
                          {{2500, 1050}, "DP-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QCursor::setPos(c.pointer);
        FormWindow window;
        TForm1& form = window.Form();
        form.TimerInit.SetEnabled(false);
        window.ShowMaximised();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        form.TimerInit.SetEnabled(false);
        QScreen* screen = Screen(c.expected);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(window.screen(), screen);
        EXPECT_EQ(window.frameGeometry(), screen->geometry());
        EXPECT_EQ(ToQSize(window.ClientSize()), screen->size());
        const int title = c.expected == std::string("HDMI-2") ? 60 : 40;
        EXPECT_EQ(window.Title().font().pixelSize(), title);
    }
}

TEST(Monitors, ScreensAreFoundByNameAndUnknownNamesListTheKnownOnes)
{
    EXPECT_EQ(Screen("HDMI-2"), QGuiApplication::screens().at(1));
    EXPECT_EQ(Screen("DP-1"), QGuiApplication::screens().at(0));
    for (const char* unknown : {"DP-2", "", "hdmi-2", "HDMI-2 "}) {
        const auto found = platform::ScreenNamed(QString::fromLatin1(unknown));
        const auto* complaint = std::get_if<QString>(&found);
        ASSERT_NE(complaint, nullptr) << unknown;
        EXPECT_EQ(*complaint,
                  QStringLiteral("no screen called \"%1\"; the screens are DP-1, HDMI-2, eDP-1").arg(unknown));
    }
}

// The window placed on a named monitor covers it whatever the pointer says;
// moved to a monitor of another text size, the title follows, and the
// surfaces take the new monitor's size with the maze repainted.
TEST(Monitors, NamedMonitorAndMovesBetweenMonitors)
{
    QCursor::setPos(100, 100);
    maze::DefaultRandom random;
    random.Seed(8);
    FormWindow window(&random);
    TForm1& form = window.Form();
    form.TimerInit.SetEnabled(false);
    window.ShowMaximised(Screen("HDMI-2"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    form.TimerInit.SetEnabled(false);
    EXPECT_EQ(window.frameGeometry(), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(window.Title().font().pixelSize(), 60);
    EXPECT_EQ(window.Title().y(), 6);
    form.GenerateMaze();
    form.IntroZoom();

    window.setGeometry(Screen("DP-1")->geometry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen() == Screen("DP-1"); }, 5000));
    EXPECT_EQ(window.Title().font().pixelSize(), 40);
    EXPECT_EQ(window.Title().y(), 4);
    EXPECT_EQ(ToQSize(form.VisibleSurface().GetBitmap().GetSize()), QSize(1920, 1080));

    // The same logical size on a screen of twice the pixels: only the
    // surfaces change, to twice the pixels, not the squares.
    window.setGeometry(Screen("eDP-1")->geometry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen() == Screen("eDP-1"); }, 5000));
    EXPECT_EQ(window.size(), QSize(1920, 1080));
    EXPECT_EQ(ToQSize(form.VisibleSurface().GetBitmap().GetSize()), QSize(3840, 2160));
    EXPECT_EQ(form.view.blocksize, 11);
}

// A framed window asked for on a monitor opens there, centred, with the
// client size asked for in device pixels.
TEST(Monitors, FramedWindowOnANamedMonitor)
{
    QCursor::setPos(100, 100);
    for (const char* name : {"HDMI-2", "eDP-1"}) {
        SCOPED_TRACE(name);
        FormWindow window;
        TForm1& form = window.Form();
        form.TimerInit.SetEnabled(false);
        QScreen* screen = Screen(name);
        window.ShowFramed(QSize(640, 480), screen);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        form.TimerInit.SetEnabled(false);
        EXPECT_EQ(window.screen(), screen);
        EXPECT_EQ(ToQSize(window.ClientSize()), QSize(640, 480));
        EXPECT_TRUE(screen->geometry().contains(window.geometry()));
        // Centred but for the frame, which the window system adds.
        EXPECT_LE((window.geometry().center() - screen->geometry().center()).manhattanLength(), 8);
    }
}

}  // namespace
