#include "navigation.h"

#include <algorithm>

namespace view {

namespace {

int32_t Limited(int64_t offset)
{
    return static_cast<int32_t>(std::clamp<int64_t>(offset, -OffsetLimit, OffsetLimit));
}

bool Pan(Geometry& view, Arrows held)
{
    const int64_t across = int64_t{held.left} - int64_t{held.right};
    const int64_t down = int64_t{held.up} - int64_t{held.down};
    MoveView(view, across * view.blocksize, down * view.blocksize);
    return held.left || held.right || held.up || held.down;
}

// Zooms by ZoomStep around the boundaries after column anchor.c and row
// anchor.r. Growing each square by 2 pixels moves the boundary after
// column c by 2c pixels; shifting the origin by 2c - 1 the other way
// leaves it one pixel from where it was (right on a zoom in, left on a
// zoom out), and likewise for rows. Since the boundary lies at most half
// a square from the cursor, the zoom stays anchored there.
void ZoomAround(Geometry& view, Cell anchor, bool in)
{
    const int32_t sx = 2 * anchor.c - 1;
    const int32_t sy = 2 * anchor.r - 1;
    if (in) {
        MoveView(view, -int64_t{sx}, -int64_t{sy});
        view.blocksize += ZoomStep;
    } else {
        MoveView(view, sx, sy);
        view.blocksize -= ZoomStep;
    }
}

}  // namespace

void MoveView(Geometry& view, int64_t dx, int64_t dy)
{
    view.offsetx = Limited(int64_t{view.offsetx} + dx);
    view.offsety = Limited(int64_t{view.offsety} + dy);
}

ViewChange ApplyViewInput(Geometry& view, const ViewInput& input)
{
    ViewChange result;
    result.changed = Pan(view, input.arrows);
    const bool in = input.zoomIn && view.blocksize < ZoomInLimit(input.square);
    const bool out = input.zoomOut && view.blocksize > ZoomOutLimit(input.square);
    if (in || out) {
        const Cell cell = CellUnder(view, input.cursor.x, input.cursor.y);
        result.readout = Readout(cell);
        ZoomAround(view, cell, in);
        result.changed = true;
    }
    return result;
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

}  // namespace view
