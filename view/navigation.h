#pragma once

#include <cstdint>
#include <string>

#include "geometry.h"
#include "grid.h"

namespace view {

struct Arrows {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};

// Moves the maze one square against each held arrow, so the view travels
// the arrow's way. Returns whether any arrow was held.
bool Pan(Geometry& view, Arrows held);

// Column and row under pixel (px, py), rounded to the nearest square
// boundary: Round((p + 1 - offset) / blocksize).
struct Cell {
    int32_t c;
    int32_t r;
};
Cell CellUnder(const Geometry& view, int32_t px, int32_t py);

// The readout shown after a zoom, "c=57 / r=31".
std::string Readout(Cell cell);

// Zooms by ZoomStep around the boundary next to `anchor` (from CellUnder).
// Growing each square by 2 pixels moves the boundary after column c by 2c
// pixels; shifting the origin by 2c - 1 the other way leaves it within a
// pixel of where it was, and likewise for rows.
void ZoomAround(Geometry& view, const maze::Grid& grid, Cell anchor, bool in);

}  // namespace view
