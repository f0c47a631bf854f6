#include "navigation.h"

#include <cmath>

namespace view {

bool Pan(Geometry& view, Arrows held)
{
    if (held.left)
        view.offsetx += view.blocksize;
    if (held.right)
        view.offsetx -= view.blocksize;
    if (held.up)
        view.offsety += view.blocksize;
    if (held.down)
        view.offsety -= view.blocksize;
    return held.left || held.right || held.up || held.down;
}

Cell CellUnder(const Geometry& view, int32_t px, int32_t py)
{
    return {RoundDiv(double(px) + 1 - view.offsetx, view.blocksize),
            RoundDiv(double(py) + 1 - view.offsety, view.blocksize)};
}

std::string Readout(Cell cell)
{
    return "c=" + std::to_string(cell.c) + " / r=" + std::to_string(cell.r);
}

namespace {

// Round(k / n * (2 * n)) - 1 in real arithmetic, which is 2k - 1.
int32_t Shift(int32_t k, int32_t n)
{
    return static_cast<int32_t>(std::nearbyint(double(k) / n * (2.0 * n))) - 1;
}

}  // namespace

void ZoomAround(Geometry& view, const maze::Grid& grid, Cell anchor, bool in)
{
    const int32_t sx = Shift(anchor.c, grid.W());
    const int32_t sy = Shift(anchor.r, grid.H());
    if (in) {
        view.offsetx -= sx;
        view.offsety -= sy;
        view.blocksize += ZoomStep;
    } else {
        view.offsetx += sx;
        view.offsety += sy;
        view.blocksize -= ZoomStep;
    }
}

}  // namespace view
