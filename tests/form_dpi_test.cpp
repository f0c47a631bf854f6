// The title scales with the screen's text size: this test runs on a
// 144 dpi screen, where 40 pixels at 96 dpi become 60 device pixels,
// whether the toolkit scales the whole window or reports the larger DPI.
#include <QScreen>

#include <gtest/gtest.h>

#include "Unit1.h"

namespace {

TEST(Title, ScalesWithTheScreensTextSize)
{
    TForm1 form;
    form.ShowMaximised();
    const double dpr = form.devicePixelRatioF();
    ASSERT_DOUBLE_EQ(form.screen()->logicalDotsPerInchY() * dpr, 144.0);
    EXPECT_DOUBLE_EQ(form.Label1->font().pixelSize() * dpr, 60.0);
    EXPECT_DOUBLE_EQ(form.Label1->y() * dpr, 6.0);
    EXPECT_EQ(form.Label1->x(), 0);
    EXPECT_EQ(form.Label1->text(), "Quorvane");
}

}  // namespace
