#pragma once

#include <array>
#include <cstdint>

#include <QRgb>

#include "mice.h"

namespace view {

// Colours are 0x00BBGGRR values, red in the low byte.
using Colour = int32_t;

inline constexpr Colour EdgeColour = 0xFF0000;    // blue
inline constexpr Colour WallColour = 0x000000;    // black
inline constexpr Colour SpaceColour = 0xFFFFFF;   // white
inline constexpr Colour HeadColour = 0x0000FF;    // red

inline QRgb ToRgb(Colour c)
{
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Pixel value of every grid character below Size; all others are painted
// as spaces. Characters 1..MouseCount take their mouse's trail colour.
class ColourTable {
public:
    static constexpr char16_t Size = 128;

    explicit ColourTable(const mice::Mice& mice);

    QRgb operator()(char16_t ch) const { return ch < Size ? rgb_[ch] : rgb_[0]; }

private:
    std::array<QRgb, Size> rgb_{};
};

}  // namespace view
