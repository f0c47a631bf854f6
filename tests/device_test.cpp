// The arithmetic between the toolkit's logical units and device pixels,
// and the layout's scaling with the screen's text size.
#include <cmath>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "device.h"

namespace {

constexpr double Ratios[] = {1.0, 1.25, 1.5, 1.75, 2.0, 3.0};

// Positions and sizes reach the program as device values divided by the
// ratio, in floating point; every one comes back exactly.
TEST(DevicePixels, LogicalValuesFromDevicePixelsComeBackExactly)
{
    for (const double ratio : Ratios) {
        SCOPED_TRACE(ratio);
        for (int d = -4000; d <= 8000; ++d) {
            const double logical = d / ratio;
            const QPoint p = view::ToDevice(QPointF(logical, -logical), ratio);
            ASSERT_EQ(p, QPoint(d, -d)) << "device " << d;
        }
        // A logical size the toolkit rounded to whole units: the nearest
        // device size, as the window system has it.
        for (int w = 0; w <= 4000; ++w) {
            const QSize s = view::ToDevice(QSize(w, w + 1), ratio);
            ASSERT_EQ(s.width(), static_cast<int>(std::nearbyint(w * ratio)));
            ASSERT_EQ(s.height(), static_cast<int>(std::nearbyint((w + 1) * ratio)));
            // and back: a device size asked for comes out as near as the
            // logical grid allows.
            const QSize back = view::ToDevice(view::ToLogicalSize(QSize(w, w), ratio), ratio);
            ASSERT_LE(std::abs(back.width() - w), ratio / 2 + 0.5) << w;
        }
    }
}

// The update rectangle for a painted area covers every device pixel of it
// and, at whole ratios, nothing more.
TEST(DevicePixels, LogicalRectangleCoversTheDeviceArea)
{
    for (const double ratio : Ratios) {
        SCOPED_TRACE(ratio);
        for (int x = -25; x <= 40; ++x)
            for (int w = 1; w <= 23; w += 2) {
                const QRect device(x, 2 * x + 1, w, w + 1);
                const QRect logical = view::ToLogical(device, ratio);
                const QRectF back(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                                  logical.height() * ratio);
                ASSERT_TRUE(back.contains(QRectF(device))) << x << " " << w;
                // One logical unit less on any side would uncover a pixel.
                EXPECT_GT(back.left() + ratio, device.left() + 1e-9);
                EXPECT_GT(back.top() + ratio, device.top() + 1e-9);
                EXPECT_LT(back.right() - ratio, device.left() + device.width() - 1e-9);
                EXPECT_LT(back.bottom() - ratio, device.top() + device.height() - 1e-9);
                if (ratio == std::floor(ratio) && x % static_cast<int>(ratio) == 0 && w % static_cast<int>(ratio) == 0) {
                    EXPECT_EQ(back.width(), w);
                }
            }
        EXPECT_TRUE(view::ToLogical(QRect(), ratio).isEmpty());
    }
}

// The title is 40 pixels at 96 dpi and 4 pixels from the top; both scale
// with the text size, ties to even.
TEST(Layout, ScalesWithTheTextSize)
{
    struct Case {
        double dpi;
        int font;
        int top;
    };
    const Case cases[] = {
        {96, 40, 4},   {120, 50, 5}, {144, 60, 6},  {168, 70, 7},
        {192, 80, 8},  {288, 120, 12}, {108, 45, 4}, {132, 55, 6},   // 4.5 and 5.5: ties to even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(form::ScaleToDpi(40, c.dpi), c.font);
        EXPECT_EQ(form::ScaleToDpi(4, c.dpi), c.top);
    }
}

}  // namespace
