#pragma once

#include <cstdint>

#include "grid.h"

namespace view {

// The view of the grid: the edge of a square in pixels and the pixel
// position, on the surfaces, of the top-left corner of square (1, 1).
struct Geometry {
    int32_t blocksize = 0;
    int32_t offsetx = 0;
    int32_t offsety = 0;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The intro shows IntroFrames frames, from squares of IntroFirst(square)
// pixels down to the view's square. For the default square, 30 down to
// 11, one pixel a frame; for another, the same zoom from a first size
// scaled alike, each frame's size rounded from the straight line between.
inline constexpr int32_t IntroFrames = 20;
inline constexpr int32_t IntroFirstBlock = 30;
inline constexpr int32_t IntroLastBlock = maze::DefaultSquare;
int32_t IntroFirst(int32_t square);
// Square size of intro frame 0..IntroFrames - 1.
int32_t IntroBlock(int32_t square, int32_t frame);

// Zooming changes the square size by ZoomStep pixels, in while it is below
// ZoomInLimit and out while it is above ZoomOutLimit, so that from the
// view's square it goes ZoomInSteps steps in and ZoomOutSteps out: from
// the default 11 the reachable sizes are the odd values 9..101.
inline constexpr int32_t ZoomStep = 2;
inline constexpr int32_t ZoomInSteps = 45;
inline constexpr int32_t ZoomOutSteps = 1;
constexpr int32_t ZoomInLimit(int32_t square)
{
    return square + ZoomInSteps * ZoomStep - 1;
}
constexpr int32_t ZoomOutLimit(int32_t square)
{
    return square - ZoomOutSteps * ZoomStep + 1;
}

// The square size asked for: `pixels`, or when `automatic`, the default
// square scaled with the screen's text size (the front end's to know).
struct SquareChoice {
    int32_t pixels = maze::DefaultSquare;
    bool automatic = false;

    friend bool operator==(const SquareChoice&, const SquareChoice&) = default;
};

struct Point {
    int32_t x;
    int32_t y;
};

// Floor of a / b for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Top-left pixel of square k.
inline Point SquareAt(const maze::Grid& grid, const Geometry& view, int32_t k)
{
    return {(grid.ColOf(k) - 1) * view.blocksize + view.offsetx,
            (grid.RowOf(k) - 1) * view.blocksize + view.offsety};
}

// The one rule for which squares are painted: a square is on a surface of
// width x height when its corner lies in -blocksize..width and
// -blocksize..height, bounds included. Squares that pass are painted whole
// (the surface clips them); squares that fail are skipped.
inline bool OnSurface(int32_t x, int32_t y, int32_t blocksize, int32_t width, int32_t height)
{
    return x >= -blocksize && y >= -blocksize && x <= width && y <= height;
}

// A run first..last of grid columns or of grid rows; empty when first > last.
struct Span {
    int32_t first;
    int32_t last;

    bool Empty() const { return first > last; }
    bool Holds(int32_t i) const { return first <= i && i <= last; }
};

// The squares on a surface of width x height, by OnSurface's rule solved for
// columns and rows: square k is on the surface exactly when its column lies
// in columns and its row in rows. A view with no square size shows nothing.
struct Passing {
    Span columns;
    Span rows;

    bool Empty() const { return columns.Empty() || rows.Empty(); }
};

Passing PassingSquares(const maze::Grid& grid, const Geometry& view, int32_t width, int32_t height);

// Offset that centres `squares` squares of `blocksize` pixels in `extent`
// pixels, as Round((q - squares) / 2 * blocksize) with q = extent /
// blocksize rounded to a double and the rest evaluated in extended
// precision. The exact value is (extent - squares * blocksize) / 2; when
// that is a half, q's rounding error decides the rounding.
int32_t CentredOffset(int32_t extent, int32_t squares, int32_t blocksize);

// Round to nearest, ties to even, of a real quotient.
int32_t RoundDiv(double numerator, double denominator);

}  // namespace view
