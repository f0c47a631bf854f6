#include "surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "colours.h"

namespace view {

void Surface::SetVisible(bool visible)
{
    visible_ = visible;
    if (!visible)
        pending_.clear();
}

Bitmap& Surface::Overwrite()
{
    if (bitmap_.GetSize() != size_)
        bitmap_.Resize(size_);
    hasBitmap_ = true;
    return bitmap_;
}

bool Surface::FillRect(const Rect& rect, Pixel rgb)
{
    if (!hasBitmap_)
        Overwrite().Fill(ToRgb(SpaceColour));
    const Rect area = rect.Intersected(bitmap_.Bounds());
    if (area.Empty())
        return false;
    bitmap_.FillRect(area, rgb);
    if (visible_)
        pending_.push_back({area, rgb});
    return true;
}

namespace {

// Pixels begin..end - 1 of a surface `extent` pixels long that the squares
// of span cover along one axis.
struct Cover {
    int32_t begin;
    int32_t end;
};

Cover Covered(Span span, int32_t block, int32_t offset, int32_t extent)
{
    const int64_t start = offset + int64_t{span.first - 1} * block;
    const int64_t stop = offset + int64_t{span.last} * block;
    return {static_cast<int32_t>(std::clamp<int64_t>(start, 0, extent)),
            static_cast<int32_t>(std::clamp<int64_t>(stop, 0, extent))};
}

// A pixel row of the bitmap, held apart while a grid row is built and then
// copied to every pixel row that grid row covers. It starts at the same
// offset within a cache line as the bitmap's first row, so when rows are
// a whole number of cache lines long each copy moves whole lines: copies
// between differently aligned buffers run at half speed or less on some
// processors (glibc's string copy on AMD Zen 4, for one).
class Scanline {
public:
    explicit Scanline(const Bitmap& image)
        : storage_(static_cast<size_t>(image.Width()) + CacheLine / sizeof(Pixel))
    {
        const size_t shift = (Misalignment(image.Data()) + CacheLine - Misalignment(storage_.data())) % CacheLine;
        pixels_ = storage_.data() + shift / sizeof(Pixel);
        width_ = image.Width();
    }

    Pixel* begin() { return pixels_; }
    Pixel* end() { return pixels_ + width_; }

    void CopyTo(Bitmap& image, Cover rows) const
    {
        for (int32_t y = rows.begin; y < rows.end; ++y)
            std::memcpy(image.Row(y), pixels_, image.Stride());
    }

private:
    static constexpr size_t CacheLine = 64;

    static size_t Misalignment(const Pixel* p) { return reinterpret_cast<uintptr_t>(p) % CacheLine; }

    std::vector<Pixel> storage_;
    Pixel* pixels_ = nullptr;
    int32_t width_ = 0;
};

// White above, below, left and right of the squares that pass: whole pixel
// rows on the image, and the two ends of the scanline the rows reuse.
void PaintMargins(Bitmap& image, Cover across, Cover down, Scanline& line)
{
    const Pixel white = ToRgb(SpaceColour);
    std::fill(image.Row(0), image.Row(down.begin), white);
    std::fill(image.Row(down.end), image.Row(image.Height()), white);
    std::fill(line.begin(), line.begin() + across.begin, white);
    std::fill(line.begin() + across.end, line.end(), white);
}

// One scanline per grid row from the colours of its passing squares, each
// clipped to the surface, copied to every pixel row the grid row covers.
void PaintRows(Bitmap& image, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice,
               const Passing& passing, Scanline& line)
{
    const ColourTable colour(mice);
    const int32_t b = view.blocksize;
    for (int32_t r = passing.rows.first; r <= passing.rows.last; ++r) {
        for (int32_t c = passing.columns.first; c <= passing.columns.last; ++c) {
            const Cover x = Covered({c, c}, b, view.offsetx, image.Width());
            std::fill(line.begin() + x.begin, line.begin() + x.end, colour(grid.at(grid.CellIndex(c, r))));
        }
        line.CopyTo(image, Covered({r, r}, b, view.offsety, image.Height()));
    }
}

}  // namespace

// Squares never overlap, so painting them in index order leaves every
// pixel in the colour of the square that covers it and white elsewhere.
// That picture is produced as white margins around the passing squares and
// their rows; a square that passes but covers no pixel (at -blocksize or at
// the far edge) changes nothing. Whether a bitmap exists at all follows
// the on-surface test.
void DrawMaze(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice)
{
    surface.Clear();
    const Size device = surface.DeviceSize();
    const Passing passing = PassingSquares(grid, view, device.width, device.height);
    if (passing.Empty())
        return;
    Bitmap& image = surface.Overwrite();
    if (image.Null())
        return;
    Scanline line(image);
    PaintMargins(image, Covered(passing.columns, view.blocksize, view.offsetx, image.Width()),
                 Covered(passing.rows, view.blocksize, view.offsety, image.Height()), line);
    PaintRows(image, grid, view, mice, passing, line);
}

bool DrawMouse(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice, int n,
               bool head)
{
    const mice::TTopo& m = mice.Mouse(n);
    const Point p = SquareAt(grid, view, m.pos);
    const Size device = surface.DeviceSize();
    if (!OnSurface(p.x, p.y, view.blocksize, device.width, device.height))
        return false;
    return surface.FillRect({p.x, p.y, view.blocksize, view.blocksize}, ToRgb(head ? HeadColour : m.color));
}

}  // namespace view
