#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry.h"

namespace view {

struct Arrows {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

// What the user asks of the view in one go: the arrows held, whether to
// zoom in or out, and the cursor's position on the surfaces. The cursor is
// read only by a zoom, so a caller may leave it unset when it asks none.
// The zoom's bounds lie around `square`, the square size the intro ended at.
struct ViewInput {
    Arrows arrows;
    bool zoomIn = false;
    bool zoomOut = false;
    Point cursor{0, 0};
    int32_t square = maze::DefaultSquare;
};

struct ViewChange {
    bool changed = false;                 // the view needs repainting
    std::optional<std::string> readout;   // the zoom's "c=57 / r=31"
};

// The one rule for view input. Each held arrow moves the maze one square
// against it, so the view travels the arrow's way (left and right together
// cancel out yet still count as a change). Then a zoom in is allowed below
// ZoomInLimit(square) and a zoom out above ZoomOutLimit(square); when both
// are asked and allowed, zooming in wins. A zoom reads the column and row boundaries
// nearest the pixel after the cursor, with this call's pan applied, and
// keeps them in place while the squares grow or shrink by ZoomStep.
ViewChange ApplyViewInput(Geometry& view, const ViewInput& input);

// Column and row under pixel (px, py), rounded to the nearest square
// boundary: Round((p + 1 - offset) / blocksize). With squares of an even
// size a pixel can lie half-way between two boundaries; the tie goes to
// the even column or row.
struct Cell {
    int32_t c;
    int32_t r;
};
Cell CellUnder(const Geometry& view, int32_t px, int32_t py);

// The readout shown after a zoom, "c=57 / r=31".
std::string Readout(Cell cell);

// How far the offsets go either way. A maze has at most a few thousand
// squares a side, of at most ZoomInLimit(MaxSquare) + 1 pixels, so it
// spans under 2^20 pixels, and no surface is 2^16 pixels wide: with an
// offset at the limit not a square of the maze is on any surface, just as
// farther out, so stopping there leaves every picture as it would be. Inside the limit a
// square's position, a pan by a square, a zoom's shift (under 2^28) and a
// drag across a screen are all far from overflowing 32 bits.
inline constexpr int32_t OffsetLimit = int32_t{1} << 30;

// Moves the maze by (dx, dy) pixels on the surfaces, each offset stopping
// at OffsetLimit either way.
void MoveView(Geometry& view, int64_t dx, int64_t dy);

}  // namespace view
