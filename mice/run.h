#pragma once

#include <cstdint>

#include "grid.h"
#include "mice.h"
#include "random.h"

namespace mice {

// One run of the program: the carved grid and its mice.
struct Run {
    maze::Grid grid;
    Mice mice;
};

// The start of every run, in a window or without one: sizes the grid for
// the client area and a view square of `square` pixels and carves it,
// then places the mice, both drawing from `random` in that order. One
// source seeded alike therefore gives one run, and a source that goes on
// drawing gives the next run after it.
Run StartRun(int32_t clientWidth, int32_t clientHeight, maze::RandomSource& random,
             int32_t square = maze::DefaultSquare);

// Mouse steps back to back until the last passage square is marked.
void PlayToEnd(Run& run);

}  // namespace mice
