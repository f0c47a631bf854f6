#include "surface.h"

#include <algorithm>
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

// Squares are written in groups of four pixels, which the compiler turns
// into one vector store each.
constexpr int32_t Group = 4;

// The passing squares of one grid row as each pixel row it covers shows
// them: their colours left to right, the first with its left edge at x
// (-block <= x <= width by the on-surface rule).
struct SquareRow {
    int32_t x = 0;
    int32_t block = 0;
    std::vector<Pixel> colours;
};

// Writes the squares colour..end - 1, the first at start, each as Groups
// groups (`groups` when Groups is 0). A count known to the compiler makes
// each square a straight run of stores; any other count is written in runs
// of eight and a rest, loops short enough for the processor to foresee
// their ends, where one loop over all groups would mispredict its exit
// at every square.
template <int32_t Groups>
void PaintGroups(Pixel* start, int32_t block, int32_t groups, const Pixel* colour, const Pixel* end)
{
    for (; colour != end; ++colour, start += block) {
        const Pixel quad[Group] = {*colour, *colour, *colour, *colour};
        if constexpr (Groups > 0) {
            for (int32_t g = 0; g < Groups; ++g)
                std::memcpy(start + g * Group, quad, sizeof quad);
        } else {
            Pixel* p = start;
            for (int32_t n = groups; n >= 8; n -= 8, p += 8 * Group)
                for (int32_t g = 0; g < 8; ++g)
                    std::memcpy(p + g * Group, quad, sizeof quad);
            for (int32_t g = 0; g < groups % 8; ++g)
                std::memcpy(p + g * Group, quad, sizeof quad);
        }
    }
}

// One pixel row, left to right: the white left margin, the squares and the
// white right margin. A square is written as whole groups, so its last
// group may run up to three pixels into what follows it; those pixels are
// written again, in their own colour, by the next square or the margin.
// That holds as long as the groups end within the row, so the squares cut
// by either end of the row are written exactly. Whole groups spare each
// square a tail of single pixels, and block sizes up to 32 pixels (the
// whole intro, 30 down to 11, and the zoom's smaller sizes) get a fixed
// group count.
void PaintPixelRow(Pixel* row, int32_t width, const SquareRow& squares)
{
    const Pixel white = ToRgb(SpaceColour);
    const int32_t b = squares.block;
    const int32_t groups = (b + Group - 1) / Group;
    const int32_t span = groups * Group;
    const Pixel* colour = squares.colours.data();
    const Pixel* const last = colour + squares.colours.size();
    int32_t x = squares.x;
    if (x > 0)
        std::fill(row, row + x, white);
    if (colour != last && x < 0) {
        std::fill(row, row + std::clamp(x + b, 0, width), *colour++);
        x += b;
    }
    // The squares from x on whose groups end within the row.
    const int32_t whole = x <= width - span ? std::min((width - span - x) / b + 1, static_cast<int32_t>(last - colour))
                                            : 0;
    const Pixel* const wholeEnd = colour + whole;
    switch (groups) {
    case 1: PaintGroups<1>(row + x, b, groups, colour, wholeEnd); break;
    case 2: PaintGroups<2>(row + x, b, groups, colour, wholeEnd); break;
    case 3: PaintGroups<3>(row + x, b, groups, colour, wholeEnd); break;
    case 4: PaintGroups<4>(row + x, b, groups, colour, wholeEnd); break;
    case 5: PaintGroups<5>(row + x, b, groups, colour, wholeEnd); break;
    case 6: PaintGroups<6>(row + x, b, groups, colour, wholeEnd); break;
    case 7: PaintGroups<7>(row + x, b, groups, colour, wholeEnd); break;
    case 8: PaintGroups<8>(row + x, b, groups, colour, wholeEnd); break;
    default: PaintGroups<0>(row + x, b, groups, colour, wholeEnd); break;
    }
    colour = wholeEnd;
    x += whole * b;
    for (; colour != last && x < width; ++colour, x += b)
        std::fill(row + x, row + std::min(x + b, width), *colour);
    if (x < width)
        std::fill(row + x, row + width, white);
}

// Grid row by grid row: the colours of its passing squares are looked up
// once, then every pixel row it covers is written from them.
void PaintRows(Bitmap& image, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice,
               const Passing& passing)
{
    const ColourTable colour(mice);
    const int32_t b = view.blocksize;
    SquareRow squares;
    squares.block = b;
    squares.x = static_cast<int32_t>(view.offsetx + int64_t{passing.columns.first - 1} * b);
    squares.colours.resize(static_cast<size_t>(passing.columns.last - passing.columns.first + 1));
    for (int32_t r = passing.rows.first; r <= passing.rows.last; ++r) {
        for (int32_t c = passing.columns.first; c <= passing.columns.last; ++c)
            squares.colours[static_cast<size_t>(c - passing.columns.first)] = colour(grid.at(grid.CellIndex(c, r)));
        const Cover rows = Covered({r, r}, b, view.offsety, image.Height());
        for (int32_t y = rows.begin; y < rows.end; ++y)
            PaintPixelRow(image.Row(y), image.Width(), squares);
    }
}

}  // namespace

// Squares never overlap, so painting them in index order leaves every
// pixel in the colour of the square that covers it and white elsewhere.
// That picture is written once, pixel row by pixel row, instead of
// clearing the bitmap and painting over it: white rows above and below the
// passing squares, and each row between from its grid row's colours. A
// square that passes but covers no pixel (at -blocksize or at the far
// edge) changes nothing. Whether a bitmap exists at all follows the
// on-surface test.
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
    const Cover down = Covered(passing.rows, view.blocksize, view.offsety, image.Height());
    const Pixel white = ToRgb(SpaceColour);
    std::fill(image.Row(0), image.Row(down.begin), white);
    std::fill(image.Row(down.end), image.Row(image.Height()), white);
    PaintRows(image, grid, view, mice, passing);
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
