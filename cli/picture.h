#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap.h"
#include "grid.h"
#include "mice.h"
#include "outputfiles.h"

namespace cli {

// A saved picture has at most this many pixels on a side.
inline constexpr int32_t PictureMaxSide = 16384;

// Saved pictures say 96 dots per inch, whatever screen the program runs on,
// so that a picture's bytes depend on the run alone.
inline constexpr uint32_t PictureDotsPerMeter = 3780;

// Pixel size of the grid's picture at `scale` pixels per square, or nothing
// when it would exceed PictureMaxSide on a side.
std::optional<view::Size> PictureSize(const maze::Grid& grid, int scale);

// The whole grid as the screen shows it when the run has ended, at `scale`
// pixels per square: every square in its colour, then each mouse's own
// square, mice 1..MouseCount in order, in its trail colour. A null bitmap
// when the picture would not fit PictureSize or the memory at hand.
view::Bitmap Picture(const maze::Grid& grid, const mice::Mice& mice, int scale);

// Writes the bitmap as a PNG file at `path`, all or nothing. Returns what
// went wrong, if anything, as "cannot write NAME: why".
std::optional<std::string> SavePicture(const view::Bitmap& picture, const std::string& path, OutputFiles& files);

// Whether a picture may be saved at `path`, as far as can be known before
// a run. Returns what is wrong, if anything.
std::optional<std::string> CheckWritable(const std::string& path, OutputFiles& files);

}  // namespace cli
