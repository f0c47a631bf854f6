#pragma once

#include <array>
#include <cstdint>

#include "bitmap.h"
#include "mice.h"

namespace view {

// Colours are 0x00BBGGRR values, red in the low byte.
using Colour = int32_t;

inline constexpr Colour EdgeColour = 0xFF0000;    // blue
inline constexpr Colour WallColour = 0x000000;    // black
inline constexpr Colour SpaceColour = 0xFFFFFF;   // white
inline constexpr Colour HeadColour = 0x0000FF;    // red

// The bitmap pixel that shows colour c.
constexpr Pixel ToRgb(Colour c)
{
    const auto v = static_cast<uint32_t>(c);
    return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

// Pixel value of every grid character below Size; all others are painted
// as spaces. Characters 1..MouseCount take their mouse's trail colour.
class ColourTable {
public:
    static constexpr char16_t Size = 128;

    explicit ColourTable(const mice::Mice& mice);

    Pixel operator()(char16_t ch) const { return ch < Size ? rgb_[ch] : rgb_[0]; }

private:
    std::array<Pixel, Size> rgb_{};
};

}  // namespace view
