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
// into one vector store each. Squares of up to FixedGroups groups are
// written with a count known to the compiler, wider ones in runs of
// FixedGroups and a rest.
constexpr int32_t Group = 4;
constexpr int32_t FixedGroups = 8;

// Where the passing squares fall along each pixel row, the same for every
// grid row: white up to the first square, which the row's left end may
// cut, then the squares written in whole groups (see PaintPixelRow), then
// the few near the right end written exactly, then white.
struct RowLayout {
    // `squares` squares of `size` pixels from x (-size <= x <= rowWidth by
    // the on-surface rule) on a row `rowWidth` pixels long.
    RowLayout(int32_t rowWidth, int32_t x, int32_t size, int32_t squares)
        : width(rowWidth), block(size), groups((size + Group - 1) / Group), count(squares), left(std::max(x, 0))
    {
        if (x < 0 && count > 0) {
            cut = 1;
            cutEnd = std::clamp(x + block, 0, width);
            x += block;
        }
        const int32_t span = groups * Group;
        if (x <= width - span)
            whole = std::min((width - span - x) / block + 1, count - cut);
        wholeX = x;
    }

    int32_t width;
    int32_t block;
    int32_t groups;
    int32_t count;
    int32_t left;         // white pixels before the first square
    int32_t cut = 0;      // 1 when the left end cuts the first square
    int32_t cutEnd = 0;   // the cut square's pixels end here
    int32_t wholeX = 0;   // left edge of the first square in whole groups
    int32_t whole = 0;    // squares in whole groups
};

// Writes the squares colour..end - 1, the first at start, each as Groups
// groups (`groups` when Groups is 0). A count known to the compiler makes
// each square a straight run of stores; a larger count is written in runs
// of FixedGroups and a rest, loops short enough for the processor to
// foresee their ends, where one loop over all groups would mispredict its
// exit at every square.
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
            for (int32_t n = groups; n >= FixedGroups; n -= FixedGroups, p += FixedGroups * Group)
                for (int32_t g = 0; g < FixedGroups; ++g)
                    std::memcpy(p + g * Group, quad, sizeof quad);
            for (int32_t g = 0; g < groups % FixedGroups; ++g)
                std::memcpy(p + g * Group, quad, sizeof quad);
        }
    }
}

// One pixel row, left to right. A square is written as whole groups, so
// its last group may run up to three pixels into what follows it; those
// pixels are written again, in their own colour, by the next square or the
// margin. That holds as long as the groups end within the row, so the
// squares cut by either end of the row are written exactly. Whole groups
// spare each square a tail of single pixels, and block sizes up to 32
// pixels (the whole intro, 30 down to 11, and the zoom's smaller sizes)
// get a fixed group count.
void PaintPixelRow(Pixel* row, const RowLayout& layout, const Pixel* colour)
{
    const Pixel white = ToRgb(SpaceColour);
    const int32_t b = layout.block;
    const Pixel* const last = colour + layout.count;
    std::fill(row, row + layout.left, white);
    if (layout.cut)
        std::fill(row, row + layout.cutEnd, *colour++);
    Pixel* const start = row + layout.wholeX;
    const Pixel* const wholeEnd = colour + layout.whole;
    static_assert(FixedGroups == 8, "one case for each fixed group count");
    switch (layout.groups) {
    case 1: PaintGroups<1>(start, b, layout.groups, colour, wholeEnd); break;
    case 2: PaintGroups<2>(start, b, layout.groups, colour, wholeEnd); break;
    case 3: PaintGroups<3>(start, b, layout.groups, colour, wholeEnd); break;
    case 4: PaintGroups<4>(start, b, layout.groups, colour, wholeEnd); break;
    case 5: PaintGroups<5>(start, b, layout.groups, colour, wholeEnd); break;
    case 6: PaintGroups<6>(start, b, layout.groups, colour, wholeEnd); break;
    case 7: PaintGroups<7>(start, b, layout.groups, colour, wholeEnd); break;
    case 8: PaintGroups<8>(start, b, layout.groups, colour, wholeEnd); break;
    default: PaintGroups<0>(start, b, layout.groups, colour, wholeEnd); break;
    }
    colour = wholeEnd;
    int32_t x = layout.wholeX + layout.whole * b;
    for (; colour != last && x < layout.width; ++colour, x += b)
        std::fill(row + x, row + std::min(x + b, layout.width), *colour);
    if (x < layout.width)
        std::fill(row + x, row + layout.width, white);
}

// Grid row by grid row: the colours of its passing squares are looked up
// once, then every pixel row it covers is written from them.
void PaintRows(Bitmap& image, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice,
               const Passing& passing)
{
    const ColourTable colour(mice);
    const int32_t b = view.blocksize;
    const int32_t first = passing.columns.first;
    const RowLayout layout(image.Width(), static_cast<int32_t>(view.offsetx + int64_t{first - 1} * b), b,
                           passing.columns.last - first + 1);
    std::vector<Pixel> colours(static_cast<size_t>(layout.count));
    for (int32_t r = passing.rows.first; r <= passing.rows.last; ++r) {
        for (int32_t c = first; c <= passing.columns.last; ++c)
            colours[static_cast<size_t>(c - first)] = colour(grid.at(grid.CellIndex(c, r)));
        const Cover rows = Covered({r, r}, b, view.offsety, image.Height());
        for (int32_t y = rows.begin; y < rows.end; ++y)
            PaintPixelRow(image.Row(y), layout, colours.data());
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
