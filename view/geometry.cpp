#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace view {

// The product (q - squares) / 2 * blocksize carries q's rounding error e
// (q = extent / blocksize + e) as e * blocksize / 2, far below half a
// pixel. It only matters when the exact value lies half-way between two
// integers: then its sign picks the neighbour, and only an exact q leaves
// the tie to the even one. The sign of q * blocksize - extent is exact
// when computed with a single rounding, which fma guarantees.
int32_t CentredOffset(int32_t extent, int32_t squares, int32_t blocksize)
{
    const int64_t twice = int64_t{extent} - int64_t{squares} * blocksize;
    const int64_t low = FloorDiv(twice, 2);
    if (twice % 2 == 0)
        return static_cast<int32_t>(low);

    const double q = static_cast<double>(extent) / blocksize;
    const double error = std::fma(q, static_cast<double>(blocksize), -static_cast<double>(extent));
    if (error > 0)
        return static_cast<int32_t>(low + 1);
    if (error < 0)
        return static_cast<int32_t>(low);
    return static_cast<int32_t>(low % 2 == 0 ? low : low + 1);
}

namespace {

// Lines 1..count of one axis whose squares start at offset + (i - 1) *
// block, with -block <= start <= extent solved for i.
Span PassingLines(int32_t count, int32_t block, int32_t offset, int32_t extent)
{
    const int64_t lo = FloorDiv(int64_t{-block} - offset + block - 1, block) + 1;
    const int64_t hi = FloorDiv(int64_t{extent} - offset, block) + 1;
    return {static_cast<int32_t>(std::clamp<int64_t>(lo, 1, int64_t{count} + 1)),
            static_cast<int32_t>(std::clamp<int64_t>(hi, 0, count))};
}

}  // namespace

Passing PassingSquares(const maze::Grid& grid, const Geometry& view, int32_t width, int32_t height)
{
    if (view.blocksize <= 0)
        return {{1, 0}, {1, 0}};
    return {PassingLines(grid.W(), view.blocksize, view.offsetx, width),
            PassingLines(grid.H(), view.blocksize, view.offsety, height)};
}

int32_t IntroFirst(int32_t square)
{
    return RoundDiv(double(IntroFirstBlock) * square, IntroLastBlock);
}

int32_t IntroBlock(int32_t square, int32_t frame)
{
    const int32_t left = IntroFrames - 1 - frame;
    return square + RoundDiv(double(IntroFirst(square) - square) * left, IntroFrames - 1);
}

int32_t RoundDiv(double numerator, double denominator)
{
    return static_cast<int32_t>(std::nearbyint(numerator / denominator));
}

}  // namespace view
