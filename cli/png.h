#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap.h"

namespace cli {

// The bitmap as a PNG file's bytes: 8-bit RGB truecolour, not interlaced,
// with a pHYs chunk of `dotsPerMeter` both ways. The same bitmap always
// gives the same bytes with the same zlib. Nothing for a null bitmap or
// when zlib fails (out of memory).
std::optional<std::string> EncodePng(const view::Bitmap& bitmap, uint32_t dotsPerMeter);

}  // namespace cli
