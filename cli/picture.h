#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "grid.h"
#include "mice.h"

namespace cli {

// A saved picture has at most this many pixels on a side.
inline constexpr int32_t PictureMaxSide = 16384;

// Saved pictures say 96 dots per inch, whatever screen the program runs on,
// so that a picture's bytes depend on the run alone.
inline constexpr int PictureDotsPerMeter = 3780;

// Pixel size of the grid's picture at `scale` pixels per square, or nothing
// when it would exceed PictureMaxSide on a side.
std::optional<QSize> PictureSize(const maze::Grid& grid, int scale);

// The whole grid as the screen shows it when the run has ended, at `scale`
// pixels per square: every square in its colour, then each mouse's own
// square, mice 1..MouseCount in order, in its trail colour. A null image
// when the picture would not fit PictureSize.
QImage Picture(const maze::Grid& grid, const mice::Mice& mice, int scale);

// The image as PNG bytes, made in memory so that nothing of the encoder's
// reaches the terminal; nothing when it cannot be encoded.
std::optional<QByteArray> EncodePng(const QImage& image);

// Writes the image as PNG at `path` (a name as DecodeArgument reads it),
// all or nothing: see WriteAtomically. Returns what went wrong, if
// anything, as "cannot write NAME: why" in the system's words.
std::optional<QString> SavePicture(const QImage& image, const QString& path);

// Whether a picture may be saved at `path`: what can be known before a run
// (see ResolveOutput), checked before it. Returns what is wrong, if
// anything.
std::optional<QString> CheckWritable(const QString& path);

}  // namespace cli
