// Scaled screens: the maze is drawn in device pixels, exactly as on a
// plain 96-dpi screen of the same size in pixels, and only the title (and
// a square asked to be automatic) follows the screen's text size. Built three times: for a 1920 x 1080
// screen set to 144 dpi, and for screens of pixel ratio 2 (as Wayland
// reports a scaled output) and 1.5 that have 1920 x 1080 device pixels.
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "colours.h"
#include "shown_window.h"
#include "window.h"

#ifndef QUORVANE_TEXT_DPI
#error QUORVANE_TEXT_DPI and QUORVANE_RATIO name the test screen, QUORVANE_AUTO_SQUARE its automatic square
#endif

namespace {

constexpr double TextDpi = QUORVANE_TEXT_DPI;
constexpr double Ratio = QUORVANE_RATIO;
// The title's font size and top in device pixels.
constexpr int TitleDevicePixels = static_cast<int>(40 * TextDpi / 96 * Ratio);
constexpr int TitleDeviceTop = static_cast<int>(4 * TextDpi / 96 * Ratio);

view::Pixel Pixel(const view::Bitmap& bitmap, int x, int y)
{
    return bitmap.At(x, y);
}

class ScaledScreen : public testing::Test {
protected:
    void SetUp() override
    {
        form.TimerInit.SetEnabled(false);
        window.ShowMaximised();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        form.TimerInit.SetEnabled(false);
    }

    maze::DefaultRandom random;
    FormWindow window{&random};
    TForm1& form = window.Form();
};

TEST_F(ScaledScreen, TheMazeIsTheNinetySixDpiMazeInDevicePixels)
{
    ASSERT_DOUBLE_EQ(window.devicePixelRatioF(), Ratio);
    ASSERT_DOUBLE_EQ(window.screen()->logicalDotsPerInchY(), TextDpi);
    ASSERT_EQ(ToQSize(window.ClientSize()), QSize(1920, 1080));

    random.Seed(5);
    form.GenerateMaze();
    form.IntroZoom();
    EXPECT_EQ(form.grid.totc, 157);
    EXPECT_EQ(form.grid.totr, 87);
    EXPECT_EQ(form.view.blocksize, 11);
    EXPECT_EQ(form.view.offsetx, 85);
    EXPECT_EQ(form.view.offsety, 51);

    // The blue ring runs from x 85 to 1833 and y 51 to 1029, one bitmap
    // pixel per device pixel, and the squares are 11 pixels each.
    const view::Bitmap& frame = form.VisibleSurface().GetBitmap();
    ASSERT_EQ(ToQSize(frame.GetSize()), QSize(1920, 1080));
    const view::Pixel blue = view::ToRgb(view::EdgeColour);
    const view::Pixel white = view::ToRgb(view::SpaceColour);
    for (int y : {51, 500, 1029}) {
        EXPECT_EQ(Pixel(frame, 84, y), white);
        EXPECT_EQ(Pixel(frame, 85, y), blue);
        EXPECT_EQ(Pixel(frame, 95, y), blue);
        EXPECT_EQ(Pixel(frame, 1833, y), blue);
        EXPECT_EQ(Pixel(frame, 1834, y), white);
    }
    EXPECT_EQ(Pixel(frame, 96, 62), view::ToRgb(view::WallColour));
    EXPECT_EQ(Pixel(frame, 1000, 50), white);
    EXPECT_EQ(Pixel(frame, 1000, 1030), white);

    // What reaches the screen is that bitmap, pixel for pixel.
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(1920, 1080));
    const QRect belowTitle(0, TitleDeviceTop + 2 * TitleDevicePixels, 1920, 1080 - TitleDeviceTop - 2 * TitleDevicePixels);
    EXPECT_EQ(shown.copy(belowTitle), Image(frame).copy(belowTitle));
}

TEST_F(ScaledScreen, OnlyTheTitleScales)
{
    const double ratio = window.devicePixelRatioF();
    EXPECT_EQ(window.Title().font().pixelSize() * ratio, TitleDevicePixels);
    EXPECT_EQ(window.Title().y() * ratio, TitleDeviceTop);
    EXPECT_EQ(window.Title().x(), 0);
    EXPECT_EQ(window.Title().text(), "Quorvane");
}

// An automatic square grows as the title does in device pixels: by the
// text size and by the pixel ratio.
TEST_F(ScaledScreen, AnAutomaticSquareGrowsAsTheTitle)
{
    random.Seed(5);
    form.SetSquare({maze::DefaultSquare, true});
    form.GenerateMaze();
    form.IntroZoom();
    EXPECT_EQ(form.Square(), QUORVANE_AUTO_SQUARE);
    EXPECT_EQ(form.view.blocksize, QUORVANE_AUTO_SQUARE);
}

// Pointer positions reach the view in device pixels: the drag moves the
// maze by as many device pixels as the pointer moved on the screen.
TEST_F(ScaledScreen, PressAndDragAreInDevicePixels)
{
    random.Seed(5);
    form.GenerateMaze();
    form.IntroZoom();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(form.xiniz, static_cast<int>(300 * Ratio));
    EXPECT_EQ(form.yiniz, static_cast<int>(200 * Ratio));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(300, 200));
}

}  // namespace
