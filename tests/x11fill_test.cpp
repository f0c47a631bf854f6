// Colours as pixels of X11 windows of different visuals.
#include <cstdint>

#include <gtest/gtest.h>

#include "x11fill.h"

namespace {

using Format = platform::X11Fill::PixelFormat;

TEST(X11Fill, LaysColoursOutInTheWindowsPixelFormat)
{
    const Format rgb24{0xFF0000, 0x00FF00, 0x0000FF, 0};
    const Format bgr24{0x0000FF, 0x00FF00, 0xFF0000, 0};
    const Format argb32{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
    const Format rgb565{0xF800, 0x07E0, 0x001F, 0};
    const Format rgb30{0x3FF00000, 0x000FFC00, 0x000003FF, 0};
    const struct {
        const char* name;
        Format format;
        uint32_t rgb;
        uint32_t pixel;
    } cases[] = {
        {"24-bit RGB, a trail", rgb24, 0x61C3A0, 0x61C3A0},
        {"24-bit BGR, red", bgr24, 0xFF0000, 0x0000FF},
        {"24-bit BGR, a trail", bgr24, 0x61C3A0, 0xA0C361},
        {"32-bit with alpha, white", argb32, 0xFFFFFF, 0xFFFFFFFF},
        {"32-bit with alpha, black", argb32, 0x000000, 0xFF000000},
        {"16-bit, white", rgb565, 0xFFFFFF, 0xFFFF},
        {"16-bit, blue", rgb565, 0x0000FF, 0x001F},
        {"16-bit, a trail", rgb565, 0x61C3A0, (0x61u >> 3 << 11) | (0xC3u >> 2 << 5) | (0xA0u >> 3)},
        {"30-bit, white", rgb30, 0xFFFFFF, 0x3FFFFFFF & ~0x00300C03u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format.Pixel(c.rgb), c.pixel) << c.name;
}

}  // namespace
