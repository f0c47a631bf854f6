/*
 * Turns a finished grid and its mice into a bitmap and writes it as a PNG file through an
 * OutputFiles front end. PictureSize bounds the picture, Picture paints every square and then the
 * mice over them, and SavePicture encodes the bitmap and hands the bytes to the front end's
 * all-or-nothing Write. CheckWritable asks the same front end beforehand. Each failure comes back
 * as one "cannot write NAME: why" line.
 */
#include "picture.h"

#include <new>

#include "colours.h"
#include "filename.h"
#include "geometry.h"
#include "options.h"
#include "png.h"

namespace cli {

namespace {

std::string CannotWrite(const std::string& path, const std::string& why)
{
    return "cannot write " + Printable(path) + ": " + why;
}

void FillSquare(view::Bitmap& bitmap, const maze::Grid& grid, const view::Geometry& at, int32_t k, view::Pixel pixel)
{
    const view::Point p = view::SquareAt(grid, at, k);
    bitmap.FillRect({p.x, p.y, at.blocksize, at.blocksize}, pixel);
}

}  // namespace

std::optional<view::Size> PictureSize(const maze::Grid& grid, int scale)
{
    // The products are taken in 64 bits so that a wide grid times the scale cannot overflow int
    // before the comparison; a grid 5000 squares wide at scale 4 gives 20000, over 16384, so
    // nothing is returned.
    const int64_t w = int64_t{grid.W()} * scale;
    const int64_t h = int64_t{grid.H()} * scale;
    if (scale < 1 || w > PictureMaxSide || h > PictureMaxSide)
        return std::nullopt;
    return view::Size{static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

// The grid is laid out at `scale` pixels a square from the picture's
// corner, the same placement the view uses with no offset, so every pixel
// belongs to exactly one square and is written with its colour.
view::Bitmap Picture(const maze::Grid& grid, const mice::Mice& mice, int scale)
{
    const std::optional<view::Size> size = PictureSize(grid, scale);
    if (!size)
        return {};
    view::Bitmap bitmap;
    // An allocation too large for memory becomes a null bitmap, which SavePicture reports as a
    // lack of memory, rather than an exception that escapes.
    try {
        bitmap = view::Bitmap(*size, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const view::Geometry at{scale, 0, 0};
    const view::ColourTable colour(mice);
    // Squares are numbered from 1 to grid.Size(). The mice are painted after them, so a mouse's
    // square shows its trail colour instead of the square's own.
    for (int32_t k = 1; k <= grid.Size(); ++k)
        FillSquare(bitmap, grid, at, k, colour(grid.at(k)));
    for (int n = 1; n <= mice::MouseCount; ++n)
        FillSquare(bitmap, grid, at, mice.Mouse(n).pos, view::ToRgb(mice.Mouse(n).color));
    return bitmap;
}

std::optional<std::string> SavePicture(const view::Bitmap& picture, const std::string& path, OutputFiles& files)
{
    if (picture.Null())
        return CannotWrite(path, "not enough memory to make the picture");
    const auto png = EncodePng(picture, PictureDotsPerMeter);
    if (!png)
        return CannotWrite(path, "the picture could not be encoded as " + std::string(PictureFormat.name));
    if (const auto fault = files.Write(path, *png))
        return CannotWrite(path, *fault);
    return std::nullopt;
}

std::optional<std::string> CheckWritable(const std::string& path, OutputFiles& files)
{
    if (const auto fault = files.Check(path))
        return CannotWrite(path, *fault);
    return std::nullopt;
}

}  // namespace cli
